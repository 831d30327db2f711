/*
 * Collects the wave files by walking the directories from the root, sorts them, and hands a row's
 * path to PlaySoundW.
 */
#include "organizer/ToneList.h"

#include <algorithm>

#include "organizer/DirectoryScan.h"
#include "platform/shell/Sound.h"
#include "platform/base/Utf.h"

namespace {

void ScanDirectory(const std::u16string& dir, std::vector<ToneRow>& rows) {
    for (const WIN32_FIND_DATAW& entry : EntriesOf(dir, u"*.wav")) {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        rows.push_back({entry.cFileName, dir});
    }
    // Starting from "", a subdirectory "Windows" becomes "\Windows". A directory's own files come
    // before those of its subdirectories.
    for (const std::u16string& name : SubdirectoriesOf(dir)) ScanDirectory(dir + u"\\" + name, rows);
}

}  // namespace

std::vector<ToneRow> ScanTones() {
    std::vector<ToneRow> rows;
    ScanDirectory(u"", rows);
    // The sort has to be stable so that files of one name stay in scan order.
    std::stable_sort(rows.begin(), rows.end(), [](const ToneRow& left, const ToneRow& right) {
        return platform::FoldCase(left.fileName) < platform::FoldCase(right.fileName);
    });
    return rows;
}

std::u16string TonePath(const ToneRow& row) { return row.directory + u"\\" + row.fileName; }

void PlayTone(const ToneRow& row) {
    std::u16string path = TonePath(row);
    PlaySoundW(path.c_str(), nullptr, SND_FILENAME | SND_ASYNC);
}

// A null name plays nothing and stops the current sound.
void StopTone() { PlaySoundW(nullptr, nullptr, 0); }
