// messages_screenshots DIR: Messages as a user sees it, rendered on a real X
// server into DIR as PNG files: a phone's 360x720 portrait screen (one pane
// at a time: folders, list, message, compose) and a desktop window with the
// panes side by side. `./quill screenshots DIR` runs it once per scale.
#include <QApplication>
#include <QDir>
#include <QTest>
#include <cstdio>

#include "platform/contacts/ContactStore.h"
#include "platform/messaging/PropValues.h"
#include "testsupport/TemporaryDevice.h"
#include "tools/messages/ui/MessageListModel.h"
#include "tools/messages/ui/MessagesProgram.h"
#include "tools/phone/SmsTransport.h"

namespace {

int saved = 0;

void Take(QWidget& widget, const QDir& directory, const QString& name) {
    QWidget& window = *widget.window();
    if (!window.isVisible()) window.show();
    if (!QTest::qWaitForWindowExposed(&window)) std::fprintf(stderr, "screenshots: %s not exposed\n", qPrintable(name));
    QTest::qWait(50);
    QString file = directory.filePath(name + QStringLiteral(".png"));
    if (!widget.grab().save(file)) {
        std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(file));
        return;
    }
    ++saved;
}

// A few messages of an ordinary day, a contact, a folder a rule made and an MMS.
void FillDevice() {
    platform::ContactRecord anna;
    anna[platform::ContactProperty::FirstName] = u"Anna";
    anna[platform::ContactProperty::LastName] = u"Kovacs";
    anna[platform::ContactProperty::MobileTelephoneNumber] = u"+36 20 123 4567";
    CEOID oid = 0;
    platform::AddContact(anna, &oid);
    phone::PhoneSession session;
    phone::CreateIncomingSms(session, u"+36201234567", u"Running late, see you at the station at half past seven.");
    phone::CreateIncomingSms(session, u"+44 7700 900123", u"Your parcel will be delivered tomorrow between 8:00 and 12:00.");
    phone::SendTextMessage(session, u"+36201234567", u"No problem, I'll wait at the main entrance.");
    phone::EntryId photo = phone::CreateIncomingSms(session, u"+36201234567", u"Look at this view from the hill!");
    if (ComPtr<IMessage> message = phone::OpenMessage(session.Get(), photo)) {
        SPropValue mms = TextPropValue(PR_MESSAGE_CLASS, u"IPM.MMS");
        message->SetProps(1, &mms, nullptr);
        ULONG number = 0;
        ComPtr<IAttach> attach;
        if (SUCCEEDED(message->CreateAttach(nullptr, 0, &number, attach.Put()))) {
            SPropValue name = TextPropValue(PR_ATTACH_FILENAME, u"hill.jpg");
            attach->SetProps(1, &name, nullptr);
        }
    }
    ComPtr<IMsgStore> store = session.SmsStore();
    ComPtr<IMAPIFolder> top = phone::OpenFolder(session.Get(), phone::StoreFolderId(store.Get(), PR_IPM_SUBTREE_ENTRYID));
    ComPtr<IMAPIFolder> family;
    if (top) top->CreateFolder(1, u"Family", nullptr, nullptr, 0, family.Put());
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: messages_screenshots DIR\n", stderr);
        return 2;
    }
    QDir directory(QString::fromLocal8Bit(argv[1]));
    if (!directory.mkpath(QStringLiteral("."))) return 1;
    quilltest::TemporaryDevice device("quillshots");
    FillDevice();
    {
        MessagesProgram program;
        if (program.Begin(SW_SHOW) != MessagesProgram::Start::Running) return 1;
        MessagesWindow& window = *program.Window();

        window.resize(360, 720);
        Take(window, directory, QStringLiteral("messages-phone-list"));
        window.findChild<QAction*>(QStringLiteral("gofolders"))->trigger();
        Take(window, directory, QStringLiteral("messages-phone-folders"));
        window.OpenFolder(u"SMS/Inbox");
        window.OpenMessage(window.ListModel()->IdAt(0));
        Take(window, directory, QStringLiteral("messages-phone-message"));
        window.findChild<QAction*>(QStringLiteral("reply"))->trigger();
        if (window.Compose() != nullptr) {
            Take(*window.Compose(), directory, QStringLiteral("messages-phone-compose"));
            window.Compose()->close();
        }

        window.resize(1000, 640);
        window.OpenMessage(window.ListModel()->IdAt(1));
        Take(window, directory, QStringLiteral("messages-desktop"));
        window.ShowConversation();
        Take(window, directory, QStringLiteral("messages-desktop-conversation"));
    }
    std::printf("%d screenshots in %s\n", saved, argv[1]);
    return 0;
}
