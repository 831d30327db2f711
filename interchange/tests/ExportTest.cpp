// The export: a device's messages exported to the Android application's
// XML (or CSV) and imported into a fresh device give the same folders,
// numbers, texts, times, read states and attachments; the XML carries the
// application's documented field set and the right count; the hidden store
// stays out; named folders give only their messages.
#include <gtest/gtest.h>

#include <expat.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "interchange/CsvMessages.h"
#include "interchange/InterchangeText.h"
#include "interchange/MessageExport.h"
#include "interchange/MessageImport.h"
#include "interchange/tests/StoreView.h"
#include "platform/base/FileTime.h"
#include "platform/contacts/ContactStore.h"
#include "store/Session.h"
#include "store/qMsg.h"
#include "store/xStore.h"
#include "testsupport/TestDevice.h"

namespace interchangetest {
namespace {

// A device with its session, made and dropped at will within one test.
class Device {
public:
    // The store is set before the logon and the session is taken last; the destructor undoes the
    // two steps in reverse.
    Device() {
        SetProgramStore(&store_);
        session_ = SessionLogon();
    }
    // Logs off while the store is still set, then clears the program's pointer before store_ is
    // destroyed, so that it is not left pointing at a dead object.
    ~Device() {
        SessionLogoff(session_);
        SetProgramStore(nullptr);
    }
    // The session belongs to the Device and must not be used after it is gone.
    IMAPISession* Session() const { return session_; }

private:
    // Declared before the store, so it is constructed first and destroyed last, and the store
    // lives wholly within the device's lifetime.
    quilltest::ScopedDevice device_;
    xStore store_;
    IMAPISession* session_ = nullptr;
};

// A message to be written to a device. An empty sender or recipient means there is none; neither
// may be null, since Write looks at the first character of the recipient. An attachment is its
// file name and its bytes.
struct SourceMessage {
    const char16_t* folder;
    const char16_t* sender;
    const char16_t* recipient;
    const char16_t* text;
    std::int64_t time;
    DWORD flags;
    const char16_t* messageClass = u"IPM.SMStext";
    std::vector<std::pair<std::u16string, std::string>> attachments = {};
};

// Writes a message straight to the store with qMsg, not through the import, so that the export is
// tested on messages the import has not touched.
void Write(IMAPISession* session, const SourceMessage& source) {
    qMsg message(session);
    message.SetFolderPath(source.folder);
    message.SetSubject(source.text);
    message.SetSenderEmail(source.sender);
    message.SetSenderName(source.sender);
    message.SetMessageClass(source.messageClass);
    message.SetMessageFlags(source.flags);
    // Test times are milliseconds since 1970, while the store takes a FILETIME, so they pass
    // through ticks on the way.
    FILETIME time = platform::TicksToFileTime(interchange::MillisecondsToTicks(source.time));
    message.SetDeliveryTime(time);
    message.SetLastModificationTime(time);
    // Received messages have no recipient and keep the recipient properties unset.
    if (source.recipient[0] != u'\0') {
        message.SetRecipientCount(1);
        message.SetRecipientType(0, MAPI_TO);
        message.SetRecipientAddrType(0, u"SMS");
        message.SetRecipientEmail(0, source.recipient);
    }
    message.SetHasAttach(source.attachments.empty() ? 0 : 1);
    // The count is set before the entries are filled in by index, as with the recipients above.
    message.SetAttachmentCount(static_cast<DWORD>(source.attachments.size()));
    for (DWORD i = 0; i < source.attachments.size(); ++i) {
        const std::string& data = source.attachments[i].second;
        message.SetAttachNum(i, i);
        message.SetAttachSize(i, static_cast<DWORD>(data.size()));
        message.SetAttachMethod(i, 1);
        message.SetAttachFileName(i, source.attachments[i].first);
        message.SetAttachData(i, std::span<const BYTE>(reinterpret_cast<const BYTE*>(data.data()), data.size()));
    }
    // Both calls come after all the properties are set, in this order, here as for the group
    // message further down.
    message.CreateMessage();
    message.SetMAPI();
}

// The length is given because the data holds zero bytes, and a string made from the bare literal
// would end at the first of them: 8 bytes of signature, 4 of length and 4 of chunk name make 16.
const std::string kPng("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);

// Covers the four folders with five SMS and one MMS, and the texts that formats tend to damage:
// quotes, markup signs, Cyrillic, an emoji, a line break and a tab. Tests rely on these counts and
// on the first entry's time and sender. Folder, time and text together must differ between
// entries, because Comparable sorts by them.
const std::vector<SourceMessage> kSource = {
    {u"SMS/Inbox", u"+36201234567", u"", u"read one, with \"quotes\" & <marks>", 1714566896123, MSGFLAG_READ},
    {u"SMS/Inbox", u"+36201234567", u"", u"\u041D\u0435\u043F\u0440\u043E\u0447\u0438\u0442\u0430\u043D\u043E \U0001F600\nline two",
     1714566900000, 0},
    {u"SMS/Sent Items", u"", u"+36301112222", u"sent\ttabbed", 1714567000000, MSGFLAG_FROMME},
    {u"SMS/Drafts", u"", u"+36301112222", u"a draft", 1714567100000, MSGFLAG_FROMME | MSGFLAG_UNSENT},
    {u"SMS/Outbox", u"", u"+36301112222", u"queued", 1714567200000, MSGFLAG_FROMME | MSGFLAG_UNSENT | MSGFLAG_READ},
    {u"SMS/Inbox", u"+36201234567", u"", u"picture", 1714567300000, MSGFLAG_READ, u"IPM.MMS",
     {{u"photo.png", kPng}, {u"text_0.txt", "picture"}}},
};

// What the fresh device must hold: the source messages, read back.
std::vector<StoredSms> Comparable(std::vector<StoredSms> messages, bool withAttachments) {
    for (StoredSms& sms : messages) {
        // The content types are the import's (the source messages carry none).
        for (StoredAttachment& attachment : sms.attachments) attachment.contentType.clear();
        // CSV has no place for the parts, so a message with attachments comes back as a plain SMS;
        // both sides are reduced to that before they are compared.
        if (!withAttachments) sms.attachments.clear();
        if (!withAttachments) sms.messageClass = u"IPM.SMStext";
    }
    // The folders may return their messages in another order after an import, so both sides are
    // sorted by the same key.
    std::sort(messages.begin(), messages.end(), [](const StoredSms& a, const StoredSms& b) {
        return std::tie(a.folder, a.time, a.text) < std::tie(b.folder, b.time, b.text);
    });
    return messages;
}

class ExportTest : public ::testing::Test {
protected:
    // With the zone set to UTC, the readable date in the XML test does not depend on the machine.
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // The process id and the test name keep tests that run at the same time out of each
        // other's files.
        scratch_ = std::filesystem::temp_directory_path() /
                   ("quill-export-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(scratch_);
    }
    void TearDown() override { std::filesystem::remove_all(scratch_); }

    // Fills one device, exports it, drops it, imports the file into a second device and returns
    // what arrived there. The messages of the first are handed back through source, read before
    // that device goes.
    std::vector<StoredSms> RoundTrip(interchange::ExportFormat format, interchange::ForeignFormat importFormat,
                                     std::vector<StoredSms>* source) {
        std::filesystem::path file = scratch_ / "export";
        {
            // The inner block ends this device before the next is made. Both set the one program
            // store, and the destructor of the first would clear the pointer set by the second if
            // their lives overlapped.
            Device device;
            for (const SourceMessage& message : kSource) Write(device.Session(), message);
            // The hidden store is not exported.
            Write(device.Session(), {u"Hided/SMS/Inbox", u"+3620999", u"", u"hidden", 1714560000000, 0});
            *source = KindFolderMessages(device.Session());
            // An empty folder list asks for the folders of the four kinds.
            interchange::ExportReport report =
                interchange::ExportMessagesToFile(device.Session(), file, format, {});
            EXPECT_TRUE(report.ok) << report.error;
            // Seven messages were written but six are counted, since the hidden one is left out.
            EXPECT_EQ(report.messages, kSource.size());
            // A finished export must leave nothing behind under the name with ".part" added.
            EXPECT_FALSE(std::filesystem::exists(scratch_ / "export.part"));
        }
        Device fresh;
        std::FILE* in = std::fopen(file.c_str(), "rb");
        interchange::ImportReport imported = interchange::ImportFromFile(fresh.Session(), in, importFormat);
        std::fclose(in);
        // gtest evaluates what follows << only when the check fails, so the first refusal is read
        // only if there is one.
        EXPECT_TRUE(imported.refusals.empty()) << interchange::RefusalText(imported.refusals[0]);
        EXPECT_EQ(imported.added, kSource.size());
        return KindFolderMessages(fresh.Session());
    }

    std::filesystem::path scratch_;
};

TEST_F(ExportTest, AndroidXmlRoundTripKeepsFoldersNumbersTextsTimesReadStatesAndAttachments) {
    std::vector<StoredSms> source;
    std::vector<StoredSms> arrived = RoundTrip(interchange::ExportFormat::kAndroidXml,
                                               interchange::ForeignFormat::kAndroidXml, &source);
    // Compares everything but the content types, which Comparable clears on both sides; they are
    // checked separately below.
    EXPECT_EQ(Comparable(arrived, true), Comparable(source, true));
    // The parts got their content types from their names.
    auto picture = std::find_if(arrived.begin(), arrived.end(), [](const StoredSms& s) { return s.text == u"picture"; });
    // Must hold before the iterator is dereferenced, and the attachment count before the parts are
    // indexed.
    ASSERT_NE(picture, arrived.end());
    ASSERT_EQ(picture->attachments.size(), 2u);
    EXPECT_EQ(picture->attachments[0].contentType, u"image/png");
    EXPECT_EQ(picture->attachments[1].contentType, u"text/plain");
}

TEST_F(ExportTest, CsvRoundTripKeepsEverythingButTheParts) {
    std::vector<StoredSms> source;
    std::vector<StoredSms> arrived =
        RoundTrip(interchange::ExportFormat::kCsv, interchange::ForeignFormat::kCsv, &source);
    // Folders, numbers, texts, times and flags still have to match in full.
    EXPECT_EQ(Comparable(arrived, false), Comparable(source, false));
}

// The field set the application documents for each element.
const std::set<std::string> kSmsFields = {"protocol", "address", "date", "type", "subject", "body", "toa", "sc_toa",
                                          "service_center", "read", "status", "locked", "date_sent", "sub_id",
                                          "readable_date", "contact_name"};
// The check goes one way: a listed field that is missing is a fault, while an extra one passes.
const std::set<std::string> kMmsFields = {"date", "msg_box", "address", "read", "m_type", "date_sent",
                                          "readable_date", "contact_name", "ct_t", "sub"};
// The field "data" is not listed, so a part without it is no fault.
const std::set<std::string> kPartFields = {"seq", "ct", "name", "chset", "cd", "fn", "cid", "cl", "ctt_s", "ctt_t", "text"};
const std::set<std::string> kAddrFields = {"address", "type", "charset"};

// What the expat callback collects during the parse. Faults are gathered as text and compared once
// at the end, so one run shows them all.
struct Checked {
    std::map<std::string, int> elements;
    std::vector<std::string> faults;
    std::string count;
    std::vector<std::map<std::string, std::string>> sms;
};

// Called by expat at each opening tag. It counts the element, copies its attributes and, for the
// four element names with a field list, notes each listed field that is absent.
void XMLCALL CheckStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* checked = static_cast<Checked*>(data);
    ++checked->elements[name];
    std::map<std::string, std::string> values;
    // expat passes names and values by turns and ends the array with a null, hence the step of
    // two.
    for (const XML_Char** p = attributes; *p != nullptr; p += 2) values[p[0]] = p[1];
    const std::set<std::string>* fields = nullptr;
    if (std::strcmp(name, "sms") == 0) fields = &kSmsFields;
    if (std::strcmp(name, "mms") == 0) fields = &kMmsFields;
    if (std::strcmp(name, "part") == 0) fields = &kPartFields;
    if (std::strcmp(name, "addr") == 0) fields = &kAddrFields;
    // A missing count gives an empty string here, on which std::stoull later throws, so the test
    // fails then too.
    if (std::strcmp(name, "smses") == 0) checked->count = values["count"];
    if (std::strcmp(name, "sms") == 0) checked->sms.push_back(values);
    // Other elements, such as smses itself, are counted but have no field list.
    if (fields == nullptr) return;
    for (const std::string& field : *fields) {
        if (values.count(field) == 0) checked->faults.push_back(std::string(name) + " lacks " + field);
    }
}

TEST_F(ExportTest, AndroidXmlHasTheDocumentedFieldsTheRightCountAndReadableDates) {
    std::filesystem::path file = scratch_ / "out.xml";
    {
        Device device;
        platform::ContactRecord anna;
        anna[platform::ContactProperty::FirstName] = u"Anna";
        anna[platform::ContactProperty::LastName] = u"Kovacs";
        // Written with spaces and a hyphen, unlike the plain +36201234567 of the messages, so the
        // name is found only if the lookup sees past the formatting.
        anna[platform::ContactProperty::MobileTelephoneNumber] = u"+36 20 123-4567";
        CEOID oid = 0;
        ASSERT_TRUE(SUCCEEDED(platform::AddContact(anna, &oid)));
        for (const SourceMessage& message : kSource) Write(device.Session(), message);
        // An SMS to two numbers is, as the application keeps it, one for each.
        qMsg group(device.Session());
        group.SetFolderPath(u"SMS/Sent Items");
        group.SetSubject(u"to both");
        group.SetMessageFlags(MSGFLAG_FROMME);
        group.SetDeliveryTime(platform::TicksToFileTime(interchange::MillisecondsToTicks(1714568000000)));
        group.SetRecipientCount(2);
        for (DWORD i = 0; i < 2; ++i) {
            group.SetRecipientType(i, MAPI_TO);
            group.SetRecipientEmail(i, i == 0 ? u"+361" : u"+362");
        }
        group.CreateMessage();
        group.SetMAPI();
        interchange::ExportReport report =
            interchange::ExportMessagesToFile(device.Session(), file, interchange::ExportFormat::kAndroidXml, {});
        ASSERT_TRUE(report.ok) << report.error;
        EXPECT_EQ(report.messages, kSource.size() + 1);
        // The message to two numbers counts once as a message and twice as a record: 7 messages, 8
        // records.
        EXPECT_EQ(report.records, kSource.size() + 2);
    }
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    Checked checked;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &checked);
    XML_SetElementHandler(parser, &CheckStart, nullptr);
    std::string xml = text.str();
    // The whole file goes in as one final piece, so an element left open is an error as well.
    ASSERT_EQ(XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE), XML_STATUS_OK)
        << XML_ErrorString(XML_GetErrorCode(parser)) << " at line " << XML_GetCurrentLineNumber(parser);
    XML_ParserFree(parser);
    // Compared with an empty list instead of tested for emptiness, so that a failure prints the
    // faults.
    EXPECT_EQ(checked.faults, std::vector<std::string>{});
    EXPECT_EQ(std::stoull(checked.count), static_cast<unsigned long long>(checked.elements["sms"] + checked.elements["mms"]));
    // Five SMS from the source and two from the message to both numbers; the picture message is
    // the one MMS.
    EXPECT_EQ(checked.elements["sms"], 7);
    EXPECT_EQ(checked.elements["mms"], 1);
    ASSERT_FALSE(checked.sms.empty());
    EXPECT_EQ(checked.sms[0]["date"], "1714566896123");
    EXPECT_EQ(checked.sms[0]["readable_date"], "May 1, 2024 12:34:56 PM");
    // The message carries no name but the number; the contact's is used.
    EXPECT_EQ(checked.sms[0]["contact_name"], "Anna Kovacs");
    // The outgoing messages go to numbers that no contact has, and these get the placeholder name.
    EXPECT_EQ(checked.sms[2]["contact_name"], "(Unknown)");
    EXPECT_EQ(checked.sms[0]["type"], "1");
}

