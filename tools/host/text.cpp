/*
 * Converts text between UTF-8, 16-bit units and Windows-1251, and builds the name suggestions and
 * character warnings shown to the user. NextCodePoint and AppendUtf8 are the base: the UTF-8
 * readers go through the first and the writers through the second. CharsNotOnWire finds what code
 * page 866 cannot carry, and DescribeLost and TextWarning put it into words. Closest sets a limit
 * and hands over to Nearest, which compares case-folded names by EditDistance. The functions keep
 * no state between calls.
 */
#include "tools/host/text.h"

#include "tools/lang/lang.h"

#include <stdio.h>

#include "platform/cp866.h"

namespace host {

std::string Seconds(long long ms) {
    char fraction[8];  // the decimal mark is the language's
    // Padded to three digits, so 1005 ms gives "1" and "005", not "5".
    snprintf(fraction, sizeof fraction, "%03lld", ms % 1000);
    return lang::Say(lang::Msg::seconds, {std::to_string(ms / 1000), fraction});
}


namespace {

// Decodes one UTF-8 sequence at s[i]; false when it is malformed.
bool NextCodePoint(const std::string& s, size_t* i, uint32_t* cp) {
    const unsigned char b0 = static_cast<unsigned char>(s[*i]);
    int extra;
    uint32_t c;
    if (b0 < 0x80) {
        extra = 0;
        c = b0;
    } else if (b0 >= 0xC2 && b0 < 0xE0) {
        extra = 1;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 < 0xF0) {
        extra = 2;
        c = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 < 0xF5) {
        extra = 3;
        c = b0 & 0x07;
    } else {
        // Reached for a continuation byte in first place, for C0 and C1, which only overlong forms
        // use, and for F5 and up, which lie past U+10FFFF. As on every failure *i has not moved,
        // so the caller decides how far to skip.
        return false;
    }
    // The sequence's last byte must lie inside the string; a character cut off at the end is
    // malformed.
    if (*i + extra >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
        const unsigned char b = static_cast<unsigned char>(s[*i + k]);
        if ((b & 0xC0) != 0x80) return false;
        // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
        c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF.
    if ((extra == 2 && c < 0x800) || (extra == 3 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c < 0xE000))
        return false;
    *i += extra + 1;
    *cp = c;
    return true;
}

// The first byte's high bits tell the length and every later byte carries six bits: U+00AB is
// written as C2 AB. The code is not checked here.
void AppendUtf8(std::string* out, uint32_t c) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

bool Utf8ToUtf16(const std::string& in, std::u16string* out) {
    out->clear();
    size_t i = 0;
    while (i < in.size()) {
        uint32_t c;
        if (!NextCodePoint(in, &i, &c)) return false;
        if (c >= 0x10000) {
            // Twenty bits are left, ten for each half: U+1F600 leaves 0xF600, which gives D83D and
            // DE00.
            c -= 0x10000;
            out->push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out->push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out->push_back(static_cast<char16_t>(c));
        }
    }
    return true;
}

// Valid means that the whole text decodes; the units are thrown away. Empty text is valid.
bool IsValidUtf8(const std::string& in) {
    std::u16string ignored;
    return Utf8ToUtf16(in, &ignored);
}

std::string Utf16ToUtf8(const std::u16string& in) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        uint32_t c = in[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
            in[i + 1] < 0xE000) {
            // The two halves make one character, so the second is skipped here on top of the
            // loop's own step.
            c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            // Either a low half with no high one before it, or a high half with no low one after
            // it. UTF-8 has no form for these.
            c = 0xFFFD;
        }
        AppendUtf8(&out, c);
    }
    return out;
}

std::string Utf16ToUtf8(const char16_t* in) {
    // A null pointer reads as empty text; otherwise the text ends at its first zero unit.
    if (!in) return std::string();
    return Utf16ToUtf8(std::u16string(in));
}

namespace {

// One character at text[*i] (a surrogate pair joined); advances *i.
uint32_t NextUnit(const std::u16string& text, size_t* i) {
    // Unlike Utf16ToUtf8, this returns a lone surrogate as it is, and *i moves by one.
    uint32_t c = text[*i];
    if (c >= 0xD800 && c < 0xDC00 && *i + 1 < text.size() && text[*i + 1] >= 0xDC00 &&
        text[*i + 1] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (text[*i + 1] - 0xDC00);
        ++*i;
    }
    ++*i;
    return c;
}

}  // namespace

std::string WireCodePageName() { return lang::Say(lang::Msg::codePageName, {"866"}); }

// One unit a byte: a character beyond the 16-bit range is two.
size_t WireLength(const std::u16string& text) { return text.size(); }

std::vector<LostChar> CharsNotOnWire(const std::u16string& text) {
    std::vector<LostChar> lost;
    for (size_t i = 0; i < text.size();) {
        const size_t at = i;
        const uint32_t c = NextUnit(text, &i);
        bool seen = false;
        for (const LostChar& l : lost) seen = seen || l.c == c;
        // A character is judged at its first appearance only; repeats add nothing to the list.
        if (seen) continue;
        LostChar l;
        l.c = c;
        // The wire takes one byte a unit, so the halves of a surrogate pair are looked up
        // separately and becomes gets a character for each that does not fit.
        for (size_t k = at; k < i; ++k) {
            const cp866::Fit fit = cp866::FitOf(text[k]);
            if (fit == cp866::fitExact) continue;
            l.lookAlike = fit == cp866::fitLookAlike;
            l.becomes.push_back(static_cast<char>(cp866::ByteOf(text[k])));
        }
        if (!l.becomes.empty()) lost.push_back(l);
    }
    return lost;
}

std::string DescribeLost(const std::vector<LostChar>& lost) {
    std::string s;
    for (const LostChar& l : lost) {
        if (!s.empty()) s += ", ";
        s += lang::Say(l.lookAlike ? lang::Msg::lostBecomesLookAlike : lang::Msg::lostBecomes, {ShowChar(l.c), l.becomes});
    }
    return s;
}

std::string Cp1251ToUtf8(const std::string& in) {
    // Bytes 80 to BF only; those from C0 up follow the order of Unicode and are computed.
    static const uint16_t kHigh[64] = {
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
        0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
        0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
        0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
        0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
        0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
        0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    };
    std::string out;
    for (char ch : in) {
        const unsigned char b = static_cast<unsigned char>(ch);
        // Byte E0 gives 0x0410 + 0x20, which is U+0430. Every byte has a result, so this
        // conversion cannot fail.
        uint32_t c = b < 0x80 ? b : b < 0xC0 ? kHigh[b - 0x80] : 0x0410 + (b - 0xC0);
        AppendUtf8(&out, c);
    }
    return out;
}

bool ParseInteger(const std::string& text, int64_t min, int64_t max, int64_t* out) {
    size_t i = 0, end = text.size();
    while (i < end && (text[i] == ' ' || text[i] == '\t')) ++i;
    while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    bool negative = false;
    if (i < end && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // Blank text or a sign alone is no number. Blanks are skipped only at the two ends, so "- 5"
    // fails at the digit test.
    if (i == end) return false;
    int64_t v = 0;
    for (; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
        // Tested after each digit, so v is at most 2^40 before the next multiplication and cannot
        // overflow. It also means that a larger value is refused whatever max is.
        if (v > (int64_t(1) << 40)) return false;  // far past any 32-bit value
    }
    if (negative) v = -v;
    if (v < min || v > max) return false;
    *out = v;
    return true;
}

std::string FoldCase(const std::string& utf8) {
    std::string out;
    size_t i = 0;
    while (i < utf8.size()) {
        uint32_t c;
        if (!NextCodePoint(utf8, &i, &c)) {
            // A malformed byte is copied unchanged and the scan goes on after it, so folding never
            // fails or drops input.
            out.push_back(utf8[i++]);
            continue;
        }
        // Letters outside these three ranges stay as they are. The last one moves by 0x50: U+0401
        // becomes U+0451.
        if (c >= 'A' && c <= 'Z') c += 32;
        else if (c >= 0x0410 && c <= 0x042F) c += 0x20;  // А-Я
        else if (c >= 0x0400 && c <= 0x040F) c += 0x50;  // Ѐ-Џ, Ё included
        AppendUtf8(&out, c);
    }
    return out;
}

std::string LookAlikeNote(const std::string& typed, const std::string& name) {
    // Latin letters and the Cyrillic ones drawn the same.
    static const uint32_t kPairs[][2] = {
        {'A', 0x0410}, {'B', 0x0412}, {'C', 0x0421}, {'E', 0x0415}, {'H', 0x041D}, {'K', 0x041A},
        {'M', 0x041C}, {'O', 0x041E}, {'P', 0x0420}, {'T', 0x0422}, {'X', 0x0425}, {'a', 0x0430},
        {'c', 0x0441}, {'e', 0x0435}, {'o', 0x043E}, {'p', 0x0440}, {'x', 0x0445}, {'y', 0x0443},
    };
    // Compared by characters, since a Latin letter is one byte in UTF-8 and its Cyrillic double
    // two.
    const std::vector<uint32_t> a = CodePoints(typed), b = CodePoints(name);
    if (a.size() != b.size() || a == b) return std::string();
    std::string note;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        bool pair = false;
        // Either name may hold the Latin letter, so both directions are tried.
        for (const auto& p : kPairs) pair = pair || (a[i] == p[0] && b[i] == p[1]) || (a[i] == p[1] && b[i] == p[0]);
        // One difference that is not a look-alike drops the whole note, even after pairs were
        // found.
        if (!pair) return std::string();
        // In every pair the Latin letter is ASCII and the other is not, so this test is enough to
        // name the script.
        const std::string typedScript = lang::Say(a[i] < 0x80 ? lang::Msg::scriptLatin : lang::Msg::scriptCyrillic);
        const std::string nameScript = lang::Say(b[i] < 0x80 ? lang::Msg::scriptLatin : lang::Msg::scriptCyrillic);
        note += std::string(note.empty() ? "" : "; ") +
                lang::Say(lang::Msg::lookAlikeLetter, {std::to_string(i + 1), ShowChar(a[i]), typedScript, nameScript,
                                                        ShowChar(b[i])});
    }
    return lang::Say(lang::Msg::lookAlike, {note});
}

size_t EditDistance(const std::u16string& a, const std::u16string& b) {
    // One row stands for the whole table: after pass i, row[j] is the distance from the first i
    // units of a to the first j of b. Row 0 is j, the insertions needed to build b from nothing.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            // diag is the previous pass's row[j - 1], saved before it was overwritten. The
            // cheapest of three ways wins: keep or replace a unit, drop one of a, or insert one of
            // b. "cat" to "cart" costs 1.
            size_t best = diag + (a[i - 1] == b[j - 1] ? 0 : 1);
            if (row[j] + 1 < best) best = row[j] + 1;
            if (row[j - 1] + 1 < best) best = row[j - 1] + 1;
            row[j] = best;
            diag = up;
        }
    }
    return row[b.size()];
}

