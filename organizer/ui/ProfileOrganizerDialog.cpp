/*
 * Shows the profile names as a one-column list and turns keys, menu entries and finished edits
 * into calls on the ProfileOrganizer member. Changes to its rows run inside model_->Change, which
 * resets the model, so the handlers look up the row and make it current again afterwards. An edit
 * starts with list_->edit, reaches BeginEdit when the delegate creates the line edit, and ends in
 * EditorClosed, which passes the text to EndEdit. OK takes a save from the organizer and writes it
 * on a worker thread; closing the window does the same.
 */
#include "organizer/ui/ProfileOrganizerDialog.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

#include "foundation/EngineProtocol.h"
#include "organizer/OrganizerApp.h"
#include "organizer/ui/BusyWork.h"
#include "organizer/ui/DialogFrame.h"
#include "organizer/ui/ProfileRowsModel.h"
#include "organizer/ui/QtText.h"
#include "organizer/ui/ViewContextMenu.h"

namespace {

constexpr int kProfileColumnWidth = 240;

// The in-place editor of a name: refuses more than LEN_PROFILE_NAME
// characters while typing and tells when editing starts.
class ProfileNameDelegate : public QStyledItemDelegate {
public:
    ProfileNameDelegate(QObject* parent, std::function<void(int row)> started)
        : QStyledItemDelegate(parent), started_(std::move(started)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/, const QModelIndex& index) const override {
        auto* editor = new QLineEdit(parent);
        editor->setObjectName(QStringLiteral("profileNameEditor"));
        // QLineEdit applies the limit to pasted text too, so a longer name never reaches
        // EditorClosed.
        editor->setMaxLength(static_cast<int>(LEN_PROFILE_NAME));
        editor->setFrame(false);
        // closeEditor carries no row, so the dialog has to learn it here, while the index is at
        // hand.
        started_(index.row());
        return editor;
    }
    // The organizer takes the text when the editor closes.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

private:
    std::function<void(int row)> started_;
};

}  // namespace

ProfileOrganizerDialog::ProfileOrganizerDialog(QWidget* owner, OrganizerApp& app)
    : QDialog(owner), organizer_(app.Profiles(), app.Rules()) {
    QVBoxLayout* layout = PreparePhoneDialog(*this, "profileOrganizer");
    list_ = new QTreeView;
    list_->setObjectName(QStringLiteral("profileList"));
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A click on the row already selected starts an edit. F2 is not among these triggers;
    // eventFilter handles it.
    list_->setEditTriggers(QAbstractItemView::SelectedClicked);
    list_->header()->setStretchLastSection(false);
    model_ = new ProfileRowsModel(organizer_, this);
    list_->setModel(model_);
    // The constant is a width at 96 dpi. At 144 dpi it becomes 240 * 144 / 96 = 360 pixels; the
    // added 0.5 makes the cast round to the nearest pixel.
    list_->setColumnWidth(0, static_cast<int>(kProfileColumnWidth * logicalDpiX() / 96.0 + 0.5));
    auto* delegate = new ProfileNameDelegate(this, [this](int row) {
        editedRow_ = row;
        organizer_.BeginEdit();
    });
    list_->setItemDelegate(delegate);
    // Escape closes the editor with RevertModelCache; Enter and a loss of focus use other hints
    // and so count as taking the name.
    connect(delegate, &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
                EditorClosed(editor, hint == QAbstractItemDelegate::RevertModelCache);
            });
    layout->addWidget(list_, 1);

    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("ok"));
    // As the phone's title-bar OK, the button takes no focus, so pressing it
    // does not end a name's edit: OK is then ignored.
    ok->setFocusPolicy(Qt::NoFocus);
    ok->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    AddDialogButtons(*this, buttons);
    connect(ok, &QPushButton::clicked, this, &ProfileOrganizerDialog::accept);

    menu_ = new QMenu(this);
    connect(menu_->addAction(QStringLiteral("Create Profile")), &QAction::triggered, this,
            &ProfileOrganizerDialog::CreateProfile);
    connect(menu_->addAction(QStringLiteral("Delete Profile")), &QAction::triggered, this,
            &ProfileOrganizerDialog::DeleteProfile);
    connect(menu_->addAction(QStringLiteral("Rename Profile")), &QAction::triggered, this,
            &ProfileOrganizerDialog::RenameProfile);
    list_->installEventFilter(this);
    new ViewContextMenu(list_, menu_);
    list_->setFocus();
}

