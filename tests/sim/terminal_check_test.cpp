// Which serial devices huespot-sim accepts: terminals only, and the check
// itself writes nothing.
#include "fifo_and_socket.h"
#include "temp_dir.h"
#include "terminal_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Runs why_not_a_terminal() on real objects made in a temporary directory and on a
// pseudo-terminal. A refused path must give the exact reason phrase, while an empty string means
// no objection, which a missing path gets as well.
class Devices : public test_support::TempDirTest
{
};

TEST_F(Devices, RefusesWhatIsNoTerminalAndLeavesItAlone)
{
    const std::string file = dir_ + "plain";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // check looks at the file.
    std::ofstream(file) << "keep me\n";
    const test_support::FifoAndSocket files(dir_);
    ASSERT_TRUE(files.made());
    const std::string &fifo = files.fifo;
    const std::string &socket_path = files.socket_path;

    const struct {
        std::string path;
        const char *why;
    } cases[] = {
        {file, "is a regular file"},
        {fifo, "is a FIFO"},
        {socket_path, "is a socket"},
        {dir_, "is a directory"},
        {"/dev/null", "is a character device"},
    };
    // A reader holds the FIFO open throughout, so that anything written to
    // it would stay there to be found.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // O_NONBLOCK lets the read-only open return at once although the FIFO has no writer.
    ASSERT_GE(reader, 0);
    for (const auto &c : cases)
        EXPECT_EQ(huespot::why_not_a_terminal(c.path), c.why) << c.path;

    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "keep me\n");
    char byte;
    // Zero means an empty FIFO with no writer left; a stray byte would give 1, and a writer still
    // open would give -1.
    EXPECT_EQ(read(reader, &byte, 1), 0) << "something was written to the FIFO";
    close(reader);
}

TEST_F(Devices, TakesATerminalAndLeavesAMissingPathToThePort)
{
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    EXPECT_EQ(huespot::why_not_a_terminal(name), "");
    close(master);
    close(slave);
    EXPECT_EQ(huespot::why_not_a_terminal(dir_ + "missing"), "");
}

} // namespace