std::string Nearest(const std::string& name, const std::vector<std::string>& names, size_t limit) {
    std::u16string want;
    Utf8ToUtf16(FoldCase(name), &want);
    std::string best;
    for (const std::string& n : names) {
        std::u16string c;
        Utf8ToUtf16(FoldCase(n), &c);
        const size_t d = EditDistance(want, c);
        // The limit shrinks to the best distance so far, so among equally near names the first in
        // the list wins. A limit of 4 accepts 3 edits but not 4.
        if (d < limit) {
            limit = d;
            best = n;
        }
    }
    return best;
}

std::string CodePointName(uint32_t c) {
    char buf[16];
    snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    return buf;
}

std::string ShowChar(uint32_t c) {
    static const struct {
        uint32_t c;
        const char* name;
    } kControl[] = {{0, "NUL"}, {9, "TAB"}, {10, "LF"}, {13, "CR"}};
    // The named controls are tried first, as the general test for control characters below would
    // catch them too.
    for (const auto& k : kControl)
        if (k.c == c) return std::string(k.name) + " " + CodePointName(c);
    if (c < 0x20 || c == 0x7F) return lang::Say(lang::Msg::controlCharacter, {CodePointName(c)});
    std::string s = "'";
    AppendUtf8(&s, c);
    return s + "' " + CodePointName(c);
}

std::vector<uint32_t> CodePoints(const std::string& utf8) {
    std::vector<uint32_t> out;
    size_t i = 0;
    while (i < utf8.size()) {
        uint32_t c;
        if (!NextCodePoint(utf8, &i, &c)) {
            c = 0xFFFD;
            // Steps over one byte only, so each byte that cannot be decoded gives its own U+FFFD.
            ++i;
        }
        out.push_back(c);
    }
    return out;
}

std::string FromCodePoints(const std::vector<uint32_t>& cps) {
    std::string s;
    for (uint32_t c : cps) AppendUtf8(&s, c);
    return s;
}

std::string Closest(const std::string& name, const std::vector<std::string>& names) {
    std::u16string want;
    Utf8ToUtf16(name, &want);
    // A name under four units may be one edit off, a longer one up to three; with more, a short
    // name would match almost anything.
    return Nearest(name, names, want.size() < 4 ? 2 : 4);  // suggest only close names
}

std::string TextWarning(const std::u16string& text) {
    const std::vector<LostChar> lost = CharsNotOnWire(text);
    if (lost.empty()) return std::string();
    return lang::Say(lang::Msg::warnTextLost, {WireCodePageName(), DescribeLost(lost)});
}

}  // namespace host
