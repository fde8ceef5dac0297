// Code page 866, the scale's code page, on every target whatever the PC's
// own code page: the one converter of the texts that go on the wire, and
// the tables the tools share with it.
//
// Each 16-bit unit becomes one byte, so a text's byte count is its length
// and the field limits hold: a character 866 has goes as its byte; one it
// lacks but that shops type goes as a look-alike ASCII byte (kLookAlikes,
// kLatinPlain); anything else, each half of a surrogate pair included, as
// '?'.
#ifndef ORVEL_PLATFORM_CP866_H
#define ORVEL_PLATFORM_CP866_H

#include <stdint.h>

#include "platform/host_api.h"

namespace cp866 {

// The Unicode value of each byte from 0x80 to 0xFF.
constexpr uint16_t kHigh[128] = {
#include "platform/cp866.inc"
};

// Look-alikes for characters 866 lacks, by range: quotes to '"' and '\'',
// dashes and the minus sign to '-', the Ukrainian and Belarusian І і to the
// Latin I i.
struct LookAlike {
    uint16_t first, last;
    char to;
};
constexpr LookAlike kLookAlikes[] = {
    {0x00AB, 0x00AB, '"'},   // «
    {0x00BB, 0x00BB, '"'},   // »
    {0x201C, 0x201F, '"'},   // “ ” „ ‟
    {0x2018, 0x201B, '\''},  // ‘ ’ ‚ ‛
    {0x2010, 0x2015, '-'},   // hyphens, – —, the horizontal bar
    {0x2212, 0x2212, '-'},   // − (minus)
    {0x0406, 0x0406, 'I'},   // І
    {0x0456, 0x0456, 'i'},   // і
};

// Latin letters with accents (and strokes) to the plain letter, from U+00C0
// to U+017F, one character per code point; '?' where there is no plain
// letter (Æ, ×, ß, Œ, ...).
constexpr uint16_t kLatinFirst = 0x00C0;
constexpr char kLatinPlain[] =
    "AAAAAA?CEEEEIIII"   // U+00C0 À Á Â Ã Ä Å Æ Ç È É Ê Ë Ì Í Î Ï
    "DNOOOOO?OUUUUY??"   // U+00D0 Ð Ñ Ò Ó Ô Õ Ö × Ø Ù Ú Û Ü Ý Þ ß
    "aaaaaa?ceeeeiiii"   // U+00E0 à á â ã ä å æ ç è é ê ë ì í î ï
    "dnooooo?ouuuuy?y"   // U+00F0 ð ñ ò ó ô õ ö ÷ ø ù ú û ü ý þ ÿ
    "AaAaAaCcCcCcCcDd"   // U+0100 Ā ā Ă ă Ą ą Ć ć Ĉ ĉ Ċ ċ Č č Ď ď
    "DdEeEeEeEeEeGgGg"   // U+0110 Đ đ Ē ē Ĕ ĕ Ė ė Ę ę Ě ě Ĝ ĝ Ğ ğ
    "GgGgHhHhIiIiIiIi"   // U+0120 Ġ ġ Ģ ģ Ĥ ĥ Ħ ħ Ĩ ĩ Ī ī Ĭ ĭ Į į
    "Ii??JjKk?LlLlLlL"   // U+0130 İ ı Ĳ ĳ Ĵ ĵ Ķ ķ ĸ Ĺ ĺ Ļ ļ Ľ ľ Ŀ
    "lLlNnNnNn???OoOo"   // U+0140 ŀ Ł ł Ń ń Ņ ņ Ň ň ŉ Ŋ ŋ Ō ō Ŏ ŏ
    "Oo??RrRrRrSsSsSs"   // U+0150 Ő ő Œ œ Ŕ ŕ Ŗ ŗ Ř ř Ś ś Ŝ ŝ Ş ş
    "SsTtTtTtUuUuUuUu"   // U+0160 Š š Ţ ţ Ť ť Ŧ ŧ Ũ ũ Ū ū Ŭ ŭ Ů ů
    "UuUuWwYyYZzZzZz?";  // U+0170 Ű ű Ų ų Ŵ ŵ Ŷ ŷ Ÿ Ź ź Ż ż Ž ž ſ

// The byte of every unit from U+0080 on, in pages of 256 by the unit's high
// byte; only the pages that hold a character of the tables above have one.
namespace detail {

constexpr uint8_t kPages[] = {0x00, 0x01, 0x04, 0x20, 0x21, 0x22, 0x25};
constexpr int kPageCount = sizeof kPages;

struct Reverse {
    uint8_t slot[256];                // a unit's high byte -> 1 + its page, 0: none
    uint8_t bytes[kPageCount][256];   // the low byte -> the byte sent, 0: none
    bool complete;                    // every character above found its page
};

constexpr bool Put(Reverse& r, uint16_t unit, uint8_t byte) {
    const uint8_t slot = r.slot[unit >> 8];
    if (!slot) return false;
    uint8_t& b = r.bytes[slot - 1][unit & 0xFF];
    if (!b) b = byte;  // a character 866 has keeps its own byte
    return true;
}

constexpr Reverse MakeReverse() {
    Reverse r{};
    r.complete = true;
    for (int i = 0; i < kPageCount; ++i) r.slot[kPages[i]] = static_cast<uint8_t>(i + 1);
    for (int i = 0; i < 128; ++i) r.complete &= Put(r, kHigh[i], static_cast<uint8_t>(0x80 + i));
    for (const LookAlike& l : kLookAlikes)
        for (uint32_t u = l.first; u <= l.last; ++u)
            r.complete &= Put(r, static_cast<uint16_t>(u), static_cast<uint8_t>(l.to));
    for (uint32_t i = 0; i + 1 < sizeof kLatinPlain; ++i)
        if (kLatinPlain[i] != '?')
            r.complete &= Put(r, static_cast<uint16_t>(kLatinFirst + i),
                              static_cast<uint8_t>(kLatinPlain[i]));
    return r;
}

inline constexpr Reverse kReverse = MakeReverse();
static_assert(kReverse.complete, "a character of the tables lies in a page not in kPages");

}  // namespace detail

// The byte one 16-bit unit goes on the wire as. The letters А to п and р to
// я, most of what the scale gets, are two runs of 866 and need no table.
inline uint8_t ByteOf(uint16_t unit) {
    if (unit < 0x80) return static_cast<uint8_t>(unit);
    if (unit - 0x0410u < 0x30u) return static_cast<uint8_t>(0x80 + (unit - 0x0410));
    if (unit - 0x0440u < 0x10u) return static_cast<uint8_t>(0xE0 + (unit - 0x0440));
    const uint8_t slot = detail::kReverse.slot[unit >> 8];
    const uint8_t b = slot ? detail::kReverse.bytes[slot - 1][unit & 0xFF] : 0;
    return b ? b : '?';
}

// How a unit reaches the scale: as itself, as a look-alike, or as '?'.
enum Fit { fitExact, fitLookAlike, fitLost };
inline Fit FitOf(uint16_t unit) {
    if (unit < 0x80) return fitExact;
    const uint8_t b = ByteOf(unit);
    return b >= 0x80 ? fitExact : b == '?' ? fitLost : fitLookAlike;
}

// The component's conversions (in orvel_platform).

// A text in code page 866, terminator included, into at most capacity
// bytes. Returns the bytes written, terminator included, or 0 when the text
// does not fit.
int ToWireText(const WCHAR_T* text, char* out, int capacity);
// The address text in ASCII, the lower half of 866, with '?' for anything
// else, in a new[] buffer the caller releases with delete[]; null without
// memory.
char* NewAsciiText(const WCHAR_T* text);

}  // namespace cp866

#endif
