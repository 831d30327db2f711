/*
 * Creates data directories and opens and counts the files in them, each directory named by a base
 * and up to two parts. The functions taking these strings join the path on each call;
 * ResolveDataDirectory does it once and gives a DataDirectory, whose hostPath is used for access
 * while its path serves the length check. Both ways of opening share OpenWithRetries, which gives
 * an empty file on failure, so callers must test the result. A path that reaches LEN_PATH ends the
 * program instead.
 */
#include "foundation/DataFiles.h"

#include "foundation/FatalError.h"
#include "foundation/LogFile.h"
#include "foundation/Times.h"
#include "platform/device/FileSystem.h"

namespace {

// The characters a file name keeps; everything else becomes "_".
bool InFileNameAlphabet(char16_t c) {
    static constexpr std::u16string_view kAccented = u"áéíóöőúüűÁÉÍÓÖŐÚÜŰ";
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'@' || kAccented.find(c) != std::u16string_view::npos;
}

}  // namespace

// Empty parts are left out without a doubled separator: "A", "" and "C" give "A\C". The longest
// path accepted has LEN_PATH - 1 characters.
std::u16string JoinPath(std::u16string_view base, std::u16string_view part1, std::u16string_view part2,
                        std::u16string_view place) {
    std::u16string path(base);
    for (std::u16string_view part : {part1, part2}) {
        if (part.empty()) continue;
        path += u'\\';
        path += part;
    }
    if (path.size() >= LEN_PATH) FatalError(u"Path too long.", place);
    return path;
}

void MyCreateDir(std::u16string_view base, std::u16string_view part1, std::u16string_view part2) {
    std::u16string path = JoinPath(base, part1, part2, u"MyCreateDir");
    // A directory that exists already counts as success. CreateDirectoryW makes just the last
    // level, so parents must be created first.
    if (!CreateDirectoryW(path, nullptr) && GetLastError() != static_cast<DWORD>(ERROR_ALREADY_EXISTS)) {
        LogText(path);
        FatalError(u"CreateDirectoryW failed.", u"MyCreateDir");
    }
}

namespace {

// Opens with `open` (a call of _wfopen), trying again while it fails.
template <typename Open>
OwnedFile OpenWithRetries(Open open, std::u16string_view mode) {
    // A file another program holds open for a moment gets 3 seconds to come
    // free. A file to be read that does not exist will not come by waiting:
    // its reader makes its default at once.
    constexpr int kRetries = 3000 / 500;
    const bool reads = !mode.empty() && mode.front() == u'r';
    auto missing = [reads] {
        DWORD error = GetLastError();
        return reads && (error == static_cast<DWORD>(ERROR_FILE_NOT_FOUND) ||
                         error == static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    };
    OwnedFile file(open());
    // The last error is looked at right after a failed open, before WaitMs could change it. With
    // 3000 / 500 = 6 retries a file is tried at most 7 times.
    for (int attempt = 0; !file && !missing() && attempt < kRetries; ++attempt) {
        WaitMs(500);
        file.reset(open());
    }
    return file;
}

}  // namespace

OwnedFile MyCreateFile(std::u16string_view base, std::u16string_view part1, std::u16string_view part2,
                       std::u16string_view name, std::u16string_view mode) {
    std::u16string path = JoinPath(base, part1, part2, u"MyCreateFile");
    path += u'\\';
    path += name;
    if (path.size() >= LEN_PATH) FatalError(u"Path too long.", u"MyCreateFile");
    return OpenWithRetries([&] { return _wfopen(path, mode); }, mode);
}

DWORD CountTxtFiles(std::u16string_view base, std::u16string_view part1, std::u16string_view part2) {
    // The count is of names alone, so no entry's size or times are read.
    return platform::CountMatchingFiles(JoinPath(base, part1, part2, u"CountTxtFiles") + u"\\*.txt");
}

DataDirectory ResolveDataDirectory(std::u16string_view base, std::u16string_view part1,
                                   std::u16string_view part2) {
    DataDirectory dir;
    dir.path = JoinPath(base, part1, part2, u"MyCreateDir");
    dir.hostPath = platform::HostDirectory(dir.path);
    return dir;
}

OwnedFile MyCreateFile(const DataDirectory& dir, std::u16string_view name, std::u16string_view mode) {
    // The 1 stands for the separator, so the limit is the same as when the whole path is joined.
    if (dir.path.size() + 1 + name.size() >= LEN_PATH) FatalError(u"Path too long.", u"MyCreateFile");
    return OpenWithRetries([&] { return platform::OpenInHostDirectory(dir.hostPath, name, mode); }, mode);
}

OwnedFile MyCreateFile(const DataDirectory& dir, std::u16string_view name, const std::string& hostPath,
                       std::u16string_view mode) {
    // name is used for this check alone; hostPath decides which file is opened, so the two must
    // belong together.
    if (dir.path.size() + 1 + name.size() >= LEN_PATH) FatalError(u"Path too long.", u"MyCreateFile");
    return OpenWithRetries([&] { return platform::OpenHostFile(hostPath, mode); }, mode);
}

DWORD CountTxtFiles(const DataDirectory& dir) { return platform::CountMatchingFilesIn(dir.hostPath, u"*.txt"); }

// Runs of replaced characters shrink to one underscore, and an underscore in the text counts as
// replaced: "a/b: c" gives "a_b_c". A dot is replaced too, so an extension has to be added
// afterwards.
void CleanFileName(std::u16string& text) {
    std::u16string cleaned;
    cleaned.reserve(text.size());
    for (char16_t c : text) {
        char16_t kept = InFileNameAlphabet(c) ? c : u'_';
        if (kept == u'_' && !cleaned.empty() && cleaned.back() == u'_') continue;
        cleaned += kept;
    }
    text = std::move(cleaned);
}
