// The phone's tap-and-hold gesture for a widget: a left button held still
// for a moment reports held() at the press position, as a right click
// reports its context menu. The widget's own press and release handling is
// untouched; a release after held() is swallowed, so it taps nothing.
#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>

class QWidget;

class PressAndHold : public QObject {
    Q_OBJECT
public:
    // Watches `widget` (which owns this object).
    explicit PressAndHold(QWidget* widget);

signals:
    // The gesture at `position`, in the widget's coordinates.
    void held(QPoint position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* widget_;
    QTimer timer_;
    QPoint pressed_;
    bool fired_ = false;
};
