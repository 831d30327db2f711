/*
 * Fills a tree with the operation's messages, lets the user check some and applies the operation
 * when OK is pressed, while the dialog is still open. The dialog keeps a reference to the
 * selection, so RunMessageSelection declares both tree and selection before it.
 */
#include "organizer/ui/MessageSelectionDialog.h"

#include "organizer/ui/BusyWork.h"

MessageSelectionDialog::MessageSelectionDialog(QWidget* owner, SelectionTree& tree, xTreeSelect& select)
    : StoreTreeDialog(owner, tree, true, QStringLiteral("Select Messages")), select_(select) {
    setObjectName(QStringLiteral("messageSelection"));
}

void MessageSelectionDialog::OnOk() {
    RunWithProgress(this, QStringLiteral("Working..."), [this](const ReportProgress& report) {
        // Kept in a member because RunMessageSelection asks for it after exec() has returned.
        count_ = select_.ApplySelection([&report](DWORD handled, DWORD checked) { report(handled, checked); });
    });
}

std::optional<DWORD> RunMessageSelection(QWidget* owner, std::u16string_view operation) {
    SelectionTree tree;
    xTreeSelect select(tree, 1, operation);
    RunBusy(owner, QStringLiteral("Reading messages..."), [&select] { select.GetStores(); });
    MessageSelectionDialog dialog(owner, tree, select);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Count();
}
