// Reading vCard files (versions 2.1, 3.0 and 4.0) into the phone's contact
// fields: the five name parts from N (or FN alone), the categories, and the
// telephone numbers sorted by their types into the eleven numbers a contact
// holds.
//
// A malformed card is reported with the line it starts or fails at and
// skipped; the cards around it are read as usual.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace phone {

// The eleven telephone numbers of a contact, in the contacts database's order.
enum class Telephone : std::size_t {
    Mobile, Home, Home2, HomeFax, Business, Business2, BusinessFax, Assistant, Car, Pager, Radio,
};
inline constexpr std::size_t kTelephoneCount = 11;

struct VCardContact {
    std::u16string title;        // N's honorific prefix
    std::u16string firstName;
    std::u16string middleName;
    std::u16string lastName;
    std::u16string suffix;
    std::u16string categories;   // joined with ", "
    std::array<std::u16string, kTelephoneCount> telephones;
};

struct VCardProblem {
    std::size_t line = 0;        // 1-based line of the file
    std::string message;
};

struct VCardResult {
    std::vector<VCardContact> contacts;
    std::vector<VCardProblem> problems;   // malformed cards and numbers that found no field
};

// Reads every card of `text` (the file's bytes, UTF-8, line feeds with or
// without carriage returns). Folded lines are unfolded, quoted-printable
// values (2.1) decoded, escapes ("\,", "\;", "\n", "\\") resolved.
//
// Telephone types: cell, mobile, pcs and text go to Mobile; fax with home to
// HomeFax, any other fax to BusinessFax; pager, car, radio and assistant
// (also x-radio, x-assistant) to their fields; home to Home then Home2; work
// to Business then Business2. A number without any of these types (voice,
// pref, none) and a number whose fields are taken goes to the first free of
// Mobile, Home, Home2, Business, Business2; when all are taken it is
// dropped and reported.
VCardResult ParseVCards(std::string_view text);

}  // namespace phone
