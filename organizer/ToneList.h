// The tone chooser's list: every wave file of the device, and playing one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct ToneRow {
    std::u16string fileName;
    // The directory that holds it: "" for the root, else "\Windows\Media".
    std::u16string directory;
};

// Every file (not directory) matching "*.wav" in the root directory and in
// every directory below it whose name does not begin with "." (such a
// directory is not entered), sorted by file name ignoring letter case; rows
// of one name keep the order they were found in. Read afresh on each call.
std::vector<ToneRow> ScanTones();

// The full path of a row: its directory, a backslash and its file name
// ("\chime.wav" for a root file).
std::u16string TonePath(const ToneRow& row);

// Plays the row's file asynchronously (PlaySoundW with SND_FILENAME |
// SND_ASYNC); StopTone stops whatever plays. Failures are silent.
void PlayTone(const ToneRow& row);
void StopTone();
