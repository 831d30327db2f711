// The tour of Messages' windows as a user meets them, shared by the
// screenshot program and the test that every window fits the screen: a
// device with a few messages of an ordinary day, Messages opened on it at
// the size it takes on this screen, then its folders, a message with an
// attachment, a reply being written and a conversation.
#pragma once

#include <QString>
#include <functional>

class QWidget;

// Called for each stop of the tour with the window on the screen (the
// Messages window or its compose window) and the stop's name (such as
// "messages-list").
using TourStop = std::function<void(QWidget& window, const QString& name)>;

// Makes a temporary device, takes the tour on it and removes the device.
// Returns false, with the reason on standard error, when Messages could not
// start or a stop could not be reached; the stops before were visited.
bool TakeMessagesTour(const TourStop& stop);
