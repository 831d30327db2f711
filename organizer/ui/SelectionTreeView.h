// The tree view of the selection dialogs: even rows (so that a tree of
// thousands of messages scrolls smoothly) and no label editing by the
// user's own gestures. Its context menu, where it has one, is the dialog's
// (ViewContextMenu).
#pragma once

#include <QTreeView>

class SelectionTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit SelectionTreeView(QWidget* parent = nullptr);
};
