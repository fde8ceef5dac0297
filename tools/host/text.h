// Text helpers of the command-line host: UTF-8 and the host's 16-bit
// strings, the scale's code page 866, whole numbers and identifiers.
#ifndef ORVEL_TOOLS_HOST_TEXT_H
#define ORVEL_TOOLS_HOST_TEXT_H

#include <stdint.h>

#include <string>

namespace host {

// UTF-8 to 16-bit units; false (and out left partial) on malformed UTF-8.
bool Utf8ToUtf16(const std::string& in, std::u16string* out);
// 16-bit units to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& in);
std::string Utf16ToUtf8(const char16_t* in);
bool IsValidUtf8(const std::string& in);

// Bytes the text takes in code page 866: one per character, a character the
// code page lacks included (it travels as '?'), a surrogate pair counting as
// one character.
size_t Cp866Length(const std::u16string& text);
// The first character the code page lacks, or 0.
uint32_t FirstCharNotInCp866(const std::u16string& text);

// A whole decimal number, optional sign, surrounding blanks allowed; false
// on anything else or outside [min, max].
bool ParseInteger(const std::string& text, int64_t min, int64_t max, int64_t* out);

// Case folding for Latin and Cyrillic letters in UTF-8, for the script
// language's case-insensitive identifiers and keywords.
std::string FoldCase(const std::string& utf8);

// "U+20AC" for diagnostics.
std::string CodePointName(uint32_t c);

}  // namespace host

#endif
