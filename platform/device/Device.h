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

// The path DeviceRoot gives, computed only: nothing is made. For the tools
// that must not make a device where a user mistyped its path.
std::filesystem::path DeviceRootPath();

// Whether a device is at DeviceRootPath(): a directory that holds the
// device's registry, which every program that used the device has written.
// Nothing is made or opened.
bool DeviceExists();

// The private runtime directory of the device (mode 0700) that holds window
// sockets and lock files. It lives under $XDG_RUNTIME_DIR or /tmp with a short
// name derived from the device root, so socket paths stay within the 108-byte
// limit of Unix-domain addresses however long the device root is.
//
// The name can be foreseen, so another local user could make it first: the
// directory is used only when it is a directory (not a symbolic link) owned
// by this user with no access for others. Otherwise the refusal and its
// reason are written to standard error (once), and the device moves to a
// directory made beside it under a name nobody can foresee, which the file
// "runtime-place" in the device root names for the device's other programs
// (they go there as long as it exists). Only when that cannot be made either
// is the result empty: the callers then fail (no lock is taken, no window
// made or found).
//
// Every process that uses the directory holds a share of it for its life
// (a shared lock on its ".presence" file); at the normal end of the last
// process of the device, the directory and what it holds are removed. An
// end by a signal or a fatal error leaves it for the next program to use.
std::filesystem::path RuntimeDir();

// The path RuntimeDir gives, computed only (the place file is read when
// there is one): nothing is made, checked or held.
std::filesystem::path RuntimeDirPath();

// Makes `file` when it is missing, readable and writable by this user alone
// whatever the umask, without following a symbolic link; an existing file
// of this user loses any access of others. False when it cannot be opened
// so or belongs to another user. The device's databases are opened through it.
bool MakeOwnerOnlyFile(const std::filesystem::path& file);

// Creates `dir` and its missing parents with mode 0700. Returns false on failure.
bool CreatePrivateDirectories(const std::filesystem::path& dir);

}  // namespace platform

#pragma GCC visibility pop
