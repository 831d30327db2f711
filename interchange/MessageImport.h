// The import of a foreign file into the store "SMS": each message into the
// folder of its kind (ForeignMessage.h), as the phone itself keeps an SMS
// of that kind (text in the subject, sender or recipients, class, status,
// read and sent flags, delivery and submit times, size), a multimedia
// message with its parts as attachments.
//
//   ImportReport report = ImportFile(session, "backup.xml", std::nullopt, {});
//
// Nothing twice, nothing half: the keys of the messages already in the
// target folders are read first (MessageKey.h); a message whose key is
// there, or came earlier in the file, is skipped. Messages are committed in
// groups of kMessagesPerCommit, each group whole or not at all, so an import
// ended by a crash or a kill and run again ends with every message once.
//
// Imported messages pass no rule client: the import only writes the store.
// Queued and failed messages land in the Outbox unsubmitted, so that nothing
// is sent years late.
//
// Store failures end the program through FatalError ("Commit failed." at
// "MessageImport::Commit", the failures of the store calls at
// "MessageImport::Write").
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "interchange/ForeignMessage.h"
#include "interchange/ReadOutcome.h"
#include "platform/messaging/MapiSession.h"
#include "platform/messaging/MapiWriteBatch.h"
#include "store/xStore.h"

namespace interchange {

enum class ForeignFormat { kAndroidXml, kGammu, kCsv };

// "android-xml", "gammu", "csv".
const char* FormatWord(ForeignFormat format);
std::optional<ForeignFormat> FormatFromWord(std::string_view word);
// The format that the opening of a file shows: "<" (after a byte order mark
// and blanks) is XML, a "[SMSBackup" section or a "; " comment gammu, a
// header row with "kind" CSV. Nothing when it is none of them.
std::optional<ForeignFormat> DetectFormat(std::string_view opening);

// The submit time of a message: when its sender sent it.
inline constexpr ULONG PR_CLIENT_SUBMIT_TIME = 0x00390040;
// The content type of an attachment.
inline constexpr ULONG PR_ATTACH_MIME_TAG = 0x370E001F;

struct ImportReport {
    ReadOutcome outcome = ReadOutcome::kComplete;
    std::uint64_t added = 0;
    std::uint64_t skipped = 0;  // already there
    std::vector<Refusal> refusals;
};

// Writes messages into the store, deduplicated, in groups.
class MessageImport {
public:
    static constexpr std::uint64_t kMessagesPerCommit = 100;

    // Reads the keys of the target folders (ReadMessageKeys).
    explicit MessageImport(IMAPISession* session);
    // Commits what is left (Finish), unless the program is unwinding.
    ~MessageImport();
    MessageImport(const MessageImport&) = delete;
    MessageImport& operator=(const MessageImport&) = delete;

    // Adds the message unless it is there already; true when added.
    bool Add(const ForeignMessage& message);
    // Commits the messages added since the last commit.
    void Finish();

    std::uint64_t Added() const { return added_; }
    std::uint64_t Skipped() const { return skipped_; }

private:
    void Write(const ForeignMessage& message, std::uint64_t key);
    void Commit();
    IMAPIFolder* Folder(MessageKind kind);

    IMAPISession* session_;
    xStore store_;
    std::unordered_set<std::uint64_t> keys_;
    ComPtr<IMAPIFolder> folders_[4];
    std::optional<platform::MessageWriteBatch> batch_;
    std::uint64_t inBatch_ = 0;
    std::uint64_t added_ = 0;
    std::uint64_t skipped_ = 0;
};

// Reads `file` in `format` and imports it. `progress`, when given, is told
// the bytes read so far.
ImportReport ImportFromFile(IMAPISession* session, std::FILE* file, ForeignFormat format,
                            const std::function<void(std::uint64_t)>& progress = {});

}  // namespace interchange
