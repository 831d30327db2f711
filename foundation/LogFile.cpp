/*
 * Opens the log anew for each entry and closes it on return, keeping no handle between calls.
 */
#include "foundation/LogFile.h"

#include <cstdio>
#include <string>

#include "foundation/OwnedFile.h"
#include "foundation/Settings.h"
#include "platform/device/FileSystem.h"
#include "platform/base/Utf.h"

void LogText(std::u16string_view text) {
    OwnedFile file(_wfopen(OutputDir() + u"\\Quillmoor.log", u"a"));
    if (!file) return;
    // The feed is joined first, so one fwrite takes the whole line.
    std::string line = platform::ToUtf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), file.get());
}
