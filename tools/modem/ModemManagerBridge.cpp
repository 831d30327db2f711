#include "tools/modem/ModemProgram.h"
#include "tools/modem/ModemLog.h"

namespace modem {

int RunModemManager(const ModemOptions&) {
    LogError("ModemManager is not bridged in this build yet");
    return 1;
}

}  // namespace modem
