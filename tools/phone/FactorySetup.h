// What a phone has from the factory and the phone's own programs on the
// device: the SMS store with its standard folders, "\Windows", the
// messaging application at "\Windows\tmail.exe", the new-message sound
// setting "Wave" with its sound file, the rule client library in
// "\Windows", where the loader finds a library registered by file name, and
// the SMS transport's sender "\Windows\quillphone.exe", registered with the
// message store (OutboxSender.h).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace phone {

// The sound name that a new phone's setting holds ("\Windows\Notify.wav").
inline constexpr char16_t kFactoryWave[] = u"Notify";

// Creates what is missing; an existing setting or file is left as it is.
// `programDir` holds the built programs (quilltmail, libquillmoor.so).
// Returns false with a message on stderr when something cannot be created.
bool SetUpFactoryDevice(const std::filesystem::path& programDir);

}  // namespace phone
