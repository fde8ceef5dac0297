// Frame envelope, CRC-16/XMODEM and text fields.
#include "link/frame.h"

#include "platform/cp866.h"

namespace {

const unsigned kPolynomial = 0x1021;  // x^16 + x^12 + x^5 + 1, x^16 implied

// a * b modulo the polynomial: Horner over b's bits, highest first.
constexpr uint16_t Multiply(uint16_t a, uint16_t b) {
    unsigned r = 0;
    for (int bit = 15; bit >= 0; --bit) {
        // A bit leaving position 15 stands for x^16, which equals the polynomial's lower terms, so
        // 0x8000 becomes 0x1021.
        r = (r & 0x8000) ? ((r << 1) ^ kPolynomial) & 0xFFFF : r << 1;
        if ((b >> bit) & 1) r ^= a;
    }
    return static_cast<uint16_t>(r);
}

// x^(8 * 2^k) modulo the polynomial, by squaring x^8 at compile time.
struct Powers {
    uint16_t of[32];
};
constexpr Powers SquaresOfX8() {
    Powers p = {};
    // x^8 itself; squaring doubles the exponent, so of[1] is x^16, 0x1021.
    uint16_t v = 0x0100;
    for (int k = 0; k < 32; ++k) {
        p.of[k] = v;
        v = Multiply(v, v);
    }
    return p;
}
constexpr Powers kPowers = SquaresOfX8();

}  // namespace

void BuildCrcTable(uint16_t table[256]) {
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = 0;
        unsigned v = i << 8;
        for (int bit = 0; bit < 8; ++bit) {
            // Bits above 15 may pile up in crc and v: only bit 15 is tested, and the final cast
            // drops them.
            crc = ((crc ^ v) & 0x8000) ? (crc << 1) ^ kPolynomial : crc << 1;
            v <<= 1;
        }
        table[i] = static_cast<uint16_t>(crc);
    }
}

uint16_t Crc16(const uint16_t table[256], const uint8_t* data, uint32_t count, uint16_t crc) {
    for (uint32_t i = 0; i < count; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ table[(crc >> 8) ^ data[i]]);
    return crc;
}

uint16_t CrcMultiply(uint16_t a, uint16_t b) { return Multiply(a, b); }

uint16_t CrcShiftFactor(uint32_t bytes) {
    // Multiplies the powers named by the set bits: 100 bytes is 4 + 32 + 64, so of[2], of[5] and
    // of[6]; 0 bytes leaves 1, the neutral factor.
    uint16_t factor = 1;
    for (int k = 0; bytes; ++k, bytes >>= 1)
        if (bytes & 1) factor = Multiply(factor, kPowers.of[k]);
    return factor;
}

void WriteFrameHeader(uint8_t* frame, const FrameLayout& layout, uint16_t recordCount) {
    uint32_t n = FrameSize(layout, recordCount);
    frame[0] = kStx;
    // Counts bytes 7 to n - 3: one 100-byte record gives n = 117, length 108.
    Put16(frame + 1, static_cast<uint16_t>(n - 9));
    Put16(frame + 3, recordCount);
    Put16(frame + 5, layout.recordSize);
    frame[7] = 0;
    Put16(frame + 8, layout.command);
    Put16(frame + 10, layout.subcommand);
    Put16(frame + 12, layout.flagWord);
    frame[14] = layout.flagByte;
}

void SealFrame(uint8_t* frame, uint32_t n, uint16_t crc) {
    // High byte first, unlike Put16, so a CRC carried on over these two bytes ends at 0.
    frame[n - 2] = static_cast<uint8_t>(crc >> 8);
    frame[n - 1] = static_cast<uint8_t>(crc);
}

bool WriteTextField(const WCHAR_T* text, uint8_t* field, int width) {
    int m = cp866::ToWireText(text ? text : u"", reinterpret_cast<char*>(field), width);
    if (m <= 0) return false;
    // m includes the terminator, so the spaces start on top of it: three letters give m = 4 and
    // spaces from field[3].
    for (int i = m - 1; i < width; ++i) field[i] = ' ';
    return true;
}
