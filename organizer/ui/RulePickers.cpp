#include "organizer/ui/RulePickers.h"

RulePickers StandardPickers() {
    RulePickers pickers;
    return pickers;
}
