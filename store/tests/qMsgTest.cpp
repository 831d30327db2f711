/*
 * Writes messages through qMsg into the store of a test device, reads them back by entry id into
 * fresh copies and compares the two field by field. Where a test needs a stored state that qMsg
 * does not write, such as a sixteenth recipient, it changes the message directly through the
 * platform calls. Failures are planted by call name, and the text and place of the resulting fatal
 * error are checked. A copy needs its folder path before CreateMessage, and CreateMessage has to
 * run before SetMAPI because it supplies the entry id that SetMAPI opens.
 */
#include "store/qMsg.h"

#include <gtest/gtest.h>

#include "platform/base/Utf.h"
#include "store/tests/StoreFixture.h"

namespace storetest {
namespace {

// Goes through UTF-8 because std::to_string gives narrow characters; 12 becomes u"12".
std::u16string Number(int i) { return platform::FromUtf8(std::to_string(i)); }

// Low byte first and no terminator, the form SetBody takes: u"A" (0x0041) gives 41 00, and a zero
// character gives two zero bytes.
Bytes Utf16Le(std::u16string_view text) {
    Bytes bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<BYTE>(c & 0xFF));
        bytes.push_back(static_cast<BYTE>(c >> 8));
    }
    return bytes;
}

// The fixture has a single sample_, and Sample returns a reference to it. A second Sample call in
// the same test therefore overwrites what the first one returned, while the message written by the
// first stays in the store.
class QMsgTest : public StoreTest {
protected:
    // A copy with every field set, `recipients` recipients and `attachments`
    // attachments, written as a new message of `path`.
    qMsg& Sample(DWORD recipients, DWORD attachments, std::u16string_view path = u"SMS/Inbox") {
        // Drops what an earlier call left behind, the recipients and attachments included. It
        // clears the folder path too, so the path has to be set after it.
        sample_.Free();
        sample_.SetFolderPath(path);
        sample_.SetSubjectPrefix(u"Fw: ");
        sample_.SetSubject(u"Meet at eight");
        sample_.SetSenderName(u"Anna");
        sample_.SetSenderEmail(u"+3612345678");
        sample_.SetMsgStatus(7);
        sample_.SetMessageSize(123);
        sample_.SetContentLength(45);
        sample_.SetMessageFlags(MSGFLAG_READ);
        // Both halves are nonzero on purpose: a delivery time with a zero half is not written, and
        // the comparison after loading would then fail.
        sample_.SetDeliveryTime(FILETIME{0x11223344, 0x01D9AABB});
        sample_.SetLastModificationTime(FILETIME{0x55667788, 0x01D9CCDD});
        sample_.SetMessageClass(u"IPM.SMStext");
        sample_.SetServiceName(u"SMS");
        sample_.SetHasAttach(attachments > 0 ? 1 : 0);
        // A body with zero characters inside its text.
        sample_.SetBody(Utf16Le(std::u16string(u"body\0with\0zeros", 15)));
        sample_.SetRecipientCount(recipients);
        for (DWORD i = 0; i < recipients; ++i) {
            sample_.SetRecipientType(i, MAPI_TO);
            sample_.SetRecipientAddrType(i, u"SMS");
            sample_.SetRecipientEmail(i, u"+36" + Number(static_cast<int>(i)));
            sample_.SetRecipientName(i, u"Person " + Number(static_cast<int>(i)));
        }
        sample_.SetAttachmentCount(attachments);
        for (DWORD j = 0; j < attachments; ++j) {
            // Zero bytes at the start and inside show that the data is not handled as text, and
            // the byte at offset 4 is the attachment's position, so data swapped between
            // attachments is noticed.
            Bytes data{0, 1, 2, 0, static_cast<BYTE>(j), 0xFF};
            sample_.SetAttachNum(j, j);
            // Has to come before SetAttachData, which takes as many bytes as the size field says;
            // with the size still 0 the data would stay empty.
            sample_.SetAttachSize(j, static_cast<DWORD>(data.size()));
            sample_.SetAttachMethod(j, ATTACH_BY_VALUE);
            sample_.SetAttachFileName(j, u"part" + Number(static_cast<int>(j)) + u".bin");
            sample_.SetAttachData(j, data);
        }
        // Gives sample_ the entry id of a new message, the one SetMAPI then opens and fills.
        sample_.CreateMessage();
        sample_.SetMAPI();
        return sample_;
    }

