// The action dialogs of Store, Reply, Forward, Tone and Encrypt, laid out
// from their ActionForm: heading, the criteria description, the parameter
// controls, "Details", "OK" and "Cancel" (and "Play" / "Stop" for Tone).
// The ActionEditor decides; the dialog stays open with the user's input when
// it refuses.
#pragma once

#include <QDialog>
#include <vector>

#include "organizer/ActionEditor.h"

class QLabel;
class QPushButton;
class OrganizerApp;

class ActionDialog : public QDialog {
    Q_OBJECT
public:
    // `editor` and `app` must outlive the dialog. The folder and tone
    // buttons open StandardPickers(); a missing picker disables its button.
    ActionDialog(QWidget* owner, OrganizerApp& app, ActionEditor& editor);

    // The widget of control `index` of the form (a QLineEdit, QPlainTextEdit
    // or QComboBox).
    QWidget& Control(std::size_t index) { return *controls_[index]; }
    QLabel& Description() { return *description_; }

    // "OK": closes when the editor took the values.
    void Confirm();
    // "Cancel" and the window's close: the editor's Cancel, then closes.
    void reject() override;

private:
    QWidget* MakeControl(const ActionControl& control);
    QPushButton* MakePickerButton(const ActionControl& control, QWidget* edit);
    std::vector<std::u16string> Values() const;
    void Show(const std::vector<std::u16string>& values);

    OrganizerApp& app_;
    ActionEditor& editor_;
    QLabel* description_;
    std::vector<QWidget*> controls_;
};
