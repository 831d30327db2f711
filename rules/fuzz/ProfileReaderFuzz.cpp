// Feeds arbitrary bytes to the profile file reader. The reader must stay
// within its limits (sixteen names of at most 499 characters), end only with
// the list's own overflow report, and whatever it reads must be written back
// and read again unchanged.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "rules/fuzz/FuzzDevice.h"
#include "rules/xProfile.h"

namespace {

std::unique_ptr<xProfile> LoadProfiles(std::string_view bytes) {
    quillfuzz::WriteSettingsFile(u"Profiles.dat", bytes);
    try {
        return std::make_unique<xProfile>();
    } catch (const quillfuzz::FatalErrorRaised& raised) {
        if (raised.text != u"MAX_PROFILE exeed!" || raised.place != u"xProfile::Load") std::abort();
        return nullptr;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quillfuzz::SetUpDevice();
    std::unique_ptr<xProfile> first =
        LoadProfiles(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!first) return 0;
    if (first->Count() > MAX_PROFILE) std::abort();
    for (DWORD position = 0; position < first->Count(); ++position) {
        const std::u16string& name = first->Name(position);
        if (name.size() >= LEN_PROFILE || name.find(u'\n') != std::u16string::npos) std::abort();
    }

    std::string written = first->FileText();
    std::unique_ptr<xProfile> second = LoadProfiles(written);
    if (!second || second->Count() != first->Count()) std::abort();
    for (DWORD position = 0; position < first->Count(); ++position) {
        if (second->Name(position) != first->Name(position)) std::abort();
    }
    if (second->FileText() != written) std::abort();
    return 0;
}
