/*
 * Sets up a headerless tree with single selection, where label editing starts only from code.
 */
#include "organizer/ui/SelectionTreeView.h"

SelectionTreeView::SelectionTreeView(QWidget* parent) : QTreeView(parent) {
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(false);
}
