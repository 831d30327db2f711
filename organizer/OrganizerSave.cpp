/*
 * Puts the texts copied at OK on the disk, skipping each optional part that is absent.
 */
#include "organizer/OrganizerSave.h"

#include "foundation/Settings.h"
#include "organizer/RuleFileCheck.h"
#include "rules/xProfile.h"
#include "rules/xRule.h"

void OrganizerSave::Write() const {
    if (profileText) xProfile::SaveFileText(*profileText);
    if (currentProfile) SetRegistryNum(u"CurrentProfile", *currentProfile);
    // Looks at the old rule file, so it must run before the next line overwrites it.
    KeepUnreadableRuleFile();
    xRule::SaveFileText(ruleText);
}
