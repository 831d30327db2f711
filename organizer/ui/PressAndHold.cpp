/*
 * Turns a left button held still for 700 ms into the held signal, by filtering the widget's mouse
 * events. A press starts the timer, and moving too far or releasing stops it.
 */
#include "organizer/ui/PressAndHold.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace {

constexpr int kHoldMs = 700;

}  // namespace

PressAndHold::PressAndHold(QWidget* widget) : QObject(widget), widget_(widget) {
    timer_.setSingleShot(true);
    timer_.setInterval(kHoldMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        fired_ = true;
        emit held(pressed_);
    });
    widget->installEventFilter(this);
}

bool PressAndHold::eventFilter(QObject* watched, QEvent* event) {
    if (watched != widget_) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) break;
            pressed_ = mouse->position().toPoint();
            // Clears a flag left over from a hold whose release never came here, which would
            // otherwise swallow this press's release.
            fired_ = false;
            timer_.start();
            break;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // With a drag distance of 10, moving 6 right and 5 down gives 11 and ends the hold.
            if ((mouse->position().toPoint() - pressed_).manhattanLength() > QApplication::startDragDistance()) {
                timer_.stop();
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            timer_.stop();
            // After a hold the release is kept from the widget, so it does not also count as a
            // click.
            if (fired_) {
                fired_ = false;
                return true;
            }
            break;
        default:
            break;
    }
    return false;
}
