/*
 * Reads the directories into a tree behind the busy indicator, shows them in a modal dialog and
 * turns the current row into a path on OK. The tree is a local of RunDirectoryPicker, declared
 * before the picker, so it outlives the dialog and the model that refer to it. The result travels
 * through SelectedPath, and chosen_ tells whether it was written.
 */
#include "organizer/ui/DirectoryPicker.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "organizer/DirectoryTree.h"
#include "organizer/OrganizerState.h"
#include "organizer/ui/BusyWork.h"
#include "organizer/ui/ScreenFit.h"

DirectoryPicker::DirectoryPicker(QWidget* owner, SelectionTree& tree) : QDialog(owner), tree_(tree) {
    setObjectName(QStringLiteral("directoryPicker"));
    setWindowTitle(QStringLiteral("Select Folder"));
    FitToScreen(*this, owner != nullptr ? owner->window()->size() : PHONE_WINDOW_SIZE);
    auto* layout = new QVBoxLayout(this);
    view_ = new SelectionTreeView(this);
    view_->setObjectName(QStringLiteral("tree"));
    model_ = new SelectionTreeModel(tree, nullptr, false, this);
    view_->setModel(model_);
    layout->addWidget(view_);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &DirectoryPicker::accept);
    connect(view_, &QTreeView::expanded, model_, [this](const QModelIndex& index) { model_->SetExpanded(index, true); });
    connect(view_, &QTreeView::collapsed, model_,
            [this](const QModelIndex& index) { model_->SetExpanded(index, false); });
}

void DirectoryPicker::accept() {
    TreeItem item = model_->ItemOf(view_->currentIndex());
    // Without an item the dialog still closes as accepted, but chosen_ stays false, so
    // RunDirectoryPicker returns false.
    if (item != NO_TREE_ITEM) {
        SelectedPath = DirectoryPath(tree_, item);
        chosen_ = true;
    }
    QDialog::accept();
}

bool RunDirectoryPicker(QWidget* owner) {
    SelectionTree tree;
    RunBusy(owner, QStringLiteral("Reading folders..."), [&tree] { FillDirectoryTree(tree); });
    DirectoryPicker picker(owner, tree);
    return picker.exec() == QDialog::Accepted && picker.Chosen();
}
