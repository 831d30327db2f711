// A walk over the phone's contacts through the contacts object model, as the
// engine's contacts cache and the organizer's criteria dialog both make it:
// log on, open the contacts folder, read each contact's properties in one
// call (served from the folder's snapshot), log off.
#pragma once

#include <functional>
#include <string_view>

#include "platform/contacts/ContactStore.h"

// Calls `visit` with every contact, in the folder's order. A failed call ends
// the program through FatalError at `place`: "CoCreateInstance failed.",
// "Logon failed.", "GetDefaultFolder failed.", "get_Items failed.",
// "get_Count failed.", "pItemCol failed." or "GetProps failed.". The record
// lives only for the call.
void ForEachContact(std::u16string_view place, const std::function<void(const platform::ContactRecord&)>& visit);
