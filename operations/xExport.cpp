#include "operations/xExport.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>

#include "foundation/DataFiles.h"
#include "foundation/FatalError.h"
#include "foundation/Settings.h"
#include "foundation/Times.h"
#include "operations/ExportJournal.h"
#include "platform/base/Utf.h"
#include "store/ReentrantLockOrFatal.h"
#include "store/WholeFile.h"
#include "store/qMsg.h"
#include "store/xStore.h"

namespace {

constexpr std::u16string_view kDirectory = u"smsExport";

std::unique_ptr<xExport> currentExport;

std::u16string Number(DWORD n, const char* format) {
    char text[32];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(n));
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

bool HasBothHalves(const FILETIME& time) {
    return time.dwLowDateTime != 0 && time.dwHighDateTime != 0;
}

const std::u16string& TextOf(const OptionalText& text) {
    static const std::u16string kNone;
    return text ? *text : kNone;
}

bool SameTime(FILETIME a, FILETIME b) {
    TruncateFileTime(a, 1);
    TruncateFileTime(b, 1);
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

}  // namespace

std::vector<WIN32_FIND_DATAW> GetMMSFiles(DWORD size) {
    std::vector<WIN32_FIND_DATAW> found;
    WIN32_FIND_DATAW entry;
    HANDLE_FIND search = FindFirstFileW(std::u16string(kMmsFolder) + u"\\*", &entry);
    if (search == INVALID_HANDLE_VALUE) return found;
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || entry.nFileSizeLow != size) continue;
        if (found.size() == MAX_FILE_SAME_SIZE) {
            FindClose(search);
            FatalError(u"MAX_FILE_SAME_SIZE exeed.", u"GetMMSFiles");
        }
        found.push_back(entry);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return found;
}

std::u16string SafeFileName(std::u16string_view name) {
    name = name.substr(0, name.find(u'\0'));
    std::u16string last, current;
    auto close = [&] {
        if (!current.empty() && current != u"." && current != u"..") last = current;
        current.clear();
    };
    for (char16_t c : name) {
        if (c == u'\\' || c == u'/') {
            close();
        } else {
            current += c;
        }
    }
    close();
    return last.empty() ? u"unnamed" : last;
}

std::u16string ExportDirPart(std::u16string_view part) {
    if (part == u"." || part == u"..") return u"_";
    std::u16string safe(part);
    for (char16_t& c : safe) {
        if (c == u'\\') c = u'_';
    }
    return safe;
}

std::u16string ExportText(const qMsg& message) {
    std::u16string text = u"From: " + TextOf(message.SenderEmail()) + u"\n";
    text += u"To: ";
    bool first = true;
    auto item = [&](const OptionalText& value) {
        if (!value || value->empty()) return;
        if (!first) text += u", ";
        text += *value;
        first = false;
    };
    for (DWORD i = 0; i < message.RecipientCount(); ++i) {
        item(message.Recipient(i).email);
        item(message.Recipient(i).name);
    }
    text += u"\n";
    text += u"Subject: " + TextOf(message.SubjectPrefix()) + TextOf(message.Subject()) + u"\n";
    if (HasBothHalves(message.DeliveryTime())) text += FormatFileTime(message.DeliveryTime(), 1) + u"\n";
    if (HasBothHalves(message.LastModificationTime())) {
        text += FormatFileTime(message.LastModificationTime(), 1) + u"\n";
    }
    text += u"Size: " + Number(message.MessageSize(), "%u") + u" bytes\n";
    std::span<const BYTE> body = message.Body();
    for (std::size_t i = 0; i + 1 < body.size(); i += 2) {
        char16_t c = static_cast<char16_t>(body[i] | body[i + 1] << 8);
        if (c == 0) break;
        text += c;
    }
    text += u"\n";
    return text;
}

xExport::xExport() : outputDir_(OutputDir()) {
    MyCreateDir(outputDir_, kDirectory, u"");
    index_ = std::make_unique<xEntryID>(kDirectory, u"Messages.ndx");
    exportHostDir_ = ResolveDataDirectory(outputDir_, kDirectory, u"").hostPath;
    synchronousDisk_ = platform::WritesSynchronously(exportHostDir_);
    journal_ =
        std::make_unique<ExportJournal>(JoinPath(outputDir_, kDirectory, u"Messages.jnl", u"xExport::xExport"));
}

