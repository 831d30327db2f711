/*
 * Edits a sorted copy of the profile names and rebuilds the profile list from it on OK. Each row
 * carries its opening position through inserts and renames, and Ok turns these into a map from old
 * to new positions. The map renumbers the rules' profile bits and CurrentProfile. Until Ok the
 * tables stay untouched, so dropping the object discards the edits.
 */
#include "organizer/ProfileOrganizer.h"

#include <algorithm>
#include <array>

#include "foundation/Settings.h"
#include "platform/base/Utf.h"

ProfileOrganizer::ProfileOrganizer(xProfile& profiles, xRule& rules) : profiles_(profiles), rules_(rules) {
    for (DWORD p = 0; p < profiles.Count(); ++p) Insert({profiles.Name(p), p});
}

std::size_t ProfileOrganizer::Insert(ProfileRow row) {
    const std::u16string key = platform::FoldCase(row.name);
    // Compares case-folded names, so case does not affect the order; a name equal to existing ones
    // goes after them.
    auto place = std::upper_bound(rows_.begin(), rows_.end(), key, [](const std::u16string& name, const ProfileRow& other) {
        return name < platform::FoldCase(other.name);
    });
    const std::size_t index = static_cast<std::size_t>(place - rows_.begin());
    rows_.insert(place, std::move(row));
    return index;
}

bool ProfileOrganizer::CreateProfile() {
    if (rows_.size() >= MAX_PROFILE) return false;
    newRow_ = Insert({u"New Profile", std::nullopt});
    creating_ = true;
    return true;
}

void ProfileOrganizer::BeginEdit() { editing_ = true; }

std::optional<std::size_t> ProfileOrganizer::EndEdit(std::size_t row, std::u16string_view text) {
    const bool creating = creating_;
    editing_ = false;
    creating_ = false;
    std::u16string name(text.substr(0, LEN_PROFILE_NAME));
    if (name.empty()) {
        // An empty text leaves a renamed row as it was; only a row just created is dropped.
        if (!creating) return row;
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
        return std::nullopt;
    }
    // The origin is copied before the erase destroys the row; without it the renamed profile would
    // count as new and lose its rules.
    ProfileRow edited{std::move(name), rows_[row].origin};
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
    return Insert(std::move(edited));
}

void ProfileOrganizer::DeleteProfile(std::size_t row) { rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row)); }

std::optional<OrganizerSave> ProfileOrganizer::Ok() {
    if (editing_) return std::nullopt;
    OrganizerSave save;
    profiles_.Clear();
    for (const ProfileRow& row : rows_) profiles_.AddProfile(std::u16string_view(row.name).substr(0, LEN_PROFILE_NAME));
    save.profileText = profiles_.FileText();

    // Where each profile of the opening went: its new position, or none.
    std::array<std::optional<DWORD>, MAX_PROFILE> moved;
    for (DWORD position = 0; position < rows_.size(); ++position) {
        if (rows_[position].origin) moved[*rows_[position].origin] = position;
    }
    // With 16 profiles this is 0xFFFF, one bit for each position.
    constexpr DWORD kProfileBits = (DWORD{1} << MAX_PROFILE) - 1;
    for (DWORD rule = 0; rule < rules_.Count; ++rule) {
        const DWORD old = rules_.Profiles[rule];
        // "All Profiles" ticked a rule in all 16 positions: it stays on in
        // every profile, those made later included.
        if ((old & kProfileBits) == kProfileBits) continue;
        // Built in a separate value, so a bit just set is not taken for an old one and moved
        // again. With profiles 0, 1 and 2 and profile 1 deleted, 2 moves to 1: a rule with bits
        // 110 loses bit 1, bit 2 becomes bit 1, and the result is 010.
        DWORD renumbered = old & ~kProfileBits;  // bits that name no profile stay as they are
        for (DWORD from = 0; from < MAX_PROFILE; ++from) {
            if (((old >> from) & 1) != 0 && moved[from]) renumbered |= DWORD{1} << *moved[from];
        }
        rules_.Profiles[rule] = renumbered;
    }
    const DWORD current = CurrentProfile();
    // If current profile 3 of four is deleted, three rows remain and 3 is lowered to 2. If profile
    // 1 is deleted instead, the value 1 stays and names whatever profile is now there. The test
    // for no rows also keeps size() - 1 from wrapping around.
    if (current < MAX_PROFILE && moved[current]) {
        if (*moved[current] != current) save.currentProfile = *moved[current];
    } else if (!rows_.empty() && current > rows_.size() - 1) {
        save.currentProfile = static_cast<DWORD>(rows_.size() - 1);
    }
    save.ruleText = rules_.PrepareSave();
    return save;
}
