#include "store/xEntryID.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <unordered_map>

#include "foundation/DataFiles.h"
#include "foundation/FatalError.h"
#include "foundation/Settings.h"
#include "platform/device/FileSystem.h"
#include "platform/base/WriteAll.h"
#include "store/ReentrantLockOrFatal.h"
#include "store/WholeFile.h"

namespace {

constexpr std::size_t kRecordSize = LEN_ENTRYID + 8;

// Look-ups answered by a search from the start before the table is built:
// a list asked a few times, as for one incoming message, is searched
// faster than its table is built.
constexpr unsigned kLinearLookups = 8;


DWORD ReadLittleEndian(const BYTE* bytes, std::size_t available) {
    DWORD value = 0;
    for (std::size_t i = 0; i < 4 && i < available; ++i) value |= static_cast<DWORD>(bytes[i]) << (8 * i);
    return value;
}

void AppendLittleEndian(std::vector<BYTE>& out, DWORD value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

}  // namespace

std::vector<EntryRecord> ParseEntryIndex(std::span<const BYTE> bytes, std::size_t limit, bool* complete) {
    std::vector<EntryRecord> entries;
    entries.reserve(std::min(limit, bytes.size() / kRecordSize + 1));
    std::size_t at = 0;
    while (bytes.size() - at >= LEN_ENTRYID) {
        if (entries.size() == limit) {
            if (complete) *complete = false;
            return entries;
        }
        EntryRecord entry;
        std::memcpy(entry.id.data(), bytes.data() + at, LEN_ENTRYID);
        at += LEN_ENTRYID;
        std::size_t rest = bytes.size() - at;
        entry.offset = ReadLittleEndian(bytes.data() + at, rest);
        entry.mark = rest > 4 ? ReadLittleEndian(bytes.data() + at + 4, rest - 4) : 0;
        at += std::min<std::size_t>(rest, 8);
        entries.push_back(entry);
    }
    if (complete) *complete = true;
    return entries;
}

std::vector<BYTE> FormatEntryIndex(std::span<const EntryRecord> entries) {
    std::vector<BYTE> bytes;
    bytes.reserve(entries.size() * kRecordSize);
    for (const EntryRecord& entry : entries) {
        bytes.insert(bytes.end(), entry.id.begin(), entry.id.end());
        AppendLittleEndian(bytes, entry.offset);
        AppendLittleEndian(bytes, entry.mark);
    }
    return bytes;
}

xEntryID::xEntryID(std::u16string_view directory, std::u16string_view fileName)
    : directory_(directory), path_(JoinPath(OutputDir(), directory, fileName, u"xEntryID::xEntryID")) {
    Load();
}

xEntryID::~xEntryID() {
    // A program that ends through FatalError writes nothing back; in tests the
    // report unwinds instead, and must leave the file as the program would.
    if (std::uncaught_exceptions() == 0) Save();
}

EntryKey xEntryID::KeyOf(std::span<const BYTE> id) {
    EntryKey key{};
    std::memcpy(key.data(), id.data(), std::min<std::size_t>(id.size(), LEN_ENTRYID));
    return key;
}

bool xEntryID::CheckID(std::span<const BYTE> id) const {
    if (id.size() != LEN_ENTRYID) FatalError(u"ENTRYID length mismatch.", u"xEntryID::CheckID");
    return FirstPosition(KeyOf(id)).has_value();
}

void xEntryID::AddID(std::span<const BYTE> id, DWORD offset) {
    if (id.size() != LEN_ENTRYID) FatalError(u"ENTRYID length mismatch.", u"xEntryID::AddID");
    if (entries_.size() >= MAX_ENTRYID) FatalError(u"MAX_ENTRYID exeed.", u"xEntryID::AddID");
    entries_.push_back(EntryRecord{KeyOf(id), offset, 1});
    if (indexed_) positions_.Appended(entries_);
    changed_ = true;
}

void xEntryID::UpdateID(std::span<const BYTE> oldId, std::span<const BYTE> newId) {
    if (oldId.size() != LEN_ENTRYID || newId.size() != LEN_ENTRYID) {
        FatalError(u"ENTRYID length mismatch.", u"xEntryID::UpdateID");
    }
    EntryKey oldKey = KeyOf(oldId), newKey = KeyOf(newId);
    std::optional<DWORD> position = FirstPosition(oldKey);
    if (!position || oldKey == newKey) return;
    entries_[*position].id = newKey;
    if (indexed_) positions_.Replaced(entries_, *position, oldKey);
    changed_ = true;
    if (*position < loadedCount_) loadedChanged_ = true;
}

DWORD xEntryID::IndexOf(std::span<const BYTE> id) const {
    if (id.size() != LEN_ENTRYID) return 0;
    return FirstPosition(KeyOf(id)).value_or(0);
}

void xEntryID::ClearMarks() {
    for (std::size_t p = 0; p < entries_.size(); ++p) {
        if (entries_[p].mark == 0) continue;
        changed_ = true;
        if (p < loadedCount_) loadedChanged_ = true;
        entries_[p].mark = 0;
    }
    marksCleared_ = true;
    std::fill(markSet_.begin(), markSet_.end(), false);
}

void xEntryID::SetMark(DWORD position, DWORD mark) {
    EntryRecord& entry = entries_.at(position);
    if (entry.mark != mark) {
        changed_ = true;
        if (position < loadedCount_) loadedChanged_ = true;
    }
    entry.mark = mark;
    if (position < markSet_.size()) markSet_[position] = true;
}

std::vector<BYTE> xEntryID::ReadBytes(std::u16string_view place) const {
    OwnedFile file(_wfopen(path_, u"ab+"));
    if (!file) FatalError(u"_wfopen failed.", place);
    return ReadWholeFile(file.get());
}

std::vector<EntryRecord> xEntryID::ParseFile(std::span<const BYTE> bytes, std::u16string_view place) const {
    bool complete = true;
    std::vector<EntryRecord> entries = ParseEntryIndex(bytes, MAX_ENTRYID, &complete);
    if (!complete) FatalError(u"MAX_ENTRYID exeed.", place);
    return entries;
}

void xEntryID::Load() {
    // A save may be appending to the file right now.
    ReentrantLockOrFatal lock(directory_, u"xEntryID::Load");
    std::vector<BYTE> bytes = ReadBytes(u"xEntryID::Load");
    hostPath_ = platform::HostName(path_);
    entries_ = ParseFile(bytes, u"xEntryID::Load");
    Unindex();
    Loaded(std::move(bytes));
}

std::optional<DWORD> xEntryID::FirstPosition(const EntryKey& key) const {
    if (!indexed_ && ++linearLookups_ > kLinearLookups) {
        positions_.Rebuild(entries_);
        indexed_ = true;
    }
    if (indexed_) return positions_.First(entries_, key);
    for (DWORD p = 0; p < entries_.size(); ++p) {
        if (entries_[p].id == key) return p;
    }
    return std::nullopt;
}

void xEntryID::Unindex() {
    indexed_ = false;
    linearLookups_ = 0;
}

bool xEntryID::NewEntriesAreDistinct() const {
    for (std::size_t p = loadedCount_; p < entries_.size(); ++p) {
        if (FirstPosition(entries_[p].id) != p) return false;
    }
    return true;
}

std::vector<EntryRecord> xEntryID::Merge(std::vector<EntryRecord> current) const {
    std::vector<EntryRecord> loaded = ParseEntryIndex(loadedBytes_);
    // A file that lost entries was replaced by something else than a merge:
    // this object's list is then the better one.
    if (current.size() < loaded.size()) return entries_;
    for (std::size_t p = 0; p < loaded.size(); ++p) {
        if (entries_[p].id != loaded[p].id) current[p].id = entries_[p].id;
        if (markSet_[p]) {
            current[p].mark = entries_[p].mark;
        } else if (marksCleared_ && current[p].mark == loaded[p].mark) {
            current[p].mark = 0;  // cleared here and not handled since by anyone
        }
    }
    std::unordered_map<EntryKey, std::size_t, EntryKeyHash> known;
    known.reserve(current.size() * 2);
    for (std::size_t p = current.size(); p-- > 0;) known[current[p].id] = p;
    for (std::size_t p = loaded.size(); p < entries_.size(); ++p) {
        auto found = known.find(entries_[p].id);
        if (found != known.end()) {
            // Another program archived the same message meanwhile; its entry stands.
            current[found->second].mark = entries_[p].mark;
            continue;
        }
        known.emplace(entries_[p].id, current.size());
        current.push_back(entries_[p]);
    }
    if (current.size() > MAX_ENTRYID) FatalError(u"MAX_ENTRYID exeed.", u"xEntryID::Save");
    return current;
}

void xEntryID::WriteFile(std::span<const BYTE> bytes) const {
    std::u16string temporary = path_ + u".tmp";
    OwnedFile file(_wfopen(temporary, u"wb"));
    if (!file) FatalError(u"_wfopen failed.", u"xEntryID::Save");
    if (!WriteWholeAndClose(std::move(file), bytes.data(), bytes.size())) {
        FatalError(u"fwrite failed.", u"xEntryID::Save");
    }
    if (!ReplaceFileAtomically(temporary, path_))
        FatalError(u"ReplaceFileAtomically failed.", u"xEntryID::Save");
}

void xEntryID::Append(std::FILE* file, std::span<const BYTE> tail, std::size_t oldSize) const {
    // The stream holds no output of its own and its descriptor appends, so
    // the entries go out in one write, not in stdio's pieces: once written
    // they are in the file, whether the stream is closed now or later. Loads
    // take the same lock, so no reader sees an entry half-written.
    int descriptor = platform::StreamDescriptor(file);
    std::size_t done = platform::WriteAll(descriptor, tail.data(), tail.size());
    if (done == tail.size()) return;
    // A part of an entry left at the end would read as an entry of its own.
    (void)platform::TruncateFile(descriptor, oldSize);
    FatalError(u"fwrite failed.", u"xEntryID::Save");
}

std::FILE* xEntryID::AppendStream(const platform::HostFileStatus& now) {
    // A file replaced meanwhile (a merge of another program renames a new
    // one into its place) is another file: entries appended to the old one
    // would be lost, so the name is opened again.
    if (appendFile_ && appendStatus_.SameFile(now)) return appendFile_.get();
    appendFile_.reset(_wfopen(path_, u"ab"));
    if (!appendFile_) FatalError(u"_wfopen failed.", u"xEntryID::Save");
    // A file whose status cannot be told is opened again at the next save:
    // no file on the host has inode 0.
    if (!platform::StatOpenFile(platform::StreamDescriptor(appendFile_.get()), &appendStatus_)) {
        appendStatus_ = platform::HostFileStatus{};
    }
    return appendFile_.get();
}

bool xEntryID::FileUnchanged(platform::HostFileStatus* seen) const {
    // Asked for every message of a bulk command: one stat of the file as
    // found at the load, instead of resolving and opening its phone path.
    platform::HostFileStatus status;
    if (hostPath_.empty() || !platform::StatHostFile(hostPath_, &status)) return false;
    if (seen != nullptr) *seen = status;
    return status.size == loadedBytes_.size();
}

void xEntryID::Refresh() {
    ReentrantLockOrFatal lock(directory_, u"xEntryID::Refresh");
    if (FileUnchanged()) return;
    // Another program wrote: its entries are taken in, with this object's
    // own changes merged into the file on the way.
    if (changed_) {
        Save();
    } else {
        Load();
    }
}

void xEntryID::Save() {
    if (!changed_) return;
    ReentrantLockOrFatal lock(directory_, u"xEntryID::Save");
    // Only entries added since the file was read, and nobody wrote since: they
    // are appended without reading the file again, so a list saved after each
    // of its entries costs no more per entry as it grows. Changes to loaded
    // entries as well go into the file in one replacement below with the new
    // entries: appended first, a failed replacement would keep half the save.
    platform::HostFileStatus now;
    if (entries_.size() > loadedCount_ && !loadedChanged_ && !marksCleared_ &&
        loadedBytes_.size() == loadedCount_ * kRecordSize && FileUnchanged(&now) && NewEntriesAreDistinct()) {
        std::vector<BYTE> added = FormatEntryIndex(std::span(entries_).subspan(loadedCount_));
        Append(AppendStream(now), added, loadedBytes_.size());
        loadedBytes_.insert(loadedBytes_.end(), added.begin(), added.end());
        // The appended entries count as loaded from now on, their marks as set here.
        loadedCount_ = entries_.size();
        markSet_.resize(entries_.size(), true);
        changed_ = false;
        return;
    }
    OwnedFile file(_wfopen(path_, u"ab+"));
    if (!file) FatalError(u"_wfopen failed.", u"xEntryID::Save");
    std::vector<BYTE> current = ReadWholeFile(file.get());
    std::vector<BYTE> bytes;
    if (current == loadedBytes_ && NewEntriesAreDistinct()) {
        // Nobody else saved since the load: the merge is this object's own
        // list, and when it left the loaded entries as they were, the file
        // only gains the new ones.
        if (!loadedChanged_ && current.size() == loadedCount_ * kRecordSize) {
            bytes = current;
            std::vector<BYTE> added = FormatEntryIndex(std::span(entries_).subspan(loadedCount_));
            bytes.insert(bytes.end(), added.begin(), added.end());
        } else {
            bytes = FormatEntryIndex(entries_);
        }
    } else {
        std::vector<EntryRecord> merged = Merge(ParseFile(current, u"xEntryID::Save"));
        bytes = FormatEntryIndex(merged);
        if (merged != entries_) {
            entries_ = std::move(merged);
            Unindex();
        }
    }
    if (bytes.size() > current.size() && std::equal(current.begin(), current.end(), bytes.begin())) {
        // Only new entries: they are appended, which leaves every entry that
        // was there in place whatever happens meanwhile, and costs no new file.
        Append(file.get(), std::span(bytes).subspan(current.size()), current.size());
        if (!CloseFile(std::move(file))) FatalError(u"fwrite failed.", u"xEntryID::Save");
    } else if (bytes != current) {
        // A file that already holds the merged list (another program made the
        // same change) is left as it is.
        file.reset();
        WriteFile(bytes);
    }
    Loaded(std::move(bytes));
}

void xEntryID::Loaded(std::vector<BYTE> bytes) {
    loadedBytes_ = std::move(bytes);
    loadedCount_ = entries_.size();
    markSet_.assign(entries_.size(), false);
    marksCleared_ = false;
    loadedChanged_ = false;
    changed_ = false;
}
