#include "operations/xExport.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <set>

#include "foundation/datafiles.h"
#include "foundation/fatal.h"
#include "foundation/settings.h"
#include "foundation/times.h"
#include "platform/Utf.h"
#include "store/NamedFileLock.h"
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

bool WriteUtf8(std::FILE* file, std::u16string_view text) {
    std::string bytes = platform::ToUtf8(text);
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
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
}

xExport::~xExport() {
    if (std::uncaught_exceptions() == 0) Close();
}

void xExport::Close() {
    if (index_) index_->Save();
    index_.reset();
}

bool xExport::HasDir(std::u16string_view relativeDir) const {
    return dirIndex_.contains(std::u16string(relativeDir));
}

void xExport::AddDir(std::u16string_view relativeDir, DWORD firstNumber) {
    if (dirs_.size() >= MAX_EXPORT_DIR) FatalError(u"MAX_EXPORT_DIR exeed.", u"xExport::AddDir");
    dirIndex_.emplace(std::u16string(relativeDir), static_cast<DWORD>(dirs_.size()));
    dirs_.emplace_back(relativeDir);
    nextNumbers_.push_back(firstNumber);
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

std::u16string xExport::MakeFileName(const qMsg& message, DWORD n, std::u16string_view relativeDir) const {
    std::u16string name = Number(n, "%03u ");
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
    return FitName(relativeDir, name + u".txt");
}

DWORD xExport::ExportOne(const qMsg& message) {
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
    DWORD dir = DirIndex(relativeDir);
    // Deciding whether the message was exported, writing it and recording it
    // are one step for all programs: two exporters never both take a
    // message, and one that ends part way leaves every message it wrote
    // recorded.
    if (index_->CheckID(message.EntryID())) return 0;  // entries are never removed
    NamedFileLock lock(kDirectory, u"xExport::ExportOne");
    index_->Refresh();
    if (index_->CheckID(message.EntryID())) return 0;
    // Another exporter may have numbered files in the directory meanwhile.
    DWORD n = std::max(nextNumbers_[dir], CountTxtFiles(outputDir_, kDirectory, relativeDir) + 1);

    std::u16string name = MakeFileName(message, n, relativeDir);
    OwnedFile file = MyCreateFile(outputDir_, kDirectory, relativeDir, name, u"a");
    if (!file) FatalError(u"MyCreateFile failed.", u"xExport::ExportOne");
    WriteUtf8(file.get(), ExportText(message));
    GetAttachments(message, relativeDir, n);
    ExportMMS(message, relativeDir, n);
    file.reset();
    index_->AddID(message.EntryID(), 0);
    index_->Save();
    nextNumbers_[dir] = n + 1;
    return 1;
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

void xExport::GetAttachments(const qMsg& message, std::u16string_view relativeDir, DWORD n) {
    std::set<std::u16string> used;
    for (DWORD j = 0; j < message.AttachmentCount(); ++j) {
        const qMsgAttachment& attachment = message.Attachment(j);
        std::u16string name = DistinctName(
            FitName(relativeDir, Number(n, "%03u_") + SafeFileName(TextOf(attachment.fileName))), j, used);
        OwnedFile file = MyCreateFile(outputDir_, kDirectory, relativeDir, name, u"wb");
        if (!file) FatalError(u"MyCreateFile failed.", u"xExport::GetAttachments");
        std::size_t held = std::min<std::size_t>(attachment.data.size(), attachment.size);
        std::fwrite(attachment.data.data(), 1, held, file.get());
    }
}

void xExport::ExportMMS(const qMsg& message, std::u16string_view relativeDir, DWORD n) {
    if (TextOf(message.MessageClass()) != u"IPM.MMS") return;
    FILETIME time =
        HasBothHalves(message.DeliveryTime()) ? message.DeliveryTime() : message.LastModificationTime();
    std::vector<WIN32_FIND_DATAW> candidates = GetMMSFiles(message.MessageSize());
    if (candidates.size() == 1) {
        DecodeMMS(candidates[0].cFileName, relativeDir, n, message.MessageSize());
        return;
    }
    for (const WIN32_FIND_DATAW& candidate : candidates) {
        if (SameTime(time, candidate.ftCreationTime)) {
            DecodeMMS(candidate.cFileName, relativeDir, n, message.MessageSize());
            return;
        }
    }
}

void xExport::DecodeMMS(std::u16string_view fileName, std::u16string_view relativeDir, DWORD n, DWORD size) {
    OwnedFile part(_wfopen(std::u16string(kMmsFolder) + u"\\" + SafeFileName(fileName), u"rb"));
    if (!part) return;
    std::u16string name = FitName(relativeDir, Number(n, "%03u_") + SafeFileName(fileName));
    OwnedFile copy = MyCreateFile(outputDir_, kDirectory, relativeDir, name, u"wb");
    if (!copy) FatalError(u"MyCreateFile failed.", u"xExport::DecodeMMS");
    BYTE buffer[16 * 1024];
    std::size_t left = size;
    while (left > 0) {
        std::size_t got = std::fread(buffer, 1, std::min(left, sizeof buffer), part.get());
        if (got == 0) break;  // the part is shorter than the message size says
        std::fwrite(buffer, 1, got, copy.get());
        left -= got;
    }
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