    // A fresh copy of the message with this entry id, read from the store.
    std::unique_ptr<qMsg> Load(std::span<const BYTE> entryId, std::u16string_view path = u"SMS/Inbox") {
        // Held by pointer because qMsg can't be copied, and so can't be moved into a local of the
        // caller's.
        auto copy = std::make_unique<qMsg>(Session(), entryId);
        copy->SetFolderPath(path);
        copy->GetMAPI();
        return copy;
    }

    // Reaches the stored message without qMsg, for changes and checks of single properties. It
    // uses EXPECT because gtest's ASSERT macros work only in functions that return void.
    ComPtr<IMessage> OpenMessage(std::span<const BYTE> entryId) {
        ULONG type = 0;
        ComPtr<IUnknown> object;
        EXPECT_EQ(Session()->OpenEntry(static_cast<ULONG>(entryId.size()), entryId.data(), nullptr, 0,
                                       &type, object.Put()),
                  S_OK);
        return object.As<IMessage>();
    }

    // Declared in the derived class, so it is built after the session it points to and destroyed
    // before that session is released.
    qMsg sample_{Session()};
};

// Leaves out the entry id, the folder path and the attachment numbers, so a message and its copy
// in another folder count as the same.
void ExpectSameMessage(const qMsg& a, const qMsg& b) {
    EXPECT_EQ(a.SubjectPrefix(), b.SubjectPrefix());
    EXPECT_EQ(a.Subject(), b.Subject());
    EXPECT_EQ(a.SenderName(), b.SenderName());
    EXPECT_EQ(a.SenderEmail(), b.SenderEmail());
    EXPECT_EQ(a.MsgStatus(), b.MsgStatus());
    EXPECT_EQ(a.MessageSize(), b.MessageSize());
    EXPECT_EQ(a.ContentLength(), b.ContentLength());
    EXPECT_EQ(a.MessageFlags(), b.MessageFlags());
    // FILETIME has no comparison operator, so its two halves are compared one by one.
    EXPECT_EQ(a.DeliveryTime().dwLowDateTime, b.DeliveryTime().dwLowDateTime);
    EXPECT_EQ(a.DeliveryTime().dwHighDateTime, b.DeliveryTime().dwHighDateTime);
    EXPECT_EQ(a.LastModificationTime().dwLowDateTime, b.LastModificationTime().dwLowDateTime);
    EXPECT_EQ(a.LastModificationTime().dwHighDateTime, b.LastModificationTime().dwHighDateTime);
    EXPECT_EQ(a.MessageClass(), b.MessageClass());
    EXPECT_EQ(a.ServiceName(), b.ServiceName());
    EXPECT_EQ(a.HasAttach(), b.HasAttach());
    EXPECT_TRUE(std::ranges::equal(a.Body(), b.Body()));
    // A count mismatch leaves this function at once, so the loop does not compare positions that
    // only one side has filled. The caller goes on.
    ASSERT_EQ(a.RecipientCount(), b.RecipientCount());
    for (DWORD i = 0; i < a.RecipientCount(); ++i) {
        EXPECT_EQ(a.Recipient(i).type, b.Recipient(i).type);
        EXPECT_EQ(a.Recipient(i).addrType, b.Recipient(i).addrType);
        EXPECT_EQ(a.Recipient(i).email, b.Recipient(i).email);
        EXPECT_EQ(a.Recipient(i).name, b.Recipient(i).name);
    }
    ASSERT_EQ(a.AttachmentCount(), b.AttachmentCount());
    for (DWORD j = 0; j < a.AttachmentCount(); ++j) {
        EXPECT_EQ(a.Attachment(j).size, b.Attachment(j).size);
        EXPECT_EQ(a.Attachment(j).method, b.Attachment(j).method);
        EXPECT_EQ(a.Attachment(j).fileName, b.Attachment(j).fileName);
        EXPECT_EQ(a.Attachment(j).data, b.Attachment(j).data);
    }
}

