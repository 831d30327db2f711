// The device: the directory that stands in for the phone. Every program and
// tool finds it the same way: $QUILLMOOR_DEVICE, else
// ${XDG_DATA_HOME:-$HOME/.local/share}/quillmoor/device.
#pragma once

#include <filesystem>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

// The device root, created (mode 0700, parents as needed) on first use.
// The environment is read at every call, so a test can switch devices.
std::filesystem::path DeviceRoot();

// The private runtime directory of the device (mode 0700) that holds window
// sockets and lock files. It lives under $XDG_RUNTIME_DIR or /tmp with a short
// name derived from the device root, so socket paths stay within the 108-byte
// limit of Unix-domain addresses however long the device root is.
std::filesystem::path RuntimeDir();

// Creates `dir` and its missing parents with mode 0700. Returns false on failure.
bool CreatePrivateDirectories(const std::filesystem::path& dir);

}  // namespace platform

#pragma GCC visibility pop
