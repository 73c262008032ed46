// Writes the endings table's files into a folder and prints one line per
// case: name, status, frames tracked, source and message, separated by tabs.
#include "endings.h"

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_endings FOLDER/\n");
        return 2;
    }
    try {
        for (const test_fixtures::Ending &e :
             test_fixtures::write_endings(argv[1]))
            std::printf("%s\t%d\t%ld\t%s\t%s\n", e.name.c_str(), e.status,
                        e.frames, e.source.c_str(), e.message.c_str());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "make_endings: %s\n", error.what());
        return 1;
    }
    return 0;
}