// Both tables are filled to their capacity of 15, which still has to pass; one more is the failure
// tested below.
TEST_F(QMsgTest, FullMessageCopiesWhole) {
    qMsg& original = Sample(MAX_RECIPIENT, MAX_ATTACHMENT);
    Bytes originalId(original.EntryID().begin(), original.EntryID().end());
    std::unique_ptr<qMsg> loaded = Load(originalId);
    ExpectSameMessage(original, *loaded);
    // The length 15 is 4 + 1 + 4 + 1 + 5 code units. Without it the literal would end at its first
    // zero and the expected text would be just "body".
    EXPECT_EQ(loaded->BodyText(), std::u16string(u"body\0with\0zeros", 15));

    // The copy of the copy, written into another folder, is the same again.
    loaded->SetFolderPath(u"SMS/Saved");
    // Replaces the entry id that `loaded` was read with, so the SetMAPI below fills the new
    // message and leaves the original alone.
    loaded->CreateMessage();
    EXPECT_NE(Bytes(loaded->EntryID().begin(), loaded->EntryID().end()), originalId);
    loaded->SetMAPI();
    std::unique_ptr<qMsg> again = Load(loaded->EntryID(), u"SMS/Saved");
    ExpectSameMessage(original, *again);
    // Checked here because ExpectSameMessage skips the numbers: attachments added to an empty
    // message are numbered 0 to 14 in order.
    for (DWORD j = 0; j < MAX_ATTACHMENT; ++j) EXPECT_EQ(again->Attachment(j).num, j);
}

TEST_F(QMsgTest, SixteenthRecipientOrAttachmentEndsTheProgram) {
    Sample(MAX_RECIPIENT, 0);
    // A copy of the bytes is needed: EntryID gives a view into sample_, and the next Sample call
    // frees what it points to.
    Bytes withRecipients(sample_.EntryID().begin(), sample_.EntryID().end());
    Sample(0, MAX_ATTACHMENT);
    Bytes withAttachments(sample_.EntryID().begin(), sample_.EntryID().end());
    {
        ComPtr<IMessage> message = OpenMessage(withRecipients);
        // The values are a union, so the braces set just the tags and the two lines below fill in
        // the member that fits each tag.
        SPropValue values[] = {{PR_RECIPIENT_TYPE, 0, {}}, {PR_EMAIL_ADDRESS, 0, {}}};
        values[0].Value.ul = MAPI_TO;
        values[1].Value.lpszW = const_cast<char16_t*>(u"+3699");
        ADRENTRY entry{0, 2, values};
        ADRLIST list{1, &entry};
        // MODRECIP_ADD keeps the 15 recipients already there, which makes this the sixteenth.
        ASSERT_EQ(message->ModifyRecipients(MODRECIP_ADD, &list), S_OK);
        ComPtr<IMessage> other = OpenMessage(withAttachments);
        ComPtr<IAttach> attach;
        ASSERT_EQ(other->CreateAttach(nullptr, 0, nullptr, attach.Put()), S_OK);
    }
    qMsg recipients(Session(), withRecipients);
    EXPECT_FATAL_ERROR(recipients.GetMAPI(), "MAX_RECIPIENT exeed.", "qMsg::GetRecipients");
    // The first 15 were taken before the program ended, and the count never passed the capacity:
    // the limit is checked before the sixteenth is stored.
    EXPECT_EQ(recipients.RecipientCount(), MAX_RECIPIENT);
    qMsg attachments(Session(), withAttachments);
    EXPECT_FATAL_ERROR(attachments.GetMAPI(), "MAX_ATTACHMENT exeed.", "qMsg::GetAttachments");
    EXPECT_EQ(attachments.AttachmentCount(), MAX_ATTACHMENT);
}

// The pairs are {low, high}. One zero half is enough to leave the time out, even when the other
// half holds a value.
TEST_F(QMsgTest, DeliveryTimeWithAZeroHalfIsLeftOut) {
    for (FILETIME time : {FILETIME{5, 0}, FILETIME{0, 5}, FILETIME{0, 0}}) {
        qMsg copy(Session());
        copy.SetFolderPath(u"SMS/Inbox");
        copy.SetDeliveryTime(time);
        copy.CreateMessage();
        copy.SetMAPI();
        ComPtr<IMessage> message = OpenMessage(copy.EntryID());
        MapiBuffer<SPropValue> delivery, modified;
        // GetProps reports a missing property by keeping its id and changing the type in the tag
        // to PT_ERROR.
        EXPECT_EQ(ReadProp(message.Get(), PR_MESSAGE_DELIVERY_TIME, delivery).ulPropTag,
                  PROP_TAG(PT_ERROR, PROP_ID(PR_MESSAGE_DELIVERY_TIME)));
        // This time was never set by the test and is present all the same, so the omission
        // concerns the delivery time alone.
        EXPECT_EQ(ReadProp(message.Get(), PR_LAST_MODIFICATION_TIME, modified).ulPropTag,
                  PR_LAST_MODIFICATION_TIME);
    }
}

