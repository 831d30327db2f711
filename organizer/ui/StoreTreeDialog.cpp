/*
 * Joins a tree view, its SelectionTreeModel and a NewFolderEdit into one dialog. A context menu
 * opened by the pointer first sets the current item, and CreateFolder then works under that item.
 * The view's editor passes the typed name to the model, and its closing leads to FinishNewFolder.
 * Expansion is reported back to the model, which picks the folder icons by it.
 */
#include "organizer/ui/StoreTreeDialog.h"
#include "organizer/ui/ScreenFit.h"
#include "organizer/ui/ViewContextMenu.h"

#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

StoreTreeDialog::StoreTreeDialog(QWidget* owner, SelectionTree& tree, bool messageSelection, const QString& title)
    : QDialog(owner), tree_(tree), folders_(tree, messageSelection) {
    setWindowTitle(title);
    FitToScreen(*this, owner != nullptr ? owner->window()->size() : PHONE_WINDOW_SIZE);
    auto* layout = new QVBoxLayout(this);
    view_ = new SelectionTreeView(this);
    view_->setObjectName(QStringLiteral("tree"));
    model_ = new SelectionTreeModel(tree, &folders_, messageSelection, this);
    view_->setModel(model_);
    layout->addWidget(view_);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &StoreTreeDialog::accept);
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("treeMenu"));
    connect(menu_->addAction(QStringLiteral("Create Folder")), &QAction::triggered, this,
            &StoreTreeDialog::CreateFolder);
    auto* contextMenu = new ViewContextMenu(view_, menu_);
    connect(contextMenu, &ViewContextMenu::aboutToOpen, this, [this](QPoint position, bool byKeyboard) {
        // The keyboard's menu is for the current item; the pointer's for the
        // item it points at, or for none.
        if (!byKeyboard) MakeCurrentAt(position);
    });
    connect(view_, &QTreeView::expanded, model_, [this](const QModelIndex& index) { model_->SetExpanded(index, true); });
    connect(view_, &QTreeView::collapsed, model_,
            [this](const QModelIndex& index) { model_->SetExpanded(index, false); });
    // The edit's end is handled once the view has let go of the editor.
    connect(view_->itemDelegate(), &QAbstractItemDelegate::closeEditor, model_,
            &SelectionTreeModel::FinishNewFolder, Qt::QueuedConnection);
}

QPushButton* StoreTreeDialog::OkButton() const { return buttons_->button(QDialogButtonBox::Ok); }

void StoreTreeDialog::CreateFolder() {
    QModelIndex selected = view_->currentIndex();
    QModelIndex added = model_->CreateFolder(selected);
    if (!added.isValid()) return;
    // The parent has to be open before the view can show the new row and place an editor on it.
    if (selected.isValid()) view_->expand(selected);
    view_->setCurrentIndex(added);
    view_->scrollTo(added);
    // No gesture of the user opens the editor, so it is started here; edit() works because the
    // model marks the pending folder as editable.
    if (folders_.BeginLabelEdit(model_->ItemOf(added))) view_->edit(added);
}

void StoreTreeDialog::MakeCurrentAt(QPoint position) {
    QModelIndex under = view_->indexAt(position);
    if (under.isValid()) {
        view_->setCurrentIndex(under);
    } else {
        // With no current item left, "Create Folder" adds at the top level instead of under the
        // item used last.
        view_->clearSelection();
        view_->setCurrentIndex({});
    }
}

void StoreTreeDialog::accept() {
    if (folders_.LabelEditActive()) return;
    // OnOk runs while the dialog is still open, so a subclass finishes its work before exec()
    // returns to the opener.
    OnOk();
    QDialog::accept();
}
