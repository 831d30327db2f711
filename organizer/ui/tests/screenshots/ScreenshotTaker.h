// Takes the organizer's screenshots: what a user sees, rendered on a real
// X server into PNG files named after what they show. Used by
// `./quill screenshots DIR` once per scale.
#pragma once

#include <QDialog>
#include <QDir>
#include <QString>
#include <QWidget>
#include <functional>

class ScreenshotTaker {
public:
    explicit ScreenshotTaker(const QDir& directory) : directory_(directory) {}

    // Saves `widget` as NAME.png once its window is on the screen and painted.
    void Take(QWidget& widget, const QString& name);

    // Runs `open` (which shows a modal dialog and waits in it) and saves the
    // first modal dialog `accept` takes as NAME.png, then closes it with
    // `close` (default: reject).
    void TakeModal(const QString& name, const std::function<void()>& open,
                   const std::function<bool(QDialog&)>& accept = {},
                   const std::function<void(QDialog&)>& close = {});

    int Count() const { return count_; }

    // Called with each window (and its name) once it is on the screen,
    // before it is saved.
    using Inspector = std::function<void(QWidget& window, const QString& name)>;
    void SetInspector(Inspector inspector) { inspector_ = std::move(inspector); }

private:
    QDir directory_;
    Inspector inspector_;
    int count_ = 0;
};
