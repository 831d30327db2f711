// A private device for a fuzz target: a temporary device
// (testsupport/TemporaryDevice.h) made on first use and removed, with its
// runtime directory, when the program ends; FatalError turned into an
// exception; and the data files written through the same file helpers the
// readers use.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/DataFiles.h"
#include "foundation/FatalError.h"
#include "foundation/Settings.h"
#include "platform/device/Device.h"
#include "testsupport/TemporaryDevice.h"

namespace quillfuzz {

// What FatalError reported.
struct FatalErrorRaised {
    std::u16string text;
    std::u16string place;
};

inline void SetUpDevice() {
    static const bool ready = [] {
        static quilltest::TemporaryDevice* device = new quilltest::TemporaryDevice("quillfuzz");
        SetFatalErrorHandler([](std::u16string_view text, std::u16string_view place) {
            throw FatalErrorRaised{std::u16string(text), std::u16string(place)};
        });
        MyCreateDir(OutputDir(), u"Settings", u"");
        (void)platform::RuntimeDirPath();
        // Registered after the platform's own state was made, so the device
        // goes before that state is destroyed at exit.
        std::atexit([] { delete device; });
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
