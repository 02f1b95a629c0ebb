/*
 * The pointer and the remaining count move together after each write(2), so a short write resumes
 * at the first unsent byte.
 */
#include "devices/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace grovan {

void writeAll(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
}

}  // namespace grovan
