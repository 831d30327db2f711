/*
 * Journals the request first and only then checks the file, so a sound whose file is missing is
 * recorded too but returns FALSE.
 */
#include "platform/Sound.h"

#include <string>

#include "platform/FailureInjection.h"
#include "platform/FileSystem.h"
#include "platform/Json.h"
#include "platform/ShellJournal.h"

BOOL PlaySoundW(const char16_t* sound, const void* /*module*/, DWORD flags) {
    if (platform::ShouldFail("PlaySoundW")) return FALSE;
    std::string file = sound ? platform::JsonQuote(std::u16string_view(sound)) : "null";
    std::string line = "{\"file\": " + file + ", \"flags\": " + std::to_string(flags) + "}";
    if (!platform::AppendJournalLine("sounds.jsonl", line)) return FALSE;
    // A null sound is journaled as null and succeeds without a file check.
    return sound == nullptr || GetFileAttributesW(sound) != INVALID_FILE_ATTRIBUTES;
}
