// CMailRuleClient: the rule client object that the SMS transport calls.
// Answers IUnknown and IMailRuleClient; holds no state besides its reference
// count (everything of a message lives for one ProcessMessage call).
#pragma once

#include "platform/base/Com.h"
#include "platform/messaging/MailRuleClient.h"

class CMailRuleClient : public ComObject<IMailRuleClient> {
public:
    // Starts with one reference, which belongs to the creator.
    CMailRuleClient();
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
    // Writes the count to the debug output, as the phone's debugger shows it.
    void CountChanged(LONG count) override;
};
