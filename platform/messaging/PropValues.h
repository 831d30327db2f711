// Property values made in place, for the lists given to SetProps,
// ModifyRecipients and the like:
//   SPropValue props[] = {TextPropValue(PR_SUBJECT, text.c_str()),
//                         NumberPropValue(PR_MESSAGE_FLAGS, 0)};
// A text value points at the caller's text, which must outlive the value;
// the value owns nothing and is never freed.
#pragma once

#include <span>
#include <string>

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

// The bytes `values` take when stored, as the phone's SMS transport counts
// a message's PR_MESSAGE_SIZE: texts with their terminator in UTF-16,
// numbers and times at their width, binaries at their length; values of
// other types count nothing.
inline ULONG StoredSizeOf(std::span<const SPropValue> values) {
    ULONG size = 0;
    for (const SPropValue& value : values) {
        switch (PROP_TYPE(value.ulPropTag)) {
            case PT_UNICODE:
                size += static_cast<ULONG>((std::char_traits<char16_t>::length(value.Value.lpszW) + 1) *
                                           sizeof(char16_t));
                break;
            case PT_BINARY: size += value.Value.bin.cb; break;
            case PT_I2: size += 2; break;
            case PT_LONG:
            case PT_BOOLEAN: size += 4; break;
            case PT_SYSTIME:
            case PT_I8: size += 8; break;
            default: break;
        }
    }
    return size;
}

#pragma GCC visibility pop
