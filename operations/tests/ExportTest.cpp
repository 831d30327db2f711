#include <map>
#include <cstdlib>
#include <set>

#include "foundation/DataFiles.h"
#include "foundation/Times.h"
#include "operations/xExport.h"
#include "platform/base/FailureInjection.h"
#include "platform/base/FileTime.h"
#include "platform/base/TestClock.h"
#include "platform/base/Utf.h"
#include "store/ReentrantLockOrFatal.h"
#include "testsupport/operations/OperationsFixture.h"

namespace {

using namespace opstest;
namespace fs = std::filesystem;

class ExportTest : public OperationsTest {
protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    DWORD ExportIds(const std::vector<Bytes>& ids, std::u16string_view path) {
        BeginExport();
        DWORD added = 0;
        for (const Bytes& id : ids) added += ExportMessage(*ReadMessage(Session(), id, path));
        EndExport();
        return added;
    }
    fs::path ExportDir(std::u16string_view relative) {
        return Host(u"\\Out\\smsExport\\" + std::u16string(relative));
    }
    // Expects every text file of the inbox's export directory together to
    // hold each of `subjects` exactly once and no other message.
    void ExpectEachWrittenOnce(const std::set<std::string>& subjects) {
        std::map<std::string, int> counts;
        for (const auto& entry : fs::directory_iterator(ExportDir(u"SMS\\Inbox"))) {
            std::string text = ReadHostFile(entry.path());
            for (std::size_t at = text.find("Subject: "); at != std::string::npos;
                 at = text.find("Subject: ", at + 1)) {
                ++counts[text.substr(at + 9, text.find('\n', at) - at - 9)];
            }
        }
        std::set<std::string> written;
        for (const auto& [subject, count] : counts) {
            written.insert(subject);
            EXPECT_EQ(count, 1) << subject;
        }
        EXPECT_EQ(written, subjects);
    }
    std::set<std::string> FileNames(const fs::path& dir) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.is_regular_file()) names.insert(entry.path().filename().string());
        }
        return names;
    }
};

SampleMessage Sms(std::u16string text, std::u16string from) {
    SampleMessage sample;
    sample.subject = text;
    sample.senderEmail = from;
    sample.size = 120;
    sample.body = Utf16Bytes(text);
    return sample;
}

FILETIME Time(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD millis) {
    SYSTEMTIME parts{year, month, 0, day, hour, minute, second, millis};
    FILETIME time;
    EXPECT_TRUE(SystemTimeToFileTime(&parts, &time));
    return time;
}

TEST_F(ExportTest, WritesTheTextFileOnceInTheFolderTree) {
    SampleMessage sample = Sms(u"Hello", u"+36301234567");
    sample.subjectPrefix = u"Fw: ";
    sample.recipients = {{1, u"SMS", u"555", u"John"}, {1, u"SMS", u"666", u""}, {1, u"SMS", u"", u"Éva"}};
    sample.delivery = Time(2024, 3, 9, 7, 5, 2, 5);
    sample.modified = Time(2024, 3, 10, 8, 0, 0, 120);
    sample.body = Utf16Bytes(u"Line one\nÁrvíz");
    sample.body.insert(sample.body.end(), {0, 0, 'x', 0});  // printed up to the first zero character
    Bytes id = AddMessage(Session(), u"SMS/Inbox", sample);

    EXPECT_EQ(ExportIds({id, id}, u"SMS/Inbox"), 1u);
    EXPECT_EQ(ExportIds({id}, u"SMS/Inbox"), 0u);
    EXPECT_TRUE(fs::is_directory(ExportDir(u"SMS")));
    EXPECT_EQ(FileNames(ExportDir(u"SMS\\Inbox")), (std::set<std::string>{"001_John_555_666_Éva.txt"}));
    EXPECT_EQ(ReadHostFile(ExportDir(u"SMS\\Inbox\\001_John_555_666_Éva.txt")),
              "From: +36301234567\n"
              "To: 555, John, 666, Éva\n"
              "Subject: Fw: Hello\n"
              "2024.03.09 07:05:02:05\n"
              "2024.03.10 08:00:00:120\n"
              "Size: 120 bytes\n"
              "Line one\nÁrvíz\n");
    EXPECT_EQ(ReadHostFile(Host(u"\\Out\\smsExport\\Messages.ndx")).size(), 24u);
}

