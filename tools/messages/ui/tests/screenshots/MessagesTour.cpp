/*
 * Fills a temporary device with a contact, a few messages and a folder, then drives a real
 * MessagesProgram over it through five stops: list, folders, message, compose and conversation.
 * Visit puts a window on the screen and hands it to the callback, and Trigger fires the window's
 * actions by name. Each stop starts from the window state the one before left, so the order cannot
 * be changed freely. The first step that fails prints its reason and ends the tour with false.
 */
#include "tools/messages/ui/tests/screenshots/MessagesTour.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>
#include <cstdio>

#include "platform/contacts/ContactStore.h"
#include "platform/messaging/PropValues.h"
#include "testsupport/TemporaryDevice.h"
#include "tools/messages/ui/ComposeDialog.h"
#include "tools/messages/ui/MessageListModel.h"
#include "tools/messages/ui/MessagesProgram.h"
#include "tools/phone/SmsTransport.h"

namespace {

// A few messages of an ordinary day, a contact, a folder a rule made and an MMS.
void FillDevice() {
    platform::ContactRecord anna;
    anna[platform::ContactProperty::FirstName] = u"Anna";
    anna[platform::ContactProperty::LastName] = u"Kovacs";
    // Written with spaces while the messages carry +36201234567: the same number, but not an equal
    // string.
    anna[platform::ContactProperty::MobileTelephoneNumber] = u"+36 20 123 4567";
    CEOID oid = 0;
    platform::AddContact(anna, &oid);
    phone::PhoneSession session;
    phone::CreateIncomingSms(session, u"+36201234567", u"Running late, see you at the station at half past seven.");
    phone::CreateIncomingSms(session, u"+44 7700 900123", u"Your parcel will be delivered tomorrow between 8:00 and 12:00.");
    phone::SendTextMessage(session, u"+36201234567", u"No problem, I'll wait at the main entrance.");
    // The tour opens row 0 of the Inbox as the newest message, so this has to stay the last
    // incoming message created.
    phone::EntryId photo = phone::CreateIncomingSms(session, u"+36201234567", u"Look at this view from the hill!");
    if (ComPtr<IMessage> message = phone::OpenMessage(session.Get(), photo)) {
        SPropValue mms = TextPropValue(PR_MESSAGE_CLASS, u"IPM.MMS");
        message->SetProps(1, &mms, nullptr);
        ULONG number = 0;
        ComPtr<IAttach> attach;
        if (SUCCEEDED(message->CreateAttach(nullptr, 0, &number, attach.Put()))) {
            SPropValue name = TextPropValue(PR_ATTACH_FILENAME, u"hill.jpg");
            // Only the file name is set; the attachment is given no picture data.
            attach->SetProps(1, &name, nullptr);
        }
    }
    ComPtr<IMsgStore> store = session.SmsStore();
    ComPtr<IMAPIFolder> top = phone::OpenFolder(session.Get(), phone::StoreFolderId(store.Get(), PR_IPM_SUBTREE_ENTRYID));
    ComPtr<IMAPIFolder> family;
    // When the subtree cannot be opened, the tour goes on without this folder.
    if (top) top->CreateFolder(1, u"Family", nullptr, nullptr, 0, family.Put());
}

// Shows `window` if it is not, waits until it is on the screen and painted,
// and hands it to `stop`.
bool Visit(QWidget& window, const QString& name, const TourStop& stop) {
    if (!window.isVisible()) window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "tour: %s is not on the screen\n", qPrintable(name));
        return false;
    }
    // Exposed does not yet mean fully drawn: this wait runs the event loop, so that pending layout
    // and paint events are handled before the callback grabs the window.
    QTest::qWait(50);
    stop(window, name);
    return true;
}

// Looks the action up by object name at any depth below the window. True means only that the
// action was found and triggered, so a caller that needs its effect checks that itself, as the
// reply step does with Compose().
bool Trigger(QWidget& window, const char* action) {
    QAction* found = window.findChild<QAction*>(QLatin1String(action));
    if (found == nullptr) {
        std::fprintf(stderr, "tour: no action %s\n", action);
        return false;
    }
    found->trigger();
    return true;
}

}  // namespace

bool TakeMessagesTour(const TourStop& stop) {
    // Declared before the program so that it is destroyed after it, on the early returns too.
    quilltest::TemporaryDevice device("quillshots");
    FillDevice();
    MessagesProgram program;
    if (program.Begin(SW_SHOW) != MessagesProgram::Start::Running) {
        std::fputs("tour: Messages did not start\n", stderr);
        return false;
    }
    MessagesWindow& window = *program.Window();
    if (!Visit(window, QStringLiteral("messages-list"), stop)) return false;
    if (!Trigger(window, "gofolders") || !Visit(window, QStringLiteral("messages-folders"), stop)) return false;
    window.OpenFolder(u"SMS/Inbox");
    if (window.ListModel()->rowCount() == 0) {
        std::fputs("tour: the Inbox is empty\n", stderr);
        return false;
    }
    // The newest message, the MMS with its attachment.
    window.OpenMessage(window.ListModel()->IdAt(0));
    if (!Visit(window, QStringLiteral("messages-message"), stop)) return false;
    if (!Trigger(window, "reply") || window.Compose() == nullptr) {
        std::fputs("tour: no compose window for the reply\n", stderr);
        return false;
    }
    // Typing is optional: without a child named "text" the compose stop is still taken, just with
    // no added words.
    if (auto* text = window.Compose()->findChild<QPlainTextEdit*>(QStringLiteral("text"))) {
        QTest::keyClicks(text, QStringLiteral("On my way!"));
    }
    if (!Visit(*window.Compose(), QStringLiteral("messages-compose"), stop)) return false;
    // Closed unsent, the reply waits among the drafts of the conversation.
    window.Compose()->close();
    window.ShowConversation();
    return Visit(window, QStringLiteral("messages-conversation"), stop);
}
