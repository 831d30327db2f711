// The context menu of an item view, asked for as on a phone or a desktop:
// by pressing and holding on the view (PressAndHold), by a right click, or
// by the keyboard's menu key while the view has the focus.
//
// Opened by the keyboard, the menu opens at the current item with its first
// entry active, so that the arrows start from there and Return picks it at
// once; opened by the pointer, it opens at the pointer with no entry active,
// as menus do. Every context menu of the organizer opens through this, so
// that they all behave alike.
#pragma once

#include <QObject>
#include <QPoint>

class QAbstractItemView;
class QMenu;

class ViewContextMenu : public QObject {
    Q_OBJECT
public:
    // Opens `menu` (not owned; it must outlive this object) for `view`,
    // which owns this object.
    ViewContextMenu(QAbstractItemView* view, QMenu* menu);

    // Opens the menu at `position` (the view's viewport coordinates) and
    // returns once it has closed. The view takes the focus first, so that
    // what the menu starts (a name's edit) happens there.
    void Open(QPoint position, bool byKeyboard);

signals:
    // Just before the menu opens, with where it opens: the pointer's
    // position, or for the keyboard the current item's (the viewport's top
    // left without one). The owner makes the item there current, say.
    void aboutToOpen(QPoint position, bool byKeyboard);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where a keyboard's menu opens, in viewport coordinates.
    QPoint KeyboardPosition() const;

    QAbstractItemView* view_;
    QMenu* menu_;
};

// Makes the first entry of `menu` that can be chosen (not a separator,
// visible and enabled) its active entry; none when it has no such entry.
void ActivateFirstEntry(QMenu& menu);
