#include "engine/PendingWork.h"

void StartPendingWork(EngineObjects& objects) {
    objects.pending = std::make_unique<xPending>(*objects.store);
    EngineObjects* engine = &objects;
    objects.ticker = std::make_unique<PendingWorkTicker>(std::chrono::milliseconds(PENDING_BEAT_MS), [engine] {
        return engine->pending && engine->pending->ServeDue();
    });
}

void StopPendingWork(EngineObjects& objects) {
    objects.ticker.reset();
    objects.pending.reset();
}
