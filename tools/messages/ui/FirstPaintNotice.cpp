/*
 * Reports the first paint of a filled list to the descriptor named in the environment. An event
 * filter on the list's viewport waits for a paint while the model has rows, then writes the line
 * and closes the descriptor from the event loop.
 */
#include "tools/messages/ui/FirstPaintNotice.h"

#include <unistd.h>

#include <QAbstractItemView>
#include <QEvent>
#include <QTimer>
#include <cstdlib>

namespace {

class PaintWatch : public QObject {
public:
    PaintWatch(QAbstractItemView* list, int descriptor) : QObject(list), list_(list), descriptor_(descriptor) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && descriptor_ >= 0 && list_->model() != nullptr &&
            list_->model()->rowCount() > 0) {
            // Told after the paint, which this event is still on its way to.
            int descriptor = descriptor_;
            // Cleared at once, so further paints before the timer runs neither write again nor
            // close the descriptor twice.
            descriptor_ = -1;
            QTimer::singleShot(0, [descriptor] {
                static constexpr char kLine[] = "exposed\n";
                (void)!::write(descriptor, kLine, sizeof kLine - 1);
                ::close(descriptor);
            });
        }
        // The event is never swallowed; the list still paints itself.
        return false;
    }

private:
    QAbstractItemView* list_;
    int descriptor_;
};

}  // namespace

void NotifyFirstListPaint(QAbstractItemView& list) {
    const char* named = std::getenv("QUILLMOOR_EXPOSED_FD");
    if (named == nullptr || *named == '\0') return;
    // Item views paint on their viewport, so the filter sits there. The watch is a child of the
    // list and is deleted with it.
    list.viewport()->installEventFilter(new PaintWatch(&list, std::atoi(named)));
}
