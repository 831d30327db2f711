#include "operations/ArchiveData.h"

#include <string>

#include "foundation/datafiles.h"
#include "foundation/fatal.h"
#include "foundation/settings.h"

std::FILE* OpenArchiveData(std::u16string_view place) {
    std::u16string output = OutputDir();
    std::FILE* file = MyCreateFile(output, u"smsBackup", u"", u"Messages.dat", u"ab+");
    if (file == nullptr) FatalError(u"MyCreateFile failed.", place);
    std::fclose(file);
    file = MyCreateFile(output, u"smsBackup", u"", u"Messages.dat", u"rb+");
    if (file == nullptr) FatalError(u"MyCreateFile failed.", place);
    std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}
