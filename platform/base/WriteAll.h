// Writing a whole buffer to a file descriptor.
#pragma once

#include <cstddef>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

// Writes the `size` bytes at `data` to `fd`, going on after a partial write
// or an interrupted call. Returns how many bytes were written: `size`
// unless a write failed. One disk operation for failure injection
// ("DiskWrite", FailureInjection.h): a failed one writes the whole 512-byte
// blocks of the first half of the bytes, as a write cut short by a full disk
// does, and nothing of a shorter write.
std::size_t WriteAll(int fd, const void* data, std::size_t size);

}  // namespace platform

#pragma GCC visibility pop
