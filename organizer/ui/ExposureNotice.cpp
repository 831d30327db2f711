/*
 * Hangs an event filter on a window's native handle, which reports the first exposure through the
 * descriptor named in the environment and then closes it.
 */
#include "organizer/ui/ExposureNotice.h"

#include <unistd.h>

#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <string>

namespace {

class ExposureWatch : public QObject {
public:
    // The window handle is the parent and deletes the watch with itself.
    ExposureWatch(QWindow* window, int descriptor) : QObject(window), descriptor_(descriptor) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window->isExposed() && descriptor_ >= 0) {
            static constexpr char kLine[] = "exposed\n";
            (void)!::write(descriptor_, kLine, sizeof kLine - 1);
            ::close(descriptor_);
            // Later exposures find -1 and leave the number alone, which may belong to another file
            // by then.
            descriptor_ = -1;
        }
        // False lets the window handle the event as usual.
        return false;
    }

private:
    int descriptor_;
};

}  // namespace

void NotifyFirstExposure(QWidget& window) {
    const char* named = std::getenv("QUILLMOOR_EXPOSED_FD");
    if (named == nullptr || *named == '\0') return;
    int descriptor = std::atoi(named);
    window.winId();  // makes the window handle
    QWindow* handle = window.windowHandle();
    if (handle == nullptr) return;
    handle->installEventFilter(new ExposureWatch(handle, descriptor));
}
