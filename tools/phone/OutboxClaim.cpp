#include "tools/phone/OutboxClaim.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/base/FailureInjection.h"
#include "platform/base/Utf.h"
#include "platform/messaging/MapiWriteBatch.h"
#include "platform/messaging/PropValues.h"

namespace phone {
namespace {

constexpr ULONG PR_SENDER_CLAIM = kSenderClaimTag;
constexpr ULONG PR_RECIPIENTS_SENT = kRecipientsSentTag;

std::string BootId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id.empty() ? "-" : id;
}

// The start time of a process in clock ticks since boot (field 22 of
// /proc/PID/stat), or "" when there is no such process. Together with the
// pid it names one process of one boot: a pid used again has another.
std::string StartTime(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name (field 2) is in parentheses and may hold anything.
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return "";
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int number = 3; number <= 22 && fields >> field; ++number) {
        if (number == 22) return field;
    }
    return "";
}

}  // namespace

std::u16string SenderClaimOf(long pid) {
    return platform::FromUtf8(BootId() + " " + std::to_string(pid) + " " + StartTime(pid));
}

const std::u16string& OwnSenderClaim() {
    static const std::u16string claim = SenderClaimOf(static_cast<long>(getpid()));
    return claim;
}

bool SenderRuns(const std::u16string& claim) {
    std::istringstream words(platform::ToUtf8(claim));
    std::string boot;
    long pid = 0;
    std::string start;
    if (!(words >> boot >> pid >> start) || pid <= 0) return false;
    if (pid == static_cast<long>(getpid()) || boot != BootId()) return false;
    return StartTime(pid) == start;
}

std::optional<ClaimedMessage> ClaimForSending(PhoneSession& session, const EntryId& outboxId, const EntryId& id) {
    // The look and the claim are one transaction: the batch holds the
    // store's write lock, so no other sender claims between them.
    platform::MessageWriteBatch batch(session.Get());
    if (!batch.Active()) return std::nullopt;  // the next sending tries again
    ComPtr<IMessage> message = OpenMessage(session.Get(), id);
    if (!message) return std::nullopt;  // sent or deleted meanwhile
    MapiBuffer<SPropValue> props =
        ReadProps(message.Get(), {PR_PARENT_ENTRYID, PR_MESSAGE_FLAGS, PR_SENDER_CLAIM, PR_RECIPIENTS_SENT});
    if (!props || BinaryValue(props[0], PR_PARENT_ENTRYID) != outboxId) return std::nullopt;
    if (props[1].ulPropTag != PR_MESSAGE_FLAGS || (props[1].Value.ul & MSGFLAG_SUBMIT) == 0) return std::nullopt;
    if (std::optional<std::u16string> holder = TextValue(props[2], PR_SENDER_CLAIM); holder && SenderRuns(*holder)) {
        return std::nullopt;
    }
    ClaimedMessage claimed;
    claimed.flags = props[1].Value.ul;
    if (props[3].ulPropTag == PR_RECIPIENTS_SENT) claimed.recipientsSent = props[3].Value.ul;
    SPropValue claim = TextPropValue(PR_SENDER_CLAIM, OwnSenderClaim().c_str());
    if (FAILED(message->SetProps(1, &claim, nullptr))) return std::nullopt;
    message.Reset();
    if (!batch.Commit()) return std::nullopt;
    return claimed;
}

bool RecordRecipientsSent(PhoneSession& session, const EntryId& id, ULONG count) {
    ComPtr<IMessage> message = OpenMessage(session.Get(), id);
    SPropValue sent = NumberPropValue(PR_RECIPIENTS_SENT, count);
    return message && SUCCEEDED(message->SetProps(1, &sent, nullptr));
}

void ReleaseClaim(PhoneSession& session, const EntryId& id) {
    // A claim left behind holds the message only as long as this program
    // runs; a failure here costs no more than that.
    if (ComPtr<IMessage> message = OpenMessage(session.Get(), id)) {
        static const ULONG kClaim[] = {PR_SENDER_CLAIM};
        SPropTagArray tags{1, kClaim};
        message->DeleteProps(&tags, nullptr);
    }
}

bool FinishSending(PhoneSession& session, IMAPIFolder* outbox, IMAPIFolder* sentItems, const EntryId& id,
                   ULONG flags) {
    platform::MessageWriteBatch batch(session.Get());
    if (!batch.Active()) return false;  // all in one transaction, or not now
    ComPtr<IMessage> message = OpenMessage(session.Get(), id);
    if (!message) return false;
    // Flags and the time of sending change together, so that the change
    // is never taken for the user reading the message.
    SPropValue update[] = {NumberPropValue(PR_MESSAGE_FLAGS, flags & ~(MSGFLAG_UNSENT | MSGFLAG_SUBMIT)),
                           TimePropValue(PR_MESSAGE_DELIVERY_TIME, Now())};
    static const ULONG kClaim[] = {PR_SENDER_CLAIM, PR_RECIPIENTS_SENT};
    SPropTagArray claim{2, kClaim};
    bool changed = SUCCEEDED(message->SetProps(2, update, nullptr)) && SUCCEEDED(message->DeleteProps(&claim, nullptr));
    message.Reset();
    EntryId moved = id;
    SBinary entry{static_cast<ULONG>(moved.size()), moved.data()};
    ENTRYLIST list{1, &entry};
    // A message unmarked but left in the Outbox would be neither sent nor
    // shown as sent: all of it, or nothing.
    if (!changed || FAILED(outbox->CopyMessages(&list, nullptr, sentItems, 0, nullptr, MESSAGE_MOVE))) {
        batch.Undo();
        return false;
    }
    return batch.Commit();
}

}  // namespace phone
