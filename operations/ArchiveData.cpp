/*
 * Opens the archive's record file in two steps, because "rb+" fails on a missing file while "ab+"
 * creates it but forces every write to the end.
 */
#include "operations/ArchiveData.h"

#include <string>

#include "foundation/DataFiles.h"
#include "foundation/FatalError.h"
#include "foundation/Settings.h"

OwnedFile OpenArchiveData(std::u16string_view place) {
    std::u16string output = OutputDir();
    if (!MyCreateFile(output, u"smsBackup", u"", u"Messages.dat", u"ab+")) FatalError(u"MyCreateFile failed.", place);
    OwnedFile file = MyCreateFile(output, u"smsBackup", u"", u"Messages.dat", u"rb+");
    if (!file) FatalError(u"MyCreateFile failed.", place);
    // setvbuf must come before any other operation on the stream.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    return file;
}
