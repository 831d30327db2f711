/*
 * The request is written to the journal before anything is checked or played, so a missing file is
 * still recorded, and without a written line the desktop is left alone.
 */
#include "platform/shell/Sound.h"

#include <string>

#include "platform/desktop/DesktopIdentity.h"
#include "platform/desktop/DesktopSound.h"
#include "platform/base/FailureInjection.h"
#include "platform/device/FileSystem.h"
#include "platform/base/Json.h"
#include "platform/device/ShellJournal.h"
#include "platform/base/Utf.h"

BOOL PlaySoundW(const char16_t* sound, const void* /*module*/, DWORD flags) {
    if (platform::ShouldFail("PlaySoundW")) return FALSE;
    platform::Json line = {{"file", sound ? platform::Json(platform::ToUtf8(sound)) : platform::Json()}, {"flags", flags}};
    if (!platform::AppendJournalLine("sounds.jsonl", platform::JsonLine(line))) return FALSE;
    if (sound == nullptr) {
        // Stops also a sound that began before the switch went off.
        platform::StopOnDesktop();
        return TRUE;
    }
    if (GetFileAttributesW(sound) == INVALID_FILE_ATTRIBUTES) return FALSE;
    // The switch only decides whether the desktop plays; the result is TRUE either way. With flags
    // 0x9 (SND_LOOP | SND_ASYNC) the last two arguments are true and false.
    if (platform::DesktopSoundSwitchedOn()) {
        platform::PlayOnDesktop(platform::HostName(sound), (flags & SND_LOOP) != 0, (flags & SND_ASYNC) == 0);
    }
    return TRUE;
}
