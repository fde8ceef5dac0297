// Frame checks, readable lines, the scale's state and its JSON form.
#include "tools/vscale/decode.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <iterator>

#include "commands/layouts.h"
#include "tools/common/json.h"

namespace vscale {
namespace {

// Unicode code points for bytes 0x80 to 0xFF, indexed by the byte minus 0x80; the lower half is
// ASCII and stands for itself.
const uint16_t kCp866[128] = {
#include "platform/cp866.inc"
};

// Low byte first, put together byte by byte, so p needs no alignment and the host's byte order
// does not matter: bytes 34 12 give 0x1234.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The UTF-8 form of every byte of code page 866: length, then up to three bytes.
struct Utf8Table {
    uint8_t seq[256][4];
    Utf8Table() {
        for (int b = 0; b < 256; b++) {
            uint32_t c = b < 0x80 ? static_cast<uint32_t>(b) : kCp866[b - 0x80];
            uint8_t* s = seq[b];
            if (c < 0x80) {
                s[0] = 1;
                s[1] = static_cast<uint8_t>(c);
            } else if (c < 0x800) {
                // Two bytes: code point 0x410 gives D0 90.
                s[0] = 2;
                s[1] = static_cast<uint8_t>(0xC0 | (c >> 6));
                s[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
            } else {
                // Three bytes, enough for any 16-bit table entry: code point 0x2500 gives E2 94
                // 80.
                s[0] = 3;
                s[1] = static_cast<uint8_t>(0xE0 | (c >> 12));
                s[2] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
                s[3] = static_cast<uint8_t>(0x80 | (c & 0x3F));
            }
        }
    }
};

const Utf8Table kUtf8;

// Code page 866 into out, replacing its content; reuses the room out has.
// The ASCII start is copied as it is, the rest byte by byte from the table.
void AssignCp866(std::string& out, const uint8_t* p, size_t n) {
    size_t ascii = 0;
    while (ascii < n && p[ascii] < 0x80)
        ascii++;
    // Also takes empty input, so the code below has at least one byte to convert.
    if (ascii == n) {
        out.assign(reinterpret_cast<const char*>(p), n);
        return;
    }
    // Room for the worst case: two ASCII bytes and three others get 2 + 3 * 3 = 11 bytes. The last
    // resize cuts this to what was written.
    out.resize(ascii + (n - ascii) * 3);
    char* o = &out[0];
    memcpy(o, p, ascii);
    size_t len = ascii;
    for (size_t i = ascii; i < n; i++) {
        const uint8_t* s = kUtf8.seq[p[i]];
        // Copying all three bytes is cheaper than a branch on the length;
        // the room for three per byte is there.
        memcpy(o + len, s + 1, 3);
        // Moves on by the real length, so the next copy overwrites the surplus bytes of this one.
        len += s[0];
    }
    out.resize(len);
}

// A fixed-width text field: its text without the trailing spaces, as UTF-8.
// Width without the trailing spaces; eight bytes at a time, as most of an
// item name field is spaces.
size_t TextWidth(const uint8_t* p, size_t width) {
    const uint64_t spaces = 0x2020202020202020ull;
    uint64_t w;
    // The word is read by memcpy because the field may be unaligned; its eight bytes are equal, so
    // byte order does not matter. With 5 letters in a field of 28 the width goes 28, 20, 12 here,
    // then byte by byte down to 5. A field of spaces gives 0.
    while (width >= 8 && (memcpy(&w, p + width - 8, 8), w == spaces))
        width -= 8;
    while (width > 0 && p[width - 1] == ' ')
        width--;
    return width;
}

std::string FieldText(const uint8_t* p, size_t width) { return Cp866ToUtf8(p, TextWidth(p, width)); }

// The same into an existing string, reusing its room.
void AssignText(std::string& out, const uint8_t* p, size_t width) { AssignCp866(out, p, TextWidth(p, width)); }

// The field quoted for a line: quote, backslash and control bytes escaped,
// and a note when the field breaks the rules (a NUL in it, no space at its end).
std::string Quoted(const uint8_t* p, size_t width) {
    std::string text = FieldText(p, width);
    std::string out = "\"";
    // Works on the UTF-8 text: bytes of multi-byte characters are 0x80 or more and match neither
    // test. The loop variable has to be unsigned, since with a signed char those bytes would be
    // negative and pass as control bytes.
    for (unsigned char ch : text) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += static_cast<char>(ch);
        } else if (ch < 0x20) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02X", ch);
            out += buf;
        } else {
            out += static_cast<char>(ch);
        }
    }
    out += '"';
    // Looks at the raw field, as text has already lost its trailing spaces. Text that fills the
    // whole width gets this note too.
    if (width > 0 && p[width - 1] != ' ')
        out += " (!no space at the end of the field)";
    if (memchr(p, 0, width))
        out += " (!NUL in the field)";
    return out;
}

