// The sink's COM contract: it answers only for the interfaces it has.
#include <gtest/gtest.h>

#include "engine/CMAPIAdviseSink.h"

namespace {

constexpr IID kOtherInterface = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST(AdviseSinkCom, AnswersItsOwnInterfacesOnlyAndLivesAsLongAsItsReferences) {
    IMAPIAdviseSink* sink = new CMAPIAdviseSink(nullptr, nullptr);
    void* seen = nullptr;
    ASSERT_EQ(sink->QueryInterface(IMAPIAdviseSink::kIid, &seen), S_OK);
    EXPECT_EQ(seen, static_cast<void*>(sink));
    ASSERT_EQ(sink->QueryInterface(IID_IUnknown, &seen), S_OK);
    EXPECT_EQ(seen, static_cast<void*>(sink));
    seen = sink;
    EXPECT_EQ(sink->QueryInterface(kOtherInterface, &seen), E_NOINTERFACE);
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(sink->QueryInterface(IID_IUnknown, nullptr), E_INVALIDARG);
    // Two references were handed out above, besides the creator's.
    EXPECT_EQ(sink->Release(), 2u);
    EXPECT_EQ(sink->Release(), 1u);
    EXPECT_EQ(sink->OnNotify(0, nullptr), static_cast<ULONG>(S_OK));
    EXPECT_EQ(sink->Release(), 0u);  // gone; the sanitizer build sees a leak or a double delete
}

}  // namespace
