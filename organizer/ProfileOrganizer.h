// The profile organizer's rules: the profile names as an alphabetical list
// edited in place, "Create Profile", "Rename Profile", "Delete Profile", and
// OK, which replaces the organizer's profile list and its file.
//
// Each row remembers the profile it was loaded as (two profiles may share a
// name), so that OK can carry every rule's profile bits and CurrentProfile
// over to the positions the profiles have afterwards: a profile keeps its
// rules wherever its name sorts, a new profile starts with none, and a
// deleted profile's bit is cleared in every rule. A rule on in all 16
// positions ("All Profiles") stays on in all 16.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "organizer/OrganizerSave.h"
#include "platform/base/WinTypes.h"
#include "rules/xProfile.h"
#include "rules/xRule.h"

// Longest name a row takes (the editor refuses more while typing).
inline constexpr std::size_t LEN_PROFILE_NAME = 99;

struct ProfileRow {
    std::u16string name;
    // The position the profile had when the organizer opened; none for a
    // profile created here.
    std::optional<DWORD> origin;
};

class ProfileOrganizer {
public:
    // The rows of `profiles`, sorted. Both objects must outlive the organizer.
    ProfileOrganizer(xProfile& profiles, xRule& rules);

    const std::vector<ProfileRow>& Rows() const { return rows_; }
    bool Editing() const { return editing_; }
    bool Creating() const { return creating_; }

    // "Create Profile": with 16 rows nothing happens and false is returned
    // (the view beeps); otherwise a row "New Profile" is inserted in its
    // place, the creating flag is set and true is returned: the view starts
    // editing NewRow().
    bool CreateProfile();
    std::size_t NewRow() const { return newRow_; }
    // The view started editing a row's name.
    void BeginEdit();
    // The edit of `row` ended with `text` ("" when it was cancelled). A new
    // row is replaced by a row named `text`, or dropped when it is empty; a
    // renamed row gets `text` in its alphabetical place unless it is empty.
    // Both flags are cleared. Returns the row that holds the edited profile
    // afterwards, none when it was dropped.
    std::optional<std::size_t> EndEdit(std::size_t row, std::u16string_view text);
    // "Delete Profile" on `row`, without a question.
    void DeleteProfile(std::size_t row);

    // OK. Ignored while a name is edited (none). Otherwise, on the tables'
    // thread: the profile list becomes the rows' names (each at most
    // LEN_PROFILE_NAME characters); every rule's bits 0 to 15 and
    // CurrentProfile follow their profiles to the new positions (a deleted
    // current profile: CurrentProfile is lowered to the last position when it
    // points past it); the rule table is made ready to be saved. Returns what
    // to write: the profile file, CurrentProfile when it changes, and the rule
    // table, whose save asks the engine to refresh (OrganizerSave::Write).
    [[nodiscard]] std::optional<OrganizerSave> Ok();

private:
    std::size_t Insert(ProfileRow row);

    xProfile& profiles_;
    xRule& rules_;
    std::vector<ProfileRow> rows_;
    bool editing_ = false;
    bool creating_ = false;
    std::size_t newRow_ = 0;
};
