// Sounds on the desktop: the device's wave files played through the desktop's
// sound server (PulseAudio, or ALSA) with libcanberra.
//
// One sound plays at a time, as on the phone: a new one stops the one before,
// and StopOnDesktop stops it. A thread of the platform does the playing, so no
// call waits for the sound server (PlayOnDesktop with `wait` waits for the end
// of the sound itself). No sound server, no sound device, a file the server
// cannot read: no error; the cause goes to the debug output. Where no sound
// server's socket ($PULSE_SERVER, $XDG_RUNTIME_DIR/pulse/native) and no ALSA
// playback device is there, nothing is started at all.
//
// Failure injection names: "ca_context_create" (no sound service) and
// "ca_context_play" (the sound cannot be started).
#pragma once

#include <cstddef>
#include <string>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

// Plays the host file `file`; `loop` plays it again at its end until the next
// sound or stop; `wait` returns only when it ended (played, failed or stopped).
void PlayOnDesktop(const std::string& file, bool loop, bool wait);
void StopOnDesktop();

// Requests handed to the thread and not yet carried out, for tests and tools
// that wait until the sound server has been asked.
std::size_t DesktopSoundRequestsPending();

}  // namespace platform

#pragma GCC visibility pop
