/*
 * Makes each icon's name on first request and keeps it in one mutex-guarded map, so equal ids and
 * sizes share one pointer.
 */
#include "platform/shell/Icon.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "platform/base/Utf.h"

HICON LoadIconImage(UINT resourceId, int width, int height) {
    static std::mutex guard;
    static std::map<std::tuple<UINT, int, int>, std::unique_ptr<IconImage>> loaded;
    std::lock_guard<std::mutex> lock(guard);
    std::unique_ptr<IconImage>& icon = loaded[{resourceId, width, height}];
    if (!icon) {
        std::error_code ignored;
        // When the link cannot be read the path is empty, and the name starts at "#".
        std::string program = std::filesystem::read_symlink("/proc/self/exe", ignored).filename().string();
        icon = std::make_unique<IconImage>();
        icon->name = platform::FromUtf8(program + "#" + std::to_string(resourceId) + "@" + std::to_string(width) +
                                        "x" + std::to_string(height));
    }
    return icon.get();
}
