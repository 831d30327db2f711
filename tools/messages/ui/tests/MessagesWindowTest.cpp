// Messages on a real X server, on a device with the real engine, rule client
// and phone: what arrives shows at once, reading lets the engine's rules act,
// replies and forwards leave through the phone's transport, deletions and
// moves land where they should, hidden messages stay hidden, and the
// organizer's restart and a second start keep to the window's contract.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QFile>
#include <QListView>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <fstream>
#include <thread>

#include "organizer/ui/tests/support/OrganizerTestDevice.h"
#include "platform/base/FailureInjection.h"
#include "platform/base/Json.h"
#include "platform/base/Utf.h"
#include "platform/device/FileSystem.h"
#include "platform/messaging/PropValues.h"
#include "service/RuleClientService.h"
#include "tools/messages/MessagesState.h"
#include "tools/messages/StartOptions.h"
#include "tools/messages/ui/MessageListModel.h"
#include "tools/messages/ui/MessagesProgram.h"
#include "tools/messages/ui/QtText.h"
#include "tools/phone/JournalReader.h"

using quilltest::OrganizerTestDevice;

namespace {

platform::Json Parsed(const std::string& text) { return platform::ParseJson(text).value_or(platform::Json()); }

}  // namespace

class MessagesWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<OrganizerTestDevice> device_;
    std::unique_ptr<MessagesProgram> program_;
    QStringList questions_;
    QStringList opened_;
    std::u16string pickedFolder_;

    MessagesWindow::Prompts Prompts() {
        MessagesWindow::Prompts prompts = MessagesWindow::StandardPrompts();
        prompts.confirm = [this](QWidget*, const QString& question) {
            questions_ << question;
            return true;
        };
        prompts.pickFolder = [this](QWidget*, const std::vector<std::u16string>& folders) -> std::optional<std::u16string> {
            if (std::find(folders.begin(), folders.end(), pickedFolder_) == folders.end()) return std::nullopt;
            return pickedFolder_;
        };
        prompts.openFile = [this](const QString& file) {
            opened_ << file;
            return true;
        };
        return prompts;
    }

    void StartMessages(int showState = SW_SHOW) {
        program_ = std::make_unique<MessagesProgram>(Prompts());
        QCOMPARE(program_->Begin(showState), MessagesProgram::Start::Running);
        if (showState == SW_HIDE) return;
        QVERIFY(QTest::qWaitForWindowExposed(Window()));
        // Its keys are the active window's.
        Window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Window()));
    }

    MessagesWindow* Window() const { return program_->Window(); }
    MessageListModel* Model() const { return Window()->ListModel(); }
    QString Row(int row) const {
        return row < Model()->rowCount() ? Model()->index(row).data().toString() : QString();
    }

    // A received SMS, as the phone's transport delivers it; its entry id.
    std::string Receive(const std::string& from, const std::string& text) {
        quilltest::ToolResult received = device_->Run("quillphone", {"receive", "--from", from, "--text", text, "--json"});
        if (received.exitCode != 0) return "";
        return Parsed(received.out).value("entryid", "");
    }

    // The folder path that `quillphone list` gives the message, "" when gone.
    QString FolderOf(const std::string& entryId) {
        quilltest::ToolResult listed = device_->Run("quillphone", {"list", "--json"});
        for (const platform::Json& message : Parsed(listed.out)) {
            if (message.value("entryid", "") == entryId) return QString::fromStdString(message.value("folder", ""));
        }
        return QString();
    }

    // The folder of the message with `text` (a rule that takes a message
    // over writes a copy of it, under a new entry id).
    QString FolderOfText(const std::string& text) {
        quilltest::ToolResult listed = device_->Run("quillphone", {"list", "--json"});
        for (const platform::Json& message : Parsed(listed.out)) {
            if (message.value("text", "") == text) return QString::fromStdString(message.value("folder", ""));
        }
        return QString();
    }

    std::vector<phone::JournalFields> Sent() {
        std::vector<phone::JournalFields> sent;
        std::ifstream journal(device_->Root() / "shell" / "sent.jsonl");
        std::string line;
        while (std::getline(journal, line)) {
            if (auto fields = phone::ParseJournalLine(line)) sent.push_back(*fields);
        }
        return sent;
    }

    void OpenRow(int row) {
        QListView* list = Window()->ListView();
        list->setFocus();
        list->setCurrentIndex(Model()->index(row));
        QTest::keyClick(list, Qt::Key_Return);
    }

    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Window(), static_cast<Qt::Key>(key), modifiers);
    }

    // Sends the compose window open now with `to` and `text` added.
    void SendCompose(const QString& to, const QString& text) {
        QTRY_VERIFY(Window()->Compose() != nullptr);
        ComposeDialog* compose = Window()->Compose();
        if (!to.isEmpty()) QTest::keyClicks(compose->findChild<QComboBox*>(QStringLiteral("to"))->lineEdit(), to);
        QTest::keyClicks(compose->findChild<QPlainTextEdit*>(QStringLiteral("text")), text);
        QTest::keyClick(compose->findChild<QPlainTextEdit*>(QStringLiteral("text")), Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY(Window()->Compose() == nullptr);
    }

    QString MessagesProgramPath() const {
        return QString::fromStdString(OrganizerTestDevice::Program("quilltmail").string());
    }

    // The device's quilltmail processes.
    std::vector<pid_t> Running() const { return quilltest::DeviceProcesses(device_->Root(), "quilltmail"); }

    // Whether `pid` was started as the restart of an instance that ended.
    static bool IsRestart(pid_t pid) {
        std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
        std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        return all.find(messages::kRestartAfterOption) != std::string::npos;
    }

    // Waits until the one messaging application left running is other than
    // `previous` and holds the platform window; with `restarted`, it must be
    // the successor of an instance that ended. Its pid, or 0.
    pid_t WaitForOneRunning(pid_t previous, bool restarted) {
        pid_t found = 0;
        bool came = QTest::qWaitFor(
            [&] {
                std::vector<pid_t> running = Running();
                found = running.size() == 1 && running[0] != previous && (!restarted || IsRestart(running[0])) &&
                                FindWindowW(kMessagingWindowClass, nullptr) != nullptr
                            ? running[0]
                            : 0;
                return found != 0;
            },
            20000);
        return came ? found : 0;
    }

    // Whether the running messaging application's window was shown, asked
    // through its platform window, which is hidden afterwards; nullopt when
    // no window answers. While instances hand over, the one asked may be
    // ending: the question goes to the window found next.
    std::optional<bool> WasShown() {
        std::optional<bool> shown;
        bool answered = QTest::qWaitFor(
            [&] {
                HWND window = FindWindowW(kMessagingWindowClass, nullptr);
                BOOL before = ShowWindow(window, SW_HIDE);
                // Shown and hidden again: a live window answers that it was shown.
                ShowWindow(window, SW_SHOW);
                if (ShowWindow(window, SW_HIDE) == FALSE) return false;
                shown = before != FALSE;
                return true;
            },
            20000);
        return answered ? shown : std::nullopt;
    }

    // Ends every messaging application of the device for good: killed, an
    // instance starts no successor, and one that it started just before is
    // found by the next look. A killed process leaves the process list
    // before its descriptors are closed, so its window is waited for too.
    void EndMessagesForGood() {
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                std::vector<pid_t> running = Running();
                for (pid_t pid : running) ::kill(pid, SIGKILL);
                return running.empty();
            }(),
            20000);
        QTRY_VERIFY_WITH_TIMEOUT(FindWindowW(kMessagingWindowClass, nullptr) == nullptr, 20000);
    }

    // Brings the system into service as the organizer's start does: engine,
    // rule client, and the messaging application's restart, which starts
    // this device's messaging application at its phone path.
    void InService(const std::string& rules = "") {
        std::filesystem::path application = platform::HostPath(MESSAGING_APPLICATION);
        std::error_code error;
        std::filesystem::create_directories(application.parent_path(), error);
        std::filesystem::create_symlink(OrganizerTestDevice::Program("quilltmail"), application, error);
        QVERIFY2(!error, error.message().c_str());
        if (!rules.empty()) device_->WriteRules(rules);
        quilltest::ToolResult started = device_->Run("quillctl", {"start"});
        QVERIFY2(started.exitCode == 0, started.err.c_str());
        // The restart leaves Messages running in the background; the tests
        // start their own.
        QVERIFY2(WaitForOneRunning(0, true) != 0, "the organizer's start leaves no messaging application running");
        EndMessagesForGood();
    }