TEST_F(QMsgTest, AbsentFieldsStayAbsentAndRecipientWithoutNameGetsNone) {
    qMsg copy(Session());
    copy.SetFolderPath(u"SMS/Inbox");
    copy.SetSubject(u"only a subject");
    copy.SetRecipientCount(1);
    copy.SetRecipientEmail(0, u"+361");
    // An empty name is set but not written, so it comes back as absent rather than as an empty
    // text.
    copy.SetRecipientName(0, u"");
    copy.CreateMessage();
    copy.SetMAPI();
    std::unique_ptr<qMsg> loaded = Load(copy.EntryID());
    EXPECT_EQ(loaded->Subject(), OptionalText(u"only a subject"));
    EXPECT_FALSE(loaded->SubjectPrefix().has_value());
    EXPECT_FALSE(loaded->SenderEmail().has_value());
    EXPECT_EQ(loaded->BodyLength(), 0u);
    ASSERT_EQ(loaded->RecipientCount(), 1u);
    EXPECT_EQ(loaded->Recipient(0).email, OptionalText(u"+361"));
    EXPECT_FALSE(loaded->Recipient(0).name.has_value());
}

// Sample has already written the message once, so the second SetMAPI gives 2 + 2 = 4 recipients
// and 3 + 3 = 6 attachments. Position 5 is the second copy of attachment 2 (3 + 2). The body is
// replaced and not appended to, so it still equals the original.
TEST_F(QMsgTest, SetMapiOnAFilledMessageAddsRecipientsAndAttachmentsAgain) {
    qMsg& original = Sample(2, 3);
    original.SetMAPI();
    std::unique_ptr<qMsg> loaded = Load(original.EntryID());
    EXPECT_EQ(loaded->RecipientCount(), 4u);
    EXPECT_EQ(loaded->AttachmentCount(), 6u);
    EXPECT_EQ(loaded->Attachment(5).data, original.Attachment(2).data);
    EXPECT_TRUE(std::ranges::equal(loaded->Body(), original.Body()));
}

TEST_F(QMsgTest, EmptyBodyIsNotWrittenButStillOpened) {
    qMsg copy(Session());
    copy.SetFolderPath(u"SMS/Inbox");
    copy.CreateMessage();
    // Read after CreateMessage, so the differences below count just the calls made by SetMAPI and
    // then by Load. Attachment streams open through IAttach and have a counter of their own.
    std::uint32_t opened = platform::CallCount("IMessage::OpenProperty");
    copy.SetMAPI();
    EXPECT_EQ(platform::CallCount("IMessage::OpenProperty"), opened);
    Load(copy.EntryID());
    EXPECT_EQ(platform::CallCount("IMessage::OpenProperty"), opened + 1);
}

TEST_F(QMsgTest, AttachmentShorterThanItsSizeEndsTheProgram) {
    qMsg& original = Sample(0, 1);
    {
        ComPtr<IMessage> message = OpenMessage(original.EntryID());
        ComPtr<IAttach> attach;
        ASSERT_EQ(message->OpenAttach(0, nullptr, 0, attach.Put()), S_OK);
        SPropValue size{PR_ATTACH_SIZE, 0, {}};
        // The stored data is 6 bytes long, so reading the 100 bytes claimed here comes up short,
        // and that is reported as a failed read.
        size.Value.ul = 100;
        ASSERT_EQ(attach->SetProps(1, &size, nullptr), S_OK);
    }
    qMsg copy(Session(), original.EntryID());
    EXPECT_FATAL_ERROR(copy.GetMAPI(), "Read failed.", "qMsg::GetAttachments");
}

