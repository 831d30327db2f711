/*
 * Logs on to the contacts store, passes each contact in the folder to a callback and logs off.
 * Each step uses the object from the step before without a further check, which relies on
 * FatalError not returning.
 */
#include "rules/ContactWalk.h"

#include <memory>

#include "foundation/FatalError.h"
#include "platform/contacts/PocketOutlook.h"

void ForEachContact(std::u16string_view place, const std::function<void(const platform::ContactRecord&)>& visit) {
    std::unique_ptr<IPOutlookApp> app;
    if (FAILED(CreatePOutlookApp(app))) FatalError(u"CoCreateInstance failed.", place);
    if (FAILED(app->Logon(nullptr))) FatalError(u"Logon failed.", place);
    std::unique_ptr<IFolder> folder;
    if (FAILED(app->GetDefaultFolder(olFolderContacts, folder))) FatalError(u"GetDefaultFolder failed.", place);
    std::unique_ptr<IPOutlookItemCollection> items;
    if (FAILED(folder->get_Items(items))) FatalError(u"get_Items failed.", place);
    int count = 0;
    if (FAILED(items->get_Count(&count))) FatalError(u"get_Count failed.", place);
    // The collection counts from 1, so the last valid number is `count` itself.
    for (int number = 1; number <= count; ++number) {
        std::unique_ptr<IContact> item;
        if (FAILED(items->Item(number, item))) FatalError(u"pItemCol failed.", place);
        const platform::ContactRecord* contact = nullptr;
        if (FAILED(item->GetProps(contact))) FatalError(u"GetProps failed.", place);
        visit(*contact);
    }
    // The collection and the folder came from the logged-on session, so they are released before
    // it ends.
    items.reset();
    folder.reset();
    app->Logoff();
}
