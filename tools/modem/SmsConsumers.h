// The other programs that take SMS off a modem through ModemManager, as
// quillmodem --modemmanager does: the SMS applications of Linux phones. Two
// consumers race for each SMS (whoever sees it first deletes it from the
// modem), so quillmodem warns when it finds one at its start.
#pragma once

#include <string>
#include <vector>

namespace modem {

// The session-bus names of the known consumers that are owned now, in the
// order of the known list; none when the session bus cannot be reached.
std::vector<std::string> RunningSmsConsumers();

// Logs one warning per running consumer (LogError): what it is and that one
// of them must be the SMS consumer.
void WarnOfOtherSmsConsumers();

}  // namespace modem
