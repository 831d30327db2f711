/*
 * Opens an entry by its id and passes it on only if its reported type is a message.
 */
#include "engine/OpenMessage.h"

ComPtr<IMessage> OpenMessage(IMAPISession* session, std::span<const BYTE> id) {
    ULONG objectType = 0;
    ComPtr<IUnknown> opened;
    HRESULT result =
        session->OpenEntry(static_cast<ULONG>(id.size()), id.data(), nullptr, 0, &objectType, opened.Put());
    if (FAILED(result) || !opened || objectType != MAPI_MESSAGE) return {};
    return opened.As<IMessage>();
}
