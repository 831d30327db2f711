// The engine's objects that live as long as the process: created in order by
// BeginApp (profile list, rule table, contacts cache, store access, id stack,
// pending work and its ticker) and destroyed in reverse order by EndApp. The
// store watch and the command handling reach them through one EngineObjects;
// a member is null outside its life, and the store watch looks at nothing
// that is null.
//
// Used from the engine window's thread only.
#pragma once

#include <memory>

#include "engine/PendingWorkTicker.h"
#include "engine/WatchBarrier.h"
#include "engine/xCache.h"
#include "engine/xPending.h"
#include "engine/xStack.h"
#include "platform/windows/Window.h"
#include "rules/xProfile.h"
#include "rules/xRule.h"
#include "store/xStore.h"

struct EngineObjects {
    HWND window = nullptr;
    std::unique_ptr<xProfile> profiles;
    std::unique_ptr<xRule> rules;
    std::unique_ptr<xCache> cache;
    std::unique_ptr<xStore> store;
    std::unique_ptr<xStack> stack;
    // The pending work (replies waiting for their delay, repeating tones),
    // served when the ticker finds it due.
    std::unique_ptr<xPending> pending;
    std::unique_ptr<PendingWorkTicker> ticker;
    // Delays the id stack's TurnOn until the changes made while it was off
    // have passed the store watch.
    WatchBarrier barrier;
};
