// A device with the SMS store, the new-message sound, an output directory,
// the rule client's library state and an engine stand-in, for the tests that
// run the rule client on delivered messages.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/Settings.h"
#include "platform/messaging/MailRuleClient.h"
#include "platform/device/ShellJournal.h"
#include "ruleclient/RuleClientServer.h"
#include "ruleclient/tests/TestEngine.h"
#include "testsupport/TestDevice.h"
#include "tools/phone/PhoneStore.h"
#include "tools/phone/SmsTransport.h"

namespace quilltest {

struct StoredMessage {
    std::u16string subject;
    std::u16string sender;
    ULONG flags = 0;
    std::vector<std::u16string> recipients;
    std::optional<std::u16string> messageClass;
    std::vector<BYTE> entryId;
};

class RuleClientTest : public DeviceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Delivers an SMS into the inbox as the transport does (no rule client
    // is registered, so none runs) and returns its entry id.
    phone::EntryId Deliver(const std::u16string& from, const std::u16string& text);
    // Runs the rule client on a delivered message; returns what it reported.
    MRCHANDLED Process(const phone::EntryId& message, ULONG* eventType = nullptr);

    // The messages of a folder path, in order; empty for a missing folder.
    std::vector<StoredMessage> Messages(const std::u16string& path);
    std::vector<std::string> Sounds() { return platform::ReadJournalLines("sounds.jsonl"); }

    TestEngine engine_;
    std::optional<phone::PhoneSession> session_;
    phone::EntryId inboxId_;
};

}  // namespace quilltest