TEST_F(ExportTest, DateLinesOnlyForTimesWithBothHalves) {
    struct Case {
        FILETIME delivery, modified;
        int dateLines;
    } cases[] = {
        {Time(2024, 1, 1, 0, 0, 0, 0), Time(2024, 1, 2, 0, 0, 0, 0), 2},
        {FILETIME{0, 0x01DA0000}, Time(2024, 1, 2, 0, 0, 0, 0), 1},
        {Time(2024, 1, 1, 0, 0, 0, 0), FILETIME{5, 0}, 1},
        {FILETIME{0, 0}, FILETIME{0, 0}, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SampleMessage sample = Sms(u"t", u"");
        sample.delivery = c.delivery;
        sample.modified = c.modified;
        sample.senderEmail = u"s" + std::u16string(1, u'0' + n);
        Bytes id = AddMessage(Session(), u"SMS/Inbox", sample);
        ExportIds({id}, u"SMS/Inbox");
        ++n;
        char name[64];
        std::snprintf(name, sizeof name, "%03d_s%d.txt", n, n - 1);
        std::string text = ReadHostFile(ExportDir(u"SMS\\Inbox") / name);
        int lines = 0;
        for (std::size_t at = text.find("\n2024."); at != std::string::npos;
             at = text.find("\n2024.", at + 1)) {
            ++lines;
        }
        EXPECT_EQ(lines, c.dateLines) << text;
        EXPECT_NE(text.find("\nSize: 120 bytes\n"), std::string::npos);
    }
}

TEST_F(ExportTest, FileNamesFromRecipientsOrSender) {
    struct Case {
        std::vector<SampleRecipient> recipients;
        std::u16string sender;
        std::string name;
    } cases[] = {
        {{{1, u"SMS", u"555", u"John"}}, u"999", "001_John_555.txt"},
        {{}, u"+36 30/123", "002_36_30_123.txt"},
        {{}, u"", "003_.txt"},
        {{{1, u"SMS", u"", u""}}, u"777", "004_777.txt"},
        {{{1, u"SMS", u"a.b@c", u"Kovács Éva"}, {1, u"SMS", u"2", u""}}, u"", "005_Kovács_Éva_a_b@c_2.txt"},
    };
    std::set<std::string> expected;
    BeginExport();
    for (const Case& c : cases) {
        SampleMessage sample = Sms(u"x", c.sender);
        sample.recipients = c.recipients;
        EXPECT_EQ(
            ExportMessage(*ReadMessage(Session(), AddMessage(Session(), u"SMS/Sent", sample), u"SMS/Sent")),
            1u);
        expected.insert(c.name);
    }
    EndExport();
    EXPECT_EQ(FileNames(ExportDir(u"SMS\\Sent")), expected);
}

TEST_F(ExportTest, NumberingCountsTheTextFilesAlreadyThere) {
    CreateDirectoryW(u"\\Out\\smsExport\\SMS", nullptr);
    CreateDirectoryW(u"\\Out\\smsExport\\SMS\\Inbox", nullptr);
    for (const char* name :
         {"001_a.txt", "017_b.txt", "x.txt", "099_c.txt", "006_John_555.txt", "note.doc"}) {
        WriteHostFile(ExportDir(u"SMS\\Inbox") / name, "old\n");
    }
    SampleMessage sample = Sms(u"new", u"1");
    sample.recipients = {{1, u"SMS", u"555", u"John"}};
    Bytes first = AddMessage(Session(), u"SMS/Inbox", sample);
    Bytes second = AddMessage(Session(), u"SMS/Inbox", Sms(u"next", u"2"));
    EXPECT_EQ(ExportIds({first, second}, u"SMS/Inbox"), 2u);
    // Five text files: the first new one is 006, appended to the old file of that name.
    std::string text = ReadHostFile(ExportDir(u"SMS\\Inbox\\006_John_555.txt"));
    EXPECT_EQ(text.substr(0, 10), "old\nFrom: ");
    EXPECT_TRUE(fs::exists(ExportDir(u"SMS\\Inbox\\007_2.txt")));
    // A new run counts again: six text files now.
    Bytes third = AddMessage(Session(), u"SMS/Inbox", Sms(u"third", u"3"));
    EXPECT_EQ(ExportIds({third}, u"SMS/Inbox"), 1u);
    EXPECT_TRUE(fs::exists(ExportDir(u"SMS\\Inbox\\007_3.txt")));
}

// A text file that another program writes while an export goes on counts
// for the number of the next message written, and a file of that message's
// name in another letter case is appended to, not doubled.
TEST_F(ExportTest, TextFilesWrittenMeanwhileAreCountedAndMatched) {
    Bytes first = AddMessage(Session(), u"SMS/Inbox", Sms(u"one", u"1"));
    Bytes second = AddMessage(Session(), u"SMS/Inbox", Sms(u"two", u"2"));
    xExport exporter;
    EXPECT_EQ(exporter.ExportOne(*ReadMessage(Session(), first, u"SMS/Inbox")), 1u);
    exporter.Flush();
    WriteHostFile(ExportDir(u"SMS\\Inbox") / "003_2.TXT", "other\n");
    EXPECT_EQ(exporter.ExportOne(*ReadMessage(Session(), second, u"SMS/Inbox")), 1u);
    exporter.Flush();
    EXPECT_EQ(FileNames(ExportDir(u"SMS\\Inbox")), (std::set<std::string>{"001_1.txt", "003_2.TXT"}));
    EXPECT_EQ(ReadHostFile(ExportDir(u"SMS\\Inbox\\003_2.TXT")).substr(0, 14), "other\nFrom: 2\n");
}

TEST_F(ExportTest, AttachmentNamesStayInsideTheMessageDirectory) {
    SampleMessage sample = Sms(u"files", u"1");
    sample.attachments = {{u"my photo (1).jpg", {1, 2, 3}},
                          {u"..\\..\\..\\evil.txt", {4}},
                          {u"../a/b/../c.bin", {5}},
                          {u"..", {6}},
                          {u"sub\\dir\\", {7}}};
    Bytes id = AddMessage(Session(), u"SMS/Inbox", sample);
    EXPECT_EQ(ExportIds({id}, u"SMS/Inbox"), 1u);
    EXPECT_EQ(FileNames(ExportDir(u"SMS\\Inbox")),
              (std::set<std::string>{"001_1.txt", "001_my photo (1).jpg", "001_evil.txt", "001_c.bin",
                                     "001_unnamed", "001_dir"}));
    EXPECT_EQ(ReadHostFile(ExportDir(u"SMS\\Inbox\\001_my photo (1).jpg")), std::string("\1\2\3"));
    EXPECT_EQ(FileNames(Host(u"\\Out\\smsExport")), (std::set<std::string>{"Messages.jnl", "Messages.ndx"}));
    EXPECT_EQ(FileNames(Host(u"\\Out")), (std::set<std::string>{}));
    EXPECT_EQ(SafeFileName(std::u16string(u"a\0/b", 4)), u"a");
}

// Names that come out alike keep a file each, also when only their case differs.
TEST_F(ExportTest, AttachmentsWithLikeNamesKeepTheirOwnFiles) {
    SampleMessage sample = Sms(u"files", u"1");
    sample.attachments = {{u"", {1}},         {u".", {2}},         {u"..", {3}},
                          {u"a.jpg", {4}},     {u"A.JPG", {5}},     {u"unnamed_2", {6}}};
    Bytes id = AddMessage(Session(), u"SMS/Inbox", sample);
    EXPECT_EQ(ExportIds({id}, u"SMS/Inbox"), 1u);
    std::map<std::string, std::string> files;
    for (const std::string& name : FileNames(ExportDir(u"SMS\\Inbox"))) {
        files[name] = ReadHostFile(ExportDir(u"SMS\\Inbox") / name);
    }
    ASSERT_TRUE(files.contains("001_1.txt"));
    EXPECT_EQ(files, (std::map<std::string, std::string>{{"001_1.txt", files["001_1.txt"]},
                                                         {"001_unnamed", "\1"},
                                                         {"001_unnamed_2", "\2"},
                                                         {"001_unnamed_3", "\3"},
                                                         {"001_a.jpg", "\4"},
                                                         {"001_A_5.JPG", "\5"},
                                                         {"001_unnamed_2_6", "\6"}}));
}

// An attachment named like its message's text file ("3611.txt" beside
// "001_3611.txt", in either case) is a file of its own; the text file keeps
// its name and holds the text alone.
TEST_F(ExportTest, AnAttachmentNamedLikeTheTextFileKeepsAFileOfItsOwn) {
    SampleMessage sample = Sms(u"text", u"+3611");
    sample.attachments = {{u"3611.txt", {1}}, {u"3611.TXT", {2}}, {u"3611_1.txt", {3}}};
    Bytes id = AddMessage(Session(), u"SMS/Inbox", sample);
    EXPECT_EQ(ExportIds({id}, u"SMS/Inbox"), 1u);
    std::map<std::string, std::string> files;
    for (const std::string& name : FileNames(ExportDir(u"SMS\\Inbox"))) {
        files[name] = ReadHostFile(ExportDir(u"SMS\\Inbox") / name);
    }
    ASSERT_TRUE(files.contains("001_3611.txt"));
    EXPECT_EQ(files["001_3611.txt"].substr(0, 13), "From: +3611\nT");
    EXPECT_EQ(files, (std::map<std::string, std::string>{{"001_3611.txt", files["001_3611.txt"]},
                                                         {"001_3611_1.txt", "\1"},
                                                         {"001_3611_2.TXT", "\2"},
                                                         {"001_3611_1_3.txt", "\3"}}));
}

TEST_F(ExportTest, FolderNamesCannotLeadOutOfTheExportTree) {
    Bytes id = AddMessage(Session(), u"SMS/../..", Sms(u"dots", u"1"));
    EXPECT_EQ(ExportIds({id}, u"SMS/../.."), 1u);
    EXPECT_TRUE(fs::exists(ExportDir(u"SMS\\_\\_\\001_1.txt")));
    EXPECT_EQ(ExportDirPart(u"a\\b"), u"a_b");
}

class ExportMmsTest : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        for (const char16_t* dir :
             {u"\\My Documents", u"\\My Documents\\UAContents", u"\\My Documents\\UAContents\\MMS UA"}) {
            CreateDirectoryW(dir, nullptr);
        }
    }
    void AddPart(const std::string& name, const std::string& bytes) {
        WriteHostFile(Host(u"\\My Documents\\UAContents\\MMS UA") / name, bytes);
    }
    FILETIME CreationTime(const std::u16string& name) {
        WIN32_FIND_DATAW found;
        HANDLE_FIND search = FindFirstFileW(u"\\My Documents\\UAContents\\MMS UA\\" + name, &found);
        EXPECT_NE(search, INVALID_HANDLE_VALUE);
        FindClose(search);
        return found.ftCreationTime;
    }
    std::set<std::string> PartsExported() {
        std::set<std::string> parts;
        for (const std::string& name : FileNames(ExportDir(u"MMS\\Inbox"))) {
            if (name.size() < 4 || name.substr(name.size() - 4) != ".txt") parts.insert(name);
        }
        return parts;
    }
    Bytes Mms(DWORD size, FILETIME delivery) {
        SampleMessage sample = Sms(u"mms", u"1");
        sample.messageClass = u"IPM.MMS";
        sample.size = size;
        sample.delivery = delivery;
        return AddMessage(Session(), u"MMS/Inbox", sample);
    }
};

