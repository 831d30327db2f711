/*
 * Adapts the transport's COM calls to ProcessIncomingMessage and translates its result into the
 * event type and handled code the transport reads. The objects share only the atomic count of live
 * clients.
 */
#include "ruleclient/CMailRuleClient.h"

#include <atomic>
#include <span>

#include "platform/base/DebugOutput.h"
#include "platform/base/Utf.h"
#include "ruleclient/IncomingMessage.h"

namespace {

std::atomic<LONG> liveClients{0};

void DebugCount(LONG count) {
    OutputDebugStringW(u"CMailRuleClient reference is now " + platform::DecimalText(count) + u"\r\n");
}

}  // namespace

CMailRuleClient::CMailRuleClient() { ++liveClients; }

CMailRuleClient::~CMailRuleClient() { --liveClients; }

LONG CMailRuleClient::LiveCount() { return liveClients.load(); }

void CMailRuleClient::CountChanged(LONG count) {
    DebugCount(count);
    if (count == 0) OutputDebugStringW(u"CMailRuleClient Deleted!\r\n");
}

HRESULT CMailRuleClient::Initialize(IMsgStore* /*store*/, MRCACCESS* desiredAccess) {
    if (desiredAccess != nullptr) *desiredAccess = MRC_ACCESS_WRITE_DATA;
    return S_OK;
}

HRESULT CMailRuleClient::ProcessMessage(IMsgStore* store, ULONG messageIdSize, const ENTRYID* messageId,
                                        ULONG folderIdSize, const ENTRYID* folderId, ULONG* eventType,
                                        MRCHANDLED* handled) {
    IncomingResult result = ProcessIncomingMessage(store, std::span<const BYTE>(messageId, messageIdSize),
                                                   std::span<const BYTE>(folderId, folderIdSize));
    // A message taken over is reported as deleted and ends further handling. Otherwise
    // `*eventType` keeps the caller's value and only `*handled` is set. Either pointer may be
    // null.
    if (result.takenOver) {
        if (eventType != nullptr) *eventType = fnevObjectDeleted;
        if (handled != nullptr) *handled = MRC_HANDLED_DONTCONTINUE;
    } else if (handled != nullptr) {
        *handled = MRC_NOT_HANDLED;
    }
    // S_OK also covers a message no rule took over; the caller learns the difference from
    // `*handled` alone.
    return S_OK;
}
