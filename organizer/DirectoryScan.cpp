/*
 * Lists directories through the Win32 find calls. SubdirectoriesOf filters the complete list
 * EntriesOf returns, so no find handle stays open while a caller walks deeper.
 */
#include "organizer/DirectoryScan.h"

std::vector<WIN32_FIND_DATAW> EntriesOf(std::u16string_view dir, std::u16string_view pattern) {
    std::vector<WIN32_FIND_DATAW> entries;
    std::u16string search(dir);
    search += u'\\';
    search += pattern;
    WIN32_FIND_DATAW found;
    HANDLE_FIND handle = FindFirstFileW(search, &found);
    if (handle == INVALID_HANDLE_VALUE) return entries;
    do {
        entries.push_back(found);
    } while (FindNextFileW(handle, &found));
    FindClose(handle);
    return entries;
}

std::vector<std::u16string> SubdirectoriesOf(std::u16string_view dir) {
    std::vector<std::u16string> names;
    for (const WIN32_FIND_DATAW& entry : EntriesOf(dir, u"*")) {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) continue;
        // Skipping names with a leading dot also drops "." and "..", which would keep a recursive
        // walk from ending.
        if (entry.cFileName.empty() || entry.cFileName.front() == u'.') continue;
        names.push_back(entry.cFileName);
    }
    return names;
}
