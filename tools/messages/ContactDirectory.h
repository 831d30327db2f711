// The names the phone's contacts give to telephone numbers, for showing a
// sender or recipient by name, finding messages by a contact's name and
// picking a recipient. Numbers compare by their digits (and a leading "+"),
// so "+36 20 123-4567" and "+36201234567" are one number.
#pragma once

#include <string>
#include <vector>

namespace messages {

// The number with only its digits and a leading "+".
std::u16string NormalizedNumber(const std::u16string& number);

// The text in lower case, for comparing without regard to letter case.
std::u16string Lowered(const std::u16string& text);

class ContactDirectory {
public:
    struct Entry {
        std::u16string name;    // first, middle and last name, else the title
        std::u16string number;  // one of the contact's telephone numbers, as written
    };

    // Reads the contacts; false (and none known) when they cannot be read.
    bool Load();

    // The name of the contact with this number, or "" when none has it.
    std::u16string NameFor(const std::u16string& number) const;
    // The name for a number, or the number itself when no contact has it.
    std::u16string Shown(const std::u16string& number) const;
    // The normalized numbers of the contacts whose name contains `text`
    // without regard to letter case.
    std::vector<std::u16string> NumbersNamed(const std::u16string& text) const;
    // Every contact's every number, for picking a recipient.
    const std::vector<Entry>& Entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
    std::vector<std::u16string> normalized_;  // entries_' numbers, normalized
};

}  // namespace messages
