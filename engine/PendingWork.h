// Starting and stopping the engine's pending work (xPending) with the engine:
// the schedule is opened after the other objects exist and what fell due
// while no engine ran is served at the first beat; it stops before them.
#pragma once

#include "engine/EngineObjects.h"

// Creates the pending work over the store access and its ticker, which
// serves it about every PENDING_BEAT_MS.
void StartPendingWork(EngineObjects& objects);

// Stops the ticker, then closes the pending work; the schedule keeps it.
void StopPendingWork(EngineObjects& objects);

// Often enough that a reply leaves within a second of its time.
inline constexpr int PENDING_BEAT_MS = 250;
