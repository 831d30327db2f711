#include "organizer/ui/ViewContextMenu.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QMenu>

#include "organizer/ui/PressAndHold.h"

ViewContextMenu::ViewContextMenu(QAbstractItemView* view, QMenu* menu) : QObject(view), view_(view), menu_(menu) {
    // The view's own handling would open nothing or, with a custom policy,
    // could not tell the keyboard from the pointer: both arrive here first.
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    auto* hold = new PressAndHold(view->viewport());
    connect(hold, &PressAndHold::held, this, [this](QPoint position) { Open(position, false); });
}

bool ViewContextMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ContextMenu) return false;
    auto* request = static_cast<QContextMenuEvent*>(event);
    const bool byKeyboard = request->reason() == QContextMenuEvent::Keyboard;
    if (watched == view_ && byKeyboard) {
        Open(KeyboardPosition(), true);
        return true;
    }
    if (watched == view_->viewport()) {
        Open(byKeyboard ? KeyboardPosition() : request->pos(), byKeyboard);
        return true;
    }
    return false;
}

QPoint ViewContextMenu::KeyboardPosition() const {
    const QRect current = view_->visualRect(view_->currentIndex());
    if (current.isValid() && view_->viewport()->rect().contains(current.bottomLeft())) return current.bottomLeft();
    return {0, 0};
}

void ViewContextMenu::Open(QPoint position, bool byKeyboard) {
    emit aboutToOpen(position, byKeyboard);
    view_->setFocus();
    if (byKeyboard) {
        ActivateFirstEntry(*menu_);
    } else {
        // An entry left active by an earlier keyboard opening would be
        // picked by a stray Return.
        menu_->setActiveAction(nullptr);
    }
    menu_->exec(view_->viewport()->mapToGlobal(position));
}

void ActivateFirstEntry(QMenu& menu) {
    for (QAction* action : menu.actions()) {
        if (action->isSeparator() || !action->isVisible() || !action->isEnabled()) continue;
        menu.setActiveAction(action);
        return;
    }
}
