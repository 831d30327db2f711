// What the interchange tests read back from the store: each message of a
// folder as a plain record that compares whole.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/messaging/MapiSession.h"

namespace interchangetest {

struct StoredAttachment {
    std::u16string name;
    std::u16string contentType;
    std::vector<unsigned char> data;
    bool operator==(const StoredAttachment&) const = default;
};

struct StoredSms {
    std::u16string folder;
    std::u16string sender;
    std::vector<std::u16string> recipients;
    std::u16string text;
    std::int64_t time = 0;      // delivery time, milliseconds since 1970
    std::int64_t sentTime = 0;  // submit time, 0 when none
    std::uint32_t flags = 0;
    std::u16string messageClass;
    std::vector<StoredAttachment> attachments;
    bool operator==(const StoredSms&) const = default;
};

std::ostream& operator<<(std::ostream& out, const StoredSms& sms);

// The messages of the folder path, in table order.
std::vector<StoredSms> MessagesIn(IMAPISession* session, std::u16string_view path);
// Every message of the four SMS folders of the kinds.
std::vector<StoredSms> KindFolderMessages(IMAPISession* session);

}  // namespace interchangetest