TEST_F(ExportMmsTest, APartOfTheSameSizeIsCopied) {
    AddPart("part.bin", "0123456789");
    AddPart("other.bin", "01234");
    EXPECT_EQ(ExportIds({Mms(7, Time(2020, 1, 1, 0, 0, 0, 0))}, u"MMS/Inbox"), 1u);  // no size matches
    EXPECT_TRUE(PartsExported().empty());
    EXPECT_EQ(ExportIds({Mms(10, Time(2020, 1, 1, 0, 0, 0, 0))}, u"MMS/Inbox"), 1u);  // one match: any time
    EXPECT_EQ(PartsExported(), (std::set<std::string>{"002_part.bin"}));
    EXPECT_EQ(ReadHostFile(ExportDir(u"MMS\\Inbox\\002_part.bin")), "0123456789");
}

// A part named like the message's text file or one of its attachments is
// copied beside them, not into them.
TEST_F(ExportMmsTest, APartNamedLikeAnotherFileOfItsMessageKeepsAFileOfItsOwn) {
    AddPart("1.txt", "0123456789");
    SampleMessage sample = Sms(u"mms", u"1");
    sample.messageClass = u"IPM.MMS";
    sample.size = 10;
    sample.attachments = {{u"1.txt", {1}}};
    EXPECT_EQ(ExportIds({AddMessage(Session(), u"MMS/Inbox", sample)}, u"MMS/Inbox"), 1u);
    EXPECT_EQ(FileNames(ExportDir(u"MMS\\Inbox")),
              (std::set<std::string>{"001_1.txt", "001_1_1.txt", "001_1_2.txt"}));
    EXPECT_EQ(ReadHostFile(ExportDir(u"MMS\\Inbox\\001_1.txt")).substr(0, 9), "From: 1\nT");
    EXPECT_EQ(ReadHostFile(ExportDir(u"MMS\\Inbox\\001_1_1.txt")), "\1");
    EXPECT_EQ(ReadHostFile(ExportDir(u"MMS\\Inbox\\001_1_2.txt")), "0123456789");
}

