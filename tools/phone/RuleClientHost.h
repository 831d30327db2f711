// The SMS transport's side of the rule clients: every class listed under the
// transport's key "\Software\Microsoft\Inbox\Svc\SMS\Rules" is loaded by the
// file name its class key registers (HKEY_CLASSES_ROOT
// "\CLSID\{...}\InprocServer32", default value) with LoadLibraryW, created
// through the library's class factory and initialised with the store.
//
// A client that cannot be loaded or created is reported on standard error
// and left out; the transport works on without it.
//
// A client that ends the program while it processes a message (its
// FatalError, which ends the process through quick_exit) is reported on
// standard error, and the program then ends with kRuleClientEndedExitCode:
// the message stays where the transport delivered it, as the phone keeps
// it, and no caller mistakes the end for a success.
#pragma once

#include <string>
#include <vector>

#include "platform/device/Library.h"
#include "platform/messaging/MailRuleClient.h"

namespace phone {

inline constexpr int kRuleClientEndedExitCode = 3;

struct RuleClientCall {
    ULONG eventType = 0;
    MRCHANDLED handled = MRC_NOT_HANDLED;
};

// Whether the transport's list names a rule client whose library is
// registered: false while the system is out of service, when the transport
// delivers messages without any rules.
bool AnyRuleClientRegistered();

class RuleClientHost {
public:
    // Loads and initialises the registered rule clients for `store`.
    explicit RuleClientHost(IMsgStore* store);
    // Releases the clients and frees each library that agrees to unload.
    ~RuleClientHost();
    RuleClientHost(const RuleClientHost&) = delete;
    RuleClientHost& operator=(const RuleClientHost&) = delete;

    std::size_t Count() const { return clients_.size(); }

    // Calls the clients in turn for the message until one reports
    // MRC_HANDLED_DONTCONTINUE; returns the last call's result, and in
    // `anyHandled` whether any client handled the message.
    RuleClientCall Process(IMsgStore* store, const std::vector<BYTE>& messageId,
                           const std::vector<BYTE>& folderId, bool* anyHandled);

private:
    struct Loaded {
        HMODULE library = nullptr;
        ComPtr<IMailRuleClient> client;
        std::string classText;  // UTF-8, for reports
    };

    // Loads the client of `classText`, whose class key registers `fileName`
    // (empty when it registers none).
    void Load(IMsgStore* store, const std::u16string& classText, const std::u16string& fileName);

    std::vector<Loaded> clients_;
};

}  // namespace phone
