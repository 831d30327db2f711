// quillctl import and export as a user runs them: an import killed part way
// and run again ends with every message once; the memory of an import does
// not grow with its file; bad files give their places and exit code 1; and
// the engine's store watch takes no imported read or sent message for one
// just read or sent.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <fstream>
#include <set>
#include <string>

#include "tests/EngineFixture.h"

namespace quilltest {
namespace {

class ImportEndToEndTest : public EngineTest {
protected:
    std::filesystem::path Scratch(const std::string& name) const { return device_.Root() / name; }

    // The number of messages in the folder, as the folder counts them: a
    // query cheap enough to ask every few milliseconds while an import runs.
    ULONG CountIn(std::u16string_view path) {
        ComPtr<IMAPIFolder> folder = ComPtr<IMAPIFolder>::Adopt(store_->OpenFolder(session_, path));
        const ULONG tag = PR_CONTENT_COUNT;
        SPropTagArray tags{1, &tag};
        ULONG count = 0;
        SPropValue* raw = nullptr;
        if (FAILED(folder->GetProps(&tags, 0, &count, &raw)) || raw == nullptr) return 0;
        MapiBuffer<SPropValue> value(raw);
        return value[0].ulPropTag == PR_CONTENT_COUNT ? value[0].Value.ul : 0;
    }
};

// `count` received SMS, numbered from `first`, as the Android application
// writes them.
void WriteAndroidFile(const std::filesystem::path& path, int first, int count, std::size_t partBytes = 0) {
    std::ofstream out(path);
    out << "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n<smses count=\"" << count << "\">\n";
    std::string data(partBytes / 3 * 4, 'A');  // base64 of partBytes zero bytes
    for (int i = first; i < first + count; ++i) {
        long long date = 1600000000000LL + i * 1000LL;
        if (partBytes == 0) {
            out << "  <sms protocol=\"0\" address=\"+3620" << (i % 97) << "\" date=\"" << date
                << "\" type=\"1\" subject=\"null\" body=\"message number " << i
                << "\" read=\"1\" status=\"-1\" locked=\"0\" date_sent=\"0\" contact_name=\"(Unknown)\" />\n";
        } else {
            out << "  <mms date=\"" << date << "\" msg_box=\"1\" address=\"+3620111\" read=\"1\">\n"
                << "    <parts><part seq=\"0\" ct=\"image/jpeg\" cl=\"p" << i << ".jpg\" data=\"" << data
                << "\" /><part seq=\"0\" ct=\"text/plain\" cl=\"text_0.txt\" text=\"picture " << i
                << "\" /></parts>\n  </mms>\n";
        }
    }
    out << "</smses>\n";
}

TEST_F(ImportEndToEndTest, KilledAtTwentyFiftyAndEightyPercentThenRunAgainGivesEveryMessageOnce) {
    constexpr ULONG kTotal = 20000;
    std::filesystem::path file = Scratch("big.xml");
    WriteAndroidFile(file, 0, kTotal);
    std::string program = (ProgramDir() / "quillctl").string();
    ULONG before = 0;
    for (int percent : {20, 50, 80}) {
        ULONG target = kTotal * percent / 100;
        ChildProcess import(program, {"import", file.string()});
        ASSERT_TRUE(WaitUntil([&] { return CountIn(u"SMS/Inbox") >= target; }, std::chrono::seconds(120),
                              std::chrono::milliseconds(5)));
        ::kill(import.Pid(), SIGKILL);
        import.WaitExit();
        ULONG landed = CountIn(u"SMS/Inbox");
        // The kill landed part way: some of this run's messages are in, not all.
        EXPECT_GE(landed, target);
        EXPECT_GT(landed, before);
        ASSERT_LT(landed, kTotal) << "the import ended before the kill at " << percent << "%";
        before = landed;
    }
    ToolResult rest = RunQuillctl({"import", file.string(), "--json"});
    EXPECT_EQ(rest.exitCode, 0) << rest.err;
    EXPECT_NE(rest.out.find("\"added\": " + std::to_string(kTotal - before)), std::string::npos) << rest.out;
    EXPECT_NE(rest.out.find("\"skipped\": " + std::to_string(before)), std::string::npos) << rest.out;
    std::set<std::u16string> texts;
    SubjectList subjects = SubjectsIn(u"SMS/Inbox");
    texts.insert(subjects.begin(), subjects.end());
    EXPECT_EQ(subjects.size(), kTotal);
    EXPECT_EQ(texts.size(), kTotal);
}

// The peak resident set of a quillctl run, from the kernel's account of the child.
long PeakKilobytes(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Under AddressSanitizer freed memory waits in a quarantine of up to
    // 256 MB before it is reused, which grows with everything allocated and
    // freed, not with what is held; the child measured keeps none.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::string_view(*entry).rfind("ASAN_OPTIONS=", 0) != 0) environment.emplace_back(*entry);
    }
    const char* asan = std::getenv("ASAN_OPTIONS");
    environment.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                          "quarantine_size_mb=0");
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

TEST_F(ImportEndToEndTest, MemoryDoesNotGrowWithTheFile) {
    // Multimedia messages with 12 kB parts: the small file about 1.6 MB, the
    // large one ten times that.
    std::filesystem::path small = Scratch("small.xml");
    std::filesystem::path large = Scratch("large.xml");
    WriteAndroidFile(small, 0, 100, 12000);
    WriteAndroidFile(large, 100, 1000, 12000);
    std::string program = (ProgramDir() / "quillctl").string();
    long smallPeak = PeakKilobytes(program, {"import", small.string()});
    long largePeak = PeakKilobytes(program, {"import", large.string()});
    ASSERT_GT(smallPeak, 0);
    ASSERT_GT(largePeak, 0);
    EXPECT_EQ(CountIn(u"SMS/Inbox"), 1100u);
    // Ten times the file (over 14 MB more) moves the peak by less than half
    // of that: what is held is one message and the keys. (An import that
    // kept every message grew by 11.5 MB; a sanitizer's allocator, which
    // gives freed memory back late, adds about 4 MB of its own.)
    EXPECT_LT(largePeak - smallPeak, 6 * 1024) << "small " << smallPeak << " kB, large " << largePeak << " kB";
}

TEST_F(ImportEndToEndTest, BadFileGivesEachPlaceImportsTheGoodAndExitsOne) {
    std::filesystem::path file = Scratch("bad.xml");
    std::ofstream(file) << "<?xml version='1.0'?>\n<smses>\n"
                           "<sms address=\"+1\" date=\"1000\" type=\"7\" body=\"x\" />\n"
                           "<sms address=\"+1\" date=\"2000\" type=\"1\" body=\"good\" />\n"
                           "<sms address=\"+1\" date=\"3000\" type=\"1\" body=\"broken\" <\n";
    ToolResult result = RunQuillctl({"import", file.string()});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(result.out,
              "refused: line 3: unknown type \"7\" (1 to 6 are known)\n"
              "refused: line 5, column 54: malformed XML: not well-formed (invalid token)\n"
              "added 1, skipped 0 (already there), refused 2\n");
    EXPECT_EQ(SubjectsIn(u"SMS/Inbox"), SubjectList{u"good"});

    std::filesystem::path unknown = Scratch("notes.txt");
    std::ofstream(unknown) << "just some notes\n";
    ToolResult undetected = RunQuillctl({"import", unknown.string()});
    EXPECT_EQ(undetected.exitCode, 1);
    EXPECT_NE(undetected.err.find("give --format"), std::string::npos) << undetected.err;
    EXPECT_EQ(RunQuillctl({"import", file.string(), "--format", "vcard"}).exitCode, 2);
    EXPECT_EQ(RunQuillctl({"export", Scratch("x.xml").string()}).exitCode, 2);
}

TEST_F(ImportEndToEndTest, ExportWritesTheShownStoresAndTheNamedFolders) {
    AddMessage(u"SMS/Inbox", {u"+3620111", u"kept"});
    AddMessage(u"Hided/SMS/Inbox", {u"+3620222", u"hidden"});
    std::filesystem::path all = Scratch("all.csv");
    ToolResult result = RunQuillctl({"export", all.string(), "--format", "csv", "--json"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("\"messages\": 1"), std::string::npos) << result.out;
    std::ifstream in(all);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("kept"), std::string::npos);
    EXPECT_EQ(text.find("hidden"), std::string::npos);
    ToolResult named = RunQuillctl({"export", Scratch("n.xml").string(), "--format", "android-xml", "--folder",
                                    "SMS/Nowhere"});
    EXPECT_EQ(named.exitCode, 1);
    EXPECT_EQ(named.err, "quillctl: no folder SMS/Nowhere\n");
}

// Queued and failed messages of a file wait in the Outbox unsubmitted: the
// phone's next sending sends what the user sends now, not them.
TEST_F(ImportEndToEndTest, ImportedQueuedMessagesAreNotSentYearsLate) {
    std::filesystem::path file = Scratch("queued.xml");
    std::ofstream(file) << "<smses count=\"2\">\n"
                           "<sms address=\"+3630111\" date=\"1000\" type=\"6\" body=\"queued in 2015\" />\n"
                           "<sms address=\"+3630111\" date=\"2000\" type=\"5\" body=\"failed in 2015\" />\n"
                           "</smses>\n";
    ASSERT_EQ(RunQuillctl({"import", file.string()}).exitCode, 0);
    ToolResult sent = RunTool(ProgramDir() / "quillphone", {"send", "--to", "+3630222", "--text", "now"}, device_.Root());
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    ToolResult journal = RunTool(ProgramDir() / "quillphone", {"sent", "--json"}, device_.Root());
    EXPECT_NE(journal.out.find("\"now\""), std::string::npos) << journal.out;
    EXPECT_EQ(journal.out.find("2015"), std::string::npos) << journal.out;
    EXPECT_EQ(SubjectsIn(u"SMS/Outbox"), (SubjectList{u"queued in 2015", u"failed in 2015"}));
}

// A probe: a message read afterwards that the watch does move. Events reach
// the engine in commit order, so once it has moved, the import's events have
// been seen.
TEST_F(ImportEndToEndTest, TheStoreWatchTakesNoImportedMessageForOneJustReadOrSent) {
    WriteRules({{{u"Store", u"", u"", u"+3620111", u"AND", u"", u"SMS/AfterRead", u"Move after read"}, 1},
                {{u"Store", u"", u"", u"+3630222", u"AND", u"", u"SMS/AfterSend", u"Move after send"}, 1},
                {{u"Store", u"", u"", u"999", u"AND", u"", u"SMS/Probe", u"Move after read"}, 1}});
    StartEngineProcess();
    std::filesystem::path file = Scratch("read-and-sent.xml");
    std::ofstream(file) << "<smses count=\"3\">\n"
                           "<sms address=\"+3620111\" date=\"1000\" type=\"1\" body=\"read before\" read=\"1\" />\n"
                           "<sms address=\"+3620111\" date=\"2000\" type=\"1\" body=\"unread before\" read=\"0\" />\n"
                           "<sms address=\"+3630222\" date=\"3000\" type=\"2\" body=\"sent before\" read=\"1\" />\n"
                           "</smses>\n";
    ToolResult result = RunQuillctl({"import", file.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    std::vector<BYTE> probe = AddMessage(u"SMS/Inbox", {u"999", u"probe"});
    SPropValue read;
    read.ulPropTag = PR_MESSAGE_FLAGS;
    read.Value.ul = MSGFLAG_READ;
    SetMessageProps(probe, {read});
    ASSERT_TRUE(WaitUntil([&] { return SubjectsIn(u"SMS/Probe") == SubjectList{u"probe"}; }, kWatchTimeout));
    EXPECT_EQ(SubjectsIn(u"SMS/Inbox"), (SubjectList{u"read before", u"unread before"}));
    EXPECT_EQ(SubjectsIn(u"SMS/Sent Items"), SubjectList{u"sent before"});
    EXPECT_TRUE(SubjectsIn(u"SMS/AfterRead").empty());
    EXPECT_TRUE(SubjectsIn(u"SMS/AfterSend").empty());
}

}  // namespace
}  // namespace quilltest
