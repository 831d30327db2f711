// quillmodem as smstools' eventhandler and beside it: received files in each
// alphabet through the SMS transport and the rules, damaged files left in the
// spool, a Forward rule's message written into the outgoing directory, and
// files that a crash left behind delivered once at the next start.
#include "tests/ModemFixture.h"

namespace quilltest {
namespace {

constexpr char16_t kNumber[] = u"+3630111";

class SmstoolsBridgeTest : public ModemTest {
protected:
    void SetUp() override {
        ModemTest::SetUp();
        spool_ = Scratch() / "spool";
        for (const char* name : {"incoming", "outgoing", "checked", "sent", "failed"}) {
            std::filesystem::create_directories(spool_ / name);
        }
    }

    std::filesystem::path Received(const std::string& name, const std::string& headers, const std::string& body) {
        std::filesystem::path file = spool_ / "incoming" / name;
        WriteFile(file, "From: 3630111\nFrom_TOA: 91 international, ISDN/telephone\nSent: 26-12-18 16:40:15\n"
                        "Received: 26-12-18 16:40:21\n" + headers + "\n" + body);
        return file;
    }

    ToolResult Event(const std::string& event, const std::filesystem::path& file) {
        return RunQuillmodem({"--smstools", spool_.string(), event, file.string()});
    }

    std::filesystem::path spool_;
};

TEST_F(SmstoolsBridgeTest, ReceivedFilesInEachAlphabetAreDeliveredAndTakenOut) {
    struct Case {
        const char* name;
        const char* headers;
        std::string body;
        const char* text;  // UTF-8
    };
    const Case cases[] = {
        {"GSM1.iso", "Alphabet: ISO\n", "k\xE9s\xFC" "nk \xA4" "5", "k\xC3\xA9s\xC3\xBCnk \xE2\x82\xAC" "5"},
        {"GSM1.gsm", "Alphabet: GSM\n", std::string("\x00" "home\x1B\x65", 7), "@home\xE2\x82\xAC"},
        {"GSM1.ucs", "Alphabet: UCS2\n", std::string("\x01\x51\x00 \x04\x1F", 6), "\xC5\x91 \xD0\x9F"},
    };
    std::vector<std::string> texts;
    for (const Case& c : cases) {
        std::filesystem::path file = Received(c.name, c.headers, c.body);
        ToolResult result = Event("RECEIVED", file);
        EXPECT_EQ(result.exitCode, 0) << c.name << ": " << result.err;
        EXPECT_NE(result.out.find("delivered SMS from +3630111"), std::string::npos) << result.out;
        EXPECT_FALSE(std::filesystem::exists(file)) << c.name;
        texts.push_back(c.text);
    }
    EXPECT_EQ(TextsIn("SMS/Inbox"), texts);
    // smsd's other events are none of ours: the file stays.
    std::filesystem::path sent = Received("GSM1.sent", "", "x");
    EXPECT_EQ(Event("SENT", sent).exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(sent));
    EXPECT_EQ(TextsIn("SMS/Inbox").size(), 3u);
}

TEST_F(SmstoolsBridgeTest, BadFilesAreLoggedAndLeftInTheSpool) {
    struct Case {
        const char* name;
        std::string content;
        const char* error;
    };
    const Case cases[] = {
        {"GSM1.nofrom", "Sent: 26-12-18 16:40:15\n\nhello", "the file has no \"From:\" header"},
        {"GSM1.header", "From: +3630111\nAlphabet UCS2\n\nhello", "has no name"},
        {"GSM1.alphabet", "From: +3630111\nAlphabet: GSM\n\nbad \xFF", "the body is not GSM text"},
        {"GSM1.empty", "From: \n\nhello", "the number is empty"},
        {"GSM1.huge", "From: +3630111\n\n" + std::string(100 * 1024, 'x'), "the text is longer than"},
    };
    for (const Case& c : cases) {
        std::filesystem::path file = spool_ / "incoming" / c.name;
        WriteFile(file, c.content);
        ToolResult result = Event("RECEIVED", file);
        EXPECT_EQ(result.exitCode, 1) << c.name;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << c.name << ": " << result.err;
        EXPECT_NE(result.err.find(file.string()), std::string::npos) << result.err;
        EXPECT_EQ(FileText(file), c.content) << c.name;
    }
    EXPECT_TRUE(TextsIn("SMS/Inbox").empty());
}

TEST_F(SmstoolsBridgeTest, ForwardRuleLeavesAsAnOutgoingFile) {
    WriteRules({{{u"Forward", u"", u"", kNumber, u"AND", u"", u"+3630999", u"Original message"}, 1}});
    Control(u"CACHE_REFRESH");
    ToolResult result = Event("RECEIVED", Received("GSM1.fwd", "", "meet me at 5"));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::filesystem::path> outgoing = FilesIn(spool_ / "outgoing");
    ASSERT_EQ(outgoing.size(), 1u);
    EXPECT_EQ(FileText(outgoing[0]), "To: 3630999\n\nmeet me at 5");
    EXPECT_TRUE(outgoing[0].filename().string().starts_with("quillmodem-"));
    // No temporary file is left beside the spool's directories.
    EXPECT_TRUE(FilesIn(spool_).empty());
    // It left as the phone's own transport sends: out of the Outbox into Sent Items.
    EXPECT_TRUE(TextsIn("SMS/Outbox").empty());
    EXPECT_EQ(TextsIn("SMS/Sent Items"), std::vector<std::string>{"meet me at 5"});
    EXPECT_EQ(TextsIn("SMS/Inbox"), std::vector<std::string>{"meet me at 5"});
    EXPECT_NE(result.out.find("sent SMS to +3630999"), std::string::npos) << result.out;
}

TEST_F(SmstoolsBridgeTest, FilesLeftInIncomingAreDeliveredOnceAtTheNextStart) {
    // Delivered but kept in incoming, as a crash before the removal leaves it.
    std::filesystem::path delivered = Received("GSM1.first", "", "first");
    ASSERT_EQ(RunQuillmodem({"--smstools", spool_.string(), "--keep", "RECEIVED", delivered.string()}).exitCode, 0);
    ASSERT_TRUE(std::filesystem::exists(delivered));
    std::filesystem::path missed = Received("GSM1.second", "Sent: 26-12-18 16:41:00\n", "second");

    ChildProcess& bridge = StartQuillmodem({"--smstools", spool_.string()});
    EXPECT_TRUE(WaitUntil([&] { return FilesIn(spool_ / "incoming").empty(); }));
    // While it runs, what the messaging application sends is written for smsd.
    EXPECT_TRUE(WaitUntil([&] { return ModemLog().find("running") != std::string::npos; }));
    EXPECT_EQ(PhoneObject({"send", "--to", "+3630222", "--text", "on my way"})["queued"], "quillmodem --smstools");
    EXPECT_TRUE(WaitUntil([&] { return FilesIn(spool_ / "outgoing").size() == 1; })) << ModemLog();
    EXPECT_EQ(FileText(FilesIn(spool_ / "outgoing")[0]), "To: 3630222\n\non my way");
    EXPECT_EQ(StopQuillmodem(bridge), 0);
    EXPECT_EQ(TextsIn("SMS/Inbox"), (std::vector<std::string>{"first", "second"}));
    EXPECT_NE(ModemLog().find("already delivered: SMS from +3630111 (5 characters) of " + delivered.string()),
              std::string::npos)
        << ModemLog();
}

TEST_F(SmstoolsBridgeTest, MissingSpoolEndsWithAClearMessage) {
    ToolResult result = RunQuillmodem({"--smstools", (Scratch() / "nothing").string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("no smstools spool at"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace quilltest
