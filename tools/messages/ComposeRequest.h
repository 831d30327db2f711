// A compose window asked of the running messaging application by a second
// start (quilltmail --compose NUMBER): the second start leaves the number in
// the registry (HKEY_CURRENT_USER\Software\Quillmoor\Messages, value
// "Compose") and brings the running one to the front, which takes the
// number when it is activated. The platform's window messages carry numbers
// only, not a phone number's text.
#pragma once

#include <optional>
#include <string>

namespace messages {

// Leaves the number for the running instance; false when the registry
// refused it.
bool LeaveComposeRequest(const std::u16string& number);

// The number left by a second start, removed so that it is taken once;
// nullopt when none waits or it cannot be taken.
std::optional<std::u16string> TakeComposeRequest();

}  // namespace messages