// Appends at most limit bytes as hex pairs with spaces between, then how many were left out: five
// bytes with a limit of 3 read "01 02 03 ... (2 more)".
void AppendHex(std::string& out, const uint8_t* p, size_t n, size_t limit) {
    static const char digits[] = "0123456789ABCDEF";
    size_t shown = n < limit ? n : limit;
    // Three characters for each byte shown, and 32 for the closing note.
    out.reserve(out.size() + shown * 3 + 32);
    for (size_t i = 0; i < shown; i++) {
        if (i)
            out += ' ';
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    if (shown < n)
        out += " ... (" + std::to_string(n - shown) + " more)";
}

// MinGW's printf attribute means the Microsoft formats; the build uses its
// own C99 printf there (__USE_MINGW_ANSI_STDIO).
#ifdef __MINGW32__
#define VSCALE_PRINTF gnu_printf
#else
#define VSCALE_PRINTF printf
#endif
// The attribute has the compiler check the arguments against the format string.
std::string Format(const char* fmt, ...) __attribute__((format(VSCALE_PRINTF, 1, 2)));
std::string Format(const char* fmt, ...) {
    // vsnprintf cuts the result at 255 characters, so text of open length, such as names and hex
    // dumps, is appended by the callers and not passed through here.
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// True for n = 0.
bool AllBytes(const uint8_t* p, size_t n, uint8_t v) {
    for (size_t i = 0; i < n; i++)
        if (p[i] != v)
            return false;
    return true;
}

// The fixed fields at the front of a frame in host form; the start byte at offset 0 is left out.
struct Header {
    uint16_t length, recordCount, recordSize, command, subcommand, flagWord;
    uint8_t zero, flagByte;
};

// Reads offsets 1 to 14, so the caller must have made sure of at least 15 bytes.
Header ReadHeader(const uint8_t* d) {
    Header h;
    h.length = Get16(d + 1);
    h.recordCount = Get16(d + 3);
    h.recordSize = Get16(d + 5);
    h.zero = d[7];
    h.command = Get16(d + 8);
    h.subcommand = Get16(d + 10);
    h.flagWord = Get16(d + 12);
    h.flagByte = d[14];
    return h;
}

// Finds the layout by command and subcommand together; null means the pair is unknown. A new
// command needs an entry here and a case in both SettingsLine and ApplyFrame: without the first
// its line has no description, without the second ApplyFrame returns true and stores nothing.
const FrameLayout* LayoutOf(uint16_t command, uint16_t subcommand) {
    static const FrameLayout* const layouts[] = {
        &kItemRecordsFrame, &kDescriptionFrame, &kFixedKeyFrame, &kItemRequestFrame,
        &kDeleteAllFrame,   &kTickerTextFrame,  &kTaxFrame,      &kTareFrame,
        &kGoodsGroupFrame,  &kSellerFrame,      &kShopNameFrame, &kDateTimeFrame,
    };
    for (const FrameLayout* s : layouts)
        if (s->command == command && s->subcommand == subcommand)
            return s;
    return nullptr;
}

// True when the frame's records have the layout that the command's decoder reads.
bool LayoutFits(const Header& h, const FrameLayout& s) {
    // The decoders read at fixed offsets without looking at the size again, so the record size
    // must match exactly. An item upload may carry one or more records, any other frame exactly
    // one; an upload of zero records does not fit.
    if (h.recordSize != s.recordSize)
        return false;
    return s.command == cmdItemTable && s.subcommand == subItemRecords ? h.recordCount >= 1
                                                                       : h.recordCount == 1;
}

// Header values that differ from what this command always carries.
std::string HeaderNotes(const Header& h, const FrameLayout& s) {
    // These differences are reported and do not stop decoding; ApplyFrame stores such a frame
    // without looking at them.
    std::string notes;
    if (h.zero != 0)
        notes += Format(" (!byte 7 is %u)", h.zero);
    if (h.flagWord != s.flagWord)
        notes += Format(" (!flagWord %u, expected %u)", h.flagWord, s.flagWord);
    if (h.flagByte != s.flagByte)
        notes += Format(" (!flagByte %u, expected %u)", h.flagByte, s.flagByte);
    return notes;
}

// Offsets count from the start of the record, because a frame may hold several; SettingsLine
// counts from the start of the frame.
std::string ItemLine(const uint8_t* r) {
    namespace ir = item_record;
    std::string line = Format("item %d name ", static_cast<int32_t>(Get32(r + ir::kItemNumber)));
    line += Quoted(r + ir::kName, ir::kNameWidth);
    line += Format(" value %d byteA %u byteB %u wordA %u wordB %u wordC %u wordD %u wordE %u wordF %u",
                   static_cast<int32_t>(Get32(r + ir::kValue)), r[ir::kByteA], r[ir::kByteB],
                   Get16(r + ir::kWordA), Get16(r + ir::kWordB), Get16(r + ir::kWordC),
                   Get16(r + ir::kWordD), Get16(r + ir::kWordE), Get16(r + ir::kWordF));
    // The expected filler is the character '0' (0x30), not a zero byte, hence the hex dump of
    // whatever else is there.
    if (!AllBytes(r + ir::kZeros, ir::kZerosWidth, '0')) {
        line += " (!bytes 4-16 are not thirteen '0': ";
        AppendHex(line, r + ir::kZeros, ir::kZerosWidth, ir::kZerosWidth);
        line += ")";
    }
    if (r[84] || r[85] || r[88] || r[89])
        line += " (!bytes 84-85 or 88-89 not zero)";
    return line;
}

// The line of a request other than the item table's, after its command.
std::string SettingsLine(const Header& h, const uint8_t* d) {
    // Stays empty for a command without a case below. The caller has already matched the layout,
    // so the fixed offsets lie within the frame.
    std::string head;
    switch (h.command) {
    case cmdDescription:
        head += Format("description %u: ", Get16(d + description_frame::kNumber));
        head += Quoted(d + description_frame::kText, description_frame::kTextWidth);
        break;
    case cmdFixedKey:
        head += Format("fixed key %u: item %d", Get16(d + fixed_key_frame::kKey),
                       static_cast<int32_t>(Get32(d + fixed_key_frame::kCode)));
        if (d[17] || d[18] || !AllBytes(d + 23, 6, 0))
            head += " (!bytes 17-18 or 23-28 not zero)";
        break;
    case cmdTickerText:
        head += "ticker text: " + Quoted(d + ticker_frame::kText, ticker_frame::kTextWidth);
        break;
    case cmdShopName:
        head += "shop name: " + Quoted(d + shop_name_frame::kText, shop_name_frame::kTextWidth);
        if (Get16(d + shop_name_frame::kOne) != 1)
            head += Format(" (!word at 15 is %u, expected 1)", Get16(d + shop_name_frame::kOne));
        break;
    case cmdTax:
        head += Format("tax: first %u second %u", Get16(d + tax_frame::kFirst),
                       Get16(d + tax_frame::kSecond));
        break;
    case cmdTare:
        head += Format("tare: first %u second %d", Get16(d + tare_frame::kFirst),
                       static_cast<int32_t>(Get32(d + tare_frame::kSecond)));
        break;
    case cmdGoodsGroup:
        head += Format("goods group %u: ", Get16(d + goods_group_frame::kNumber));
        head += Quoted(d + goods_group_frame::kText, goods_group_frame::kTextWidth);
        // The frame carries the group number twice. A mismatch is noted here, while ApplyFrame
        // files the text under kNumber.
        if (Get16(d + goods_group_frame::kNumberAgain) != Get16(d + goods_group_frame::kNumber))
            head += Format(" (!number again is %u)", Get16(d + goods_group_frame::kNumberAgain));
        break;
    case cmdSeller:
        head += Format("seller %u: ", Get16(d + seller_frame::kNumber));
        head += Quoted(d + seller_frame::kText, seller_frame::kTextWidth);
        break;
    case cmdDateTime:
        head += "date and time: " + DateText(d);
        break;
    }
    return head;
}

// Needs a frame for which CheckFrame set lengthOk: the loops trust recordCount and recordSize, and
// n - kEnvelopeSize must not wrap. Adds at least one line on every path, which DecodeFrameLines
// relies on when it puts a problem in front of the first.
void AppendLines(const uint8_t* d, size_t n, std::vector<std::string>& lines) {
    Header h = ReadHeader(d);
    const FrameLayout* layout = LayoutOf(h.command, h.subcommand);
    std::string head = Format("%u/%u ", h.command, h.subcommand);
    // A known command with the wrong record size or count is dumped as hex as well, since its
    // offsets could point past the data.
    if (!layout || !LayoutFits(h, *layout)) {
        head += layout ? "unexpected layout:" : "unknown command:";
        head += Format(" recordCount %u recordSize %u flagWord %u flagByte %u byte7 %u data ",
                       h.recordCount, h.recordSize, h.flagWord, h.flagByte, h.zero);
        AppendHex(head, d + kHeaderSize, n - kEnvelopeSize, 1024);
        lines.push_back(head);
        return;
    }
    const uint8_t* r = d + kHeaderSize;
    const size_t dataSize = n - kEnvelopeSize;
    switch (h.command) {
    case cmdItemTable:
        if (h.subcommand == subItemRecords) {
            head += Format("item records: %u", h.recordCount);
            // An upload of three records gives four lines: this one with the header notes, then
            // one for each record.
            lines.push_back(head + HeaderNotes(h, *layout));
            for (unsigned k = 0; k < h.recordCount; k++)
                lines.push_back(ItemLine(r + k * h.recordSize));
            return;
        }
        if (h.subcommand == subItemRequest) {
            head += Format("item request: item %d",
                           static_cast<int32_t>(Get32(d + item_request_frame::kItemNumber)));
            if (!AllBytes(d + item_request_frame::kSpaces, item_request_frame::kSpacesWidth, ' '))
                head += " (!bytes 19-59 are not spaces)";
        } else {
            head += "delete all items";
            if (!AllBytes(r, dataSize, 0))
                head += " (!record not all zero)";
        }
        break;
    default:
        head += SettingsLine(h, d);
        break;
    }
    lines.push_back(head + HeaderNotes(h, *layout));
}

// Writes a map as an array of two-field objects in key order; value writes the second field. With
// first 3 and second 5, an entry reads {"first": 3, "second": 5}. The names go in unescaped, so
// they must be plain literals.
template <typename Map, typename Value>
void JsonPairs(std::string& out, const char* name, const Map& map, const char* keyName,
               const char* valueName, Value value) {
    out += Format("  \"%s\": [", name);
    bool first = true;
    for (const auto& kv : map) {
        out += first ? "\n    {" : ",\n    {";
        first = false;
        out += Format("\"%s\": %d, \"%s\": ", keyName, static_cast<int>(kv.first), valueName);
        value(out, kv.second);
        out += "}";
    }
    // An empty map closes at once as []. The comma after the bracket means another member has to
    // follow in the JSON object.
    out += first ? "],\n" : "\n  ],\n";
}

void JsonNumber(std::string& out, int64_t v) { out += std::to_string(v); }

}  // namespace

namespace {

// Eight bytes per step: t[k][b] is the CRC of byte b followed by k zero bytes,
// so the contributions of eight bytes combine by XOR. Same result as the
// byte-at-a-time table, several times faster on large frames.
struct CrcTables {
    uint16_t t[8][256];
    CrcTables() {
        for (int i = 0; i < 256; i++) {
            // The byte enters at the top of the register and is shifted out over eight steps. For
            // i = 1 the bit reaches 0x8000 after seven shifts and the eighth gives 0x1021.
            uint16_t crc = static_cast<uint16_t>(i << 8);
            for (int b = 0; b < 8; b++)
                crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
            t[0][i] = crc;
        }
        // Each table runs the one before it through one more zero byte, so k has to rise from 1
        // and t[0] must be complete first.
        for (int k = 1; k < 8; k++)
            for (int i = 0; i < 256; i++)
                t[k][i] = static_cast<uint16_t>((t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 8]);
    }
};

const CrcTables kCrc;

// Takes the CRC so far, so a message may be fed in pieces: the result of the first part is the
// start value for the second. CrcClmul ends this way.
uint16_t CrcTableUpdate(uint16_t crc, const uint8_t* data, size_t size) {
    const auto& t = kCrc.t;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const uint8_t* p = data + i;
        // The 16-bit CRC overlaps the first two bytes and is XORed into them. p[0] has seven bytes
        // after it and so uses t[7]; p[7] has none and uses t[0].
        crc = static_cast<uint16_t>(t[7][p[0] ^ (crc >> 8)] ^ t[6][p[1] ^ (crc & 0xFF)] ^ t[5][p[2]] ^
                                    t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
    }
    // The last 0 to 7 bytes: a size of 21 takes two steps of eight above and five here.
    for (; i < size; i++)
        crc = static_cast<uint16_t>((crc << 8) ^ t[0][(crc >> 8) ^ data[i]]);
    return crc;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VSCALE_CRC_CLMUL 1

// x^n mod P for the CRC's polynomial P = x^16 + 0x1021.
constexpr long long XPowMod(unsigned n) {
    // Multiplies by x once per round. 0x11021 includes the x^16 term, so the XOR clears the bit
    // that overflowed and r stays within 16 bits; n = 16 gives 0x1021.
    uint32_t r = 1;
    for (unsigned i = 0; i < n; i++) {
        r <<= 1;
        if (r & 0x10000)
            r ^= 0x11021;
    }
    return r;
}

// One pair for each folding distance: 128 bits to move over 16 bytes, 1024 bits to move over 128
// bytes. The second of a pair is 64 higher, for the upper half of the accumulator.
constexpr long long kX128 = XPowMod(128), kX192 = XPowMod(192);
constexpr long long kX1024 = XPowMod(1024), kX1088 = XPowMod(1088);

// The target attribute allows these instructions in the marked functions alone, so the rest of the
// file still runs on a CPU without them. A caller of Load or Fold must carry the same target, or
// they cannot be inlined into it.
#define VSCALE_CLMUL __attribute__((target("pclmul,ssse3"), always_inline)) inline

// Sixteen bytes as a polynomial: the first byte's top bit is the highest term.
VSCALE_CLMUL __m128i Load(const uint8_t* p) {
    // _mm_set_epi8 names the highest byte first, so p[0] lands at the top of the register.
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

// acc * x^k, reduced below degree 80: k holds x^(k+64) mod P low, x^k mod P high.
VSCALE_CLMUL __m128i Fold(__m128i acc, __m128i k) {
    // 0x01 multiplies the upper half of acc by the low constant, 0x10 the lower half by the high
    // one. The upper half stands 64 powers of x higher, which is why its constant is x^(k+64).
    return _mm_xor_si128(_mm_clmulepi64_si128(acc, k, 0x01), _mm_clmulepi64_si128(acc, k, 0x10));
}

// The CRC is M(x) * x^16 mod P, M the message with the first byte's top bit
// as its highest term. Folding keeps a 128-bit accumulator congruent to the
// message so far mod P: acc * x^k + next, with acc * x^k replaced by its
// two halves times constants of 16 bits. Eight accumulators 128 bytes
// apart keep the multiplier busy; they fold into one, and its 16 bytes
// followed by the tail go through the table code, which gives the whole
// message's CRC. At least 128 bytes.
__attribute__((target("pclmul,ssse3"))) uint16_t CrcClmul(const uint8_t* data, size_t size) {
    // _mm_set_epi64x takes the high half first, which gives the order Fold expects.
    const __m128i k128 = _mm_set_epi64x(kX128, kX192);
    const __m128i k1024 = _mm_set_epi64x(kX1024, kX1088);
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    __m128i a[8];
    for (int j = 0; j < 8; j++)
        a[j] = Load(p + 16 * j);
    // Each accumulator moves on by 128 bytes, its distance to its own next block. For a size of
    // 300 the start takes 128 bytes, this loop 128, the 16-byte loop below 32, and 12 are left for
    // the table.
    for (p += 128; end - p >= 128; p += 128)
        for (int j = 0; j < 8; j++)
            a[j] = _mm_xor_si128(Fold(a[j], k1024), Load(p + 16 * j));
    __m128i acc = a[0];
    // a[j] holds data 16 bytes after a[j - 1], so the sum is moved up by 128 bits before each one
    // joins; the order matters.
    for (int j = 1; j < 8; j++)
        acc = _mm_xor_si128(Fold(acc, k128), a[j]);
    for (; end - p >= 16; p += 16)
        acc = _mm_xor_si128(Fold(acc, k128), Load(p));
    uint8_t bytes[16];
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    // Reversing again brings the bytes back to message order, as CrcTableUpdate reads them. The
    // start value 0 is right because the accumulator stands for everything before p.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), _mm_shuffle_epi8(acc, reverse));
    return CrcTableUpdate(CrcTableUpdate(0, bytes, 16), p, static_cast<size_t>(end - p));
}

bool HaveClmul() {
    // HaveClmul runs while statics are being initialised, when the CPU data behind the next line
    // may not be set up yet.
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
}

// Asked once at start-up, so Crc16 pays a plain test for each call.
const bool kHaveClmul = HaveClmul();
#endif

}  // namespace

// Gives the same value as Crc16, but stays with the tables whatever the size and the CPU.
uint16_t Crc16Table(const uint8_t* data, size_t size) { return CrcTableUpdate(0, data, size); }

// Large frames by carry-less multiplication where the CPU has it.
uint16_t Crc16(const uint8_t* data, size_t size) {
#ifdef VSCALE_CRC_CLMUL
    // CrcClmul needs at least 128 bytes; the limit of 256 keeps well above that and leaves short
    // frames to the tables.
    if (size >= 256 && kHaveClmul)
        return CrcClmul(data, size);
#endif
    return CrcTableUpdate(0, data, size);
}

std::string Cp866ToUtf8(const uint8_t* data, size_t size) {
    std::string out;
    AssignCp866(out, data, size);
    return out;
}

// Takes the whole frame, not the record. The year byte counts from kFirstYear; the other fields
// print as received.
std::string DateText(const uint8_t* d) {
    namespace dt = date_time_frame;
    return Format("%04d-%02d-%02d %02d:%02d:%02d", dt::kFirstYear + d[dt::kYear], d[dt::kMonth], d[dt::kDay],
                  d[dt::kHour], d[dt::kMinute], d[dt::kSecond]);
}

// Returns an empty string for a good frame, else what is wrong. Both flags stay false on every
// early return. lengthOk means that the records exactly fill the frame, which AppendLines and
// ApplyFrame depend on.
std::string CheckFrame(const uint8_t* d, size_t n, bool* crcOk, bool* lengthOk) {
    *crcOk = *lengthOk = false;
    if (n < 1 || d[0] != kStx)
        return n < 1 ? "empty frame" : Format("bad stx 0x%02X", d[0]);
    if (n < static_cast<size_t>(kEnvelopeSize))
        return Format("short frame: %zu bytes, a frame has at least %d", n, kEnvelopeSize);
    Header h = ReadHeader(d);
    // The length field leaves out nine bytes of the frame. Two records of 10 bytes need a length
    // of 2 * 10 + 8 = 28 in a frame of 37.
    if (h.length + 9u != n)
        return Format("bad length %u: frame of %zu bytes needs %zu", h.length, n, n - 9);
    // The CRC is stored high byte first, unlike the header's numbers. It covers everything between
    // the start byte and itself, hence n - 3 bytes from d + 1.
    uint16_t stored = static_cast<uint16_t>((d[n - 2] << 8) | d[n - 1]);
    uint16_t computed = Crc16(d + 1, n - 3);
    *crcOk = stored == computed;
    // Widened first, as the product of two 16-bit values can exceed an int; the largest, 65535 *
    // 65535 + 8, still fits in 32 unsigned bits.
    uint32_t expected = static_cast<uint32_t>(h.recordCount) * h.recordSize + 8;
    *lengthOk = expected == h.length;
    std::string problem;
    if (!*lengthOk)
        problem = Format("bad length %u: recordCount %u * recordSize %u + 8 = %u", h.length,
                         h.recordCount, h.recordSize, expected);
    if (!*crcOk) {
        if (!problem.empty())
            problem += ", ";
        problem += Format("bad CRC: stored %04X, computed %04X", stored, computed);
    }
    return problem;
}

std::vector<std::string> DecodeFrameLines(const uint8_t* data, size_t size) {
    std::vector<std::string> lines;
    bool crcOk, lengthOk;
    std::string problem = CheckFrame(data, size, &crcOk, &lengthOk);
    // With a wrong length the record positions mean nothing, so the bytes are dumped, after the
    // header values if enough bytes arrived to read them.
    if (!lengthOk) {
        std::string line = problem + ": ";
        if (size >= static_cast<size_t>(kHeaderSize)) {
            Header h = ReadHeader(data);
            line += Format("%u/%u recordCount %u recordSize %u, ", h.command, h.subcommand,
                           h.recordCount, h.recordSize);
        }
        line += "bytes ";
        AppendHex(line, data, size, 256);
        lines.push_back(line);
        return lines;
    }
    AppendLines(data, size, lines);
    // A frame with only its CRC wrong is decoded all the same, with the problem in front of its
    // first line.
    if (!crcOk)
        lines[0] = problem + ": " + lines[0];
    return lines;
}

// The same lines joined by "; ", so an upload of many records becomes one long line.
std::string DecodeFrame(const uint8_t* data, size_t size) {
    std::vector<std::string> lines = DecodeFrameLines(data, size);
    std::string out;
    for (size_t i = 0; i < lines.size(); i++) {
        if (i)
            out += "; ";
        out += lines[i];
    }
    return out;
}

namespace {

// One item record into its Item, every field overwritten (the name reuses the room it has).
void ReadItem(const uint8_t* r, Item& it) {
    namespace ir = item_record;
    it.itemNumber = static_cast<int32_t>(Get32(r + ir::kItemNumber));
    AssignText(it.name, r + ir::kName, ir::kNameWidth);
    it.value = static_cast<int32_t>(Get32(r + ir::kValue));
    it.byteA = r[ir::kByteA];
    it.byteB = r[ir::kByteB];
    it.wordA = Get16(r + ir::kWordA);
    it.wordB = Get16(r + ir::kWordB);
    it.wordC = Get16(r + ir::kWordC);
    it.wordD = Get16(r + ir::kWordD);
    it.wordE = Get16(r + ir::kWordE);
    it.wordF = Get16(r + ir::kWordF);
    // Kept as raw bytes with an explicit length, so a NUL among them survives; StateToJson does
    // the conversion to UTF-8.
    it.zeros.assign(reinterpret_cast<const char*>(r + ir::kZeros), ir::kZerosWidth);
}

}  // namespace

// Rows reserved at the first item: a scale holds at most 1999 items.
const size_t kTableRoom = 2000;

// Keeps rows_ sorted by number with no number twice, and copies the record raw; decoding waits for
// AddTo. next_ is the row after the last one written, which spares a search when an upload repeats
// or extends the table in order.
void ItemTable::Put(const uint8_t* record) {
    int32_t number = static_cast<int32_t>(Get32(record + item_record::kItemNumber));
    size_t at = next_;
    if (at < rows_.size() && rows_[at].number == number) {
        // the row after the last one: a repeated upload
    } else if (at == rows_.size() && (rows_.empty() || rows_.back().number < number)) {
        if (rows_.capacity() == 0)
            rows_.reserve(kTableRoom);  // a whole table without moving it
        rows_.emplace_back();
    } else {
        // With rows 10, 20, 30, number 10 is found at index 0, and 20 and 30 then match next_
        // without a search. Number 25 goes in at index 2, before 30.
        auto it = std::lower_bound(rows_.begin(), rows_.end(), number,
                                   [](const Row& row, int32_t n) { return row.number < n; });
        // Taken before the insert, which may move the rows and leave the iterator invalid.
        at = static_cast<size_t>(it - rows_.begin());
        if (it == rows_.end() || it->number != number)
            rows_.emplace(it);
    }
    rows_[at].number = number;
    memcpy(rows_[at].bytes, record, sizeof rows_[at].bytes);
    next_ = at + 1;
}

void ItemTable::Clear() {
    // The vector keeps its room, so the next upload fills it without a new reserve.
    rows_.clear();
    next_ = 0;
}

void ItemTable::AddTo(std::map<int32_t, Item>& items) const {
    // Rows come in rising order, so the end is a good hint while the map holds smaller numbers.
    // For a number already there emplace_hint returns the existing item, and ReadItem overwrites
    // it: the table's row wins.
    for (const Row& row : rows_)
        ReadItem(row.bytes, items.emplace_hint(items.end(), row.number, Item())->second);
}

// An upload's records into the table given, or into the state's items.
void StoreItemRecords(const Header& h, const uint8_t* d, State& s, ItemTable* table) {
    const uint8_t* r = d + kHeaderSize;
    // With a table the records stay out of s.items until AddTo is called.
    if (table) {
        for (unsigned k = 0; k < h.recordCount; k++, r += h.recordSize)
            table->Put(r);
        return;
    }
    // Written in place; uploads usually come in rising item numbers,
    // so the slot after the last one is tried before a search.
    auto next = s.items.end();
    for (unsigned k = 0; k < h.recordCount; k++, r += h.recordSize) {
        int32_t number = static_cast<int32_t>(Get32(r + item_record::kItemNumber));
        // With items 5, 6, 9 and an upload of 5, 6, 7: 5 is searched for, 6 is the slot after it,
        // and 7 does not match 9, so the search finds 9 and 7 goes in before it. Map iterators
        // survive inserts, so next stays valid. If a number repeats, the later record wins.
        auto at = next != s.items.end() && next->first == number ? next : s.items.lower_bound(number);
        if (at == s.items.end() || at->first != number)
            at = s.items.emplace_hint(at, number, Item());
        next = std::next(at);
        ReadItem(r, at->second);
    }
}

// Without a table, uploads go straight into the state's items.
bool ApplyFrame(const uint8_t* d, size_t n, State& s) { return ApplyFrame(d, n, s, nullptr); }

// The size is not looked at, so the frame must have passed CheckFrame's length test first. The CRC
// is not tested here either; that is up to the caller. False means an unknown command or a record
// layout that does not fit, and the state is then unchanged.
bool ApplyFrame(const uint8_t* d, size_t n, State& s, ItemTable* table) {
    (void)n;
    Header h = ReadHeader(d);
    const FrameLayout* layout = LayoutOf(h.command, h.subcommand);
    if (!layout || !LayoutFits(h, *layout))
        return false;
    switch (h.command) {
    case cmdItemTable:
        if (h.subcommand == subItemRecords) {
            StoreItemRecords(h, d, s, table);
        } else if (h.subcommand == subItemRequest) {
            // Requests are kept in order of arrival, repeats included.
            s.itemRequests.push_back(static_cast<int32_t>(Get32(d + item_request_frame::kItemNumber)));
        } else {
            // Both places are emptied, as uploaded items may sit in the table, in the map or in
            // both.
            s.items.clear();
            if (table)
                table->Clear();
            s.deleteAllCount++;
        }
        break;
    case cmdDescription:
        // Here and in the other numbered settings below, a later frame with the same number
        // replaces the earlier entry.
        s.descriptions[Get16(d + description_frame::kNumber)] =
            FieldText(d + description_frame::kText, description_frame::kTextWidth);
        break;
    case cmdFixedKey:
        s.fixedKeys[Get16(d + fixed_key_frame::kKey)] =
            static_cast<int32_t>(Get32(d + fixed_key_frame::kCode));
        break;
    case cmdTickerText:
        s.tickerText = FieldText(d + ticker_frame::kText, ticker_frame::kTextWidth);
        break;
    case cmdShopName:
        s.shopName = FieldText(d + shop_name_frame::kText, shop_name_frame::kTextWidth);
        break;
    case cmdTax:
        s.taxes[Get16(d + tax_frame::kFirst)] = Get16(d + tax_frame::kSecond);
        break;
    case cmdTare:
        s.tares[Get16(d + tare_frame::kFirst)] = static_cast<int32_t>(Get32(d + tare_frame::kSecond));
        break;
    case cmdGoodsGroup:
        s.goodsGroups[Get16(d + goods_group_frame::kNumber)] =
            FieldText(d + goods_group_frame::kText, goods_group_frame::kTextWidth);
        break;
    case cmdSeller:
        s.sellers[Get16(d + seller_frame::kNumber)] =
            FieldText(d + seller_frame::kText, seller_frame::kTextWidth);
        break;
    case cmdDateTime:
        s.clock = DateText(d);
        break;
    }
    return true;
}

// Builds the text by hand in a fixed member order, with map entries in key order. Records still in
// an ItemTable do not appear until AddTo has put them into the state.
std::string StateToJson(const State& s, size_t frames, int connections) {
    std::string out = "{\n";
    out += Format("  \"framesReceived\": %zu,\n  \"connectionsAccepted\": %d,\n", frames, connections);
    out += "  \"items\": [";
    bool first = true;
    for (const auto& kv : s.items) {
        const Item& it = kv.second;
        out += first ? "\n    {" : ",\n    {";
        first = false;
        out += Format("\"itemNumber\": %d, \"name\": ", it.itemNumber);
        // Text goes through AppendJsonString, which Format could not replace: it neither escapes
        // nor holds more than 255 characters.
        tools::AppendJsonString(out, it.name);
        out += Format(", \"value\": %d, \"byteA\": %u, \"byteB\": %u, \"wordA\": %u, \"wordB\": %u, "
                      "\"wordC\": %u, \"wordD\": %u, \"wordE\": %u, \"wordF\": %u, \"zeros\": ",
                      it.value, it.byteA, it.byteB, it.wordA, it.wordB, it.wordC, it.wordD,
                      it.wordE, it.wordF);
        // zeros still holds raw code page 866 bytes, and JSON needs valid UTF-8.
        tools::AppendJsonString(out, Cp866ToUtf8(reinterpret_cast<const uint8_t*>(it.zeros.data()), it.zeros.size()));
        out += "}";
    }
    out += first ? "],\n" : "\n  ],\n";
    auto text = [](std::string& o, const std::string& v) { tools::AppendJsonString(o, v); };
    // Takes int64_t, so one writer serves both the 16-bit taxes and the signed 32-bit tares and
    // item codes.
    auto number = [](std::string& o, int64_t v) { JsonNumber(o, v); };
    JsonPairs(out, "descriptions", s.descriptions, "number", "text", text);
    JsonPairs(out, "fixedKeys", s.fixedKeys, "key", "itemCode", number);
    // Plain numbers, not objects, so JsonPairs does not serve here.
    out += "  \"itemRequests\": [";
    for (size_t i = 0; i < s.itemRequests.size(); i++)
        out += (i ? ", " : "") + std::to_string(s.itemRequests[i]);
    out += "],\n  \"shopName\": ";
    tools::AppendJsonString(out, s.shopName);
    out += ",\n  \"tickerText\": ";
    tools::AppendJsonString(out, s.tickerText);
    out += ",\n";
    JsonPairs(out, "taxes", s.taxes, "first", "second", number);
    JsonPairs(out, "tares", s.tares, "first", "second", number);
    JsonPairs(out, "goodsGroups", s.goodsGroups, "number", "name", text);
    JsonPairs(out, "sellers", s.sellers, "number", "name", text);
    out += "  \"clock\": ";
    tools::AppendJsonString(out, s.clock);
    // The last member: it has no comma after it and closes the object, so a new member must go in
    // before it.
    out += Format(",\n  \"deleteAllCount\": %d\n}\n", s.deleteAllCount);
    return out;
}

}  // namespace vscale
