// huespot-scene: writes the synthetic scene as a PNG sequence plus its
// ground truth, and prints the file pattern that an image-sequence capture
// opens.  Exit status: 0 done, 1 could not write, 2 bad options.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "scene.h"

namespace scene = huespot::scene;

namespace
{

const char kUsage[] = "usage: huespot-scene --out DIR [--frames N] "
                      "[--width W] [--height H] [--seed S]\n"
                      "                     [--noise SIGMA] [--shaded-red] "
                      "[--soft-edges PX]\n";

// Returns the exit status for bad options, so main can report and leave in one statement. The
// usage text goes to stderr here, while --help prints it to stdout.
int bad_option(const std::string &what)
{
    std::fprintf(stderr, "huespot-scene: %s\n%s", what.c_str(), kUsage);
    return 2;
}

// Parses a whole decimal number in lo..hi; false on anything else.
bool parse_number(const char *text, long long lo, long long hi,
                  long long &value)
{
    // strtoll would skip leading blanks and accept a sign, so " 5", "+5" and "-1" are turned away
    // here, as is an empty string.
    if (*text < '0' || *text > '9')
        return false;
    // strtoll reports overflow through errno and leaves it alone on success, so a stale ERANGE
    // would reject a good number.
    errno = 0;
    char *end = nullptr;
    value = std::strtoll(text, &end, 10);
    // The test on *end refuses trailing text such as "12x". value has been overwritten even when
    // the result is false.
    return errno == 0 && *end == '\0' && value >= lo && value <= hi;
}

struct NumberOption {
    const char *name;
    long long lo;
    long long hi;
    long long value;
};

} // namespace

int main(int argc, char **argv)
{
    // The order matters: the config below reads these entries by index, and the --frames message
    // tests for entry 0. Each value starts as the default, and the bounds keep the later narrowing
    // casts lossless; the seed's limit is the largest 32-bit unsigned number.
    NumberOption numbers[] = {
        {"--frames", 1, scene::kMaxFrames, 120},
        {"--width", scene::kMinWidth, scene::kMaxSide, 160},
        {"--height", scene::kMinHeight, scene::kMaxSide, 120},
        {"--seed", 0, 4294967295LL, 1},
        {"--noise", 0, scene::kMaxNoise, 0},
        {"--soft-edges", 0, scene::kMaxSoftEdges, 0},
    };
    std::string out;
    bool shaded_red = false;

    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help" || name == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (name == "--version") {
            std::printf("huespot-scene %s\n", HUESPOT_VERSION);
            return 0;
        }
        if (name == "--shaded-red") {
            shaded_red = true;
            continue;
        }
        // Stays null for --out, the one option with a value that is not a number.
        NumberOption *number = nullptr;
        for (NumberOption &n : numbers)
            if (name == n.name)
                number = &n;
        if (!number && name != "--out")
            return bad_option("unknown option " + name);
        if (i + 1 >= argc)
            return bad_option(name + " needs a value");
        // Takes the next argument whatever it looks like, so "--out --seed" names a directory
        // "--seed". A repeated option keeps its last value.
        const char *value = argv[++i];
        if (!number) {
            if (*value == '\0')
                return bad_option("--out needs a directory");
            out = value;
        } else if (!parse_number(value, number->lo, number->hi,
                                 number->value)) {
            std::string what = name + " must be a whole number from " +
                               std::to_string(number->lo) + " to " +
                               std::to_string(number->hi) + ", not \"" + value +
                               "\"";
            if (number == &numbers[0])
                what += " (frame_%03d.png numbers at most 1000 frames)";
            return bad_option(what);
        }
    }
    if (out.empty())
        return bad_option("--out DIR is required");

    scene::Config config;
    config.frames = static_cast<int>(numbers[0].value);
    config.width = static_cast<int>(numbers[1].value);
    config.height = static_cast<int>(numbers[2].value);
    config.seed = static_cast<std::uint32_t>(numbers[3].value);
    config.noise = static_cast<int>(numbers[4].value);
    config.soft_edges = static_cast<int>(numbers[5].value);
    config.shaded_red = shaded_red;

    std::string error;
    if (!scene::write_scene(config, out, error)) {
        std::fprintf(stderr, "huespot-scene: %s\n", error.c_str());
        return 1;
    }
    // The pattern itself contains %03d, so it must be printed through "%s" and not as the format.
    // With --out run the line reads run/frame_%03d.png.
    std::printf("%s\n", scene::frame_pattern(out).c_str());
    return 0;
}
