// A gtest fixture with a fresh folder per test, removed with everything in
// it afterwards. dir_ ends in a slash.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace test_support
{

class TempDirTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string tmpl = ::testing::TempDir() + "huespot-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl + "/";
    }
    void TearDown() override
    {
        const std::string rm = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(std::system(rm.c_str()), 0);
    }

    std::string dir_;
};

} // namespace test_support
