// The name that the phone's programs put before what they tell on standard
// error ("quillphone: the phone has no SMS store"). The SMS transport and
// the store helpers also run inside quillmodem, which signs as itself.
#pragma once

namespace phone {

// "quillphone" unless SetProgramName changed it.
const char* ProgramName();

// Sets the name; `name` must live as long as the program (a literal). Call
// before other threads start.
void SetProgramName(const char* name);

}  // namespace phone