TEST_F(QMsgTest, FreeKeepsTheSessionAndTheCopyCanBeFilledAgain) {
    qMsg& original = Sample(1, 1);
    Bytes id(original.EntryID().begin(), original.EntryID().end());
    qMsg copy(Session(), id);
    copy.GetMAPI();
    // Without this the second GetMAPI would add to the first one's result and give 2 recipients
    // and 2 attachments. The entry id is cleared as well, which is why it is set again before
    // reading.
    copy.Free();
    EXPECT_EQ(copy.Session(), Session());
    EXPECT_EQ(copy.EntryIDLength(), 0u);
    EXPECT_FALSE(copy.Subject().has_value());
    EXPECT_EQ(copy.RecipientCount(), 0u);
    EXPECT_EQ(copy.AttachmentCount(), 0u);
    EXPECT_EQ(copy.BodyLength(), 0u);
    copy.SetEntryID(id);
    copy.GetMAPI();
    ExpectSameMessage(original, copy);
}

TEST_F(QMsgTest, SettersStopAtTheTerminatorAndGuardTheTables) {
    qMsg copy(Session());
    // The view is 3 + 1 + 4 = 8 units long and includes the zero; the setter keeps the 3 in front
    // of it.
    copy.SetSubject(std::u16string_view(u"cut\0here", 8));
    EXPECT_EQ(copy.Subject(), OptionalText(u"cut"));
    // A count may be 15 but not 16, while a position may be 14 but not 15, so each call here uses
    // the first value beyond its limit.
    EXPECT_FATAL_ERROR(copy.SetRecipientCount(16), "MAX_RECIPIENT exeed.", "qMsg::SetRecipientCount");
    EXPECT_FATAL_ERROR(copy.SetRecipientEmail(15, u"x"), "MAX_RECIPIENT exeed.", "qMsg::SetRecipientEmail");
    EXPECT_FATAL_ERROR(copy.SetAttachmentCount(16), "MAX_ATTACHMENT exeed.", "qMsg::SetAttachmentCount");
    EXPECT_FATAL_ERROR(copy.SetAttachData(15, Bytes{1}), "MAX_ATTACHMENT exeed.", "qMsg::SetAttachData");
    // Position 0 is accepted although the attachment count is still 0: the setters check against
    // the capacity, not the count. With size 4 and 2 bytes given, the last 2 become zeros.
    copy.SetAttachSize(0, 4);
    copy.SetAttachData(0, Bytes{9, 8});
    EXPECT_EQ(copy.Attachment(0).data, (Bytes{9, 8, 0, 0}));
}

TEST_F(QMsgTest, NoRecipientTableOrNoStreamSizeIsNoFailure) {
    qMsg& original = Sample(2, 0);
    // Planted after Sample, so that writing the message is not disturbed. With no attachments, the
    // body's stream is the one whose Stat fails.
    platform::FailCall("IMessage::GetRecipientTable");
    platform::FailCall("IStream::Stat");
    std::unique_ptr<qMsg> loaded = Load(original.EntryID());
    EXPECT_EQ(loaded->RecipientCount(), 0u);
    EXPECT_EQ(loaded->BodyLength(), 0u);
    // The subject shows that GetMAPI went on and kept what it could read, although the recipients
    // and the body came back empty.
    EXPECT_EQ(loaded->Subject(), original.Subject());
}

// Every report of the message copy, reached by failing the call.
enum class Step { Read, Write, Create, ReadFolder };

// `skip` is how many calls succeed before the failing one, and `step` picks the qMsg method that
// has to fail. `text` and `place` are what the fatal error must report.
struct FailureCase {
    const char* call;
    std::uint32_t skip;
    Step step;
    const char* text;
    const char* place;
};

