// The SMS transport's rule-client interface. The transport creates one rule
// client object per registered rule client (see RuleClientHost.h for how it
// finds them), calls Initialize once and ProcessMessage for every incoming
// text message, before the messaging application shows it.
#pragma once

#include "platform/base/ClassFactory.h"
#include "platform/messaging/MapiAdviseSink.h"
#include "platform/messaging/MapiStore.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

inline constexpr IID IID_IMailRuleClient = {0x96D2552D, 0xB83B, 0x4B48,
                                            {0x8E, 0x89, 0xDC, 0xC2, 0x65, 0x12, 0xDB, 0xA4}};

// The access that a rule client asks for in Initialize.
enum MRCACCESS : DWORD {
    MRC_ACCESS_NONE = 0,
    MRC_ACCESS_READ = 1,
    MRC_ACCESS_WRITE_DATA = 2,
};

// What a rule client did with a message.
enum MRCHANDLED : DWORD {
    // The transport goes on as without the rule client.
    MRC_NOT_HANDLED = 0,
    // Handled; the next rule client still sees the message.
    MRC_HANDLED_CONTINUE = 1,
    // Handled and taken over: with the event type fnevObjectDeleted the
    // transport removes the delivered message and calls no further client.
    MRC_HANDLED_DONTCONTINUE = 2,
};

class IMailRuleClient : public IUnknown {
public:
    static constexpr IID kIid = IID_IMailRuleClient;

    // Called once, before the first message: *desiredAccess gets the access
    // the client needs to the store.
    virtual HRESULT Initialize(IMsgStore* store, MRCACCESS* desiredAccess) = 0;
    // Called for each incoming message `messageId` that was delivered to the
    // folder `folderId` of `store`. The client may set *eventType (an
    // fnevObject... value) and sets *handled.
    virtual HRESULT ProcessMessage(IMsgStore* store, ULONG messageIdSize, const ENTRYID* messageId,
                                   ULONG folderIdSize, const ENTRYID* folderId, ULONG* eventType,
                                   MRCHANDLED* handled) = 0;
};

#pragma GCC visibility pop
