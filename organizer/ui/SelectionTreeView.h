// The tree view of the selection dialogs: even rows (so that a tree of
// thousands of messages scrolls smoothly), no label editing by the user's
// own gestures, and a context request both by right click and by pressing
// and holding, as a finger on a phone would.
#pragma once

#include <QPoint>
#include <QTimer>
#include <QTreeView>

class SelectionTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit SelectionTreeView(QWidget* parent = nullptr);

    // How long a press must be held to ask for the context menu.
    static constexpr int kHoldMs = 700;

signals:
    // The user asked for the context menu at `position` (viewport coordinates).
    void contextRequested(const QPoint& position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QTimer hold_;
    QPoint pressedAt_;
};
