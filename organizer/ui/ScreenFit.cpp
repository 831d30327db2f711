/*
 * Picks the screen a window will open on and caps the window there: the available area less the
 * frame becomes the maximum, and the preferred size is cut to it.
 */
#include "organizer/ui/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

QScreen* ScreenOf(const QWidget& window) {
    if (const QWidget* owner = window.parentWidget(); owner != nullptr && owner->screen() != nullptr) {
        return owner->window()->screen();
    }
    return window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
}

}  // namespace

void FitToScreen(QWidget& window, QSize preferred) {
    QScreen* screen = ScreenOf(window);
    if (screen == nullptr) {
        window.resize(preferred);
        return;
    }
    const QRect available = screen->availableGeometry();
    // The window manager's frame comes on top of the window's own size.
    const QSize frame = window.frameGeometry().size() - window.geometry().size();
    // With 360x720 available and a frame of 0x30 the limit is 360x690, and a preferred 480x800
    // becomes that; expandedTo keeps the limit at 1x1 or more.
    const QSize limit = (available.size() - frame).expandedTo(QSize(1, 1));
    window.setMaximumSize(limit);
    window.resize(preferred.boundedTo(limit));
}