xExport::~xExport() {
    if (std::uncaught_exceptions() == 0) Close();
}

void xExport::Close() {
    if (!index_) return;
    Flush();
    // Every group is written: the index is the caller's alone now.
    index_->Save();
    index_.reset();
}

bool xExport::HasDir(std::u16string_view relativeDir) const {
    return dirIndex_.contains(std::u16string(relativeDir));
}

void xExport::AddDir(std::u16string_view relativeDir, DWORD firstNumber) {
    if (dirs_.size() >= MAX_EXPORT_DIR) FatalError(u"MAX_EXPORT_DIR exeed.", u"xExport::AddDir");
    auto dir = std::make_unique<Directory>();
    dir->relative = relativeDir;
    dir->host = ResolveDataDirectory(outputDir_, kDirectory, relativeDir);
    dir->nextNumber = firstNumber;
    dirIndex_.emplace(std::u16string(relativeDir), static_cast<DWORD>(dirs_.size()));
    dirs_.push_back(std::move(dir));
}

DWORD xExport::DirIndex(std::u16string_view relativeDir) const {
    auto found = dirIndex_.find(std::u16string(relativeDir));
    return found == dirIndex_.end() ? 0 : found->second;
}

std::u16string xExport::FitName(std::u16string_view relativeDir, std::u16string name) const {
    std::size_t used = outputDir_.size() + 1 + kDirectory.size() + 1 + relativeDir.size() + 1;
    std::size_t room = used + 16 < LEN_PATH ? LEN_PATH - 1 - used : 16;
    if (name.size() <= room) return name;
    std::size_t dot = name.rfind(u'.');
    std::u16string extension = dot != std::u16string::npos && name.size() - dot <= 8 ? name.substr(dot) : u"";
    return name.substr(0, room - extension.size()) + extension;
}

namespace {

// The text file's name after its number: " " and the recipients' names and
// addresses (or the sender address), through CleanFileName. The number's
// digits are no part of a run that CleanFileName reduces, so the name of
// number n is the number followed by this.
std::u16string FileNameTail(const qMsg& message) {
    std::u16string name = u" ";
    bool appended = false;
    auto append = [&](const OptionalText& value) {
        if (!value || value->empty()) return;
        if (appended) name += u' ';
        name += *value;
        appended = true;
    };
    for (DWORD i = 0; i < message.RecipientCount(); ++i) {
        append(message.Recipient(i).name);
        append(message.Recipient(i).email);
    }
    if (!appended) append(message.SenderEmail());
    CleanFileName(name);
    return name;
}

}  // namespace

std::u16string xExport::MakeFileName(const qMsg& message, DWORD n, std::u16string_view relativeDir) const {
    return FitName(relativeDir, Number(n, "%03u") + FileNameTail(message) + u".txt");
}

std::u16string xExport::TextFileName(const Taken& message, DWORD n) const {
    return FitName(message.dir->relative, Number(n, "%03u") + message.nameTail + u".txt");
}

DWORD xExport::ExportOne(const qMsg& message) {
    // A group written meanwhile that failed is reported before anything
    // more is taken, as the caller's own failure.
    if (worker_) worker_->ReportFailure();
    // What a program that ended part way wrote is entered before the first
    // message is taken, so that it is neither written again nor counted,
    // and the text files it left without their message are removed before
    // the directories are counted, so that their numbers are given again.
    // Most exports find the journal empty at a look without the lock, which
    // only a journal with records needs (the rule client exports one message
    // per process).
    if (!journalRecovered_) {
        journalRecovered_ = true;
        if (!journal_->Read().empty()) {
            ReentrantLockOrFatal lock(kDirectory, u"xExport::ExportOne");
            std::lock_guard indexLock(indexMutex_);
            index_->Refresh();
            RecoverJournal();
        }
    }
    // A walk brings a folder's messages one after another: the directories
    // of the folder path before are all in the list already.
    if (!lastDir_ || message.FolderPath() != lastFolderPath_) {
        std::u16string relativeDir;
        bool firstPart = true;
        for (const std::u16string& part : SplitFolderPath(message.FolderPath())) {
            if (!firstPart) relativeDir += u'\\';
            firstPart = false;
            relativeDir += ExportDirPart(part);
            if (!HasDir(relativeDir)) {
                MyCreateDir(outputDir_, kDirectory, relativeDir);
                AddDir(relativeDir, CountTxtFiles(outputDir_, kDirectory, relativeDir) + 1);
            }
        }
        lastFolderPath_ = message.FolderPath();
        lastDir_ = dirs_.at(DirIndex(relativeDir)).get();
    }
    // Entries are never removed; the index is looked at again as it is now
    // when the group is written.
    {
        std::lock_guard indexLock(indexMutex_);
        if (index_->CheckID(message.EntryID())) return 0;
    }
    std::vector<BYTE> id(message.EntryID().begin(), message.EntryID().end());
    if (!takenIds_.insert(id).second) return 0;
    Taken taken;
    taken.id = std::move(id);
    taken.dir = lastDir_;
    taken.nameTail = FileNameTail(message);
    taken.text = platform::ToUtf8(ExportText(message));
    for (DWORD j = 0; j < message.AttachmentCount(); ++j) taken.attachments.push_back(message.Attachment(j));
    taken.mmsPart = FindMMSPart(message);
    taken.mmsSize = message.MessageSize();
    takenBytes_ += taken.text.size();
    for (const qMsgAttachment& attachment : taken.attachments) takenBytes_ += attachment.data.size();
    taken_.push_back(std::move(taken));
    if (taken_.size() >= kExportGroup || takenBytes_ >= kExportGroupBytes) HandOver();
    return 1;
}

