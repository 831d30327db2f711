// The profile organizer: the profile names in alphabetical order, edited in
// place. "Create Profile" (Insert), "Delete Profile" (Delete) and "Rename
// Profile" (F2) are also in the context menu (right click, press-and-hold
// or the menu key: ViewContextMenu). A name takes at most 99 characters as it is typed; a
// seventeenth profile only beeps. There is no Cancel: OK, and closing the
// window, take the list (both are ignored while a name is being edited).
#pragma once

#include <QDialog>

#include "organizer/ProfileOrganizer.h"

class QMenu;
class QTreeView;
class OrganizerApp;
class ProfileRowsModel;

class ProfileOrganizerDialog : public QDialog {
    Q_OBJECT
public:
    // Works on `app`'s profile list and rule table, which must outlive it.
    ProfileOrganizerDialog(QWidget* owner, OrganizerApp& app);
    // The list and its model go first: they read the organizer member.
    ~ProfileOrganizerDialog() override;

    QTreeView& List() { return *list_; }
    ProfileRowsModel& Model() { return *model_; }
    QMenu& ContextMenu() { return *menu_; }
    ProfileOrganizer& Organizer() { return organizer_; }

    void CreateProfile();
    void DeleteProfile();
    void RenameProfile();

    // OK: saves the list and carries the rules over (ProfileOrganizer::Ok).
    void accept() override;
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EditorClosed(QWidget* editor, bool cancelled);
    int SelectedRow() const;

    ProfileOrganizer organizer_;
    QTreeView* list_;
    ProfileRowsModel* model_;
    QMenu* menu_;
    int editedRow_ = -1;
};
