// Writing every byte of a text to a descriptor, the way the messages that
// bypass the console go out (the usage text, the cursor put back by a
// signal handler).
#pragma once

#include <cstddef>
#include <string_view>

namespace grovan {

// Writes the bytes with write(2), going on after a short write and after
// an interrupted call; a descriptor that refuses them drops the rest.
// Safe in a signal handler: it calls write(2) and nothing else.
void writeAll(int fd, const char* bytes, std::size_t count);

inline void writeAll(int fd, std::string_view text) { writeAll(fd, text.data(), text.size()); }

}  // namespace grovan
