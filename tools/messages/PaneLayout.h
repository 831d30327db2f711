// Which of the window's three panes (folders, message list, message) show:
// side by side where the window is wide enough, one at a time on a narrow
// (phone) screen, where opening a folder or message moves on to its pane and
// Back returns to the one before.
#pragma once

namespace messages {

enum class Pane { Folders, List, Message };

class PaneLayout {
public:
    // Below this width (in device-independent pixels) one pane shows at a time.
    static constexpr int kSideBySideWidth = 720;

    void SetWidth(int width) { sideBySide_ = width >= kSideBySideWidth; }
    bool SideBySide() const { return sideBySide_; }

    // The pane in front: the one shown on a narrow screen, the one with the
    // keyboard focus side by side.
    Pane Current() const { return current_; }
    void Open(Pane pane) { current_ = pane; }
    // One pane back (Message -> List -> Folders); false at the folders.
    bool Back();

    bool Shows(Pane pane) const { return sideBySide_ || pane == current_; }

private:
    bool sideBySide_ = true;
    Pane current_ = Pane::List;
};

}  // namespace messages
