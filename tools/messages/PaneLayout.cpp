/*
 * Steps the current pane back one place, and leaves it unchanged with false at the folders.
 */
#include "tools/messages/PaneLayout.h"

namespace messages {

bool PaneLayout::Back() {
    switch (current_) {
        case Pane::Message: current_ = Pane::List; return true;
        case Pane::List: current_ = Pane::Folders; return true;
        case Pane::Folders: return false;
    }
    return false;
}

}  // namespace messages