private slots:
    void init() {
        device_ = std::make_unique<OrganizerTestDevice>();
        questions_.clear();
        opened_.clear();
    }

    void cleanup() {
        program_.reset();
        device_->Run("quillctl", {"stop"});
        EndMessagesForGood();
        device_.reset();
    }

    void receivedMessageAppearsWithinASecond() {
        InService();
        StartMessages();
        QCOMPARE(Model()->rowCount(), 0);
        QVERIFY(!Receive("+3620555", "Running late").empty());
        QTRY_VERIFY_WITH_TIMEOUT(Row(0).endsWith(QStringLiteral("\nRunning late")), 1000);
        QCOMPARE(Window()->FolderRowText(u"SMS/Inbox"), QStringLiteral("Inbox (1)"));
        QCOMPARE(Model()->index(0).data(Qt::FontRole).value<QFont>().bold(), true);
    }

    void openingLetsAStoreAfterReadRuleMoveIt() {
        InService("Store|||+3620111|AND||SMS/Read|Move after read|||||||||1\n");
        StartMessages();
        std::string id = Receive("+3620111", "Read me");
        QTRY_COMPARE(Model()->rowCount(), 1);
        OpenRow(0);
        QVERIFY(Window()->OpenedMessage());
        // The engine's watch sees the read flag and moves the message; the
        // list lets it go and the open message shows where it went.
        QTRY_COMPARE_WITH_TIMEOUT(FolderOf(id), QStringLiteral("SMS/Read"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(Model()->rowCount(), 0, 1000);
        QTRY_COMPARE(ToQString(Window()->OpenedMessage()->folderPath), QStringLiteral("SMS/Read"));
        QCOMPARE(Window()->FolderRowText(u"SMS/Read"), QStringLiteral("Read"));
    }

    void replyAndForwardLeaveThroughThePhone() {
        InService();
        StartMessages();
        Receive("+3630999", "Lunch at one?");
        QTRY_COMPARE(Model()->rowCount(), 1);
        OpenRow(0);
        Key(Qt::Key_R, Qt::ControlModifier);
        SendCompose(QString(), QStringLiteral("Yes, see you"));
        Key(Qt::Key_L, Qt::ControlModifier);
        SendCompose(QStringLiteral("+3640123"), QString());
        std::vector<phone::JournalFields> sent = Sent();
        QCOMPARE(sent.size(), std::size_t(2));
        QCOMPARE(sent[0]["to"], std::optional<std::string>("+3630999"));
        QCOMPARE(sent[0]["text"], std::optional<std::string>("Yes, see you"));
        QCOMPARE(sent[1]["to"], std::optional<std::string>("+3640123"));
        QCOMPARE(sent[1]["text"], std::optional<std::string>("Lunch at one?"));
        QTRY_VERIFY(Window()->FolderRowText(u"SMS/Sent Items").startsWith(QStringLiteral("Sent Items")));
    }

    void composeToAContactPickedFromTheList() {
        quilltest::ToolResult added =
            device_->Run("quillphone", {"contacts", "add", "--first", "Eva", "--last", "Nagy", "--mobile", "+36 30 111 2222"});
        QVERIFY2(added.exitCode == 0, added.err.c_str());
        InService();
        StartMessages();
        Key(Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(Window()->Compose() != nullptr);
        auto* to = Window()->Compose()->findChild<QComboBox*>(QStringLiteral("to"));
        QCOMPARE(to->count(), 1);
        QCOMPARE(to->itemText(0), QStringLiteral("Eva Nagy <+36 30 111 2222>"));
        // None is picked at first, so that the first is a key press away.
        QCOMPARE(to->currentIndex(), -1);
        QVERIFY(to->currentText().isEmpty());
        to->setCurrentIndex(0);
        QCOMPARE(to->currentText(), QStringLiteral("Eva Nagy <+36 30 111 2222>"));
        SendCompose(QString(), QStringLiteral("Hi Eva"));
        std::vector<phone::JournalFields> sent = Sent();
        QCOMPARE(sent.size(), std::size_t(1));
        QCOMPARE(sent[0]["to"], std::optional<std::string>("+36 30 111 2222"));
    }

    void aDraftSurvivesClosingTheCompose() {
        InService();
        StartMessages();
        Key(Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(Window()->Compose() != nullptr);
        ComposeDialog* compose = Window()->Compose();
        QTest::keyClicks(compose->findChild<QComboBox*>(QStringLiteral("to"))->lineEdit(), QStringLiteral("+3650"));
        QTest::keyClicks(compose->findChild<QPlainTextEdit*>(QStringLiteral("text")), QStringLiteral("half"));
        QTest::keyClick(compose, Qt::Key_Escape);
        QTRY_VERIFY(Window()->Compose() == nullptr);
        quilltest::ToolResult drafts = device_->Run("quillphone", {"list", "SMS/Drafts", "--json"});
        platform::Json listed = Parsed(drafts.out);
        QCOMPARE(listed.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(listed[0].value("text", "")), QStringLiteral("half"));
        QVERIFY(Sent().empty());
    }

    void deleteAndMoveLandWhereTheyShould() {
        InService();
        StartMessages();
        {
            phone::PhoneSession session;
            ComPtr<IMsgStore> store = session.SmsStore();
            ComPtr<IMAPIFolder> top = phone::OpenFolder(session.Get(), phone::StoreFolderId(store.Get(), PR_IPM_SUBTREE_ENTRYID));
            ComPtr<IMAPIFolder> family;
            QCOMPARE(top->CreateFolder(1, u"Family", nullptr, nullptr, 0, family.Put()), S_OK);
        }
        std::string id = Receive("+3620777", "Keep this");
        QTRY_COMPARE(Model()->rowCount(), 1);
        QTRY_VERIFY(!Window()->FolderRowText(u"SMS/Family").isEmpty());
        OpenRow(0);
        pickedFolder_ = u"SMS/Family";
        Key(Qt::Key_M, Qt::ControlModifier);
        QCOMPARE(FolderOf(id), QStringLiteral("SMS/Family"));
        QTRY_COMPARE(Model()->rowCount(), 0);

        Window()->OpenFolder(u"SMS/Family");
        QTRY_COMPARE(Model()->rowCount(), 1);
        OpenRow(0);
        Key(Qt::Key_Delete);
        QCOMPARE(FolderOf(id), QStringLiteral("SMS/Deleted Items"));
        QVERIFY2(questions_.isEmpty(), "a move to Deleted Items asks nothing");

        Window()->OpenFolder(u"SMS/Deleted Items");
        QTRY_COMPARE(Model()->rowCount(), 1);
        OpenRow(0);
        Key(Qt::Key_Delete);
        QCOMPARE(questions_.size(), 1);
        QCOMPARE(FolderOf(id), QString());
        QTRY_COMPARE(Model()->rowCount(), 0);
    }

    void anAttachmentIsListedAndHandedToTheDesktop() {
        InService();
        StartMessages();
        std::string id = Receive("+3620888", "A photo");
        {
            phone::PhoneSession session;
            ComPtr<IMessage> message = phone::OpenMessage(session.Get(), *phone::ParseEntryIdHex(id));
            SPropValue mms = TextPropValue(PR_MESSAGE_CLASS, u"IPM.MMS");
            QCOMPARE(message->SetProps(1, &mms, nullptr), S_OK);
            ULONG number = 0;
            ComPtr<IAttach> attach;
            QCOMPARE(message->CreateAttach(nullptr, 0, &number, attach.Put()), S_OK);
            SPropValue name = TextPropValue(PR_ATTACH_FILENAME, u"hill.jpg");
            QCOMPARE(attach->SetProps(1, &name, nullptr), S_OK);
            ComPtr<IStream> stream;
            QCOMPARE(attach->OpenProperty(PR_ATTACH_DATA_BIN, nullptr, 0, MAPI_CREATE | MAPI_MODIFY, stream.Put()), S_OK);
            ULONG written = 0;
            QCOMPARE(stream->Write("JPEG", 4, &written), S_OK);
        }
        QTRY_VERIFY(Row(0).contains(QStringLiteral("[MMS] A photo")));
        OpenRow(0);
        auto* attachments = Window()->findChild<QListWidget*>(QStringLiteral("attachments"));
        QCOMPARE(attachments->count(), 1);
        QVERIFY(attachments->item(0)->text().startsWith(QStringLiteral("hill.jpg")));
        Key(Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(opened_.size(), 1);
        QFile file(opened_[0]);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("JPEG"));

        // The desktop's own opener gets the file.
        QTemporaryDir bin;
        QFile opener(bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write(QByteArray("#!/bin/sh\necho \"$1\" > \"") + bin.filePath(QStringLiteral("asked")).toUtf8() + "\"\n");
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8() + ":" + path);
        bool handed = MessagesWindow::StandardPrompts().openFile(opened_[0]);
        qputenv("PATH", path);
        QVERIFY(handed);
        QFile asked(bin.filePath(QStringLiteral("asked")));
        QTRY_VERIFY(asked.exists() && asked.size() > 0);
        QVERIFY(asked.open(QIODevice::ReadOnly));
        QCOMPARE(asked.readAll().trimmed(), opened_[0].toUtf8());
    }

    void aHiddenMessageShowsOnlyInTheHiddenStore() {
        InService("Hide|||+3620222|AND||||||||||||1\n");
        StartMessages();
        Receive("+3620222", "secret plans");
        Receive("+3620333", "plain plans");
        QCOMPARE(FolderOfText("secret plans"), QStringLiteral("Hided/SMS/Inbox"));
        QTRY_COMPARE(Model()->rowCount(), 1);
        QCOMPARE(Window()->FolderRowText(u"SMS/Inbox"), QStringLiteral("Inbox (1)"));
        QVERIFY(Window()->FolderRowText(u"Hided/SMS/Inbox").isEmpty());
        Window()->Search(QStringLiteral("plans"));
        QCOMPARE(Model()->rowCount(), 1);
        QVERIFY(Row(0).endsWith(QStringLiteral("plain plans")));

        Key(Qt::Key_H, Qt::ControlModifier);
        QVERIFY(!Window()->FolderRowText(u"Hided/SMS/Inbox").isEmpty());
        Window()->OpenFolder(u"Hided/SMS/Inbox");
        QCOMPARE(Model()->rowCount(), 1);
        QVERIFY(Row(0).endsWith(QStringLiteral("secret plans")));
        Key(Qt::Key_H, Qt::ControlModifier);
        QVERIFY(Window()->FolderRowText(u"Hided/SMS/Inbox").isEmpty());
        QCOMPARE(Window()->CurrentFolderPath(), std::u16string(u"SMS/Inbox"));
    }

    void searchFindsByTextNumberAndContactName() {
        quilltest::ToolResult added =
            device_->Run("quillphone", {"contacts", "add", "--first", "Eva", "--last", "Nagy", "--mobile", "+36 30 111 2222"});
        QVERIFY2(added.exitCode == 0, added.err.c_str());
        InService();
        StartMessages();
        Receive("+36301112222", "See you at the station");
        Receive("+3670999", "Parcel delivered");
        QTRY_COMPARE(Model()->rowCount(), 2);
        QVERIFY(Row(1).startsWith(QStringLiteral("Eva Nagy")));
        struct Case {
            QString query;
            QString found;
        };
        const Case cases[] = {{"STATION", "See you at the station"}, {"70999", "Parcel delivered"}, {"nagy", "See you at the station"}};
        for (const Case& c : cases) {
            QLineEdit* search = Window()->findChild<QLineEdit*>(QStringLiteral("search"));
            Key(Qt::Key_F, Qt::ControlModifier);
            QTest::keyClicks(search, c.query);
            QTest::keyClick(search, Qt::Key_Return);
            QCOMPARE(Model()->rowCount(), 1);
            QVERIFY2(Row(0).contains(c.found), qPrintable(c.query + ": " + Row(0)));
        }
    }

    // The organizer's "Startup DLL" ends the running application and starts
    // it again in the background, and ends that one too: each instance so
    // ended starts its successor, which opens the message that was open,
    // shown only if the window was.
    void restartKeepsTheOpenMessage() {
        InService();
        StartMessages();
        std::string id = Receive("+3620444", "Where were we");
        QTRY_COMPARE(Model()->rowCount(), 1);
        OpenRow(0);
        QSignalSpy ended(program_.get(), &MessagesProgram::endRequested);
        std::thread organizer([] { StartRuleClient(); });
        QVERIFY(ended.wait(5000));
        program_.reset();
        organizer.join();

        // This test's own instance starts no successor: the one running now
        // is the successor of the instance that the organizer started.
        pid_t restarted = WaitForOneRunning(0, true);
        QVERIFY2(restarted != 0, "no messaging application runs after the restart");
        messages::MessagesState kept = messages::ReadMessagesState();
        QCOMPARE(kept.folderPath, std::u16string(u"SMS/Inbox"));
        QCOMPARE(platform::ToUtf8(kept.messageId), id);
        QCOMPARE(WasShown(), std::optional<bool>(true));

        // Hidden now (WasShown hid it), a real instance that the restart ends
        // comes back hidden: its successor, or the organizer's own start when
        // that one came up last.
        StartRuleClient();
        QVERIFY2(WaitForOneRunning(restarted, false) != 0, "no messaging application runs after the second restart");
        QCOMPARE(platform::ToUtf8(messages::ReadMessagesState().messageId), id);
        QCOMPARE(WasShown(), std::optional<bool>(false));
    }

    // A second start with --compose opens compose to the number in the
    // running instance, in both spellings, and ends.
    void composeIsHandedToTheRunningInstance() {
        InService();
        StartMessages();
        Window()->hide();
        struct Case {
            QStringList arguments;
            QString number;
        };
        const Case cases[] = {{{"--compose", "+3620555"}, "+3620555"}, {{"--compose=+3620666"}, "+3620666"}};
        for (const Case& c : cases) {
            QProcess second;
            second.start(MessagesProgramPath(), c.arguments);
            QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 20000);
            QCOMPARE(second.exitCode(), 0);
            QTRY_VERIFY(Window()->Compose() != nullptr);
            QVERIFY(Window()->isVisible());
            auto* to = Window()->Compose()->findChild<QComboBox*>(QStringLiteral("to"));
            QCOMPARE(to->currentText(), c.number);
            Window()->Compose()->reject();
            QTRY_VERIFY(Window()->Compose() == nullptr);
        }
        // Taken once: a later activation opens no compose window.
        SetForegroundWindow(FindWindowW(kMessagingWindowClass, nullptr));
        QVERIFY(Window()->Compose() == nullptr);
    }

    // With none running, quilltmail --compose starts shown with compose to the
    // number; the draft it keeps at its end holds the number.
    void composeOpensInANewInstance() {
        InService();
        QProcess first;
        first.start(MessagesProgramPath(), {"--compose", "+3620777"});
        QTRY_VERIFY_WITH_TIMEOUT(FindWindowW(kMessagingWindowClass, nullptr) != nullptr, 20000);
        HWND window = FindWindowW(kMessagingWindowClass, nullptr);
        QTRY_COMPARE(ShowWindow(window, SW_SHOW), TRUE);
        QVERIFY(SendNotifyMessageW(window, WM_DESTROY, 0, 0));
        QTRY_COMPARE_WITH_TIMEOUT(first.state(), QProcess::NotRunning, 20000);
        QCOMPARE(first.exitCode(), 0);
        quilltest::ToolResult drafts = device_->Run("quillphone", {"list", "SMS/Drafts", "--json"});
        platform::Json listed = Parsed(drafts.out);
        QCOMPARE(listed.size(), std::size_t(1));
        quilltest::ToolResult shown = device_->Run("quillphone", {"show", listed[0].value("entryid", ""), "--json"});
        QVERIFY2(shown.out.find("+3620777") != std::string::npos, shown.out.c_str());
        QVERIFY(WaitForOneRunning(0, true) != 0);
    }

    // A program of the device that closes Messages ends it for good, also
    // when the close comes while the end of a restart is under way, or
    // before one: no successor is left. Both messages reach the live
    // instance, the second while it ends on the first.
    void aCloseEndsForGoodEvenDuringARestart() {
        struct Case {
            const char* name;
            std::vector<UINT> messages;
        };
        const Case cases[] = {{"close", {WM_CLOSE}},
                              {"restart, then close", {WM_DESTROY, WM_CLOSE}},
                              {"close, then restart", {WM_CLOSE, WM_DESTROY}}};
        for (const auto& [name, messages] : cases) {
            QProcess instance;
            instance.start(MessagesProgramPath(), {});
            HWND window = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((window = FindWindowW(kMessagingWindowClass, nullptr)) != nullptr, 20000);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            QCOMPARE(static_cast<qint64>(owner), instance.processId());
            for (UINT message : messages) QVERIFY(SendNotifyMessageW(window, message, 0, 0));
            QTRY_COMPARE_WITH_TIMEOUT(instance.state(), QProcess::NotRunning, 20000);
            QCOMPARE(instance.exitCode(), 0);
            // A successor is started before its predecessor ends.
            QVERIFY2(Running().empty(), name);
            QTRY_VERIFY(FindWindowW(kMessagingWindowClass, nullptr) == nullptr);
        }
    }

    // A start keeps the state it restored whole, once: ended after its first
    // write (here every later one fails), it leaves the folder, the message
    // and the visibility it was given, not a folder without its message.
    void aStartKeepsTheStateItRestoresWhole() {
        std::string id = Receive("+3620888", "Keep me open");
        QVERIFY(!id.empty());
        const messages::MessagesState previous{u"SMS/Inbox", platform::FromUtf8(id), true, false};
        QVERIFY(messages::WriteMessagesState(previous));
        platform::ClearFailures();
        platform::FailCall("RegistryTransaction::Commit", 1, platform::kForever);
        StartMessages(SW_HIDE);
        const bool written = platform::CallCount("RegistryTransaction::Commit") >= 1;
        platform::ClearFailures();
        QVERIFY2(written, "the start kept no state");
        QVERIFY(Window()->isVisible());
        QVERIFY(Window()->OpenedMessage());
        messages::MessagesState kept = messages::ReadMessagesState();
        QCOMPARE(kept.folderPath, previous.folderPath);
        QCOMPARE(platform::ToUtf8(kept.messageId), id);
        QVERIFY(kept.visible);
    }

    void aBackgroundStartStaysHiddenWhenItWasHidden() {
        messages::WriteMessagesState({u"SMS/Inbox", u"", false, false});
        StartMessages(SW_HIDE);
        QVERIFY(!Window()->isVisible());
    }

    void aSecondStartBringsTheFirstToTheFront() {
        InService();
        StartMessages();
        Window()->hide();
        QProcess second;
        second.start(QString::fromStdString(OrganizerTestDevice::Program("quilltmail").string()), {});
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 20000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_VERIFY(Window()->isVisible());
        QTRY_VERIFY(Window()->isActiveWindow());
    }
};

QTEST_MAIN(MessagesWindowTest)
#include "MessagesWindowTest.moc"
