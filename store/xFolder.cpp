/*
 * Maps folder paths to stable positions, with a vector giving path by position and a hash map
 * giving position by path. Both are rebuilt together from the file whenever its list is at least
 * as long as the one in memory. Adding and saving follow one sequence under the directory lock:
 * read the file, adopt its list if possible, and write only when the file lacks something.
 */
#include "store/xFolder.h"

#include <cstdio>
#include <exception>

#include "foundation/DataFiles.h"
#include "foundation/FatalError.h"
#include "foundation/Settings.h"
#include "platform/device/FileSystem.h"
#include "platform/base/Utf.h"
#include "store/ReentrantLockOrFatal.h"
#include "store/WholeFile.h"

namespace {

constexpr std::u16string_view kDirectory = u"SMSBackup";
constexpr std::u16string_view kFileName = u"Folders.dat";
constexpr std::u16string_view kTemporaryName = u"Folders.dat.tmp";
constexpr char16_t kLineFeedStandIn = u'\u2424';

}  // namespace

// Empty lines count too, so later positions hold: "a\n\nb\n" gives three paths, with b at 2.
std::vector<std::u16string> ParseFolderList(std::span<const BYTE> bytes) {
    std::vector<std::u16string> paths;
    std::size_t start = 0;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (bytes[at] != '\n') continue;
        std::string_view line(reinterpret_cast<const char*>(bytes.data()) + start, at - start);
        paths.push_back(platform::FromUtf8(line));
        start = at + 1;
    }
    return paths;
}

std::string FormatFolderList(std::span<const std::u16string> paths) {
    std::string text;
    for (const std::u16string& path : paths) {
        text += platform::ToUtf8(path);
        text += '\n';
    }
    return text;
}

xFolder::xFolder() {
    Load();
}

xFolder::~xFolder() {
    if (std::uncaught_exceptions() == 0 && !saved_) Save();
}

// The reference points into paths_, so it holds only until a call that adopts or reloads the list.
const std::u16string& xFolder::Folder(DWORD index) const {
    static const std::u16string kNone;
    return index < paths_.size() ? paths_[index] : kNone;
}

std::vector<std::u16string> xFolder::ReadFile(std::u16string_view place) const {
    OwnedFile file = MyCreateFile(OutputDir(), kDirectory, u"", kFileName, u"a+");
    if (!file) FatalError(u"MyCreateFile failed.", place);
    return ParseFolderList(ReadWholeFile(file.get()));
}

bool xFolder::Adopt(std::vector<std::u16string> current) {
    // The file only ever grows by merges; a shorter one was put there by
    // something else, and this list is then the better one.
    if (current.size() < paths_.size()) return false;
    paths_ = std::move(current);
    index_.clear();
    // emplace keeps the first position of a repeated path: for lines x, y, x the map gives x as 0,
    // while paths_ keeps all three.
    for (DWORD i = 0; i < paths_.size(); ++i) index_.emplace(paths_[i], i);
    return true;
}

void xFolder::Load() {
    saved_ = false;
    // With the list emptied first, the length test in Adopt cannot refuse the file.
    paths_.clear();
    index_.clear();
    Adopt(ReadFile(u"xFolder::Load"));
}

// Callers hold the directory lock, which keeps two writers off the one temporary name.
void xFolder::Write(std::u16string_view place) const {
    std::u16string output = OutputDir();
    OwnedFile file = MyCreateFile(output, kDirectory, u"", kTemporaryName, u"w");
    if (!file) FatalError(u"MyCreateFile failed.", place);
    std::string text = FormatFolderList(paths_);
    if (!WriteWholeAndClose(std::move(file), text.data(), text.size())) FatalError(u"fwrite failed.", place);
    std::u16string directory = JoinPath(output, kDirectory, u"", place);
    if (!ReplaceFileAtomically(directory + u"\\" + std::u16string(kTemporaryName),
                               directory + u"\\" + std::u16string(kFileName))) {
        FatalError(u"ReplaceFileAtomically failed.", place);
    }
}

DWORD xFolder::AddFolder(std::u16string_view path) {
    std::u16string line(path);
    for (char16_t& c : line) {
        if (c == u'\n') c = kLineFeedStandIn;
    }
    if (auto found = index_.find(line); found != index_.end()) return found->second;

    ReentrantLockOrFatal lock(kDirectory, u"xFolder::AddFolder");
    // A refused list means the file is shorter than this one, so it is rewritten even if the path
    // turns out to be known.
    bool write = !Adopt(ReadFile(u"xFolder::AddFolder"));
    // Adopt may have brought the path in: if the file now has it at 4, 4 is returned and nothing
    // is appended.
    auto found = index_.find(line);
    if (found == index_.end()) {
        if (paths_.size() >= MAX_FOLDER) FatalError(u"MAX_FOLDER exeed.", u"xFolder::AddFolder");
        // The size before push_back is the new path's position, so the map and the vector agree.
        found = index_.emplace(line, static_cast<DWORD>(paths_.size())).first;
        paths_.push_back(line);
        saved_ = false;
        write = true;
    }
    if (write) Write(u"xFolder::AddFolder");
    return found->second;
}

void xFolder::Save() {
    ReentrantLockOrFatal lock(kDirectory, u"xFolder::Save");
    if (!Adopt(ReadFile(u"xFolder::Save"))) Write(u"xFolder::Save");
    saved_ = true;
}
