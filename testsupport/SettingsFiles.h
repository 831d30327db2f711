// Test helpers: the Settings directory of the test device and its files as bytes.
#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "foundation/DataFiles.h"
#include "foundation/Settings.h"
#include "platform/device/FileSystem.h"

namespace quilltest {

inline void CreateSettingsDirectory() { MyCreateDir(OutputDir(), u"Settings", u""); }

// Builds the path as the device knows it, with backslashes, then maps it to the host's file system
// so that standard streams can open it.
inline std::filesystem::path SettingsFilePath(std::u16string_view name) {
    return platform::HostPath(JoinPath(OutputDir(), u"Settings", u"", u"test") + u"\\" + std::u16string(name));
}

inline void WriteSettingsFile(std::u16string_view name, std::string_view bytes) {
    // Binary mode keeps the bytes exactly as given, and truncation drops any longer earlier
    // content. The stream makes no directories, so call CreateSettingsDirectory first.
    std::ofstream out(SettingsFilePath(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A missing file gives an empty string, just as an empty file does; SettingsFileExists tells them
// apart.
inline std::string ReadSettingsFile(std::u16string_view name) {
    std::ifstream in(SettingsFilePath(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool SettingsFileExists(std::u16string_view name) { return std::filesystem::exists(SettingsFilePath(name)); }

}  // namespace quilltest
