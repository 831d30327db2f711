#include "ruleclient/IncomingMessage.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/EngineProtocol.h"
#include "foundation/LogFile.h"
#include "foundation/Mailbox.h"
#include "foundation/RuleVocabulary.h"
#include "foundation/Settings.h"
#include "operations/Moves.h"
#include "operations/xBackup.h"
#include "operations/xExport.h"
#include "platform/base/Clock.h"
#include "platform/messaging/MapiReadScope.h"
#include "platform/messaging/SenderAddress.h"
#include "platform/shell/Sound.h"
#include "ruleclient/AutoResponder.h"
#include "ruleclient/EncryptMessage.h"
#include "ruleclient/IncomingMessageTexts.h"
#include "ruleclient/MessageServices.h"
#include "ruleclient/ToneRepeats.h"
#include "store/Session.h"
#include "store/qMsg.h"

namespace {

// Rule row parts: the action, then Details1, Details2, Details3.
constexpr std::uint32_t kAction = 0;
constexpr std::uint32_t kDetails1 = 1;
constexpr std::uint32_t kDetails2 = 2;
constexpr std::uint32_t kDetails3 = 3;

// What the walk over the rules did to the message.
struct Outcome {
    DWORD blacklisted = 0;
    DWORD stored = 0;
    DWORD hidden = 0;
    DWORD toned = 0;
};

// What the rules hand on beyond this call: guarded answers and repeated tones.
struct PendingWork {
    AutoResponder responder;
    ToneRepeats tones;
};

std::u16string TextOf(const OptionalText& text) { return text.value_or(u""); }

// What the archives hold of the delivered message. The first time the copy
// moves to a new message the delivered one is taken over, and the transport
// removes it; the archive and the export index then name the new message,
// so that neither a restore nor an export brings the delivered one back
// (nor a hidden message back into the Inbox).
class DeliveredArchives {
public:
    explicit DeliveredArchives(const qMsg& copy) : delivered_(copy.EntryID().begin(), copy.EntryID().end()) {}

    // Call after a Backup or Export action on `copy`.
    void BackedUp(const qMsg& copy) { backedUp_ = backedUp_ || IsDelivered(copy); }
    void Exported(const qMsg& copy) { exported_ = exported_ || IsDelivered(copy); }

    // Call after the copy moved to a new message.
    void Moved(const qMsg& copy) {
        if (moved_) return;
        moved_ = true;
        if (backedUp_) RepointBackup(delivered_, copy);
        if (exported_) RepointExport(delivered_, copy.EntryID());
    }

private:
    bool IsDelivered(const qMsg& copy) const {
        return !moved_ && std::equal(delivered_.begin(), delivered_.end(), copy.EntryID().begin(),
                                     copy.EntryID().end());
    }

