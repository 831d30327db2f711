/*
 * Builds the settings window around one line edit and hands its text to ChangeOutputDir on OK. The
 * picker merely fills the edit, through SelectedPath, so a picked directory and a typed one are
 * handled alike: this dialog applies nothing until accept() runs, and accept() closes it only when
 * ChangeOutputDir gives back an empty string.
 */
#include "organizer/ui/SettingsDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "foundation/Settings.h"
#include "organizer/OrganizerState.h"
#include "organizer/OutputDirChange.h"
#include "organizer/ui/DialogFrame.h"
#include "organizer/ui/DirectoryPicker.h"
#include "organizer/ui/QtText.h"
#include "organizer/ui/ScreenFit.h"

SettingsDialog::SettingsDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("settingsDialog"));
    setWindowTitle(QStringLiteral("Quillmoor Settings"));
    FitToScreen(*this, owner != nullptr ? owner->window()->size() : PHONE_WINDOW_SIZE);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Output Directory:"), this);
    edit_ = new QLineEdit(ToQString(OutputDir()), this);
    edit_->setObjectName(QStringLiteral("outputDir"));
    edit_->setMaxLength(static_cast<int>(LEN_OUTPUT_DIR));
    label->setBuddy(edit_);
    selectFolder_ = new QPushButton(QStringLiteral("Select Folder"), this);
    // A push button in a QDialog is auto-default unless told otherwise and takes over Return while
    // it has the focus. With that off here and on Cancel, Return stays with OK.
    selectFolder_->setAutoDefault(false);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addWidget(label);
    layout->addWidget(edit_);
    layout->addWidget(selectFolder_, 0, Qt::AlignLeft);
    layout->addStretch();
    layout->addLayout(buttons);
    connect(selectFolder_, &QPushButton::clicked, this, &SettingsDialog::SelectFolder);
    connect(ok_, &QPushButton::clicked, this, &SettingsDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &SettingsDialog::reject);
    edit_->setFocus();
}

void SettingsDialog::SelectFolder() {
    // SelectedPath is read only when the picker reports success; otherwise the text already in the
    // edit stays.
    if (RunDirectoryPicker(this)) edit_->setText(ToQString(SelectedPath));
    edit_->setFocus();
}

void SettingsDialog::accept() {
    std::u16string refusal = ChangeOutputDir(FromQString(edit_->text()));
    if (!refusal.empty()) {
        // The old setting stays; the user corrects the text or cancels.
        ShowUserMessage(this, refusal);
        edit_->setFocus();
        return;
    }
    QDialog::accept();
}
