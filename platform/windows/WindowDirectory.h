// Where the windows of a device are published: each window is a socket file
// in the runtime directory with a small description file beside it that holds
// its class and title. A window is listed only once its socket listens, since
// the description is written after the socket (atomically, by rename).
//
// Names are short ("w-<pid>-<n>-<random>"), so socket paths stay within the
// Unix-domain address limit however long the device root is.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

struct PublishedWindow {
    std::string socketPath;
    std::u16string className;
    std::u16string title;
};

// A new socket path for a window of this process in `runtimeDir`; unique
// among the windows of all processes, dead ones included.
std::string NewWindowSocketPath(const std::filesystem::path& runtimeDir);

// Writes the description of the window listening at `socketPath`. False on
// failure.
bool PublishWindow(const std::string& socketPath, std::u16string_view className,
                   std::u16string_view title);

// Removes the description, then the socket file.
void UnpublishWindow(const std::string& socketPath);

// Whether the description of the window at `socketPath` is still there: it
// goes first when a window is destroyed.
bool IsPublished(const std::string& socketPath);

// Every published window of `runtimeDir`, live or stale, in no fixed order.
std::vector<PublishedWindow> ListPublishedWindows(const std::filesystem::path& runtimeDir);

}  // namespace platform

#pragma GCC visibility pop