void xExport::HandOver() {
    std::vector<Taken> group = std::move(taken_);
    taken_.clear();
    takenBytes_ = 0;
    // Where every write waits for the disk the writes are all the cost:
    // nothing is gained by reading meanwhile, and other programs waiting
    // for the export lock find it free between two groups. Elsewhere the
    // first group too is written here, as an export of one group is: its
    // messages are in the index, where other programs see what is exported,
    // as soon as before, and the thread is made only for a run that goes on.
    if (synchronousDisk_ || (!worker_ && !wroteFirstGroup_)) {
        wroteFirstGroup_ = true;
        takenIds_.clear();
        WriteGroup(group);
        return;
    }
    if (!worker_) worker_ = std::make_unique<WorkerThread>();
    // One group waits while one is written: what the export holds stays
    // within three groups, the one being filled among them.
    worker_->Post([this, group = std::move(group)]() mutable { WriteGroup(group); });
}

void xExport::Flush() {
    std::vector<Taken> group = std::move(taken_);
    taken_.clear();
    takenBytes_ = 0;
    if (worker_) {
        if (!group.empty()) worker_->Post([this, group = std::move(group)]() mutable { WriteGroup(group); });
        worker_->Wait();
    } else if (!group.empty()) {
        WriteGroup(group);
    }
    // Every message taken is in the index now.
    takenIds_.clear();
}

void xExport::WriteGroup(std::vector<Taken>& group) {
    // A group that fails ends the program; none of it is tried again.
    // Deciding whether a message was exported, writing it and recording it
    // are one step for all programs: two exporters never both take a
    // message, and one that ends part way leaves every message it wrote
    // recorded.
    ReentrantLockOrFatal lock(kDirectory, u"xExport::ExportOne");
    {
        std::lock_guard indexLock(indexMutex_);
        index_->Refresh();
        RecoverJournal();
        std::erase_if(group, [&](const Taken& message) { return index_->CheckID(message.id); });
    }
    if (group.empty()) return;
    // The numbers and names, as the files are written one after another.
    std::vector<Placed> places;
    std::vector<JournalRecord> journal;
    // Per directory: its next number and its text files before the group,
    // counted once, with the group's new ones.
    struct Counted {
        DWORD next = 0;
        DWORD files = 0;
    };
    std::unordered_map<Directory*, Counted> counted;
    for (const Taken& message : group) {
        auto [place, added] = counted.try_emplace(message.dir);
        Counted& count = place->second;
        if (added) count = Counted{message.dir->nextNumber, CountTxtFiles(message.dir->host)};
        // Another exporter may have numbered files in the directory meanwhile.
        DWORD n = std::max(count.next, count.files + 1);
        JournalRecord record;
        std::copy(message.id.begin(), message.id.end(), record.id.begin());
        bool exists = false;
        std::u16string textName = TextFileName(message, n);
        std::string textFile = platform::HostNameIn(message.dir->host.hostPath, textName, &exists);
        record.sizeBefore = exists ? HostFileSizeOrZero(textFile) : 0;
        record.sizeWritten = record.sizeBefore + message.text.size();
        record.textFile = textFile.starts_with(exportHostDir_ + "/") ? textFile.substr(exportHostDir_.size() + 1)
                                                                     : textFile;
        if (!exists) ++count.files;
        places.push_back(Placed{n, std::move(textName), textFile});
        journal.push_back(std::move(record));
        count.next = n + 1;
    }
    // A group of one message is journalled too: an end after its text file
    // was made and before its text reached it would otherwise leave an
    // empty file that the next export counts and numbers past.
    journal_->Write(journal);
    WriteFiles(group, places);
    for (auto& [dir, count] : counted) dir->nextNumber = count.next;
    std::lock_guard indexLock(indexMutex_);
    for (const Taken& message : group) index_->AddID(message.id, 0);
    index_->Save();
    journal_->Clear();
}

