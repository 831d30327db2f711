// The rule organizer: "Profile:" and "Action:" boxes over the list of rules
// with a check box per row. A click on a check box switches the rule in the
// shown profile; a click beside it, or Enter, opens the rule's editor; Space
// toggles the check box; "Create Rule" (Insert) and "Delete Rule" (Delete)
// are also in the context menu (right click, press-and-hold or the menu
// key: ViewContextMenu). There is no
// Cancel: OK, and closing the window, save the rule table.
#pragma once

#include <QDialog>
#include <QHash>

#include "organizer/RuleOrganizer.h"
#include "organizer/ui/RuleEditorDialogs.h"

class QComboBox;
class QMenu;
class QTreeView;
class OrganizerApp;
class RuleRowsModel;

class RuleOrganizerDialog : public QDialog {
    Q_OBJECT
public:
    // Works on `app`'s rule table and profile list, which must outlive it.
    RuleOrganizerDialog(QWidget* owner, OrganizerApp& app);
    // The list and its model go first: they read the organizer member.
    ~RuleOrganizerDialog() override;

    QComboBox& ProfileBox() { return *profileBox_; }
    QComboBox& ActionBox() { return *actionBox_; }
    QTreeView& List() { return *list_; }
    RuleRowsModel& Model() { return *model_; }
    QMenu& ContextMenu() { return *menu_; }
    RuleOrganizer& Organizer() { return organizer_; }

    // "Create Rule" and "Delete Rule" (the selected row; none: nothing).
    void CreateRule();
    void DeleteRule();

    // OK: saves the rule table (which asks the engine to refresh) and closes.
    void accept() override;
    // Closing the window keeps the changes as OK does.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildList();
    void EditRow(int row);
    void FitColumns();
    // The cell's text when its column is too narrow to show it whole (the
    // tooltip then shows it), else "".
    QString CutOffText(const QModelIndex& index);
    // The width of `text` in the list's font, measured once per text.
    int TextWidth(const QString& text);
    // Makes `row` the current and selected row, shown in the list (the
    // nearest row when it is past the end; nothing without rows), so that
    // Space and Delete act on a row the user sees.
    void SelectRow(int row);

    RuleEditorDialogs editors_;
    RuleOrganizer organizer_;
    QComboBox* profileBox_;
    QComboBox* actionBox_;
    QTreeView* list_;
    RuleRowsModel* model_;
    QMenu* menu_;
    QHash<QString, int> textWidths_;
    // Set when a click switched a check box, so that the click opens no editor.
    bool checkJustToggled_ = false;
};
