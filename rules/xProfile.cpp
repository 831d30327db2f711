/*
 * Keeps the profile names in an array and exchanges them with their file, one name a line. Load
 * fills the array and has CreateFile write the default names first if the file cannot be opened;
 * Save and CreateFile share one writer, which differs only in the place it reports. count_
 * separates used entries from free ones, and Load and AddProfile both append there. Load does not
 * empty the list, so calling it again without Clear would add the names a second time.
 */
#include "rules/xProfile.h"

#include <cstdio>

#include "foundation/DataFiles.h"
#include "foundation/FatalError.h"
#include "foundation/Settings.h"
#include "platform/base/Utf.h"
#include "rules/DataFile.h"
#include "rules/xRule.h"

namespace {

constexpr std::u16string_view kDefaultProfiles[] = {u"General", u"Home", u"Meeting", u"Outdoor", u"Sleep"};

OwnedFile OpenForReading() { return MyCreateFile(OutputDir(), u"Settings", u"", u"Profiles.dat", u"r"); }

// Replaces the profile file by `content`; failures end the program at `place`.
void WriteProfileFile(const std::string& content, std::u16string_view place) {
    switch (ReplaceDataFile(u"Settings", u"Profiles.dat", content)) {
        case ReplaceResult::Replaced:
            return;
        case ReplaceResult::CannotCreate:
            // FatalError does not return, so these cases need no break and cannot run into the
            // next one.
            FatalError(u"MyCreateFile failed.", place);
        case ReplaceResult::CannotWrite:
            FatalError(u"fwrite failed.", place);
        case ReplaceResult::CannotReplace:
            FatalError(u"ReplaceFileAtomically failed.", place);
    }
}

}  // namespace

xProfile::xProfile() { Load(); }

int xProfile::Load() {
    OwnedFile file = OpenForReading();
    if (!file) {
        CreateFile();
        file = OpenForReading();
        if (!file) return 0;
    }
    std::u16string name;
    while (!AtEndOfFile(file.get())) {
        xRule::ReadField(file.get(), name, u'\n', LEN_PROFILE);
        // Checked between reading and storing: a seventeenth name would go to names_[16], one past
        // the end of the array.
        if (count_ == MAX_PROFILE) FatalError(u"MAX_PROFILE exeed!", u"xProfile::Load");
        names_[count_++] = name;
    }
    return 0;
}

std::string xProfile::FileText() const {
    std::string text;
    for (DWORD position = 0; position < count_; ++position) {
        text += platform::ToUtf8(names_[position]);
        text += '\n';
    }
    return text;
}

int xProfile::Save() {
    SaveFileText(FileText());
    return 0;
}

void xProfile::SaveFileText(const std::string& text) { WriteProfileFile(text, u"xProfile::Save"); }

int xProfile::CreateFile() {
    std::string text;
    for (std::u16string_view name : kDefaultProfiles) {
        text += platform::ToUtf8(name);
        text += '\n';
    }
    WriteProfileFile(text, u"xProfile::CreateFile");
    return 0;
}

DWORD xProfile::AddProfile(std::u16string_view name) {
    if (count_ == MAX_PROFILE) FatalError(u"MAX_PROFILE exeed!", u"xProfile::AddProfile");
    // The text is copied before the entry is assigned, so `name` may even be a view of a name in
    // this list.
    names_[count_] = std::u16string(name);
    return count_++;
}

int xProfile::Clear() {
    for (DWORD position = 0; position < count_; ++position) names_[position].clear();
    count_ = 0;
    return 0;
}
