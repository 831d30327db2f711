/*
 * Measures and paints the rows of the icon menu from the roles of IconMenuModel. sizeHint and
 * paint share the two font functions, TextHeight and the spacing constants, so a change to the
 * layout must reach both, or text would be cut off or overlap.
 */
#include "organizer/ui/IconMenuDelegate.h"

#include <QApplication>
#include <QPainter>

#include "organizer/ui/IconMenuModel.h"
#include "organizer/ui/IconPictures.h"

namespace {

// The text starts at 40 + 5 = 45 pixels from the row's left edge.
constexpr int kTextIndent = MENU_PICTURE_SIZE + 5;
constexpr int kPadding = 3;

int TextHeight(const QFont& base) {
    return QFontMetrics(IconMenuDelegate::CaptionFont(base)).height() +
           QFontMetrics(IconMenuDelegate::DescriptionFont(base)).height();
}

}  // namespace

QFont IconMenuDelegate::CaptionFont(const QFont& base) {
    QFont font = base;
    font.setBold(true);
    return font;
}

QFont IconMenuDelegate::DescriptionFont(const QFont& base) {
    QFont font = base;
    // A font sized in pixels reports -1 points and is kept as it is. A 10-point font becomes 9
    // points.
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * 0.9);
    return font;
}

QSize IconMenuDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QFontMetrics caption(CaptionFont(option.font));
    QFontMetrics description(DescriptionFont(option.font));
    int textWidth = std::max(caption.horizontalAdvance(index.data(Qt::DisplayRole).toString()),
                             description.horizontalAdvance(index.data(IconMenuModel::DescriptionRole).toString()));
    // The taller of picture and text decides: lines of 15 and 13 pixels need 28 + 6 = 34, so the
    // row stays at 40; lines of 20 and 18 make it 44.
    int height = std::max(MENU_PICTURE_SIZE, TextHeight(option.font) + 2 * kPadding);
    return {kTextIndent + textWidth + kPadding, height};
}

void IconMenuDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    painter->save();
    const QPalette& palette = option.palette;
    bool selected = option.state & QStyle::State_Selected;
    bool enabled = option.state & QStyle::State_Enabled;
    // The Normal group is used whatever the row's state, so the highlight does not change when the
    // window loses the focus.
    painter->fillRect(option.rect, selected ? palette.brush(QPalette::Normal, QPalette::Highlight)
                                            : palette.brush(QPalette::Normal, QPalette::Base));

    int slot = index.data(IconMenuModel::IconSlotRole).toInt();
    QPixmap picture = MenuPicture(static_cast<DWORD>(slot), MENU_PICTURE_SIZE, painter->device()->devicePixelRatioF());
    // Centres the picture: a 44-pixel row leaves (44 - 40) / 2 = 2 pixels above it.
    int pictureTop = option.rect.top() + (option.rect.height() - MENU_PICTURE_SIZE) / 2;
    painter->setOpacity(enabled ? 1.0 : 0.4);
    painter->drawPixmap(option.rect.left(), pictureTop, picture);
    // Full opacity again, or a disabled row's text would be faded on top of its disabled colour.
    painter->setOpacity(1.0);

    QPalette::ColorGroup group = enabled ? QPalette::Normal : QPalette::Disabled;
    painter->setPen(palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    QFont captionFont = CaptionFont(option.font);
    QFont descriptionFont = DescriptionFont(option.font);
    int textTop = option.rect.top() + (option.rect.height() - TextHeight(option.font)) / 2;
    // A row 200 pixels wide leaves 200 - 45 - 3 = 152 for the text; longer text is elided to that.
    QRect captionRect(option.rect.left() + kTextIndent, textTop, option.rect.width() - kTextIndent - kPadding,
                      QFontMetrics(captionFont).height());
    painter->setFont(captionFont);
    painter->drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetrics(captionFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                           captionRect.width()));
    QRect descriptionRect = captionRect.translated(0, captionRect.height());
    descriptionRect.setHeight(QFontMetrics(descriptionFont).height());
    painter->setFont(descriptionFont);
    painter->drawText(descriptionRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetrics(descriptionFont)
                          .elidedText(index.data(IconMenuModel::DescriptionRole).toString(), Qt::ElideRight,
                                      descriptionRect.width()));
    // The grid line between rows.
    painter->setPen(palette.color(QPalette::Normal, QPalette::Midlight));
    // bottomLeft lies on the row's last pixel line, so the next row does not paint over the grid
    // line.
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(palette.color(group, QPalette::Mid), 1, Qt::DotLine));
        // An outline drawn with a 1-pixel pen is one pixel wider and higher than its rectangle,
        // hence the -1.
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}
