// CMailRuleClient: the rule client object that the SMS transport calls.
// Answers IUnknown and IMailRuleClient; holds no state besides its reference
// count (everything of a message lives for one ProcessMessage call).
#pragma once

#include <atomic>

#include "platform/MailRuleClient.h"

class CMailRuleClient : public IMailRuleClient {
public:
    // Starts with one reference, which belongs to the creator.
    CMailRuleClient();

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    // Asks for MRC_ACCESS_WRITE_DATA; keeps nothing. S_OK.
    HRESULT Initialize(IMsgStore* store, MRCACCESS* desiredAccess) override;
    // Runs the current profile's rules on the message (ProcessIncomingMessage,
    // IncomingMessage.h). Always S_OK; failures end the process through
    // FatalError.
    HRESULT ProcessMessage(IMsgStore* store, ULONG messageIdSize, const ENTRYID* messageId,
                           ULONG folderIdSize, const ENTRYID* folderId, ULONG* eventType,
                           MRCHANDLED* handled) override;

    // Live objects, for tests that check that nothing is left behind.
    static LONG LiveCount();

protected:
    ~CMailRuleClient() override;

private:
    std::atomic<LONG> references_{1};
};
