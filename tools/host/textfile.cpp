/*
 * Reads a file whole and turns its bytes into UTF-8, with a note of the encoding used.
 * ReadTextFile joins the two steps, ReadFileBytes and DecodeTextFile. UTF-16 is looked for first,
 * by its mark or its zero bytes, even when the caller names an encoding; then the choice is
 * between UTF-8 and Windows-1251.
 */
#include "tools/host/textfile.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "tools/host/text.h"
#include "tools/lang/lang.h"
#include "tools/lang/system_error.h"

namespace host {

using lang::Msg;

namespace {

enum class Utf16 { no, le, be, notText };

// A text of 8-bit characters has no zero bytes (a stray one is the
// parser's to report); UTF-16 has one in every unit of a Latin letter,
// digit, blank or line end: at odd offsets when little-endian, at even ones
// when big-endian. Many zero bytes at both is no text at all.
Utf16 ZeroPattern(const std::string& b) {
    // The first 4096 bytes are enough to judge by, and bound the work on a large file.
    const size_t n = b.size() < 4096 ? b.size() : 4096;
    size_t even = 0, odd = 0;
    for (size_t i = 0; i < n; ++i)
        if (b[i] == 0) ++(i % 2 ? odd : even);
    const size_t units = n / 2, high = odd > even ? odd : even, low = odd > even ? even : odd;
    // One side needs at least two zeros and one for every eight units, and the other at most an
    // eighth of that. "ab" and a CR LF in little-endian have four at odd offsets and none at even
    // ones.
    if (high >= 2 && high * 8 >= units && low * 8 <= high) return odd > even ? Utf16::le : Utf16::be;
    if (low >= 2 && low * 8 >= units) return Utf16::notText;
    return Utf16::no;
}

std::string FromUtf16(const std::string& b, size_t from, bool bigEndian) {
    std::u16string units;
    // A last byte without its partner is left out.
    for (size_t i = from; i + 1 < b.size(); i += 2) {
        const unsigned char x = static_cast<unsigned char>(b[i]), y = static_cast<unsigned char>(b[i + 1]);
        units.push_back(static_cast<char16_t>(bigEndian ? x << 8 | y : y << 8 | x));
    }
    return Utf16ToUtf8(units);
}

}  // namespace

bool DecodeTextFile(const std::string& bytes, Encoding encoding, TextFile* out, std::string* error) {
    *out = TextFile();
    const bool le = bytes.compare(0, 2, "\xFF\xFE") == 0, be = bytes.compare(0, 2, "\xFE\xFF") == 0;
    // A byte order mark settles the matter, so the zeros are not counted.
    const Utf16 pattern = le || be ? Utf16::no : ZeroPattern(bytes);
    if (pattern == Utf16::notText) {
        *error = lang::Say(Msg::fileNotText);
        return false;
    }
    if (le || be || pattern != Utf16::no) {
        const bool big = be || pattern == Utf16::be;
        out->utf8 = FromUtf16(bytes, le || be ? 2 : 0, big);
        out->utf16 = true;
        out->note = lang::Say(le || be ? Msg::readAsUtf16Bom : Msg::readAsUtf16NoBom, {big ? "BE" : "LE"});
        return true;
    }
    const bool bom = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    const std::string body = bom ? bytes.substr(3) : bytes;
    // When detecting, a UTF-8 mark or text that decodes as UTF-8 rules Windows-1251 out; plain
    // ASCII therefore counts as UTF-8.
    if (encoding == Encoding::cp1251 || (encoding == Encoding::detect && !bom && !IsValidUtf8(body))) {
        out->utf8 = Cp1251ToUtf8(body);
        out->cp1251 = true;
        out->note = lang::Say(encoding == Encoding::cp1251 ? Msg::readAsCp1251Forced : Msg::readAsCp1251);
        return true;
    }
    out->utf8 = body;
    out->note = lang::Say(encoding == Encoding::utf8 ? Msg::readAsUtf8Forced : Msg::readAsUtf8);
    return true;
}

bool ReadFileBytes(const std::string& path, std::string* bytes, std::string* error) {
#if defined(_WIN32)
    std::u16string wide;
    if (!Utf8ToUtf16(path, &wide)) {
        *error = lang::Say(Msg::fileCannotRead, {path, lang::Say(Msg::filePathNotUtf8)});
        return false;
    }
    // The cast relies on wchar_t being 16 bits wide on Windows.
    FILE* f = _wfopen(reinterpret_cast<const wchar_t*>(wide.c_str()), L"rb");
#else
    FILE* f = fopen(path.c_str(), "rb");
#endif
    if (!f) {
        *error = lang::Say(Msg::fileCannotRead, {path, lang::FileError(errno)});
        return false;
    }
    bytes->clear();
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes->append(buf, n);
    // errno is saved before fclose, which may change it.
    const int failed = ferror(f) ? errno : 0;
    fclose(f);
    if (failed) {
        *error = lang::Say(Msg::fileCannotRead, {path, lang::FileError(failed)});
        return false;
    }
    return true;
}

bool ReadTextFile(const std::string& path, Encoding encoding, TextFile* out, std::string* error) {
    std::string bytes;
    if (!ReadFileBytes(path, &bytes, error)) return false;
    // Only a decoding error gets the path put before it; those of ReadFileBytes already name it.
    if (DecodeTextFile(bytes, encoding, out, error)) return true;
    *error = path + ": " + *error;
    return false;
}

}  // namespace host
