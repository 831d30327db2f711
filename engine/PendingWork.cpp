/*
 * Ties the pending work to the ticker that runs it.
 */
#include "engine/PendingWork.h"

#include "platform/base/Clock.h"

void StartPendingWork(EngineObjects& objects) {
    objects.pending = std::make_unique<xPending>(*objects.store);
    EngineObjects* engine = &objects;
    objects.ticker = std::make_unique<PendingWorkTicker>([engine]() -> PendingWorkTicker::Next {
        if (!engine->pending) return std::nullopt;
        // A true result asks for another call at once, as the time returned is already due.
        if (engine->pending->ServeDue()) return platform::ClockMs();
        return engine->pending->NextDueMs();
    });
}

void StopPendingWork(EngineObjects& objects) {
    // The ticker's function reads pending through a raw pointer, so the ticker goes first.
    objects.ticker.reset();
    objects.pending.reset();
}
