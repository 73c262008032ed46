// Byte transfers on a non-blocking descriptor (a pty standing in for a
// serial line), for the tests and their helper programs.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace test_support
{

/* Writes all n bytes, waiting while the descriptor is full and going on
 * after a signal. Returns false on an error (errno says which). */
inline bool write_all(int fd, const void *bytes, size_t n)
{
    const auto *at = static_cast<const uint8_t *>(bytes);
    while (n > 0) {
        const ssize_t w = write(fd, at, n);
        if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 1);
            continue;
        }
        if (w <= 0)
            return false;
        at += w;
        n -= size_t(w);
    }
    return true;
}

inline bool write_all(int fd, const std::vector<uint8_t> &bytes)
{
    return write_all(fd, bytes.data(), bytes.size());
}

/* Appends to got what arrives until it holds n bytes, the line ends, or
 * nothing came for timeout_ms. */
inline void read_until(int fd, std::vector<uint8_t> *got, size_t n,
                       int timeout_ms)
{
    while (got->size() < n) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) != 1)
            return;
        uint8_t buf[256];
        const ssize_t r = read(fd, buf, std::min(sizeof buf, n - got->size()));
        if (r <= 0)
            return;
        got->insert(got->end(), buf, buf + r);
    }
}

} // namespace test_support
