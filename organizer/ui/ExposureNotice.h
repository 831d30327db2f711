// Tells a waiting program when a window is first on the screen: when the
// environment variable QUILLMOOR_EXPOSED_FD names an open descriptor, a line
// "exposed" is written to it at the window's first exposure and the
// descriptor is closed. Benchmarks time a start with it; without the
// variable nothing happens.
#pragma once

class QWidget;

// Watches `window` (a top-level widget that has been shown or is about to be).
void NotifyFirstExposure(QWidget& window);
