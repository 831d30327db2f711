// IAttach: one attachment of a message, with its properties (PR_ATTACH_NUM,
// PR_ATTACH_SIZE, PR_ATTACH_METHOD, PR_ATTACH_FILENAME) and its data
// (PR_ATTACH_DATA_BIN, through OpenProperty).
//
// PR_ATTACH_NUM is the number the message gave the attachment and cannot be
// set. PR_ATTACH_SIZE is the size set with SetProps, or else the size of the
// data. A change of an attachment is reported as a "modified" event of its
// message with the tag PR_MESSAGE_ATTACHMENTS.
// Failure injection names: "IAttach::GetProps", "IAttach::SetProps",
// "IAttach::DeleteProps", "IAttach::OpenProperty".
#pragma once

#include "platform/messaging/MapiProp.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

class IAttach : public IMAPIProp {
public:
    static constexpr IID kIid = {0x9E1D0006, 0x4D51, 0x4C6D,
                                 {0x8A, 0x10, 0x51, 0x4D, 0x41, 0x50, 0x49, 0x06}};
};

#pragma GCC visibility pop