    std::vector<BYTE> delivered_;
    bool moved_ = false;
    bool backedUp_ = false;
    bool exported_ = false;
};

// The copy moves to a new message in `path`; later actions work on that one.
void CopyInto(qMsg& copy, std::u16string_view path, DeliveredArchives& archives) {
    // The folders on the way are read at once; the first write ends the reading.
    platform::MessageReadScope reading(copy.Session());
    copy.SetFolderPath(path);
    copy.CreateWithMAPI();
    archives.Moved(copy);
}

void CarryOut(const xRow& rule, IMsgStore* store, qMsg& copy, Outcome& outcome, DeliveredArchives& archives,
              PendingWork& pending) {
    const std::u16string& action = rule.Item(kAction);
    if (action == ACTION_STORE) {
        // One immediate Store is enough: a later "Move after read" rule must
        // not leave the delivered message in the Inbox beside the stored copy.
        if (rule.Item(kDetails2) == STORE_IMMEDIATELY) {
            if (!StoreRuleNamesAFolder(rule.Item(kDetails1))) return;
            CopyInto(copy, rule.Item(kDetails1), archives);
            outcome.stored = 1;
        }
    } else if (action == ACTION_HIDE) {
        CopyInto(copy, u"Hided/" + copy.FolderPath(), archives);
        outcome.hidden = 1;
    } else if (action == ACTION_TONE) {
        if (rule.Item(kDetails2) == TONE_PLAY_ONCE) {
            PlaySoundW(rule.Item(kDetails1).c_str(), nullptr, SND_FILENAME | SND_ASYNC);
        } else {
            pending.tones.Add(rule.Item(kDetails1), rule.Item(kDetails2));
        }
        outcome.toned = 1;
    } else if (action == ACTION_REPLY) {
        pending.responder.Reply(rule, platform::SenderNumber(TextOf(copy.SenderEmail())));
    } else if (action == ACTION_FORWARD) {
        std::u16string text;
        if (ForwardText(rule.Item(kDetails2), rule.Item(kDetails3), TextOf(copy.Subject()),
                        TextOf(copy.SenderEmail()), &text) &&
            pending.responder.MayForward(rule.Item(kDetails1), platform::SenderNumber(TextOf(copy.SenderEmail())))) {
            MakeSendMessage(store, rule.Item(kDetails1), text);
        }
    } else if (action == ACTION_ENCRYPT) {
        EncryptMessage(rule, copy);
    } else if (action == ACTION_BACKUP) {
        BeginBackup(0);
        BackupMessage(copy);
        EndBackup();
        archives.BackedUp(copy);
    } else if (action == ACTION_EXPORT) {
        BeginExport();
        ExportMessage(copy);
        EndExport();
        archives.Exported(copy);
    }
}

}  // namespace

IncomingResult ProcessIncomingMessage(IMsgStore* store, std::span<const BYTE> messageId,
                                      std::span<const BYTE> folderId) {
    ScopedSession session;
    // The archives, the export and the log of this message in one output directory, read once.
    OutputDirScope outputDir;
    IncomingResult result;
    {
        qMsg copy(session.Get(), messageId);
        {
            // The message and its folders, read at once before the engine is asked.
            platform::MessageReadScope reading(session.Get());
            copy.GetMAPI();
            GetMyFolder(copy, folderId);
        }

        bool cut = false;
        std::u16string request = MatchRequestText(TextOf(copy.SenderEmail()), TextOf(copy.Subject()), &cut);
        if (cut) LogText(u"The message's text is too long for the match request; it is matched on its beginning.");
        DWORD slot = SendMyMessage(ENGINE_MSG_MATCH, request);
        auto rules = std::make_unique<xRowList>();
        ReadReplyRows(*rules, GetMyReply(slot, request));

        Outcome outcome;
        DeliveredArchives archives(copy);
        std::int64_t arrivalMs = platform::ClockMs();
        PendingWork pending{AutoResponder(store, arrivalMs), ToneRepeats(arrivalMs)};
        bool whitelisted = false;
        for (std::uint32_t i = 0; i < rules->Count(); ++i) {
            if (rules->Row(i).Item(kAction) == ACTION_BLACKLIST) outcome.blacklisted = 1;
            if (rules->Row(i).Item(kAction) == ACTION_WHITELIST) whitelisted = true;
        }
        if (whitelisted) outcome.blacklisted = 0;
        if (outcome.blacklisted == 0) {
            for (std::uint32_t i = 0; i < rules->Count(); ++i) {
                CarryOut(rules->Row(i), store, copy, outcome, archives, pending);
            }
        }
        rules.reset();

        if (outcome.blacklisted + outcome.stored + outcome.hidden + outcome.toned != 0) {
            if (outcome.blacklisted == 0 && outcome.hidden == 0) {
                if (outcome.stored == 0) {
                    DefaultStore(store, copy);
                    archives.Moved(copy);
                }
                if (outcome.toned == 0) PlayDefaultTone();
                // The copy is the message the user sees: the one put back into
                // the receive folder, or the one a Store rule filed.
                SendAlert(TextOf(copy.SenderEmail()), TextOf(copy.Subject()), copy.EntryID());
            }
            result.takenOver = true;
        }
        pending.tones.Start(copy.EntryID());
    }
    session.Logoff();
    return result;
}