void xExport::WriteFiles(const std::vector<Taken>& group, const std::vector<Placed>& places) {
    // The files are written by a few threads at once: most of a file's cost
    // is the file system's work in the kernel, of which much goes on side
    // by side (a directory is locked only while an entry is made in it).
    // Not where every write waits for the disk: there the writers' waits
    // for the journal queue behind each other, and one writer is faster.
    // A failure is reported by this thread: the caller's own, or the
    // export's, which hands it on to the caller.
    std::size_t writers =
        synchronousDisk_ ? 1 : std::min<std::size_t>(group.size() / kFilesPerWriter, kExportWriters);
    std::atomic<std::size_t> nextMessage{0};
    std::mutex failureMutex;
    std::optional<FileFailure> failure;
    auto write = [&] {
        for (std::size_t i; (i = nextMessage++) < group.size();) {
            std::optional<FileFailure> failed = WriteTaken(group[i], places[i]);
            if (!failed) continue;
            std::lock_guard guard(failureMutex);
            if (!failure) failure = failed;
            nextMessage = group.size();
        }
    };
    // The helpers are kept from group to group. Each is waited for before
    // anything leaves this call, a failure (MyCreateFile's own FatalError,
    // reported here by Wait) too: they use what lives here.
    while (fileWriters_.size() + 1 < writers) fileWriters_.push_back(std::make_unique<WorkerThread>());
    for (std::size_t t = 0; t + 1 < writers; ++t) fileWriters_[t]->Post(write);
    std::exception_ptr thrown;
    try {
        write();
    } catch (...) {
        thrown = std::current_exception();
        nextMessage = group.size();
    }
    for (std::size_t t = 0; t + 1 < writers; ++t) {
        try {
            fileWriters_[t]->Wait();
        } catch (...) {
            if (!thrown) thrown = std::current_exception();
        }
    }
    if (thrown) std::rethrow_exception(thrown);
    if (failure) FatalError(u"MyCreateFile failed.", failure->place);
}

void xExport::RecoverJournal() {
    bool entered = false;
    for (const JournalRecord& record : journal_->Read()) {
        if (index_->CheckID(record.id)) continue;
        std::string textFile =
            record.textFile.starts_with('/') ? record.textFile : exportHostDir_ + "/" + record.textFile;
        std::uint64_t size = HostFileSizeOrZero(textFile);
        if (size < record.sizeWritten) {
            // Not written, or cut short: written again, whole, after what
            // the text file held before. A text file the group made holds
            // no other message and goes (empty, it would still count as
            // one and keep its number from the message written again).
            // Where it cannot be cut back, the part stays before the whole
            // message.
            std::error_code ignored;
            if (record.sizeBefore == 0) {
                std::filesystem::remove(textFile, ignored);
            } else if (size > record.sizeBefore) {
                std::filesystem::resize_file(textFile, record.sizeBefore, ignored);
            }
            continue;
        }
        index_->AddID(record.id, 0);
        entered = true;
    }
    if (entered) index_->Save();
}

