#include "avi_scan.h"

#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace huespot
{

namespace
{

uint32_t le32(const uint8_t *p)
{
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
           (uint32_t{p[3]} << 24);
}

// A chunk identifier is four printable ASCII characters.
bool is_fourcc(const uint8_t *p)
{
    for (int i = 0; i < 4; i++)
        if (p[i] < 0x20 || p[i] > 0x7E)
            return false;
    return true;
}

class Scanner
{
  public:
    Scanner(int fd, uint64_t size) : fd_(fd), size_(size) {}

    AviScan run()
    {
        uint8_t head[12];
        if (!read_at(0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 ||
            std::memcmp(head + 8, "AVI ", 4) != 0)
            return {};
        scan_.avi = true;
        // The top level holds the 'RIFF' 'AVI ' chunk and, in files past
        // 1 GiB, 'RIFF' 'AVIX' chunks with further pictures.
        walk(0, size_, Place::top);
        // Damage outside the pictures, or no list of pictures at all in a
        // file that did not end before one: the chunks cannot tell.
        if (unjudged_ || (!seen_movi_ && scan_.end == AviScan::End::whole))
            return {};
        return scan_;
    }

  private:
    enum class Place { top, riff, header, stream, movi };

    bool read_at(uint64_t at, uint8_t *out, size_t n) const
    {
        if (at > size_ || size_ - at < n)
            return false;
        return ::pread(fd_, out, n, static_cast<off_t>(at)) ==
               static_cast<ssize_t>(n);
    }

    // Stops the scan; false, so that every walk above returns at once.
    // Damage counts only where the pictures are.
    bool stop(AviScan::End end)
    {
        scan_.end = end;
        unjudged_ = end == AviScan::End::damaged && !in_movi_;
        return false;
    }

    // The chunks in [from, to) at place. False when the scan stopped.
    bool walk(uint64_t from, uint64_t to, Place place)
    {
        // AVI lists nest three or four deep; a file nesting far deeper is
        // no AVI writer's, and must not exhaust the stack.
        if (++depth_ > kMaxDepth)
            return stop(AviScan::End::damaged);
        const bool walked = walk_chunks(from, to, place);
        depth_--;
        return walked;
    }

    bool walk_chunks(uint64_t from, uint64_t to, Place place)
    {
        uint64_t at = from;
        while (at < to) {
            uint8_t head[12];
            if (!read_at(at, head, 8))
                return ends_here();
            // Whatever follows the RIFF chunks at the top is not the file's.
            if (place == Place::top && std::memcmp(head, "RIFF", 4) != 0)
                return true;
            if (!is_fourcc(head))
                return stop(AviScan::End::damaged);
            const bool list = std::memcmp(head, "LIST", 4) == 0 ||
                              std::memcmp(head, "RIFF", 4) == 0;
            // A list of size 0, as a writer that never went back to fill
            // it in leaves it, runs to the end of the one around it.
            const uint32_t size = le32(head + 4);
            const uint64_t end = list && size == 0 ? to : at + 8 + size;
            if (list) {
                if (!read_at(at + 8, head + 8, 4))
                    return ends_here();
                if (!is_fourcc(head + 8))
                    return stop(AviScan::End::damaged);
                if (!enter_list(head + 8, at + 12, end, place))
                    return false;
            } else if (!take_chunk(head, at, end, place)) {
                return false;
            }
            at = end + (end & 1);
        }
        return true;
    }

    // The file ended at a chunk boundary or inside a chunk header: a cut
    // when that was inside a list of pictures, or before any.
    bool ends_here()
    {
        if (in_movi_ || !seen_movi_)
            return stop(AviScan::End::cut);
        return true;
    }

    bool enter_list(const uint8_t *type, uint64_t from, uint64_t to,
                    Place place)
    {
        if (std::memcmp(type, "movi", 4) == 0) {
            seen_movi_ = in_movi_ = true;
            if (!walk(from, to, Place::movi))
                return false;
            if (to > size_) // its last chunk runs past the end of the file
                return stop(AviScan::End::cut);
            in_movi_ = place == Place::movi;
            return true;
        }
        Place inner = place;
        if (place == Place::top)
            inner = Place::riff;
        else if (std::memcmp(type, "hdrl", 4) == 0)
            inner = Place::header;
        else if (std::memcmp(type, "strl", 4) == 0 && place == Place::header) {
            inner = Place::stream;
            stream_++;
        }
        return walk(from, to, inner);
    }

    bool take_chunk(const uint8_t *head, uint64_t at, uint64_t end, Place place)
    {
        if (place == Place::stream && std::memcmp(head, "strh", 4) == 0) {
            uint8_t type[4];
            if (video_stream_ < 0 && read_at(at + 8, type, 4) &&
                std::memcmp(type, "vids", 4) == 0)
                video_stream_ = stream_ - 1;
            return true;
        }
        if (place != Place::movi || !is_video_chunk(head))
            return true;
        if (end > size_)
            return stop(AviScan::End::cut);
        if (end > at + 8)
            scan_.pictures++;
        return true;
    }

    // '##dc' or '##db', ## the video stream's number.
    bool is_video_chunk(const uint8_t *id) const
    {
        const int stream = video_stream_ < 0 ? 0 : video_stream_;
        return id[0] == '0' + stream / 10 && id[1] == '0' + stream % 10 &&
               id[2] == 'd' && (id[3] == 'c' || id[3] == 'b');
    }

    static constexpr int kMaxDepth = 16;

    int fd_;
    uint64_t size_;
    int depth_ = 0;
    bool unjudged_ = false;
    AviScan scan_;
    int stream_ = 0;        // stream lists seen so far
    int video_stream_ = -1; // the first video stream's number
    bool in_movi_ = false;
    bool seen_movi_ = false;
};

} // namespace

AviScan scan_avi(const std::string &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    AviScan scan;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        scan = Scanner(fd, static_cast<uint64_t>(st.st_size)).run();
    ::close(fd);
    return scan;
}

} // namespace huespot
