// The failures of a read of the phone's contacts (rules/ContactWalk.h, which
// the engine's contacts cache and the organizer's contact box both use), for
// the tests of each program that reads them.
#pragma once

#include <gtest/gtest.h>

#include "platform/base/FailureInjection.h"
#include "testsupport/TestDevice.h"

namespace quilltest {

// Each call of the contacts object model that the read makes, with the text
// FatalError reports when it fails.
struct ContactReadFailure {
    const char* call;
    const char* text;
};
inline constexpr ContactReadFailure kContactReadFailures[] = {
    {"CoCreateInstance", "CoCreateInstance failed."},
    {"IPOutlookApp::Logon", "Logon failed."},
    {"IPOutlookApp::GetDefaultFolder", "GetDefaultFolder failed."},
    {"IFolder::get_Items", "get_Items failed."},
    {"IPOutlookItemCollection::get_Count", "get_Count failed."},
    {"IPOutlookItemCollection::Item", "pItemCol failed."},
    {"IContact::GetProps", "GetProps failed."},
};

// Fails each of those calls in turn (the others left to succeed) and expects
// `read()` to end in FatalError with that call's text at `place`.
template <class Read>
void ExpectEveryContactReadFailureEnds(Read&& read, const char* place) {
    for (const ContactReadFailure& failure : kContactReadFailures) {
        SCOPED_TRACE(failure.call);
        platform::ClearFailures();
        platform::FailCall(failure.call);
        EXPECT_FATAL_ERROR(read(), failure.text, place);
    }
}

}  // namespace quilltest
