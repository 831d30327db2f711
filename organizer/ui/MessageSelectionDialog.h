// The message selection of the "by Selection" commands: every store the
// operation shows, with its folders and messages, each with a check box.
// OK applies the operation to every checked message, with a progress bar,
// and the number of messages handled is the dialog's result.
#pragma once

#include <optional>
#include <string_view>

#include "organizer/xTreeSelect.h"
#include "organizer/ui/StoreTreeDialog.h"

class MessageSelectionDialog : public StoreTreeDialog {
    Q_OBJECT
public:
    // Shows `tree` as `select` (both not owned) filled it.
    MessageSelectionDialog(QWidget* owner, SelectionTree& tree, xTreeSelect& select);

    // How many messages OK handled (0 before OK, and when the dialog was
    // closed without it).
    DWORD Count() const { return count_; }

protected:
    void OnOk() override;

private:
    xTreeSelect& select_;
    DWORD count_ = 0;
};

// Opens the message selection for `operation` over `owner`: the tree is
// built off the GUI thread behind the busy indicator, then the dialog runs
// modally. Returns the number of messages handled, or none when the dialog
// was closed without OK (Escape, the window's close button).
std::optional<DWORD> RunMessageSelection(QWidget* owner, std::u16string_view operation);
