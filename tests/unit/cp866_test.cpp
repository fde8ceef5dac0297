// The converter of texts for the wire: code page 866 with look-alikes, and
// the address in ASCII.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "platform/cp866.h"

namespace {

std::vector<uint8_t> Wire(const std::u16string& text) {
    std::vector<char> out(text.size() + 1, 'X');
    const int n = cp866::ToWireText(text.c_str(), out.data(), static_cast<int>(out.size()));
    EXPECT_EQ(n, static_cast<int>(text.size() + 1)) << "one byte per unit and the terminator";
    if (n <= 0) return {};
    return std::vector<uint8_t>(out.begin(), out.begin() + n - 1);
}

std::vector<uint8_t> Ascii(const char* s) { return std::vector<uint8_t>(s, s + strlen(s)); }

TEST(Cp866, Texts) {
    const struct {
        const char* label;
        std::u16string text;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"ASCII as it is", u"Milk 2.5% ~ok", Ascii("Milk 2.5% ~ok")},
        {"Cyrillic", u"Рыба", {0x90, 0xEB, 0xA1, 0xA0}},
        {"Ё ё and the last letters", u"ЁёЯяЮ", {0xF0, 0xF1, 0x9F, 0xEF, 0x9E}},
        {"signs 866 has", u"№°·\u00A0√", {0xFC, 0xF8, 0xFA, 0xFF, 0xFB}},
        {"box drawing", u"░■", {0xB0, 0xFE}},
        {"guillemets", u"«Докторская»", {'"', 0x84, 0xAE, 0xAA, 0xE2, 0xAE, 0xE0, 0xE1, 0xAA, 0xA0, 0xEF, '"'}},
        {"double quotes", u"„“”‟", Ascii("\"\"\"\"")},
        {"single quotes", u"‘’‚‛", Ascii("''''")},
        {"dashes and minus", u"‐‑‒–—―−", Ascii("-------")},
        {"Latin-1 letters", u"Crème brûlée, Jägermeister, Ñandú, Øl", Ascii("Creme brulee, Jagermeister, Nandu, Ol")},
        {"Latin Extended-A letters", u"Łódź Żubrówka Škoda Ğ ı ő ŷ", Ascii("Lodz Zubrowka Skoda G i o y")},
        {"Ukrainian і", u"Київ: Іван, хліб", {0x8A, 0xA8, 0xF5, 0xA2, ':', ' ', 'I', 0xA2, 0xA0, 0xAD, ',', ' ', 0xE5, 0xAB, 'i', 0xA1}},
        {"letters with no plain letter", u"ÆßŒ×÷", Ascii("?????")},
        {"characters 866 lacks", u"€™…", Ascii("???")},
        {"each half of a surrogate pair", u"a\U0001F41Fb", Ascii("a??b")},
        {"empty", u"", {}},
    };
    for (const auto& r : rows) EXPECT_EQ(Wire(r.text), r.bytes) << r.label;
}

// Every character of the code page comes back as its own byte, and every
// other unit as one ASCII byte that is not a control character.
TEST(Cp866, EveryUnitIsOneByte) {
    for (int i = 0; i < 128; ++i) {
        EXPECT_EQ(cp866::ByteOf(cp866::kHigh[i]), 0x80 + i) << i;
        EXPECT_EQ(cp866::FitOf(cp866::kHigh[i]), cp866::fitExact) << i;
    }
    int lookAlikes = 0;
    for (uint32_t u = 0x80; u <= 0xFFFF; ++u) {
        const uint8_t b = cp866::ByteOf(static_cast<uint16_t>(u));
        if (b >= 0x80) {
            ASSERT_EQ(cp866::kHigh[b - 0x80], u) << std::hex << u;
            continue;
        }
        ASSERT_GE(b, 0x20) << std::hex << u;
        ASSERT_LT(b, 0x7F) << std::hex << u;
        if (b != '?') ++lookAlikes;
    }
    EXPECT_GT(lookAlikes, 0);
}

TEST(Cp866, Fits) {
    const struct {
        char16_t unit;
        cp866::Fit fit;
    } rows[] = {
        {u'a', cp866::fitExact},  {u'Ж', cp866::fitExact},    {u'№', cp866::fitExact},
        {u'«', cp866::fitLookAlike}, {u'é', cp866::fitLookAlike}, {u'—', cp866::fitLookAlike},
        {u'€', cp866::fitLost},   {u'ß', cp866::fitLost},     {0xD83D, cp866::fitLost},
    };
    for (const auto& r : rows) EXPECT_EQ(cp866::FitOf(r.unit), r.fit) << std::hex << r.unit;
}

TEST(Cp866, TextThatDoesNotFit) {
    char out[5] = {};
    EXPECT_EQ(cp866::ToWireText(u"Рыба", out, 5), 5);
    EXPECT_EQ(cp866::ToWireText(u"Рыбы!", out, 5), 0);
    EXPECT_EQ(cp866::ToWireText(u"", out, 1), 1);
    EXPECT_EQ(cp866::ToWireText(u"a", out, 0), 0);
}

TEST(Cp866, AddressInAscii) {
    const struct {
        std::u16string text;
        std::string ascii;
    } rows[] = {
        {u"192.168.1.20", "192.168.1.20"},
        {u"１92.168.1.20", "?92.168.1.20"},  // a full-width digit
        {u"Весы", "????"},                   // no 866 letters in an address
        {u"«10.0.0.1»", "?10.0.0.1?"},       // nor look-alikes
        {u"", ""},
    };
    for (const auto& r : rows) {
        char* a = cp866::NewAsciiText(r.text.c_str());
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(std::string(a), r.ascii);
        delete[] a;
    }
}

}  // namespace
