/*
 * Turns an ActionForm into widgets and carries text between them and an ActionEditor. The
 * constructor makes one widget per form control, then fills them with the editor's initial values.
 * From there Values reads the widgets into a list, Confirm hands that list to the editor, and Show
 * writes a list back. The three share controls_, whose order is the form's, so position i means
 * the same control in the form, the widgets and the value list. The editor's reply to OK decides
 * whether the dialog closes.
 */
#include "organizer/ui/ActionDialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "organizer/OrganizerState.h"
#include "organizer/ui/DialogFrame.h"
#include "organizer/ui/QtText.h"
#include "organizer/ui/RulePickers.h"

namespace {

// "Reply Text:" -> "replyText": the object name tests and styles find it by.
QString ObjectNameOf(std::u16string_view label) {
    QString name;
    bool upper = false;
    for (QChar c : ToQString(label)) {
        if (c == QLatin1Char(':')) continue;
        if (c == QLatin1Char(' ')) {
            upper = true;
            continue;
        }
        // The first kept character is lowered and one after a space is raised; the others keep
        // their case, so "PGP Key:" becomes "pGPKey".
        name += name.isEmpty() ? c.toLower() : upper ? c.toUpper() : c;
        upper = false;
    }
    return name;
}

QPushButton* Button(const QString& text, const char* name) {
    auto* button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

}  // namespace

ActionDialog::ActionDialog(QWidget* owner, OrganizerApp& app, ActionEditor& editor)
    : QDialog(owner), app_(app), editor_(editor) {
    const ActionForm& form = editor.Form();
    QVBoxLayout* layout = PreparePhoneDialog(*this, "actionDialog");
    AddHeading(*layout, ToQString(form.heading));
    description_ = new QLabel;
    description_->setObjectName(QStringLiteral("description"));
    description_->setWordWrap(true);
    layout->addWidget(description_);

    for (const ActionControl& control : form.controls) {
        layout->addWidget(new QLabel(ToQString(control.label)));
        QWidget* widget = MakeControl(control);
        // Appended in form order, which Values, Show and Control(index) rely on.
        controls_.push_back(widget);
        auto* row = new QHBoxLayout;
        row->addWidget(widget, 1);
        if (!control.unit.empty()) row->addWidget(new QLabel(ToQString(control.unit)));
        // MakePickerButton casts the widget to QLineEdit unchecked, so a form may ask for a picker
        // only on a Line control.
        if (control.picker != ControlPicker::None) row->addWidget(MakePickerButton(control, widget));
        // Stretch 1 gives spare height to the multi-line edit; the other rows stay at their
        // natural height.
        layout->addLayout(row, control.kind == ControlKind::Text ? 1 : 0);
    }
    if (form.playsTone) {
        auto* row = new QHBoxLayout;
        QPushButton* play = Button(QStringLiteral("Play"), "play");
        QPushButton* stop = Button(QStringLiteral("Stop"), "stop");
        // An unchecked cast: a form with playsTone must have a Line control as its first entry.
        auto* tone = static_cast<QLineEdit*>(controls_[0]);
        // The field is read at the click, so Play uses what it holds then, before OK has been
        // pressed.
        connect(play, &QPushButton::clicked, this, [tone] { ActionEditor::Play(FromQString(tone->text())); });
        connect(stop, &QPushButton::clicked, this, [] { ActionEditor::Stop(); });
        row->addWidget(play);
        row->addWidget(stop);
        row->addStretch();
        layout->addLayout(row);
    }
    layout->addStretch();

    auto* buttons = new QHBoxLayout;
    QPushButton* details = Button(QStringLiteral("Details"), "details");
    QPushButton* ok = Button(QStringLiteral("OK"), "ok");
    ok->setDefault(true);
    QPushButton* cancel = Button(QStringLiteral("Cancel"), "cancel");
    buttons->addWidget(details);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    AddDialogButtons(*this, buttons);
    // The description is fetched again after Details returns, so a change made there to the
    // criteria shows at once.
    connect(details, &QPushButton::clicked, this, [this] {
        editor_.Details();
        description_->setText(ToQString(editor_.Description()));
    });
    connect(ok, &QPushButton::clicked, this, &ActionDialog::Confirm);
    connect(cancel, &QPushButton::clicked, this, &ActionDialog::reject);

    description_->setText(ToQString(editor.Description()));
    // Must follow the loop that fills controls_: Show writes only to widgets already listed there.
    Show(editor.Initial());
}

// Builds the widget for one control, without a value; Show supplies that later. Each ControlKind
// needs a case here, because the widget pointer is used right after the switch.
QWidget* ActionDialog::MakeControl(const ActionControl& control) {
    QWidget* widget = nullptr;
    switch (control.kind) {
        case ControlKind::Line: {
            auto* edit = new QLineEdit;
            edit->setMaxLength(static_cast<int>(control.maxLength));
            widget = edit;
            break;
        }
        case ControlKind::Text: {
            auto* edit = new QPlainTextEdit;
            // Tab moves on to the next control instead of putting a tab character in the text.
            edit->setTabChangesFocus(true);
            widget = edit;
            break;
        }
        case ControlKind::Methods:
        case ControlKind::MethodList: {
            auto* box = new QComboBox;
            // Only the selected entry counts: typed text is never taken.
            box->setEditable(control.kind == ControlKind::Methods);
            box->setInsertPolicy(QComboBox::NoInsert);
            for (std::u16string_view method : control.methods) box->addItem(ToQString(method));
            widget = box;
            break;
        }
    }
    // The object name is derived from the visible label, so rewording a label also changes the
    // name the widget is found by.
    widget->setObjectName(ObjectNameOf(control.label));
    return widget;
}

QPushButton* ActionDialog::MakePickerButton(const ActionControl& control, QWidget* edit) {
    const bool folder = control.picker == ControlPicker::Folder;
    QPushButton* button = folder ? Button(QStringLiteral("Select Folder"), "selectFolder")
                                 : Button(QStringLiteral("Select Tone"), "selectTone");
    RulePickers pickers = StandardPickers();
    auto picker = folder ? pickers.selectFolder : pickers.selectTone;
    // An empty picker leaves the button disabled, so the click handler below never calls an empty
    // function.
    button->setEnabled(static_cast<bool>(picker));
    auto* line = static_cast<QLineEdit*>(edit);
    // The picker is captured by value because the local RulePickers is gone by the time of a
    // click.
    connect(button, &QPushButton::clicked, this, [this, picker, line] {
        // OK leaves the choice in SelectedPath ("" when nothing was chosen,
        // which empties the field); a picker closed otherwise changes nothing.
        if (picker(this, app_)) line->setText(ToQString(SelectedPath));
    });
    return button;
}

// Finds each widget's type with qobject_cast, so a new kind of widget needs a branch here and in
// Show; without one it would add no value and shift those after it.
std::vector<std::u16string> ActionDialog::Values() const {
    std::vector<std::u16string> values;
    for (QWidget* widget : controls_) {
        if (auto* line = qobject_cast<QLineEdit*>(widget)) {
            values.push_back(FromQString(line->text()));
        } else if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
            values.push_back(FromQString(text->toPlainText()));
        } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
            // Reads the current entry rather than currentText, which in an editable box would
            // return typed text. Index -1, no selection, yields an empty string.
            values.push_back(box->currentIndex() < 0 ? u"" : FromQString(box->itemText(box->currentIndex())));
        }
    }
    return values;
}

