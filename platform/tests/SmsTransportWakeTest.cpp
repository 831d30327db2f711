// A submitted message reaches the SMS transport: the running sender's window
// is told once the submission is committed (at the end of its write batch,
// never for a batch undone), and without such a window the registered
// sender program is started with its parameters.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/base/FailureInjection.h"
#include "platform/device/FileSystem.h"
#include "platform/device/Registry.h"
#include "platform/messaging/MapiSession.h"
#include "platform/messaging/MapiWriteBatch.h"
#include "platform/messaging/SmsTransportWake.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/FirstStore.h"
#include "testsupport/TestDevice.h"

namespace {

constexpr char16_t kSenderClass[] = u"Test.SmsSender";

class SmsTransportWakeTest : public quilltest::DeviceTest {
protected:
    SmsTransportWakeTest() {
        EXPECT_EQ(MAPILogonEx(0, nullptr, nullptr, 0, session_.Put()), S_OK);
        store_ = quilltest::OpenFirstStore(session_.Get());
        outbox_ = quilltest::OpenFolderOfProperty(store_.Get(), session_.Get(), PR_IPM_OUTBOX_ENTRYID);
        platform::WriteRegistryText(HKEY_LOCAL_MACHINE, platform::kSmsTransportKey, u"SenderWindow", kSenderClass);
    }
    ~SmsTransportWakeTest() override {
        if (window_ != nullptr) DestroyWindow(window_);
        outbox_.Reset();
        store_.Reset();
        session_->Logoff(0, 0, 0);
    }

    void OpenSenderWindow() {
        window_ = CreateWindowW(kSenderClass, u"sender", [this](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
            if (message == platform::kSmsSubmitted) ++told_;
            return 0;
        });
        ASSERT_NE(window_, nullptr);
    }

    // The messages told so far, once what was sent has been served.
    int Told() {
        PumpMessages(50);
        return told_;
    }

    HRESULT Submit() {
        ComPtr<IMessage> message;
        EXPECT_EQ(outbox_->CreateMessage(nullptr, 0, message.Put()), S_OK);
        return message ? message->SubmitMessage(0) : E_FAIL;
    }

    ComPtr<IMAPISession> session_;
    ComPtr<IMsgStore> store_;
    ComPtr<IMAPIFolder> outbox_;
    HWND window_ = nullptr;
    int told_ = 0;
};

TEST_F(SmsTransportWakeTest, RunningSenderIsToldOnceTheSubmissionIsCommitted) {
    OpenSenderWindow();
    ASSERT_EQ(Submit(), S_OK);
    EXPECT_EQ(Told(), 1);
    {
        platform::MessageWriteBatch batch(session_.Get());
        ASSERT_TRUE(batch.Active());
        ASSERT_EQ(Submit(), S_OK);
        ASSERT_EQ(Submit(), S_OK);
        EXPECT_EQ(Told(), 1) << "told before other programs can see the message";
        EXPECT_TRUE(batch.Commit());
    }
    EXPECT_EQ(Told(), 2) << "one telling for the batch";
    {
        platform::MessageWriteBatch batch(session_.Get());
        ASSERT_EQ(Submit(), S_OK);
        batch.Undo();
    }
    EXPECT_EQ(Told(), 2) << "an undone submission is told nothing";
    // A submission that fails tells nothing either.
    platform::FailCall("IMessage::SubmitMessage");
    EXPECT_NE(Submit(), S_OK);
    EXPECT_EQ(Told(), 2);
}

TEST_F(SmsTransportWakeTest, WithoutASenderWindowTheRegisteredSenderIsStarted) {
    std::filesystem::path program = platform::HostPath(u"\\Windows\\sender.sh");
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::path record = device_.Root() / "sender-args";
    std::ofstream(program) << "#!/bin/sh\nprintf '%s|' \"$@\" >> '" << record.string() << "'\necho >> '"
                           << record.string() << "'\n";
    ::chmod(program.c_str(), 0700);
    // Nothing registered: nothing is started.
    ASSERT_EQ(Submit(), S_OK);
    platform::WriteRegistryText(HKEY_LOCAL_MACHINE, platform::kSmsTransportKey, u"Sender", u"\\Windows\\sender.sh");
    platform::WriteRegistryText(HKEY_LOCAL_MACHINE, platform::kSmsTransportKey, u"SenderParameters",
                                u"send-outbox \"two words\"");
    ASSERT_EQ(Submit(), S_OK);
    ASSERT_TRUE(quilltest::WaitUntil([&] { return std::filesystem::exists(record); }));
    std::string line;
    ASSERT_TRUE(quilltest::WaitUntil([&] {
        std::ifstream in(record);
        return static_cast<bool>(std::getline(in, line));
    }));
    EXPECT_EQ(line, "send-outbox|two words|");
    // With the sender's window there, it is told instead of starting another.
    OpenSenderWindow();
    ASSERT_EQ(Submit(), S_OK);
    EXPECT_EQ(Told(), 1);
    std::ifstream in(record);
    int lines = 0;
    for (std::string l; std::getline(in, l);) ++lines;
    EXPECT_EQ(lines, 1);
}

}  // namespace
