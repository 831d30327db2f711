// Opening the backup archive's record file, shared by backup and restore.
#pragma once

#include <string_view>

#include "foundation/OwnedFile.h"

// "Messages.dat" in "smsBackup" under the output directory, created when
// missing ("ab+", closed again) and opened for reading and writing at any
// position ("rb+"), unbuffered so that what other programs wrote is seen at
// once and every write reaches the file whole. A failed open ends the
// program with "MyCreateFile failed." at `place`.
OwnedFile OpenArchiveData(std::u16string_view place);
