/*
 * Checks xStack as an ordered list of byte ids: taking one by value, dropping those a predicate
 * picks, switching on and off, and the limit MAX_STACK. State is read back through Count and ID.
 * The limit test goes on using the stack after a fatal error, which the test support catches.
 */
#include "engine/xStack.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "testsupport/TestDevice.h"

namespace {

std::vector<BYTE> Id(BYTE seed, std::size_t length = 16) { return std::vector<BYTE>(length, seed); }

class xStackTest : public quilltest::DeviceTest {};

TEST_F(xStackTest, StartsOnAndEmptyAndSwitches) {
    xStack stack;
    EXPECT_TRUE(stack.IsOn());
    EXPECT_EQ(stack.Count(), 0u);
    stack.TurnOff();
    EXPECT_FALSE(stack.IsOn());
    stack.TurnOn();
    EXPECT_TRUE(stack.IsOn());
}

// Against a plain list: the first equal id goes, later ids move up, order stays.
TEST_F(xStackTest, TakeIdMatchesAReferenceList) {
    xStack stack;
    std::deque<std::vector<BYTE>> model;
    const std::vector<std::vector<BYTE>> adds = {Id(1), Id(2), Id(1), Id(3), Id(2, 8), Id(4)};
    for (const auto& id : adds) {
        stack.AddID(id);
        model.push_back(id);
    }
    // Id(2, 8) must take the short id and leave the 16-byte one with the same bytes. The third
    // Id(1) finds nothing, as both were taken, and Id(2, 15) equals neither length.
    const std::vector<std::vector<BYTE>> takes = {Id(1), Id(2, 8), Id(9), Id(1), Id(1), Id(2, 15), Id(4)};
    for (const auto& id : takes) {
        auto found = std::find(model.begin(), model.end(), id);
        int expected = found != model.end() ? 1 : 0;
        if (found != model.end()) model.erase(found);
        EXPECT_EQ(stack.TakeID(id), expected);
        ASSERT_EQ(stack.Count(), model.size());
        for (DWORD i = 0; i < stack.Count(); ++i) {
            EXPECT_TRUE(std::ranges::equal(stack.ID(i), model[i]));
        }
    }
}

// The id that would make the count 100 ends the program; 99 fit.
TEST_F(xStackTest, HundredthIdEndsTheProgram) {
    xStack stack;
    for (DWORD i = 0; i + 1 < MAX_STACK; ++i) stack.AddID(Id(static_cast<BYTE>(i)));
    EXPECT_EQ(stack.Count(), MAX_STACK - 1);
    // Tried twice to show that a refused id is not kept: the count stays at 99.
    EXPECT_FATAL_ERROR(stack.AddID(Id(200)), "MAX_STACK exeed.", "xStack::AddID");
    EXPECT_FATAL_ERROR(stack.AddID(Id(201)), "MAX_STACK exeed.", "xStack::AddID");
    EXPECT_EQ(stack.Count(), MAX_STACK - 1);
}

TEST_F(xStackTest, DropIfForgetsOnlyTheChosenIds) {
    xStack stack;
    for (BYTE i = 0; i < 6; ++i) stack.AddID(Id(i));
    // Drops 0, 2 and 4; the ids left close up in their old order.
    EXPECT_EQ(stack.DropIf([](std::span<const BYTE> id) { return id[0] % 2 == 0; }), 3u);
    ASSERT_EQ(stack.Count(), 3u);
    EXPECT_EQ(stack.ID(0)[0], 1);
    EXPECT_EQ(stack.ID(1)[0], 3);
    EXPECT_EQ(stack.ID(2)[0], 5);
}

}  // namespace
