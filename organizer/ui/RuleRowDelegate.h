// How the rule organizer draws a row's cell: its check box (first column)
// and its text on one line, cut with an ellipsis where the column is
// narrower. Drawn directly rather than through the style's item layout,
// which lays each text out several times per cell; the check box is where
// CheckRect says, for drawing and for clicks alike.
#pragma once

#include <QStyledItemDelegate>

#include <functional>

class RuleRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `textWidth` gives the width of a text in the view's font (the view
    // measures each text once for its columns; the delegate cuts only a
    // text that does not fit).
    RuleRowDelegate(QObject* parent, std::function<int(const QString&)> textWidth)
        : QStyledItemDelegate(parent), textWidth_(std::move(textWidth)) {}

    // The check box of the cell `cell` of `view`.
    static QRect CheckRect(const QWidget* view, const QRect& cell);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    // A left click on the check box switches its state through the model.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    std::function<int(const QString&)> textWidth_;
};
