// Starting and stopping the engine's pending work (xPending) with the engine:
// the schedule is opened after the other objects exist and what fell due
// while no engine ran is served at once; it stops before them.
#pragma once

#include "engine/EngineObjects.h"

// Creates the pending work over the store access and its ticker, which
// serves it when its earliest job is due.
void StartPendingWork(EngineObjects& objects);

// Stops the ticker, then closes the pending work; the schedule keeps it.
void StopPendingWork(EngineObjects& objects);