TEST_F(ExportMmsTest, OfSeveralPartsOnlyOneWithTheSameSecondIsCopied) {
    AddPart("a.bin", "aaaaa");
    AddPart("b.bin", "bbbbb");
    FILETIME created = CreationTime(u"b.bin");
    EXPECT_EQ(ExportIds({Mms(5, Time(2020, 1, 1, 0, 0, 0, 0))}, u"MMS/Inbox"), 1u);
    EXPECT_TRUE(PartsExported().empty());

    // The message time with other milliseconds than the file's.
    SYSTEMTIME parts;
    FileTimeToSystemTime(&created, &parts);
    parts.wMilliseconds = static_cast<WORD>((parts.wMilliseconds + 500) % 1000);
    FILETIME messageTime;
    SystemTimeToFileTime(&parts, &messageTime);
    EXPECT_EQ(ExportIds({Mms(5, messageTime)}, u"MMS/Inbox"), 1u);
    std::set<std::string> exported = PartsExported();
    ASSERT_EQ(exported.size(), 1u);
    std::string copied = *exported.begin();
    EXPECT_EQ(copied.substr(0, 4), "002_");
    // The copy is a part created in that second.
    std::u16string source = platform::FromUtf8(copied.substr(4));
    FILETIME sourceTime = CreationTime(source), wanted = messageTime;
    TruncateFileTime(sourceTime, 1);
    TruncateFileTime(wanted, 1);
    EXPECT_EQ(sourceTime.dwLowDateTime, wanted.dwLowDateTime);
}

