/*
 * Runs the contacts subcommands: a dispatcher takes off the first argument and hands the rest to
 * one handler, which parses it, calls the contact store and prints plain lines or one JSON value.
 * Field texts are UTF-16 in a record and become UTF-8 when printed. Adding and importing both keep
 * a field on one line, but typed text with a line break is refused, while an imported card has its
 * breaks turned into spaces. Exit code 0 means done, 1 a failure of the store or the file, and 2
 * wrong usage.
 */
#include "tools/phone/ContactsApp.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/contacts/ContactStore.h"
#include "platform/base/Json.h"
#include "platform/base/Utf.h"
#include "tools/phone/VCard.h"

namespace phone {
namespace {

using platform::ContactProperty;
using platform::ContactRecord;

struct Field {
    const char* option;
    ContactProperty property;
};

// The options of "contacts add", one per field.
constexpr Field kFields[] = {
    {"--categories", ContactProperty::Categories},
    {"--title", ContactProperty::Title},
    {"--first", ContactProperty::FirstName},
    {"--middle", ContactProperty::MiddleName},
    {"--last", ContactProperty::LastName},
    {"--suffix", ContactProperty::Suffix},
    {"--mobile", ContactProperty::MobileTelephoneNumber},
    {"--home", ContactProperty::HomeTelephoneNumber},
    {"--home2", ContactProperty::Home2TelephoneNumber},
    {"--home-fax", ContactProperty::HomeFaxNumber},
    {"--business", ContactProperty::BusinessTelephoneNumber},
    {"--business2", ContactProperty::Business2TelephoneNumber},
    {"--business-fax", ContactProperty::BusinessFaxNumber},
    {"--assistant", ContactProperty::AssistantTelephoneNumber},
    {"--car", ContactProperty::CarTelephoneNumber},
    {"--pager", ContactProperty::PagerNumber},
    {"--radio", ContactProperty::RadioTelephoneNumber},
};

using platform::Json;

void PrintJson(const Json& value) { std::printf("%s\n", platform::JsonLine(value).c_str()); }

// Empty properties are written too, as empty strings, so each contact has the same keys. The cast
// from index to property relies on the ContactProperty values running from 0 to CONTACT_PROPERTIES
// - 1 without gaps.
Json ContactJson(CEOID oid, const ContactRecord& record) {
    Json json = {{"id", oid}};
    for (std::size_t i = 0; i < platform::CONTACT_PROPERTIES; ++i) {
        auto property = static_cast<ContactProperty>(i);
        json[std::string(platform::ContactPropertyName(property))] = platform::ToUtf8(record[property]);
    }
    return json;
}

// Categories and telephone numbers appear when they hold text; the two names and the space between
// them are always written, so a contact 7 with the first name Ann alone starts "7  Ann ".
std::string ContactLine(CEOID oid, const ContactRecord& record) {
    std::string line = std::to_string(oid) + "  " + platform::ToUtf8(record[ContactProperty::FirstName]) + " " +
                       platform::ToUtf8(record[ContactProperty::LastName]);
    if (!record[ContactProperty::Categories].empty()) {
        line += "  [" + platform::ToUtf8(record[ContactProperty::Categories]) + "]";
    }
    for (std::size_t i = 0; i < platform::TELEPHONE_NUMBERS; ++i) {
        // The telephone properties have to follow one another from FIRST_TELEPHONE_NUMBER on,
        // because the index is simply added to it.
        auto property = static_cast<ContactProperty>(static_cast<std::size_t>(platform::FIRST_TELEPHONE_NUMBER) + i);
        if (record[property].empty()) continue;
        line += "  " + std::string(platform::ContactPropertyName(property)) + "=" + platform::ToUtf8(record[property]);
    }
    return line;
}

// Stops at the first field with a CR or LF and names it in `error`, which stays untouched when the
// result is true.
bool OneLineFields(const ContactRecord& record, std::string* error) {
    for (std::size_t i = 0; i < platform::CONTACT_PROPERTIES; ++i) {
        const std::u16string& text = record.values[i];
        if (text.find_first_of(u"\r\n") != std::u16string::npos) {
            *error = std::string(platform::ContactPropertyName(static_cast<ContactProperty>(i))) +
                     " must be one line";
            return false;
        }
    }
    return true;
}

int Add(const Arguments& arguments) {
    std::vector<std::string> options;
    // The parser's options come from the same table that fills the record below, so a new row in
    // kFields is enough for a new option.
    for (const Field& field : kFields) options.push_back(field.option);
    CommandLine line(arguments, options);
    if (!line.Valid()) return UsageError(line.Error());
    // Either name will do. The test asks whether the option was given, not what its text is.
    if (!line.Positional().empty() || (!line.Value("--first") && !line.Value("--last"))) {
        return UsageError("usage: quillphone contacts add --first F --last L [options] [--json]");
    }
    ContactRecord record;
    for (const Field& field : kFields) {
        if (auto value = line.Value(field.option)) record[field.property] = platform::FromUtf8(*value);
    }
    std::string error;
    // Checked before the store is called, so a refused contact leaves nothing behind.
    if (!OneLineFields(record, &error)) return UsageError(error);
    CEOID oid = 0;
    if (FAILED(platform::AddContact(record, &oid))) {
        return ToolError("the contact cannot be added", 1);
    }
    if (line.Json()) {
        // The output shows the record as built here with the new id; it is not read back from the
        // store.
        PrintJson(ContactJson(oid, record));
    } else {
        std::printf("%s\n", ContactLine(oid, record).c_str());
    }
    return 0;
}

int ListAll(const Arguments& arguments) {
    CommandLine line(arguments, {});
    if (!line.Valid()) return UsageError(line.Error());
    std::vector<platform::StoredContact> contacts;
    if (FAILED(platform::ListContacts(contacts))) {
        return ToolError("the contacts cannot be read", 1);
    }
    if (line.Json()) {
        // Made an array from the start, so that no contacts print as [] and not as null.
        Json json = Json::array();
        for (const auto& contact : contacts) json.push_back(ContactJson(contact.oid, contact.record));
        PrintJson(json);
    } else {
        for (const auto& contact : contacts) std::printf("%s\n", ContactLine(contact.oid, contact.record).c_str());
    }
    return 0;
}

int Remove(const Arguments& arguments) {
    CommandLine line(arguments, {});
    if (!line.Valid()) return UsageError(line.Error());
    if (line.Positional().size() != 1) return UsageError("usage: quillphone contacts remove ID [--json]");
    const std::string& text = line.Positional()[0];
    char* end = nullptr;
    unsigned long oid = std::strtoul(text.c_str(), &end, 10);
    // "12x" stops at the x and is refused, as is "abc", which gives 0. The upper limit keeps the
    // cast to the 32-bit CEOID below from cutting a larger number: 4294967297 would otherwise
    // become contact 1.
    if (text.empty() || *end != '\0' || oid == 0 || oid > 0xFFFFFFFFul) {
        return UsageError("ID must be a contact id that contacts list prints");
    }
    HRESULT result = platform::RemoveContact(static_cast<CEOID>(oid));
    // Has to come before the FAILED test, which is true for E_INVALIDARG as well and would hide
    // the message about an unknown id.
    if (result == E_INVALIDARG) {
        return ToolError("no contact " + text, 1);
    }
    if (FAILED(result)) {
        return ToolError("the contact cannot be removed", 1);
    }
    if (line.Json()) {
        PrintJson({{"id", oid}, {"removed", true}});
    } else {
        std::printf("%lu: removed\n", oid);
    }
    return 0;
}

// Brings a parsed card into the form in which the store holds a contact, so that Import can
// compare the two value by value.
ContactRecord RecordOf(const VCardContact& card) {
    ContactRecord record;
    record[ContactProperty::Categories] = card.categories;
    record[ContactProperty::Title] = card.title;
    record[ContactProperty::FirstName] = card.firstName;
    record[ContactProperty::MiddleName] = card.middleName;
    record[ContactProperty::LastName] = card.lastName;
    record[ContactProperty::Suffix] = card.suffix;
    for (std::size_t i = 0; i < kTelephoneCount; ++i) {
        // Entry i of the card's telephones goes to the i-th telephone property, so both must keep
        // the same order.
        record[static_cast<ContactProperty>(static_cast<std::size_t>(platform::FIRST_TELEPHONE_NUMBER) + i)] =
            card.telephones[i];
    }
    // One line per field, as the contacts application's edit boxes hold them.
    for (std::u16string& text : record.values) {
        for (char16_t& c : text) {
            // Each character is replaced by itself, so a CR LF pair becomes two spaces and the
            // length stays the same.
            if (c == u'\n' || c == u'\r') c = u' ';
        }
    }
    return record;
}

// Problems in single cards are reported and counted but do not stop the import or change its exit
// code; a failing store call does both.
int Import(const Arguments& arguments) {
    CommandLine line(arguments, {});
    if (!line.Valid()) return UsageError(line.Error());
    if (line.Positional().size() != 1) return UsageError("usage: quillphone contacts import FILE.vcf [--json]");
    const std::string& fileName = line.Positional()[0];
    // Binary mode hands the line ends to the parser as they are in the file.
    std::ifstream file(fileName, std::ios::binary);
    if (!file) {
        return ToolError(fileName + " cannot be read", 1);
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    VCardResult cards = ParseVCards(bytes.str());
    for (const VCardProblem& problem : cards.problems) {
        // Problems go to stderr, so that under "--json" the standard output holds the JSON alone.
        std::fprintf(stderr, "%s:%zu: %s\n", fileName.c_str(), problem.line, problem.message.c_str());
    }
    // A card whose contact the database holds already, field for field (an
    // earlier import of the same file, a card repeated in it), is not added
    // again.
    std::vector<platform::StoredContact> existing;
    if (FAILED(platform::ListContacts(existing))) {
        std::fputs("quillphone: the contacts cannot be read\n", stderr);
        return 1;
    }
    // The key is the whole list of values in property order, without the id, since a card has no
    // id to compare.
    std::set<std::vector<std::u16string>> known;
    for (const platform::StoredContact& contact : existing) {
        known.insert(std::vector<std::u16string>(contact.record.values.begin(), contact.record.values.end()));
    }
    std::vector<std::pair<CEOID, ContactRecord>> imported;
    std::size_t alreadyThere = 0;
    for (const VCardContact& card : cards.contacts) {
        ContactRecord record = RecordOf(card);
        // One insert both looks the record up and remembers it. With an empty database and a file
        // that holds the same card twice, the first insert succeeds and the second does not: 1
        // imported, 1 already there.
        if (!known.insert(std::vector<std::u16string>(record.values.begin(), record.values.end())).second) {
            ++alreadyThere;
            continue;
        }
        CEOID oid = 0;
        if (FAILED(platform::AddContact(record, &oid))) {
            // Contacts added before this point stay in the database, and no summary of them is
            // printed.
            return ToolError("a contact cannot be added; the import stops", 1);
        }
        imported.emplace_back(oid, record);
    }
    if (line.Json()) {
        Json json = {{"imported", Json::array()}, {"problems", Json::array()}};
        for (const auto& [oid, record] : imported) json["imported"].push_back(ContactJson(oid, record));
        for (const VCardProblem& problem : cards.problems) {
            json["problems"].push_back(Json{{"line", problem.line}, {"message", problem.message}});
        }
        json["already_there"] = alreadyThere;
        PrintJson(json);
    } else {
        std::printf("imported %zu contacts, %zu problems, %zu already there\n", imported.size(),
                    cards.problems.size(), alreadyThere);
    }
    return 0;
}

}  // namespace

int Contacts(const Arguments& arguments) {
    if (arguments.empty()) return UsageError("usage: quillphone contacts add|list|remove|import ...");
    // Taking the subcommand off lets the handlers count their positional arguments from 0. The
    // empty case has returned above, so begin() + 1 is valid.
    Arguments rest(arguments.begin() + 1, arguments.end());
    const std::string& command = arguments[0];
    if (command == "add") return Add(rest);
    if (command == "list") return ListAll(rest);
    if (command == "remove") return Remove(rest);
    if (command == "import") return Import(rest);
    return UsageError("unknown contacts command " + command);
}

}  // namespace phone
