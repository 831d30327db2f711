// Tells a waiting program when the message list is first painted with its
// rows: when the environment variable QUILLMOOR_EXPOSED_FD names an open
// descriptor, a line "exposed" is written to it at the list's first paint
// that shows a row, and the descriptor is closed. Benchmarks time a start
// with it; without the variable nothing happens.
#pragma once

class QAbstractItemView;

void NotifyFirstListPaint(QAbstractItemView& list);