// The sample has a body and one attachment, so {"IStream::Read", 1} lets the body's read pass and
// fails the attachment's. The same holds for IStream::Write. In the ReadFolder case no call is
// made to fail: OpenEntry succeeds but opens a folder.
const FailureCase kFailureCases[] = {
    {"IMAPISession::OpenEntry", 0, Step::Read, "OpenEntry failed.", "qMsg::GetMAPI"},
    {"IMAPISession::OpenEntry", 0, Step::ReadFolder, "OpenEntry failed.", "qMsg::GetMAPI"},
    {"IMessage::GetProps", 0, Step::Read, "GetProps failed.", "qMsg::GetProperties"},
    {"IMessage::OpenProperty", 0, Step::Read, "OpenProperty failed.", "qMsg::GetMessageBody"},
    {"IStream::Read", 0, Step::Read, "Read failed.", "qMsg::GetMessageBody"},
    {"IMessage::GetAttachmentTable", 0, Step::Read, "GetAttachmentTable failed.", "qMsg::GetAttachments"},
    {"IMAPITable::SetColumns", 0, Step::Read, "SetColumns failed.", "qMsg::GetAttachments"},
    {"IMessage::OpenAttach", 0, Step::Read, "OpenAttach failed.", "qMsg::GetAttachments"},
    {"IAttach::OpenProperty", 0, Step::Read, "OpenProperty failed.", "qMsg::GetAttachments"},
    {"IStream::Read", 1, Step::Read, "Read failed.", "qMsg::GetAttachments"},
    {"IMAPISession::OpenEntry", 0, Step::Write, "OpenEntry failed.", "qMsg::SetMAPI"},
    {"IMessage::SetProps", 0, Step::Write, "SetProps failed.", "qMsg::SetProperties"},
    {"IMessage::ModifyRecipients", 0, Step::Write, "ModifyRecipients failed.", "qMsg::SetRecipients"},
    {"IMessage::OpenProperty", 0, Step::Write, "OpenProperty failed.", "qMsg::SetMessageBody"},
    {"IStream::Write", 0, Step::Write, "Write failed.", "qMsg::SetMessageBody"},
    {"IMessage::CreateAttach", 0, Step::Write, "CreateAttach failed.", "qMsg::SetAttachments"},
    {"IAttach::SetProps", 0, Step::Write, "SetProps failed.", "qMsg::SetAttachments"},
    {"IAttach::OpenProperty", 0, Step::Write, "OpenProperty failed.", "qMsg::SetAttachments"},
    {"IStream::Write", 1, Step::Write, "Write failed.", "qMsg::SetAttachments"},
    {"MessageWriteBatch::Commit", 0, Step::Write, "Commit failed.", "qMsg::SetMAPI"},
    {"IMAPIFolder::CreateMessage", 0, Step::Create, "CreateMessage failed.", "qMsg::CreateMessage"},
    {"IMessage::GetProps", 0, Step::Create, "GetProps failed.", "qMsg::CreateMessage"},
};

TEST_F(QMsgTest, EveryFailureIsReportedWithItsTextAndPlace) {
    // One recipient and one attachment are enough to reach the calls in the table that deal with
    // them.
    qMsg& original = Sample(1, 1);
    Bytes id(original.EntryID().begin(), original.EntryID().end());
    Bytes folderId = EntryIdOf(Folder(u"SMS/Inbox").Get());
    for (const FailureCase& failure : kFailureCases) {
        SCOPED_TRACE(std::string(failure.call) + " after " + std::to_string(failure.skip));
        // Keeps a failure planted for the previous case from hitting this one's preparation.
        platform::ClearFailures();
        qMsg copy(Session(), failure.step == Step::ReadFolder ? folderId : id);
        copy.SetFolderPath(u"SMS/Drafts");
        // Fills the copy from the original and then points it at a new, empty message. This has to
        // happen before the failure is planted, or a failing OpenEntry would already stop this
        // GetMAPI instead of SetMAPI.
        if (failure.step == Step::Write) {
            copy.GetMAPI();
            copy.CreateMessage();
        }
        if (failure.step != Step::ReadFolder) platform::FailCall(failure.call, failure.skip);
        switch (failure.step) {
            case Step::Read:
            case Step::ReadFolder:
                EXPECT_FATAL_ERROR(copy.GetMAPI(), failure.text, failure.place);
                break;
            case Step::Write: {
                EXPECT_FATAL_ERROR(copy.SetMAPI(), failure.text, failure.place);
                // Nothing of a SetMAPI that failed midway is kept: the new
                // message is still empty.
                platform::ClearFailures();
                // The new message is still found because CreateMessage ran on its own, before
                // SetMAPI opened its write batch; only the batch is undone.
                std::unique_ptr<qMsg> written = Load(copy.EntryID(), u"SMS/Drafts");
                EXPECT_FALSE(written->Subject());
                EXPECT_EQ(written->RecipientCount(), 0u);
                EXPECT_TRUE(written->Body().empty());
                EXPECT_EQ(written->AttachmentCount(), 0u);
                break;
            }
            // Needs just the folder path set above; the failing GetProps is the one that reads the
            // new message's entry id.
            case Step::Create: EXPECT_FATAL_ERROR(copy.CreateMessage(), failure.text, failure.place); break;
        }
    }
    // The planted failures belong to the process and not to the fixture, so the last one is
    // cleared before other tests run.
    platform::ClearFailures();
}

}  // namespace
}  // namespace storetest
