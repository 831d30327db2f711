// Property values made in place, for the lists given to SetProps,
// ModifyRecipients and the like:
//   SPropValue props[] = {TextPropValue(PR_SUBJECT, text.c_str()),
//                         NumberPropValue(PR_MESSAGE_FLAGS, 0)};
// A text value points at the caller's text, which must outlive the value;
// the value owns nothing and is never freed.
#pragma once

#include "platform/messaging/MapiTypes.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

// A PT_UNICODE value of `tag` pointing at `text` (zero-terminated).
inline SPropValue TextPropValue(ULONG tag, const char16_t* text) {
    PropValueUnion data{};
    // The platform only reads the texts of the values it is given.
    data.lpszW = const_cast<char16_t*>(text);
    return SPropValue{tag, 0, data};
}

// A PT_LONG value of `tag`.
inline SPropValue NumberPropValue(ULONG tag, ULONG number) {
    PropValueUnion data{};
    data.ul = number;
    return SPropValue{tag, 0, data};
}

// A PT_SYSTIME value of `tag`.
inline SPropValue TimePropValue(ULONG tag, FILETIME time) {
    PropValueUnion data{};
    data.ft = time;
    return SPropValue{tag, 0, data};
}

#pragma GCC visibility pop
