// Every window of the organizer fits the screen it opens on: a phone's
// 360x720 as well as a desktop at 200%. A window takes the screen's
// available size as its limit and its preferred size within it; content
// that is taller scrolls (DialogFrame.h) while the buttons stay in view.
#pragma once

#include <QSize>

class QWidget;

// The phone-like size every full-window dialog prefers, in device-independent
// pixels, where the screen has room for it.
inline constexpr QSize PHONE_WINDOW_SIZE(480, 800);

// Sizes `window` to `preferred` bounded by the available geometry of the
// screen it will open on (its owner's, else the primary screen), makes that
// size its maximum. A dialog is then placed inside that geometry when it
// opens (over its owner). Call before showing.
void FitToScreen(QWidget& window, QSize preferred = PHONE_WINDOW_SIZE);
