#include "tools/host/text.h"

#include <stdio.h>

namespace host {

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
        return false;
    }
    if (*i + extra >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
        const unsigned char b = static_cast<unsigned char>(s[*i + k]);
        if ((b & 0xC0) != 0x80) return false;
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

const uint16_t kCp866High[128] = {
#include "platform/cp866.inc"
};

bool InCp866(uint32_t c) {
    if (c < 0x80) return true;
    for (uint16_t u : kCp866High)
        if (u == c) return true;
    return false;
}

}  // namespace

bool Utf8ToUtf16(const std::string& in, std::u16string* out) {
    out->clear();
    size_t i = 0;
    while (i < in.size()) {
        uint32_t c;
        if (!NextCodePoint(in, &i, &c)) return false;
        if (c >= 0x10000) {
            c -= 0x10000;
            out->push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out->push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out->push_back(static_cast<char16_t>(c));
        }
    }
    return true;
}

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
            c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        AppendUtf8(&out, c);
    }
    return out;
}

std::string Utf16ToUtf8(const char16_t* in) {
    if (!in) return std::string();
    return Utf16ToUtf8(std::u16string(in));
}

size_t Cp866Length(const std::u16string& text) {
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000)
            ++i;
        ++n;
    }
    return n;
}

uint32_t FirstCharNotInCp866(const std::u16string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000)
            return 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        if (!InCp866(c)) return c;
    }
    return 0;
}

bool ParseInteger(const std::string& text, int64_t min, int64_t max, int64_t* out) {
    size_t i = 0, end = text.size();
    while (i < end && (text[i] == ' ' || text[i] == '\t')) ++i;
    while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    bool negative = false;
    if (i < end && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i == end) return false;
    int64_t v = 0;
    for (; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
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
            out.push_back(utf8[i++]);
            continue;
        }
        if (c >= 'A' && c <= 'Z') c += 32;
        else if (c >= 0x0410 && c <= 0x042F) c += 0x20;  // А-Я
        else if (c >= 0x0400 && c <= 0x040F) c += 0x50;  // Ѐ-Џ, Ё included
        AppendUtf8(&out, c);
    }
    return out;
}

std::string CodePointName(uint32_t c) {
    char buf[16];
    snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    return buf;
}

}  // namespace host