int ProfileOrganizerDialog::SelectedRow() const {
    const QModelIndexList selected = list_->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

// Does nothing during an edit, because the model reset would pull the rows from under the open
// editor. The new row is looked up with NewRow after the change and opened for editing at once, so
// the user can type its name.
void ProfileOrganizerDialog::CreateProfile() {
    if (organizer_.Editing()) return;
    bool created = false;
    model_->Change([&] { created = organizer_.CreateProfile(); });
    if (!created) {
        QApplication::beep();
        return;
    }
    const QModelIndex row = model_->index(static_cast<int>(organizer_.NewRow()));
    list_->setCurrentIndex(row);
    list_->edit(row);
}

// Only opens the editor. The organizer hears of the edit through the delegate's callback, as it
// does when a click starts one.
void ProfileOrganizerDialog::RenameProfile() {
    const int row = SelectedRow();
    if (row < 0 || organizer_.Editing()) return;
    list_->edit(model_->index(row));
}

// The check for -1 must come before the cast, which would turn it into a huge index. Afterwards no
// row is selected, so a repeated Delete does nothing until the user picks a row.
void ProfileOrganizerDialog::DeleteProfile() {
    const int row = SelectedRow();
    if (row < 0 || organizer_.Editing()) return;
    model_->Change([&] { organizer_.DeleteProfile(static_cast<std::size_t>(row)); });
    list_->selectionModel()->clearSelection();
}

// Ends the edit that BeginEdit started, also when it was cancelled; the organizer then gets an
// empty text.
void ProfileOrganizerDialog::EditorClosed(QWidget* editor, bool cancelled) {
    auto* line = qobject_cast<QLineEdit*>(editor);
    const std::u16string text = cancelled || line == nullptr ? u"" : FromQString(line->text());
    const int row = editedRow_;
    // Cleared before the model changes, so that a second closeEditor for the same edit returns
    // below instead of ending it twice.
    editedRow_ = -1;
    if (row < 0) return;
    std::optional<std::size_t> edited;
    model_->Change([&] { edited = organizer_.EndEdit(static_cast<std::size_t>(row), text); });
    // The row can differ from the edited one, so the index is built from what EndEdit returned.
    if (edited) list_->setCurrentIndex(model_->index(static_cast<int>(*edited)));
    list_->setFocus();
}

// Returning true keeps the three keys from the list's own key handling.
bool ProfileOrganizerDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched != list_ || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Insert: CreateProfile(); return true;
        case Qt::Key_Delete: DeleteProfile(); return true;
        case Qt::Key_F2: RenameProfile(); return true;
        default: return QDialog::eventFilter(watched, event);
    }
}

void ProfileOrganizerDialog::accept() {
    // The rules' save ends with "CACHE_REFRESH", which the engine may take
    // long to handle: the window keeps painting meanwhile, from the tables,
    // which therefore change here and not on the worker.
    const std::optional<OrganizerSave> save = organizer_.Ok();
    // Without a save the dialog stays open and nothing is written.
    if (!save) return;
    // The worker uses `save` by reference, which holds because RunBusy returns only after the work
    // has ended.
    RunBusy(this, EngineWaitLabel(ENGINE_CMD_CACHE_REFRESH), [&save] { save->Write(); });
    QDialog::accept();
}

// Qt sends Escape and the window's close button here. If accept() leaves the dialog visible,
// QDialog ignores the close.
void ProfileOrganizerDialog::reject() { accept(); }

// Left to the QWidget base, both would be deleted after organizer_ is gone. The filter comes off
// first, so that no event sent during the deletion reaches eventFilter.
ProfileOrganizerDialog::~ProfileOrganizerDialog() {
    list_->removeEventFilter(this);
    delete list_;
    delete model_;
}
