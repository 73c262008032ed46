// Fresh folders for tests, in the tests' temporary folder (gtest's
// TempDir(): TEST_TMPDIR if set, else /tmp), removed with everything in
// them afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace test_support
{

// Makes a new folder named PREFIX-XXXXXX there and returns its path, without
// a slash at the end; "" when it cannot, with errno telling why.
inline std::string make_temp_dir(const std::string &prefix)
{
    std::string tmpl = ::testing::TempDir() + prefix + "-XXXXXX";
    return mkdtemp(tmpl.data()) ? tmpl : "";
}

// Removes path and what it holds; a failure to is a test failure.
inline void remove_temp_dir(const std::string &path)
{
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    EXPECT_FALSE(ec) << "removing " << path << ": " << ec.message();
}

// A folder for the life of the object; path() is "" (and the test has
// failed) when it could not be made.
class TempDir
{
  public:
    explicit TempDir(const std::string &prefix = "huespot-test")
        : path_(make_temp_dir(prefix))
    {
        EXPECT_NE(path_, "")
            << "mkdtemp " << prefix << ": " << std::strerror(errno);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    ~TempDir()
    {
        if (!path_.empty())
            remove_temp_dir(path_);
    }

    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

// A gtest fixture with a fresh folder per test. dir_ ends in a slash.
class TempDirTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir_ = make_temp_dir("huespot-test");
        ASSERT_NE(dir_, "") << "mkdtemp: " << std::strerror(errno);
        dir_ += "/";
    }
    void TearDown() override
    {
        if (!dir_.empty())
            remove_temp_dir(dir_);
    }

    std::string dir_;
};

} // namespace test_support
