/*
 * Shows the folders of an ExportFolderChoice as a tree with check boxes and keeps OK in step with
 * what is chosen. A tap goes from the model through the tap rule to the choice; the model's
 * dataChanged then asks the choice again whether anything is chosen. The choice is held by
 * reference, so it must outlive the dialog.
 */
#include "organizer/ui/ExportFolderDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "organizer/ui/ScreenFit.h"

ExportFolderDialog::ExportFolderDialog(QWidget* owner, ExportFolderChoice& choice)
    : QDialog(owner), choice_(choice) {
    setObjectName(QStringLiteral("exportFolders"));
    setWindowTitle(QStringLiteral("Export Messages"));
    FitToScreen(*this, owner != nullptr ? owner->window()->size() : PHONE_WINDOW_SIZE);
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(QStringLiteral("Check the folders whose messages to export:"), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    view_ = new SelectionTreeView(this);
    view_->setObjectName(QStringLiteral("tree"));
    model_ = new SelectionTreeModel(choice.Tree(), nullptr, true, this);
    model_->SetTapRule([this](TreeItem item) { choice_.Tap(item); });
    view_->setModel(model_);
    hint->setBuddy(view_);
    layout->addWidget(view_);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(view_, &QTreeView::expanded, model_, [this](const QModelIndex& index) { model_->SetExpanded(index, true); });
    connect(view_, &QTreeView::collapsed, model_,
            [this](const QModelIndex& index) { model_->SetExpanded(index, false); });
    // The connection below reacts to later changes, so the starting state is set by hand.
    OkButton()->setEnabled(false);
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] { OkButton()->setEnabled(choice_.AnyChosen()); });
    // Folders below folders show at once: a checked folder exports its own
    // messages only, and the user sees which of those below are left out.
    view_->expandAll();
    // The invalid index stands for the root, so the walk starts at the top-level items.
    ShowExpanded({});
    view_->setCurrentIndex(model_->index(0, 0));
    view_->setFocus();
}

void ExportFolderDialog::ShowExpanded(const QModelIndex& parent) {
    // expandAll does not tell each item's expansion, so the open folder
    // pictures are set here.
    for (int row = 0; row < model_->rowCount(parent); ++row) {
        QModelIndex index = model_->index(row, 0, parent);
        // A row without children has no open state to set and nothing below it to visit.
        if (model_->rowCount(index) == 0) continue;
        model_->SetExpanded(index, true);
        // Goes down a level: for a store with Inbox and Work below Inbox, the store and Inbox are
        // set and Work is skipped.
        ShowExpanded(index);
    }
}
