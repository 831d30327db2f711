// How long a sound file plays, from its RIFF WAVE header: the size of its
// "data" chunk over the byte rate of its "fmt " chunk. The sound service does
// not say when a sound has ended, so a repeated tone waits this long before
// the next play.
#pragma once

#include <cstdint>
#include <string_view>

// The playing time of the wave file at the phone path `sound` in
// milliseconds; 0 when the file is missing or is no wave file this reads
// (no "fmt " or "data" chunk, a byte rate of 0).
std::int64_t WaveLengthMs(std::u16string_view sound);
