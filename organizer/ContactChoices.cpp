#include "organizer/ContactChoices.h"

#include <memory>

#include "foundation/log.h"
#include "platform/PocketOutlook.h"
#include "rules/ContactName.h"

namespace {

constexpr std::size_t kMaxCategoryPieces = 100;

}  // namespace

void AddCategories(ChoiceBox& box, std::u16string_view list) {
    std::size_t start = 0;
    for (std::size_t piece = 0; piece < kMaxCategoryPieces; ++piece) {
        std::size_t comma = list.find(u',', start);
        std::u16string_view text = list.substr(start, comma == std::u16string_view::npos ? list.npos : comma - start);
        if (!text.empty() && text.front() == u' ') text.remove_prefix(1);
        box.AddUnique(text);
        if (comma == std::u16string_view::npos) return;
        start = comma + 1;
    }
}

void SelectContact(ChoiceBox& categories, ChoiceBox& contacts) {
    constexpr std::u16string_view kPlace = u"SelectContact";
    std::unique_ptr<IPOutlookApp> app;
    if (FAILED(CreatePOutlookApp(app))) FatalError(u"CoCreateInstance failed.", kPlace);
    if (FAILED(app->Logon(nullptr))) FatalError(u"Logon failed.", kPlace);
    std::unique_ptr<IFolder> folder;
    if (FAILED(app->GetDefaultFolder(olFolderContacts, folder))) FatalError(u"GetDefaultFolder failed.", kPlace);
    std::unique_ptr<IPOutlookItemCollection> items;
    if (FAILED(folder->get_Items(items))) FatalError(u"get_Items failed.", kPlace);
    int count = 0;
    if (FAILED(items->get_Count(&count))) FatalError(u"get_Count failed.", kPlace);
    std::u16string name;
    for (int number = 1; number <= count; ++number) {
        std::unique_ptr<IContact> item;
        if (FAILED(items->Item(number, item))) FatalError(u"pItemCol failed.", kPlace);
        const platform::ContactRecord* contact = nullptr;
        if (FAILED(item->GetProps(contact))) FatalError(u"GetProps failed.", kPlace);
        AddCategories(categories, (*contact)[platform::ContactProperty::Categories]);
        BuildContactName(*contact, name);
        contacts.Add(name);
    }
    categories.Add(u"All Category");
    contacts.Add(u"All Contact");
    items.reset();
    folder.reset();
    app->Logoff();
}
