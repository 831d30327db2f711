// The phone's sound: PlaySoundW appends what it was asked to play to the
// device's journal "sounds.jsonl" ({"file": path, "flags": n}, or
// {"file": null} for a call without a sound, which stops the current one).
// Where the desktop has a sound server, the file is played there as well
// (DesktopSound.h): SND_ASYNC returns at once, otherwise the call returns when
// the sound has ended; SND_LOOP repeats it; a new sound stops the one before.
#pragma once

#include "platform/base/WinTypes.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

inline constexpr DWORD SND_SYNC = 0x0;
inline constexpr DWORD SND_ASYNC = 0x1;
inline constexpr DWORD SND_NODEFAULT = 0x2;
inline constexpr DWORD SND_LOOP = 0x8;
inline constexpr DWORD SND_FILENAME = 0x20000;

// Plays the sound file `sound` (a phone path), or stops the current sound when
// `sound` is null. FALSE when the file does not exist (the call is still
// recorded) or the journal cannot be written (failure injection "PlaySoundW").
// What the desktop does never changes the result: no sound server is no error.
BOOL PlaySoundW(const char16_t* sound, const void* module, DWORD flags);

#pragma GCC visibility pop