TEST_F(ExportTest, NamedFoldersGiveOnlyTheirMessagesOnceAndAnUnknownFolderIsAnError) {
    Device device;
    for (const SourceMessage& message : kSource) Write(device.Session(), message);
    std::filesystem::path file = scratch_ / "sent.csv";
    // The records come out in the order in which the folders are named here.
    interchange::ExportReport report = interchange::ExportMessagesToFile(
        device.Session(), file, interchange::ExportFormat::kCsv, {u"SMS/Sent Items", u"SMS/Drafts"});
    ASSERT_TRUE(report.ok) << report.error;
    EXPECT_EQ(report.messages, 2u);
    std::ifstream in(file);
    std::string header, first, second, more;
    std::getline(in, header);
    std::getline(in, first);
    std::getline(in, second);
    // std::getline takes off the line feed alone, so the carriage return left at the end shows
    // that lines end in CR LF.
    EXPECT_EQ(header, std::string(interchange::kCsvHeader) + "\r");
    // 1714567000000 is 12:36:40 UTC; whole seconds are written without a fraction. The 0 before
    // the text is the read state, as this message has no read flag, and the empty fields are the
    // name and the sent time.
    EXPECT_EQ(first, "sent,+36301112222,,2024-05-01T12:36:40Z,,0,sent\ttabbed,SMS/Sent Items\r");
    EXPECT_EQ(second, "draft,+36301112222,,2024-05-01T12:38:20Z,,0,a draft,SMS/Drafts\r");
    // No third record follows, so the Inbox and Outbox messages stayed out.
    EXPECT_FALSE(std::getline(in, more));

    // A folder named twice goes out once.
    interchange::ExportReport twice = interchange::ExportMessagesToFile(
        device.Session(), scratch_ / "twice.csv", interchange::ExportFormat::kCsv, {u"SMS/Drafts", u"SMS/Drafts"});
    ASSERT_TRUE(twice.ok) << twice.error;
    EXPECT_EQ(twice.messages, 1u);

    // A sender the transport wrote with its name goes out as the number
    // that other programs expect in the field.
    Write(device.Session(), {u"SMS/Inbox/Named", u"Bea <+3670555>", u"", u"hello", 1714566896000, MSGFLAG_READ});
    interchange::ExportReport named = interchange::ExportMessagesToFile(
        device.Session(), scratch_ / "named.csv", interchange::ExportFormat::kCsv, {u"SMS/Inbox/Named"});
    ASSERT_TRUE(named.ok) << named.error;
    std::ifstream namedIn(scratch_ / "named.csv");
    std::string namedLine;
    std::getline(namedIn, namedLine);
    // The second call overwrites the header that the first one read.
    std::getline(namedIn, namedLine);
    // A folder below the Inbox still gives the kind "received", and its full path goes into the
    // last field.
    EXPECT_EQ(namedLine, "received,+3670555,,2024-05-01T12:34:56Z,,1,hello,SMS/Inbox/Named\r");

    interchange::ExportReport missing = interchange::ExportMessagesToFile(
        device.Session(), scratch_ / "none.csv", interchange::ExportFormat::kCsv, {u"SMS/Nowhere"});
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "no folder SMS/Nowhere");
    // A refused export must not leave an empty file that could pass for a finished one.
    EXPECT_FALSE(std::filesystem::exists(scratch_ / "none.csv"));
}

}  // namespace
}  // namespace interchangetest
