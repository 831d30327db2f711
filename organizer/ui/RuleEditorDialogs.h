// The rule editors shown as Qt dialogs: what EditRule opens in the program.
// Each dialog is modal and owned by the dialog that opened it (the active
// modal dialog, else the given owner).
#pragma once

#include "organizer/RuleEditing.h"

class QWidget;
class OrganizerApp;

class RuleEditorDialogs : public RuleEditorViews {
public:
    // `owner` and `app` must outlive the object.
    RuleEditorDialogs(QWidget* owner, OrganizerApp& app) : owner_(owner), app_(app) {}

    void RunCriteria(CriteriaEditor& editor) override;
    void RunAction(ActionEditor& editor) override;

private:
    QWidget* Owner() const;

    QWidget* owner_;
    OrganizerApp& app_;
};
