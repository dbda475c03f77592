// KelvaString layout and buffer handling.
#include <gtest/gtest.h>

#include <string>

#include "kva/core/kelva_string.h"

namespace kva {
namespace {

TEST(KelvaStringTest, InlineUpTo22BytesWithLengthMarker) {
    std::string text(22, 'x');
    KelvaString s(text);
    EXPECT_TRUE(s.isShort());
    // The 22 characters fill bytes 0 to 21, byte 22 holds the terminator, and the length marker
    // sits in byte 23.
    EXPECT_EQ(s.bytes()[23], 0x96);  // 22 | 0x80
    EXPECT_EQ(s.bytes()[22], 0);
    EXPECT_EQ(s.str(), text);

    KelvaString empty;
    EXPECT_TRUE(empty.isShort());
    EXPECT_EQ(empty.size(), 0u);
    // The empty string is inline with length 0, so only the marker bit remains: 0x80.
    EXPECT_EQ(empty.bytes()[23], 0x80);
    EXPECT_STREQ(empty.c_str(), "");
}

TEST(KelvaStringTest, LongFormIsNulTerminatedWithCapacityBitClear) {
    // 23 bytes is one past the inline limit, so the text moves to the long form, which clears the
    // marker bit.
    std::string text(23, 'y');
    KelvaString s(text);
    EXPECT_FALSE(s.isShort());
    EXPECT_EQ(s.size(), 23u);
    EXPECT_EQ(s.c_str()[23], '\0');
    EXPECT_EQ(s.bytes()[23] & 0x80, 0);
    EXPECT_EQ(s.view(), text);
}

TEST(KelvaStringTest, ZeroBytesBelongToTheText) {
    const char raw[] = {'a', '\0', 'b'};
    // The length is given explicitly, so the embedded zero counts and size is 3; the copy compares
    // equal over all 3 bytes.
    KelvaString s(raw, 3);
    EXPECT_EQ(s.size(), 3u);
    EXPECT_EQ(s.view(), std::string_view(raw, 3));
    KelvaString copy(s);
    EXPECT_EQ(copy, s);
}

TEST(KelvaStringTest, AssignAcrossFormsAndFromItsOwnBytes) {
    KelvaString s(std::string(40, 'a'));
    const char* buffer = s.data();
    // 30 bytes fit the buffer granted for 40, so assign keeps the same pointer.
    s.assign(std::string(30, 'b').c_str(), 30);  // fits: the buffer is reused
    EXPECT_EQ(s.data(), buffer);
    EXPECT_EQ(s.view(), std::string(30, 'b'));

    // The source lies inside the long buffer while the result switches to the inline form; the
    // text shows the source bytes survive the switch.
    s.assign(s.data() + 5, 20);  // from its own long buffer into the inline form
    EXPECT_TRUE(s.isShort());
    EXPECT_EQ(s.view(), std::string(20, 'b'));

    // Here source and destination overlap inside the inline bytes, offset by one.
    s.assign(s.data() + 1, 10);  // overlapping inline bytes
    EXPECT_EQ(s.view(), std::string(10, 'b'));

    KelvaString big(std::string(100, 'c'));
    // The source lies 10 bytes into the string's own long buffer and the result stays long.
    big.assign(big.data() + 10, 90);  // own buffer, still long
    EXPECT_EQ(big.view(), std::string(90, 'c'));
}

TEST(KelvaStringTest, MoveLeavesTheSourceEmpty) {
    KelvaString a(std::string(50, 'z'));
    // Moving leaves the source empty; clear below brings the string back to the inline form.
    KelvaString b(std::move(a));
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(b.size(), 50u);
    a = std::move(b);
    EXPECT_EQ(a.size(), 50u);
    a.clear();
    EXPECT_TRUE(a.empty());
    EXPECT_TRUE(a.isShort());
}

TEST(KelvaStringTest, AllocateRoundsUpAndRefusesImpossibleSizes) {
    std::size_t granted = 0;
    // A request for 30 bytes is granted 32.
    char* p = KelvaString::allocateBuffer(30, granted);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(granted, 32u);
    KelvaString::freeBuffer(p);
    // A size that cannot be met returns null and sets the granted size to 0.
    EXPECT_EQ(KelvaString::allocateBuffer(static_cast<std::size_t>(-1), granted), nullptr);
    EXPECT_EQ(granted, 0u);
}

}  // namespace
}  // namespace kva
