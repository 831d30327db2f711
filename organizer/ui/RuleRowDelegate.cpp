/*
 * Paints a rule's cell, with a check box before the text where the model gives a check state, and
 * turns a left click on that box into a model change. CheckRect alone decides where the box lies.
 * Painting, hit testing and the dialog's column widths rely on it, so a change there moves all of
 * them together.
 */
#include "organizer/ui/RuleRowDelegate.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace {

const QStyle* StyleOf(const QWidget* widget) { return widget != nullptr ? widget->style() : QApplication::style(); }

int Margin(const QWidget* widget) {
    return StyleOf(widget)->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
}

}  // namespace

// Centres the box in the cell's height: a 13-pixel box in a 20-pixel row starts (20 - 13) / 2 = 3
// pixels down.
QRect RuleRowDelegate::CheckRect(const QWidget* view, const QRect& cell) {
    const QStyle* style = StyleOf(view);
    const int width = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view);
    const int height = style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, view);
    return QRect(cell.left() + Margin(view), cell.top() + (cell.height() - height) / 2, width, height);
}

void RuleRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QWidget* view = option.widget;
    const QStyle* style = StyleOf(view);
    QStyleOptionViewItem cell = option;
    cell.index = index;
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, view);

    QRect textRect = option.rect.adjusted(Margin(view), 0, -Margin(view), 0);
    const QVariant check = index.data(Qt::CheckStateRole);
    // A cell without a check state has no box, and its text starts at the plain margin.
    if (check.isValid()) {
        QStyleOptionViewItem box = cell;
        box.rect = CheckRect(view, option.rect);
        box.state &= ~QStyle::State_HasFocus;
        box.state |= check.toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, view);
        textRect.setLeft(box.rect.right() + 1 + Margin(view));
    }
    const QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    const QPalette::ColorRole role = option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text;
    // The pen set here must not carry over to the next cell, which uses the same painter.
    painter->save();
    painter->setPen(option.palette.color(group, role));
    const QString text = index.data(Qt::DisplayRole).toString();
    // The width comes from the callback, so the text is laid out for eliding only when it is too
    // wide.
    const bool fits = textWidth_(text) <= textRect.width();
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      fits ? text : option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
    painter->restore();
}

// Returning false leaves the event to the view's usual handling; true marks it as used by the
// check box.
bool RuleRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
    if (!(index.flags() & Qt::ItemIsUserCheckable)) return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick) {
        return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || !CheckRect(option.widget, option.rect).contains(mouse->position().toPoint())) {
        return false;
    }
    // The press and a double click on the box only belong to the switch.
    if (type != QEvent::MouseButtonRelease) return true;
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // The switch happens on the release, once per click, and the result tells whether the model
    // took the new state.
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}