TEST_F(ExportMmsTest, MoreThanAHundredPartsOfOneSize) {
    for (int i = 0; i < 101; ++i) AddPart("p" + std::to_string(i), "xyz");
    Bytes id = Mms(3, Time(2020, 1, 1, 0, 0, 0, 0));
    BeginExport();
    auto message = ReadMessage(Session(), id, u"MMS/Inbox");
    EXPECT_FATAL_ERROR(ExportMessage(*message), "MAX_FILE_SAME_SIZE exeed.", "GetMMSFiles");
    EndExport();
}

TEST_F(ExportTest, Failures) {
    platform::TestClock clock(platform::TestClock::Waits::Pass);  // MyCreateFile's retries pass at once
    Bytes id = AddMessage(Session(), u"SMS/Inbox", Sms(u"x", u"1"));
    auto message = ReadMessage(Session(), id, u"SMS/Inbox");
    xExport exporter;
    EXPECT_EQ(exporter.ExportOne(*message), 1u);
    platform::FailCall("_wfopen", 0, platform::kForever);
    // The files are written with the message's group, after its journal.
    EXPECT_FATAL_ERROR(exporter.Flush(), "_wfopen failed.", "xExport::Flush");
    platform::ClearFailures();
    // The journal stays open from the object's first group on.
    xExport opened;
    Bytes before = AddMessage(Session(), u"SMS/Inbox", Sms(u"before", u"1"));
    EXPECT_EQ(opened.ExportOne(*ReadMessage(Session(), before, u"SMS/Inbox")), 1u);
    opened.Flush();
    EXPECT_EQ(opened.ExportOne(*message), 1u);
    platform::FailCall("_wfopen", 0, platform::kForever);
    EXPECT_FATAL_ERROR(opened.Flush(), "MyCreateFile failed.", "xExport::ExportOne");
    platform::ClearFailures();
    xExport another;
    platform::FailCall("CreateDirectoryW", 0, 1);
    EXPECT_FATAL_ERROR(another.ExportOne(*message), "CreateDirectoryW failed.", "MyCreateDir");
    platform::ClearFailures();
    // A group's files are written by several threads; a file one of them
    // cannot make is reported all the same, at the export's own call.
    xExport group;
    for (int i = 0; i < 40; ++i) {
        Bytes more = AddMessage(Session(), u"SMS/Inbox", Sms(u"g" + platform::FromUtf8(std::to_string(i)), u"1"));
        EXPECT_EQ(group.ExportOne(*ReadMessage(Session(), more, u"SMS/Inbox")), 1u);
    }
    platform::FailCall("_wfopen", 20, platform::kForever);
    EXPECT_FATAL_ERROR(group.Flush(), "MyCreateFile failed.", "xExport::ExportOne");
}

