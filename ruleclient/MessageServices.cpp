/*
 * Carries out single steps for the rule actions on the message store, the sound player and the
 * engine. DefaultStore joins several of them: it looks up the receive folder, has GetMyFolder
 * climb from there and write the path into the copy, and then lets the copy create its message.
 * PlayDefaultTone takes its file name from GetNotificationWave. No state is kept here between
 * calls.
 */
#include "ruleclient/MessageServices.h"

#include <vector>

#include "foundation/EngineProtocol.h"
#include "foundation/FatalError.h"
#include "foundation/Mailbox.h"
#include "platform/messaging/MapiSession.h"
#include "platform/messaging/PropValues.h"
#include "platform/device/Registry.h"
#include "platform/shell/Sound.h"
#include "ruleclient/IncomingMessageTexts.h"
#include "store/OutgoingSms.h"

namespace {

std::vector<BYTE> BinaryOf(const SPropValue& value, ULONG tag) {
    // A property that could not be read comes back under another tag, so its value must not be
    // touched. The bytes are copied because the property buffer lives for only one step of the
    // folder walk.
    if (value.ulPropTag != tag || value.Value.bin.lpb == nullptr) return {};
    return std::vector<BYTE>(value.Value.bin.lpb, value.Value.bin.lpb + value.Value.bin.cb);
}

}  // namespace

int GetMyFolder(qMsg& copy, std::span<const BYTE> folderId) {
    std::u16string path;
    bool havePath = false;
    int state = 0;
    std::vector<BYTE> current(folderId.begin(), folderId.end());
    // state is 0 below the root, 1 once IPM.Root was read and 2 when the folder above it was read.
    // From an Inbox the names may come as Inbox, IPM.Root, SMS, and the path grows from "Inbox" to
    // "SMS/Inbox".
    while (state != 2) {
        ComPtr<IUnknown> object;
        ULONG objectType = 0;
        HRESULT opened = copy.Session()->OpenEntry(static_cast<ULONG>(current.size()), current.data(), nullptr,
                                                   0, &objectType, object.Put());
        ComPtr<IMAPIFolder> folder = SUCCEEDED(opened) ? object.As<IMAPIFolder>() : ComPtr<IMAPIFolder>();
        if (FAILED(opened) || objectType != MAPI_FOLDER || !folder) FatalError(u"OpenEntry failed.", u"GetMyFolder");
        static const ULONG kTags[] = {PR_ENTRYID, PR_PARENT_ENTRYID, PR_DISPLAY_NAME};
        SPropTagArray tags{3, kTags};
        ULONG count = 0;
        SPropValue* raw = nullptr;
        if (FAILED(folder->GetProps(&tags, MAPI_UNICODE, &count, &raw)) || count != 3) {
            MAPIFreeBuffer(raw);
            FatalError(u"GetProps failed.", u"GetMyFolder");
        }
        MapiBuffer<SPropValue> values(raw);
        folder.Reset();
        std::u16string name = values[2].ulPropTag == PR_DISPLAY_NAME && values[2].Value.lpszW != nullptr
                                  ? std::u16string(values[2].Value.lpszW)
                                  : std::u16string();
        std::vector<BYTE> parent = BinaryOf(values[1], PR_PARENT_ENTRYID);
        // Moved on before the name is looked at, so the folder above IPM.Root still joins the path
        // and then ends the loop.
        if (state == 1) state = 2;
        if (name == u"IPM.Root") {
            state = 1;
        } else {
            path = havePath ? name + u"/" + path : name;
            havePath = true;
        }
        // A store's root folder has no parent of its own: the chain ends there.
        if (state != 2 && (parent.empty() || parent == current)) break;
        current = std::move(parent);
    }
    copy.SetFolderPath(path);
    return 0;
}

int MakeSendMessage(IMsgStore* store, std::u16string_view number, std::u16string_view text) {
    SubmitTextMessage(store, number, text, u"MakeSendMessage");
    return 0;
}

int DefaultStore(IMsgStore* store, qMsg& copy) {
    ULONG size = 0;
    ENTRYID* raw = nullptr;
    if (FAILED(store->GetReceiveFolder(nullptr, 0, &size, &raw, nullptr))) {
        FatalError(u"GetGetReceiveFolder failed.", u"DefaultStore");
    }
    MapiBuffer<ENTRYID> receiveFolder(raw);
    // Folders are opened through the copy's session, so the copy must have one before this call.
    GetMyFolder(copy, std::span<const BYTE>(receiveFolder.get(), size));
    copy.CreateWithMAPI();
    return 0;
}

std::u16string GetNotificationWave() {
    std::u16string wave;
    if (!platform::ReadRegistryText(HKEY_CURRENT_USER, SMS_NOTIFICATION_KEY, SMS_NOTIFICATION_WAVE, &wave)) {
        return u"";
    }
    // Keeps at most 499 characters, which leaves one of the LEN_WAVE places for the terminator.
    if (wave.size() > LEN_WAVE - 1) wave.resize(LEN_WAVE - 1);
    return wave;
}

int PlayDefaultTone() {
    std::u16string file = u"\\Windows\\" + GetNotificationWave() + u".wav";
    PlaySoundW(file.c_str(), nullptr, SND_ASYNC);
    return 0;
}

int SendAlert(std::u16string_view sender, std::u16string_view subject, std::span<const BYTE> entryId) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string about;
    for (BYTE b : entryId) {
        // The high half comes first, so the byte 0x3A becomes "3A"; an empty entryId leaves the
        // name empty.
        about += kDigits[b >> 4];
        about += kDigits[b & 0xF];
    }
    SendMyMessage(ENGINE_MSG_ALERT, AlertText(sender, subject), about);
    return 0;
}
