// The criteria dialog: Category and Contact boxes filled from the phone's
// contacts, Phone, AND / NOT and the text; "OK" hands them to the
// CriteriaEditor and stays open with the user's input when it refuses.
#pragma once

#include <QDialog>

#include "organizer/CriteriaEditor.h"

class QComboBox;
class QLineEdit;
class QRadioButton;

class CriteriaDialog : public QDialog {
    Q_OBJECT
public:
    // `editor` must outlive the dialog.
    CriteriaDialog(QWidget* owner, CriteriaEditor& editor);

    QComboBox& CategoryBox() { return *category_; }
    QComboBox& ContactBox() { return *contact_; }
    QLineEdit& PhoneEdit() { return *phone_; }
    QLineEdit& ContentEdit() { return *content_; }
    QRadioButton& AndButton() { return *and_; }
    QRadioButton& NotButton() { return *not_; }

    // "OK": closes when the editor took the input.
    void Confirm();

private:
    CriteriaInput Input() const;
    void Show(const CriteriaInput& input);

    CriteriaEditor& editor_;
    QComboBox* category_;
    QComboBox* contact_;
    QLineEdit* phone_;
    QRadioButton* and_;
    QRadioButton* not_;
    QLineEdit* content_;
};
