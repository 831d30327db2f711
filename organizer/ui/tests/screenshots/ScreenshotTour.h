// The tour of the organizer's windows: on a device of its own with a few
// rules, contacts, messages and tones, the main window's pages and tray
// menu, the commands' message boxes and every dialog, each handed to the
// taker (which saves it, and lets a test inspect it first).
#pragma once

#include "organizer/ui/tests/screenshots/ScreenshotTaker.h"

// Runs the tour; false when the organizer could not start.
bool TakeEveryScreenshot(ScreenshotTaker& taker);