// Stops at the shorter of the two lists: with three controls and two values, the third control
// keeps its content.
void ActionDialog::Show(const std::vector<std::u16string>& values) {
    for (std::size_t i = 0; i < controls_.size() && i < values.size(); ++i) {
        if (auto* line = qobject_cast<QLineEdit*>(controls_[i])) {
            line->setText(ToQString(values[i]));
        } else if (auto* text = qobject_cast<QPlainTextEdit*>(controls_[i])) {
            text->setPlainText(ToQString(values[i]));
        } else if (auto* box = qobject_cast<QComboBox*>(controls_[i])) {
            // An empty value and one that findText cannot find both give index -1, which leaves
            // nothing selected.
            box->setCurrentIndex(values[i].empty() ? -1 : box->findText(ToQString(values[i])));
        }
    }
}

// An empty message from the editor means acceptance. Otherwise the list is written back before the
// message appears, so the controls show the values as Ok left them.
void ActionDialog::Confirm() {
    std::vector<std::u16string> values = Values();
    const std::u16string message = editor_.Ok(values);
    if (message.empty()) {
        accept();
        return;
    }
    Show(values);
    ShowUserMessage(this, message);
}

// The editor hears of the cancellation before the dialog closes. Confirm closes through accept, so
// a successful OK does not pass through here.
void ActionDialog::reject() {
    editor_.Cancel();
    QDialog::reject();
}
