// Writing a message: the recipient (a number, or a contact picked from the
// list that completes what is typed) and the text. Send sends it through the
// phone's sending path; Close (or Escape, or the window's close button)
// keeps what was written in Drafts, so that nothing is lost when the window
// or the application closes.
#pragma once

#include <QDialog>

#include "tools/messages/Compose.h"
#include "tools/messages/ContactDirectory.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;

class ComposeDialog : public QDialog {
    Q_OBJECT
public:
    ComposeDialog(phone::PhoneSession& session, const messages::ContactDirectory& contacts, messages::Draft draft,
                  QWidget* parent = nullptr);

    // The draft as the dialog holds it now.
    messages::Draft CurrentDraft() const;
    // What the last send attempt reported ("" before any).
    QString Status() const;

    // Sends what is written; false (and the reason shown) when it cannot go.
    bool Send();
    // Send, and the window closes when the message went.
    void SendAndClose();
    // Keeps what is written in Drafts (an empty draft is dropped).
    bool KeepDraft();

    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    std::u16string RecipientNumber() const;

    phone::PhoneSession& session_;
    const messages::ContactDirectory& contacts_;
    messages::Draft draft_;
    QComboBox* to_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QLabel* status_ = nullptr;
    bool finished_ = false;
};
