#include "image_file.h"

#include "file_kind.h"
#include "image_structure.h"

#include <opencv2/imgcodecs.hpp>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace huespot
{

namespace
{

const char kUnreadable[] = "cannot be read as an image";

ImageFile failed(const std::string &why)
{
    return {cv::Mat(), why.empty() ? kUnreadable : kUnreadable + (": " + why)};
}

// Why a file of mode, which is no regular file, is not read.
std::string kind_refusal(mode_t mode)
{
    return std::string("it is ") + file_kind(mode);
}

// Reads the whole regular file at path into bytes; the reason when it
// cannot.
std::string read_regular_file(const std::string &path,
                              std::vector<uint8_t> &bytes)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return std::strerror(errno);
    if (!S_ISREG(st.st_mode))
        return kind_refusal(st.st_mode);
    // O_NONBLOCK: should the name have become a FIFO since, open returns
    // at once and fstat tells.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    std::string why;
    if (::fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        why = kind_refusal(st.st_mode);
    else if (static_cast<unsigned long long>(st.st_size) > kMaxImageFileBytes)
        why = "it is larger than " + std::to_string(kMaxImageFileBytes >> 20) +
              " MiB";
    if (why.empty()) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n =
                ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                why = std::strerror(errno);
                break;
            }
            if (n == 0)
                break; // shrank while read: judged by what was read
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
    }
    ::close(fd);
    return why;
}

} // namespace

ImageFile read_image_file(const std::string &path)
{
    std::vector<uint8_t> bytes;
    const std::string why = read_regular_file(path, bytes);
    if (!why.empty())
        return failed(why);
    if (bytes.empty())
        return failed("it is empty");
    const std::string fault = image_structure_fault(bytes.data(), bytes.size());
    if (!fault.empty())
        return failed(fault);
    ImageFile file;
    try {
        file.image = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
    } catch (const cv::Exception &e) {
        return failed("the decoder refuses it (" + e.err + ")");
    }
    if (file.image.empty())
        return failed("");
    return file;
}

} // namespace huespot
