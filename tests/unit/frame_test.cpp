// Frame envelope, CRC-16 and text fields.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "commands/layouts.h"
#include "link/frame.h"

namespace {

// The CRC table as a component builds it.
struct Tables {
    Tables() { BuildCrcTable(table); }
    uint16_t table[256];
};

uint16_t CrcOf(const std::string& s) {
    Tables k;
    return Crc16(k.table, reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint16_t>(s.size()));
}

TEST(Crc, TableEntries) {
    Tables k;
    const struct {
        int index;
        uint16_t value;
    } rows[] = {{0, 0x0000}, {1, 0x1021}, {2, 0x2042}, {3, 0x3063},
                {0x10, 0x1231}, {0x80, 0x9188}, {0xFF, 0x1EF0}};
    for (auto r : rows) EXPECT_EQ(k.table[r.index], r.value) << r.index;
}

TEST(Crc, CheckValues) {
    EXPECT_EQ(CrcOf("123456789"), 0x31C3);
    EXPECT_EQ(CrcOf("abc"), 0x9DD6);
    EXPECT_EQ(CrcOf(""), 0x0000);
}

// Shifting a CRC state by n bytes is what n zero bytes do to it.
TEST(Crc, ShiftEqualsZeroBytes) {
    Tables k;
    const std::vector<uint8_t> zeros(65535, 0);
    const uint32_t lengths[] = {0, 1, 2, 3, 100, 255, 256, 1000, 65500, 65535};
    const uint16_t states[] = {0x0000, 0x0001, 0x8000, 0xFFFF, 0x1D0F};
    for (uint32_t n : lengths)
        for (uint16_t c : states)
            EXPECT_EQ(CrcMultiply(c, CrcShiftFactor(n)), Crc16(k.table, zeros.data(), n, c))
                << n << " " << c;
}

// The CRC of A then B from the CRCs of A and B, and from A's state carried
// on: both equal the CRC of the whole, at every split.
TEST(Crc, CombineEqualsTheWhole) {
    Tables k;
    std::vector<uint8_t> data(15 + 100 * 7);
    uint32_t seed = 12345;
    for (uint8_t& b : data) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    const uint32_t n = static_cast<uint32_t>(data.size());
    const uint16_t whole = Crc16(k.table, data.data(), n);
    for (uint32_t split = 0; split <= n; split += 13) {
        const uint16_t a = Crc16(k.table, data.data(), split);
        const uint16_t b = Crc16(k.table, data.data() + split, n - split);
        EXPECT_EQ(CrcMultiply(a, CrcShiftFactor(n - split)) ^ b, whole) << split;
        EXPECT_EQ(Crc16(k.table, data.data() + split, n - split, a), whole) << split;
    }
}

TEST(Frame, DeleteAllHeaderAndSeal) {
    Tables k;
    uint8_t f[62];
    memset(f, 0, sizeof f);
    WriteFrameHeader(f, kDeleteAllFrame, 1);
    const uint8_t header[15] = {0x02, 0x35, 0x00, 0x01, 0x00, 0x2D, 0x00, 0x00,
                                0xCF, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(0, memcmp(f, header, 15));
    uint16_t crc = Crc16(k.table, f + 1, 59);
    EXPECT_EQ(crc, 0x29D8);
    // stx is outside the checksum; every byte from 1 to n - 3 is inside.
    f[0] = 0x55;
    EXPECT_EQ(Crc16(k.table, f + 1, 59), crc);
    for (int i = 1; i <= 59; ++i) {
        f[i] ^= 1;
        EXPECT_NE(Crc16(k.table, f + 1, 59), crc) << i;
        f[i] ^= 1;
    }
}

TEST(Frame, SizesOfEveryRequest) {
    const struct {
        const FrameLayout* layout;
        uint32_t size;
    } rows[] = {{&kDescriptionFrame, 219}, {&kFixedKeyFrame, 31},   {&kItemRequestFrame, 62},
                {&kDeleteAllFrame, 62},    {&kTickerTextFrame, 117}, {&kTaxFrame, 21},
                {&kTareFrame, 23},         {&kGoodsGroupFrame, 41},  {&kSellerFrame, 39},
                {&kShopNameFrame, 89},     {&kDateTimeFrame, 23}};
    for (auto r : rows) EXPECT_EQ(FrameSize(*r.layout), r.size) << r.layout->command;
    EXPECT_EQ(FrameSize(kItemRecordsFrame, 655), 65517u);
}

std::vector<uint8_t> Field(const std::u16string& text, int width, bool* ok) {
    std::vector<uint8_t> f(width + 2, 0xEE);
    *ok = WriteTextField(text.c_str(), f.data(), width);
    return f;
}

TEST(TextField, Limits) {
    bool ok = false;
    auto f = Field(std::u16string(19, u'a'), 20, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(f[18], 'a');
    EXPECT_EQ(f[19], ' ');
    EXPECT_EQ(f[20], 0xEE);  // nothing past the field

    Field(std::u16string(20, u'a'), 20, &ok);
    EXPECT_FALSE(ok);

    f = Field(u"", 20, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 20), std::string(20, ' '));
}

TEST(TextField, CodePage866) {
    const struct {
        std::u16string text;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {u"Рыба", {0x90, 0xEB, 0xA1, 0xA0}},
        {u"Ёё", {0xF0, 0xF1}},
        {u"№", {0xFC}},
        {u"Яя", {0x9F, 0xEF}},
        {u"€", {'?'}},           // not in the code page
        {u"a\U0001F41Fb", {'a', '?', '?', 'b'}},  // each half of a surrogate pair
    };
    for (const auto& r : rows) {
        bool ok = false;
        auto f = Field(r.text, 10, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + r.bytes.size()), r.bytes);
        EXPECT_EQ(f[r.bytes.size()], ' ');
    }
}

}  // namespace