std::optional<xExport::FileFailure> xExport::WriteTaken(const Taken& message, const Placed& place) const {
    // The text file's name is taken first: an attachment or part named like
    // it ("3611.txt" beside "001_3611.txt") would otherwise be written into
    // it, and the text file keeps the name the numbering gave it.
    if (!message.attachments.empty() || !message.mmsPart.empty()) {
        std::set<std::u16string> used{platform::FoldCase(place.textName)};
        if (std::optional<FileFailure> failed = GetAttachments(message, place.n, used)) return failed;
        if (std::optional<FileFailure> failed = DecodeMMS(message, place.n, used)) return failed;
    }
    // Opened where the numbering found it, under the export lock since.
    OwnedFile file = MyCreateFile(message.dir->host, place.textName, place.textHostPath, u"a");
    if (!file) return FileFailure{u"xExport::ExportOne"};
    std::fwrite(message.text.data(), 1, message.text.size(), file.get());
    return std::nullopt;
}

std::u16string DistinctName(std::u16string name, DWORD position, std::set<std::u16string>& used) {
    if (used.insert(platform::FoldCase(name)).second) return name;
    // Before a short extension, so that the file still opens as its kind.
    std::size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos || dot == 0 || name.size() - dot > 8) dot = name.size();
    std::u16string numbered;
    for (DWORD k = position + 1;; ++k) {
        numbered = name.substr(0, dot) + Number(k, "_%u") + name.substr(dot);
        if (used.insert(platform::FoldCase(numbered)).second) return numbered;
    }
}

std::optional<xExport::FileFailure> xExport::GetAttachments(const Taken& message, DWORD n,
                                                            std::set<std::u16string>& used) const {
    const std::u16string& relativeDir = message.dir->relative;
    for (DWORD j = 0; j < message.attachments.size(); ++j) {
        const qMsgAttachment& attachment = message.attachments[j];
        std::u16string name = DistinctName(
            FitName(relativeDir, Number(n, "%03u_") + SafeFileName(TextOf(attachment.fileName))), j, used);
        OwnedFile file = MyCreateFile(message.dir->host, name, u"wb");
        if (!file) return FileFailure{u"xExport::GetAttachments"};
        std::size_t held = std::min<std::size_t>(attachment.data.size(), attachment.size);
        std::fwrite(attachment.data.data(), 1, held, file.get());
    }
    return std::nullopt;
}

std::u16string xExport::FindMMSPart(const qMsg& message) {
    if (TextOf(message.MessageClass()) != u"IPM.MMS") return u"";
    FILETIME time =
        HasBothHalves(message.DeliveryTime()) ? message.DeliveryTime() : message.LastModificationTime();
    std::vector<WIN32_FIND_DATAW> candidates = GetMMSFiles(message.MessageSize());
    if (candidates.size() == 1) return candidates[0].cFileName;
    for (const WIN32_FIND_DATAW& candidate : candidates) {
        if (SameTime(time, candidate.ftCreationTime)) return candidate.cFileName;
    }
    return u"";
}

std::optional<xExport::FileFailure> xExport::DecodeMMS(const Taken& message, DWORD n,
                                                       std::set<std::u16string>& used) const {
    if (message.mmsPart.empty()) return std::nullopt;
    OwnedFile part(_wfopen(std::u16string(kMmsFolder) + u"\\" + SafeFileName(message.mmsPart), u"rb"));
    if (!part) return std::nullopt;
    // After the attachments, so the part is the later one of a like name.
    std::u16string name =
        DistinctName(FitName(message.dir->relative, Number(n, "%03u_") + SafeFileName(message.mmsPart)),
                     static_cast<DWORD>(message.attachments.size()), used);
    OwnedFile copy = MyCreateFile(message.dir->host, name, u"wb");
    if (!copy) return FileFailure{u"xExport::DecodeMMS"};
    BYTE buffer[16 * 1024];
    std::size_t left = message.mmsSize;
    while (left > 0) {
        std::size_t got = std::fread(buffer, 1, std::min(left, sizeof buffer), part.get());
        if (got == 0) break;  // the part is shorter than the message size says
        std::fwrite(buffer, 1, got, copy.get());
        left -= got;
    }
    return std::nullopt;
}

void BeginExport() {
    EndExport();
    currentExport = std::make_unique<xExport>();
}

DWORD ExportMessage(const qMsg& message) {
    return currentExport ? currentExport->ExportOne(message) : 0;
}

void EndExport() {

    if (!currentExport) return;
    std::unique_ptr<xExport> ending = std::move(currentExport);
    ending->Close();
}

void RepointExport(std::span<const BYTE> oldId, std::span<const BYTE> newId) {
    xExport exporter;
    exporter.Index().UpdateID(oldId, newId);
    exporter.Close();
}
