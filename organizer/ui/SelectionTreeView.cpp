#include "organizer/ui/SelectionTreeView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMouseEvent>

SelectionTreeView::SelectionTreeView(QWidget* parent) : QTreeView(parent) {
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(false);
    hold_.setSingleShot(true);
    hold_.setInterval(kHoldMs);
    connect(&hold_, &QTimer::timeout, this, [this] { emit contextRequested(pressedAt_); });
}

void SelectionTreeView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressedAt_ = event->position().toPoint();
        hold_.start();
    }
    QTreeView::mousePressEvent(event);
}

void SelectionTreeView::mouseMoveEvent(QMouseEvent* event) {
    if (hold_.isActive() &&
        (event->position().toPoint() - pressedAt_).manhattanLength() > QApplication::startDragDistance()) {
        hold_.stop();
    }
    QTreeView::mouseMoveEvent(event);
}

void SelectionTreeView::mouseReleaseEvent(QMouseEvent* event) {
    hold_.stop();
    QTreeView::mouseReleaseEvent(event);
}

void SelectionTreeView::contextMenuEvent(QContextMenuEvent* event) {
    hold_.stop();
    emit contextRequested(event->pos());
    event->accept();
}