// A run of several groups: the export's thread writes a full group while
// the caller takes the next messages (here while the test holds the export
// lock, which the thread needs for the group and the caller does not), and
// the files come out as groups written in turn would leave them: numbered in
// the order the messages were taken, each message once.
TEST_F(ExportTest, GroupsAreWrittenWhileTheNextMessagesAreTaken) {
    const int messages = 2 * static_cast<int>(kExportGroup) + 12;
    std::vector<Bytes> ids;
    for (int i = 0; i < messages; ++i) {
        ids.push_back(AddMessage(Session(), u"SMS/Inbox", Sms(u"m" + platform::FromUtf8(std::to_string(i)), u"7")));
    }
    auto textFiles = [&] {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(ExportDir(u"SMS\\Inbox"))) {
            if (entry.path().extension() == ".txt") ++count;
        }
        return count;
    };
    xExport exporter;
    {
        ReentrantLockOrFatal held(u"smsExport", u"ExportTest");
        for (const Bytes& id : ids) EXPECT_EQ(exporter.ExportOne(*ReadMessage(Session(), id, u"SMS/Inbox")), 1u);
        // The first group is written by the caller, which may take the lock
        // it holds; the second waits on the export's thread for the lock,
        // and every message after it was taken all the same.
        EXPECT_EQ(textFiles(), kExportGroup);
    }
    exporter.Close();
    EXPECT_EQ(textFiles(), static_cast<std::size_t>(messages));
    for (int i = 0; i < messages; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%03d_7.txt", i + 1);
        EXPECT_NE(ReadHostFile(ExportDir(u"SMS\\Inbox") / name).find("Subject: m" + std::to_string(i) + "\n"),
                  std::string::npos)
            << name;
    }
    EXPECT_EQ(fs::file_size(ExportDir(u"Messages.ndx")), ids.size() * (LEN_ENTRYID + 8));
}

