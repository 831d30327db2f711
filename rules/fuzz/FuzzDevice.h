// A private device for a fuzz target: a temporary directory made the device
// on first use (removed at exit), FatalError turned into an exception, and
// the data files written through the same file helpers the readers use.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/datafiles.h"
#include "foundation/fatal.h"
#include "foundation/settings.h"
#include "platform/Utf.h"

namespace quillfuzz {

// What FatalError reported.
struct FatalErrorRaised {
    std::u16string text;
    std::u16string place;
};

inline void SetUpDevice() {
    static const bool ready = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillfuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        static std::string root = pattern;
        ::setenv("QUILLMOOR_DEVICE", root.c_str(), 1);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        });
        SetFatalErrorHandler([](std::u16string_view text, std::u16string_view place) {
            throw FatalErrorRaised{std::u16string(text), std::u16string(place)};
        });
        MyCreateDir(OutputDir(), u"Settings", u"");
        return true;
    }();
    (void)ready;
}

// Replaces `Settings\<name>` by exactly `bytes`.
inline void WriteSettingsFile(std::u16string_view name, std::string_view bytes) {
    OwnedFile file = MyCreateFile(OutputDir(), u"Settings", u"", name, u"wb");
    if (!file) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) std::abort();
    if (!CloseFile(std::move(file))) std::abort();
}

}  // namespace quillfuzz
