// Text helpers of the command-line host: UTF-8 and the host's 16-bit
// strings, the scale's code page 866, whole numbers and identifiers.
#ifndef ORVEL_TOOLS_HOST_TEXT_H
#define ORVEL_TOOLS_HOST_TEXT_H

#include <stdint.h>

#include <string>
#include <vector>

namespace host {

// "1.250 s" from milliseconds, with the language's decimal mark ("1,250 с").
std::string Seconds(long long ms);


// UTF-8 to 16-bit units; false (and out left partial) on malformed UTF-8.
bool Utf8ToUtf16(const std::string& in, std::u16string* out);
// 16-bit units to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& in);
std::string Utf16ToUtf8(const char16_t* in);
bool IsValidUtf8(const std::string& in);

// Bytes the text takes on the wire: the component sends every text in code
// page 866 (platform/cp866.h), one byte a 16-bit unit, on every target.
size_t WireLength(const std::u16string& text);

// A character 866 lacks and what the scale gets instead.
struct LostChar {
    uint32_t c = 0;
    bool lookAlike = false;  // a look-alike, not '?'
    std::string becomes;     // ASCII: the look-alike, or '?' per unit
};
// Every distinct such character of the text, in order of first appearance.
std::vector<LostChar> CharsNotOnWire(const std::u16string& text);
// "'«' U+00AB becomes its look-alike '"', '€' U+20AC becomes '?'"
std::string DescribeLost(const std::vector<LostChar>& lost);
// "code page 866"
std::string WireCodePageName();

// Windows-1251 bytes to UTF-8 (0x98, unassigned, becomes U+FFFD).
std::string Cp1251ToUtf8(const std::string& in);

// A whole decimal number, optional sign, surrounding blanks allowed; false
// on anything else or outside [min, max].
bool ParseInteger(const std::string& text, int64_t min, int64_t max, int64_t* out);

// Case folding for Latin and Cyrillic letters in UTF-8, for the script
// language's case-insensitive identifiers and keywords.
std::string FoldCase(const std::string& utf8);

// When a suggested name looks the same as the typed one but differs in
// Latin and Cyrillic look-alike letters, which letters are which; else empty.
std::string LookAlikeNote(const std::string& typed, const std::string& name);

// Edit distance over 16-bit units, for name suggestions.
size_t EditDistance(const std::u16string& a, const std::u16string& b);
// The one of names nearest to name, letter case aside, when fewer than limit
// edits away; else empty.
std::string Nearest(const std::string& name, const std::vector<std::string>& names, size_t limit);

// "U+20AC" for diagnostics.
std::string CodePointName(uint32_t c);
// "'€' U+20AC"; a control character is shown by its name alone.
std::string ShowChar(uint32_t c);
// The code points of UTF-8 text; malformed bytes become U+FFFD.
std::vector<uint32_t> CodePoints(const std::string& utf8);
std::string FromCodePoints(const std::vector<uint32_t>& cps);

// The closest of the known names within a small edit distance, or empty.
std::string Closest(const std::string& name, const std::vector<std::string>& names);

// What the scale gets for the characters of a text the wire code page
// lacks; empty when it has them all.
std::string TextWarning(const std::u16string& text);

}  // namespace host

#endif