// A group the export's thread fails to write is reported at a later call of
// the caller's own, with the failure's text and place, and no message taken
// after that group is written; the next export writes the rest, each once.
TEST_F(ExportTest, AGroupWrittenBesideTheCallerThatFailsIsReportedAndEndsTheExport) {
    platform::TestClock clock(platform::TestClock::Waits::Pass);  // MyCreateFile's retries pass at once
    const int messages = 2 * static_cast<int>(kExportGroup) + 12;
    std::vector<Bytes> ids;
    std::set<std::string> texts;
    for (int i = 0; i < messages; ++i) {
        std::u16string text = u"f" + platform::FromUtf8(std::to_string(i));
        ids.push_back(AddMessage(Session(), u"SMS/Inbox", Sms(text, u"7")));
        texts.insert(platform::ToUtf8(text));
    }
    auto exportAll = [&](xExport& exporter) {
        for (const Bytes& id : ids) exporter.ExportOne(*ReadMessage(Session(), id, u"SMS/Inbox"));
        exporter.Close();
    };
    // How many files the export opens by the end of the first group, which
    // the caller writes: from there on the second group's are opened.
    platform::FailCall("_wfopen", 1'000'000, 0);
    {
        xExport first;
        for (std::size_t i = 0; i < kExportGroup; ++i) first.ExportOne(*ReadMessage(Session(), ids[i], u"SMS/Inbox"));
    }
    const std::uint32_t opensForTheFirstGroup = platform::CallCount("_wfopen");
    fs::remove_all(ExportDir(u""));
    fs::create_directories(ExportDir(u""));

    platform::ClearFailures();
    platform::FailCall("_wfopen", opensForTheFirstGroup + 4, platform::kForever);
    int reported = 0;
    try {
        xExport exporter;
        exportAll(exporter);
    } catch (const quilltest::FatalErrorRaised& raised) {
        ++reported;
        EXPECT_EQ(raised.text, "MyCreateFile failed.");
        EXPECT_EQ(raised.place, "xExport::ExportOne");
    }
    platform::ClearFailures();
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(fs::file_size(ExportDir(u"Messages.ndx")), kExportGroup * (LEN_ENTRYID + 8));
    for (int i = 2 * static_cast<int>(kExportGroup); i < messages; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%03d_7.txt", i + 1);
        EXPECT_FALSE(fs::exists(ExportDir(u"SMS\\Inbox") / name)) << name;
    }

    xExport again;
    exportAll(again);
    ExpectEachWrittenOnce(texts);
    EXPECT_EQ(fs::file_size(ExportDir(u"Messages.ndx")), ids.size() * (LEN_ENTRYID + 8));
}

// An export of more than one group that ends as a killed program would at
// its N-th write to the disk, for N = 1, 2, ... until a run ends without a
// fault, and a second export that completes it. From the N-th on no write
// reaches the disk: the text files opened after it stay empty, and the index
// append that fails ends the program (the part of it written is cut off, as
// a kill leaves none). Each message is then written exactly once, and the
// index lists every message, whole: one long text is cut short by the fault
// (a failed write keeps part of what it wrote).
TEST_F(ExportTest, AnExportEndedAtAnyDiskOperationIsCompletedWithoutWritingAMessageTwice) {
    platform::TestClock clock(platform::TestClock::Waits::Pass);  // MyCreateFile's retries pass at once
    const int messages = static_cast<int>(kExportGroup) + 6;
    std::vector<Bytes> ids;
    std::set<std::string> texts;
    for (int i = 0; i < messages; ++i) {
        std::u16string text = u"m" + platform::FromUtf8(std::to_string(i));
        if (i == 3) text += std::u16string(1500, u'L');
        ids.push_back(AddMessage(Session(), u"SMS/Inbox", Sms(text, u"7")));
        texts.insert(platform::ToUtf8(text));
    }
    for (std::uint32_t failAt = 1;; ++failAt) {
        ASSERT_LT(failAt, 2000u) << "the export never ends without a fault";
        SCOPED_TRACE("disk operation " + std::to_string(failAt) + " and all after it fail");
        fs::remove_all(ExportDir(u""));
        fs::create_directories(ExportDir(u""));
        platform::FailCall("DiskWrite", failAt - 1, platform::kForever);
        bool ended = false;
        try {
            // Left without Close when the program ends, as FatalError ends it.
            xExport exporter;
            for (const Bytes& id : ids) exporter.ExportOne(*ReadMessage(Session(), id, u"SMS/Inbox"));
            exporter.Close();
        } catch (const quilltest::FatalErrorRaised&) {
            ended = true;
        }
        bool faultMet = platform::CallCount("DiskWrite") >= failAt;
        platform::ClearFailures();
        DWORD second = ExportIds(ids, u"SMS/Inbox");
        ExpectEachWrittenOnce(texts);
        EXPECT_EQ(fs::file_size(ExportDir(u"Messages.ndx")), ids.size() * (LEN_ENTRYID + 8));
        if (!faultMet) {
            EXPECT_FALSE(ended);
            EXPECT_EQ(second, 0u);
            break;
        }
    }
}

