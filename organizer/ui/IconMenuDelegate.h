// Draws an icon menu row: the picture at the left, the caption in bold and
// the description below it; the selected row in the highlight colours, its
// picture unchanged. Sizes are device-independent, so the row scales with the
// screen's DPI; the row grows when the fonts need more than 40 pixels.
#pragma once

#include <QStyledItemDelegate>

inline constexpr int MENU_PICTURE_SIZE = 40;

class IconMenuDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The fonts of the two lines, made from the view's font.
    static QFont CaptionFont(const QFont& base);
    static QFont DescriptionFont(const QFont& base);
};
