/*
 * Builds the compose window and makes sure that what was written is either sent or kept as a
 * draft. Every send and save starts from CurrentDraft, which puts the widgets' contents over the
 * stored draft, and hands the saved message's id back to draft_ for the next attempt. The ways of
 * closing meet in done(), where finished_ tells whether the text has already been dealt with. It
 * must therefore be set before the base class is asked to close.
 */
#include "tools/messages/ui/ComposeDialog.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "tools/messages/ui/QtText.h"

// The session and the contacts are held by reference and must outlive the dialog. The draft is
// taken over, including the id of a message saved earlier.
ComposeDialog::ComposeDialog(phone::PhoneSession& session, const messages::ContactDirectory& contacts,
                             messages::Draft draft, QWidget* parent)
    : QDialog(parent), session_(session), contacts_(contacts), draft_(std::move(draft)) {
    setWindowTitle(tr("New message"));
    setObjectName(QStringLiteral("compose"));
    to_ = new QComboBox(this);
    to_->setObjectName(QStringLiteral("to"));
    to_->setEditable(true);
    // Without this, pressing Return in the field would add the typed text to the list of contacts.
    to_->setInsertPolicy(QComboBox::NoInsert);
    // Each contact's number as "Name <number>", so that a name typed finds it.
    for (const messages::ContactDirectory::Entry& entry : contacts_.Entries()) {
        // The number is also stored as the item's data, so RecipientNumber need not cut it out of
        // the label.
        to_->addItem(QStringLiteral("%1 <%2>").arg(ToQString(entry.name), ToQString(entry.number)), ToQString(entry.number));
    }
    // Matches anywhere in the label, so a last name or some digits from the middle of a number
    // find the contact as well.
    to_->completer()->setFilterMode(Qt::MatchContains);
    to_->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    // No contact is picked until the user picks one.
    to_->setCurrentIndex(-1);
    // Has to follow the index reset above, which clears the edit field.
    to_->setEditText(ToQString(draft_.to));
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("text"));
    text_->setPlainText(ToQString(draft_.text));
    text_->setTabChangesFocus(true);
    // Ctrl+Return sends, also from the text, which would take it as a line break.
    text_->installEventFilter(this);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* send = buttons->addButton(tr("&Send"), QDialogButtonBox::AcceptRole);
    send->setObjectName(QStringLiteral("send"));
    send->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    QPushButton* close = buttons->addButton(tr("&Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("close"));
    // Connected to SendAndClose and not to accept(), so a send that fails leaves the window open
    // with the reason shown.
    connect(send, &QPushButton::clicked, this, &ComposeDialog::SendAndClose);
    connect(close, &QPushButton::clicked, this, &ComposeDialog::reject);

    auto* form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->addRow(tr("&To:"), to_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(text_, 1);
    layout->addWidget(status_);
    layout->addWidget(buttons);
    (draft_.to.empty() ? static_cast<QWidget*>(to_) : text_)->setFocus();
}

std::u16string ComposeDialog::RecipientNumber() const {
    QString typed = to_->currentText().trimmed();
    // A contact picked from the list: its number.
    int picked = to_->findText(typed);
    if (picked >= 0) return FromQString(to_->itemData(picked).toString());
    return FromQString(typed);
}

messages::Draft ComposeDialog::CurrentDraft() const {
    // Starts from the stored draft so that the fields without a widget, such as savedId, are
    // carried along.
    messages::Draft draft = draft_;
    draft.to = RecipientNumber();
    draft.text = FromQString(text_->toPlainText());
    return draft;
}

QString ComposeDialog::Status() const { return status_->text(); }

bool ComposeDialog::Send() {
    messages::Draft draft = CurrentDraft();
    std::u16string problem = messages::SendProblem(draft);
    if (!problem.empty()) {
        status_->setText(ToQString(problem));
        return false;
    }
    phone::Submission submission = messages::SendDraft(session_, draft);
    // Copied back before the result is checked, so that after a failed send the next attempt or
    // KeepDraft works with the same saved message.
    draft_.savedId = draft.savedId;
    // An empty id means that no message was written. A queued message has an id and counts as
    // success below, so the window may close before it has gone out.
    if (submission.entryId.empty()) {
        status_->setText(tr("The message could not be written to the Outbox."));
        return false;
    }
    status_->setText(submission.queued ? tr("Queued for %1.").arg(ToQString(submission.via)) : tr("Sent."));
    return true;
}

void ComposeDialog::SendAndClose() {
    if (!Send()) return;
    // Set first, so that no later call of done() keeps the sent message as a draft.
    finished_ = true;
    QDialog::done(QDialog::Accepted);
}

bool ComposeDialog::eventFilter(QObject* watched, QEvent* event) {
    // Qt asks with ShortcutOverride before it tries shortcuts. Accepting that keeps the Send
    // button's own Ctrl+Return from firing, and the key then arrives as a KeyPress, which sends
    // once. The keypad's Enter works here too, though the button's shortcut names Return alone.
    if (watched == text_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
            if (event->type() == QEvent::KeyPress) SendAndClose();
            event->accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool ComposeDialog::KeepDraft() {
    messages::Draft draft = CurrentDraft();
    bool kept = messages::SaveDraft(session_, draft);
    // Remembers which message now holds the draft, so a further save or send refers to it.
    draft_.savedId = draft.savedId;
    return kept;
}

void ComposeDialog::reject() {
    if (!finished_ && !KeepDraft()) status_->setText(tr("The draft could not be kept."));
    // QDialog::reject calls the virtual done(), which would save the draft a second time if this
    // were still false.
    finished_ = true;
    QDialog::reject();
}

void ComposeDialog::done(int result) {
    // Closed without Send by any way (the application ending, too): kept.
    if (!finished_) {
        KeepDraft();
        finished_ = true;
    }
    QDialog::done(result);
}