// An export that ended after it had made text files and before their text
// reached them (every disk write from the N-th on fails, as none reaches the
// disk after a kill) leaves those files empty, for a group of one message
// as for a larger one. The next export removes them and gives their numbers
// again: the directory ends with each message once, numbered from 001, and
// no empty file.
TEST_F(ExportTest, EmptyTextFilesLeftByAnEndAreRemovedAndTheirNumbersGivenAgain) {
    platform::TestClock clock(platform::TestClock::Waits::Pass);  // MyCreateFile's retries pass at once
    for (int messages : {1, 3}) {
        SCOPED_TRACE(std::to_string(messages) + " messages");
        std::vector<Bytes> ids;
        std::set<std::string> texts, names;
        for (int i = 0; i < messages; ++i) {
            std::u16string text = u"e" + platform::FromUtf8(std::to_string(messages)) + u"_" +
                                  platform::FromUtf8(std::to_string(i));
            ids.push_back(AddMessage(Session(), u"SMS/Inbox", Sms(text, u"7")));
            texts.insert(platform::ToUtf8(text));
            names.insert("00" + std::to_string(i + 1) + "_7.txt");
        }
        bool emptyLeft = false;
        for (std::uint32_t failAt = 1;; ++failAt) {
            ASSERT_LT(failAt, 100u) << "the export never ends without a fault";
            SCOPED_TRACE("disk write " + std::to_string(failAt) + " and all after it fail");
            fs::remove_all(ExportDir(u""));
            fs::create_directories(ExportDir(u""));
            platform::FailCall("DiskWrite", failAt - 1, platform::kForever);
            try {
                ExportIds(ids, u"SMS/Inbox");
            } catch (const quilltest::FatalErrorRaised&) {
            }
            bool faultMet = platform::CallCount("DiskWrite") >= failAt;
            platform::ClearFailures();
            std::error_code missing;
            for (const auto& entry : fs::directory_iterator(ExportDir(u"SMS\\Inbox"), missing)) {
                if (entry.is_regular_file() && entry.file_size() == 0) emptyLeft = true;
            }
            ExportIds(ids, u"SMS/Inbox");
            ExpectEachWrittenOnce(texts);
            EXPECT_EQ(FileNames(ExportDir(u"SMS\\Inbox")), names);
            if (!faultMet) break;
        }
        EXPECT_TRUE(emptyLeft) << "no end left an empty text file";
    }
}

// A program that ended while it wrote a text file leaves part of it: the
// next export cuts that part off and writes the message again, whole and
// once, while the messages written whole are entered as they are.
TEST_F(ExportTest, ATextFileCutShortByAnEndIsWrittenAgainWhole) {
    std::vector<Bytes> ids;
    std::set<std::string> texts;
    const std::u16string longText = u"long" + std::u16string(1500, u'L');
    for (const std::u16string& text : std::vector<std::u16string>{u"one", longText, u"three"}) {
        ids.push_back(AddMessage(Session(), u"SMS/Inbox", Sms(text, u"7")));
        texts.insert(platform::ToUtf8(text));
    }
    // Disk writes are counted while a rule is set: one that never fails.
    platform::FailCall("DiskWrite", 1'000'000, platform::kForever);
    EXPECT_EQ(ExportIds(ids, u"SMS/Inbox"), 3u);
    const auto writes = platform::CallCount("DiskWrite");
    platform::ClearFailures();
    ASSERT_GT(writes, 2u);
    fs::remove_all(ExportDir(u""));
    fs::create_directories(ExportDir(u""));
    // The same export ends at its index append, after every file was written.
    platform::FailCall("DiskWrite", writes - 2, platform::kForever);
    EXPECT_THROW(ExportIds(ids, u"SMS/Inbox"), quilltest::FatalErrorRaised);
    platform::ClearFailures();
    for (const auto& entry : fs::directory_iterator(ExportDir(u"SMS\\Inbox"))) {
        if (ReadHostFile(entry.path()).find("Subject: long") != std::string::npos) fs::resize_file(entry.path(), 200);
    }
    EXPECT_EQ(ExportIds(ids, u"SMS/Inbox"), 1u);
    ExpectEachWrittenOnce(texts);
}

}  // namespace
