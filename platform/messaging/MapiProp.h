// IMAPIProp: the properties of a store, folder, message or attachment.
//
// Properties are addressed by tag. Changes are committed when they are made
// and reported to advise sinks as one "modified" event with the tags changed.
// Failure injection names are the interface's own: "IMessage::GetProps",
// "IMsgStore::GetProps", "IMAPIFolder::SetProps", "IAttach::OpenProperty"...
#pragma once

#include "platform/base/Com.h"
#include "platform/messaging/MapiStream.h"
#include "platform/messaging/MapiTypes.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

class IMAPIProp : public IUnknown {
public:
    static constexpr IID kIid = {0x9E1D0005, 0x4D51, 0x4C6D,
                                 {0x8A, 0x10, 0x51, 0x4D, 0x41, 0x50, 0x49, 0x05}};

    // Reads the properties named by `tags` (all stored properties when
    // `tags` is null) into one new buffer that the caller frees with
    // MAPIFreeBuffer: *count values in the order asked for. A property the
    // object lacks comes back as PROP_TAG(PT_ERROR, its id) with
    // err = MAPI_E_NOT_FOUND; that is no failure, the call still returns S_OK.
    // Texts are UTF-16 (MAPI_UNICODE is the only form).
    virtual HRESULT GetProps(const SPropTagArray* tags, ULONG flags, ULONG* count,
                             SPropValue** values) = 0;
    // Writes `count` values. A value of type PT_NULL, PT_UNSPECIFIED or
    // PT_ERROR is skipped, a PT_UNICODE value with a null text removes the
    // property, and computed properties (entry ids, object type, attachment
    // number, subfolders) are left unchanged. `problems` may be null; no
    // problems are ever reported.
    virtual HRESULT SetProps(ULONG count, const SPropValue* values,
                             SPropProblemArray** problems) = 0;
    // Removes the named properties.
    virtual HRESULT DeleteProps(const SPropTagArray* tags, SPropProblemArray** problems) = 0;
    // A stream over a text or binary property (PR_BODY_W of a message,
    // PR_ATTACH_DATA_BIN of an attachment), owned by the caller. A missing
    // property opens as an empty stream. With MAPI_MODIFY (or MAPI_CREATE)
    // the stream can be written. `iid` may be null or IStream's.
    // MAPI_E_NO_SUPPORT on other properties and objects.
    virtual HRESULT OpenProperty(ULONG tag, const IID* iid, ULONG interfaceOptions, ULONG flags,
                                 IStream** stream) = 0;
};

#pragma GCC visibility pop
