/*
 * Runs each editor as a modal dialog on the stack, so the caller continues only once it is closed.
 */
#include "organizer/ui/RuleEditorDialogs.h"

#include <QApplication>

#include "organizer/ui/ActionDialog.h"
#include "organizer/ui/CriteriaDialog.h"

QWidget* RuleEditorDialogs::Owner() const {
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr ? modal : owner_;
}

void RuleEditorDialogs::RunCriteria(CriteriaEditor& editor) {
    CriteriaDialog dialog(Owner(), editor);
    dialog.exec();
}

void RuleEditorDialogs::RunAction(ActionEditor& editor) {
    ActionDialog dialog(Owner(), app_, editor);
    dialog.exec();
}
