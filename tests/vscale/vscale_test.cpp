// The virtual scale seen from outside: decoding of known frames, frame
// checks, state, JSON, and every fault mode observed from a raw socket.
#include "platform/ipv4.h"
#include "tools/vscale/vscale.h"

#include "tools/vscale/decode.h"
#include "tools/vscale/sys.h"

#include "tests/support/golden_frames.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using namespace golden;
const int kWait = 5000;  // bound of every wait, ms

// Bitwise CRC-16/XMODEM, kept apart from the library's fast ones.
uint16_t BitwiseCrc(const uint8_t* p, size_t n) {
    // Register starts at 0, polynomial 0x1021, high bit first, nothing XORed at the end. Zero
    // bytes in, zero out. The ASCII digits 1 to 9 give 0x31C3, the value the Crc16 test pins.
    uint16_t crc = 0;
    for (size_t i = 0; i < n; i++) {
        // The byte enters the top half of the register, so the eight shifts below test its bits
        // from the highest down.
        crc ^= static_cast<uint16_t>(p[i] << 8);
        for (int b = 0; b < 8; b++)
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// Writes the CRC into the last two bytes, high byte first, unlike the low-first header fields. It
// runs from byte 1 up to the CRC itself: in a 62-byte frame it covers bytes 1 to 59 and lands in
// 60 and 61. Byte 0 stays outside, so changing stx needs no new seal, while a change to anything
// else does. The frame must already have room for the two bytes.
void Seal(Bytes& f) {
    uint16_t crc = f.size() >= 3 ? BitwiseCrc(f.data() + 1, f.size() - 3) : 0;
    f[f.size() - 2] = static_cast<uint8_t>(crc >> 8);
    f[f.size() - 1] = static_cast<uint8_t>(crc);
}

// A frame of one record for the given command, sealed.
Bytes OneRecord(uint16_t command, uint16_t sub, uint16_t flagWord, uint8_t flagByte, const Bytes& record) {
    // Header of 15 bytes: stx, length (1-2), record count (3-4), record size (5-6), byte 7,
    // command (8-9), sub (10-11), flag word (12-13), flag byte (14). Words go low byte first:
    // command 300 becomes 2C 01. The high bytes of sub and flagWord are fixed at 0, so both
    // arguments must stay below 256.
    Bytes f = {0x02, 0, 0, 1, 0, 0, 0, 0, static_cast<uint8_t>(command), static_cast<uint8_t>(command >> 8),
               static_cast<uint8_t>(sub), 0, static_cast<uint8_t>(flagWord), 0, flagByte};
    // The length counts the header bytes 7 to 14 plus the records, not the first seven bytes or
    // the CRC. A 4-byte record gives 12 in a frame of 15 + 4 + 2 = 21 bytes, so the whole frame is
    // the length plus 9.
    size_t len = record.size() + 8;
    f[1] = static_cast<uint8_t>(len);
    f[2] = static_cast<uint8_t>(len >> 8);
    f[5] = static_cast<uint8_t>(record.size());
    f[6] = static_cast<uint8_t>(record.size() >> 8);
    // Grown in place (an insert at the end trips a false bounds warning in MinGW's GCC 12).
    size_t head = f.size();
    // The extra two bytes are the place for the CRC, which Seal fills once the record is in.
    f.resize(head + record.size() + 2);
    std::copy(record.begin(), record.end(), f.begin() + static_cast<long>(head));
    Seal(f);
    return f;
}

// An item upload frame of the given records (100 bytes each).
Bytes Upload(const std::vector<Bytes>& records) {
    // OneRecord first wraps the joined records as if they were a single one; the count and size
    // are then rewritten to n records of 100 bytes. Three records give length 3 * 100 + 8 = 308,
    // stored as 34 01.
    Bytes all;
    for (const Bytes& r : records)
        all.insert(all.end(), r.begin(), r.end());
    Bytes f = OneRecord(207, 0, 1, 0, all);
    size_t len = all.size() + 8;
    f[1] = static_cast<uint8_t>(len);
    f[2] = static_cast<uint8_t>(len >> 8);
    // Just the low byte of the count is written, so a frame built here can hold at most 255
    // records.
    f[3] = static_cast<uint8_t>(records.size());
    f[5] = 100;
    f[6] = 0;
    // The header bytes changed above are under the CRC, so the seal made by OneRecord no longer
    // fits.
    Seal(f);
    return f;
}

Bytes ItemRecord(int32_t number, const Bytes& name, int32_t value) {
    // Record layout: number in bytes 0-3, thirteen '0' characters in 4-16, the name padded with
    // spaces in 17-77, value in 78-81, the rest zero. The name is given in code page 866 and may
    // be at most 61 bytes long. The integers are copied as they lie in memory, which matches the
    // frame on a little-endian machine.
    Bytes r(100, 0);
    memcpy(&r[0], &number, 4);
    memset(&r[4], '0', 13);
    memset(&r[17], ' ', 61);
    memcpy(&r[17], name.data(), name.size());
    memcpy(&r[78], &value, 4);
    return r;
}

#ifdef _WIN32
bool UnderWine() {
    // ntdll is loaded in every Windows process, so its handle is just looked up and needs no
    // release. Wine's own ntdll exports wine_get_version and the Windows one does not.
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}
#else
bool UnderWine() { return false; }
#endif

std::string Decode(const Bytes& f) { return vscale::DecodeFrame(f.data(), f.size()); }

namespace sys = vscale::sys;

// A plain client: blocking connect, bounded waits for what comes back.
class Client {
  public:
    // What Read reports. "data" also covers a timeout after some bytes came, so a caller that
    // needs an exact count must look at the bytes. "eof" and "reset" are returned even if bytes
    // arrived before them. "nothing" is a timeout without a byte, or a receive error other than a
    // reset.
    enum Outcome { data, eof, reset, nothing };

    // Closing here matters when an assertion leaves a test early: the scale still sees the
    // connection end.
    ~Client() { Close(); }
    // 0 on success, else the socket error.
    int Connect(uint16_t port) {
        // Lets a test use one Client for several connections in a row; the previous one ends here.
        Close();
        int e = 0;
        fd_ = sys::ConnectLoopback(port, &e);
        return fd_ == sys::kNoSocket ? e : 0;
    }
    void Send(const Bytes& b) { Send(b.data(), b.size()); }
    // The socket is blocking; a send that cannot go at once waits, bounded.
    void Send(const uint8_t* p, size_t n) {
        // One deadline for the whole buffer, not for each piece sent.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
        while (n > 0) {
            long k = sys::Send(fd_, p, n);
            if (k < 0 && sys::WouldBlock(sys::LastError()) && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            // A fatal assertion leaves just this function. The caller runs on, with the test
            // already marked as failed.
            ASSERT_GT(k, 0) << sys::ErrorText(sys::LastError());
            // A send may take fewer bytes than offered; the loop goes on with the rest.
            p += k;
            n -= static_cast<size_t>(k);
        }
    }
    // Reads until `want` bytes arrived, the stream ended or timeoutMs passed.
    Outcome Read(size_t want, int timeoutMs, Bytes* got = nullptr) {
        // Bytes already in *got count towards `want`, as nothing is cleared here. With 12 old
        // bytes in it, a Read of 12 returns data at once without touching the socket, so a test
        // that reuses the buffer must clear it first.
        Bytes local;
        Bytes& out = got ? *got : local;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (out.size() < want) {
            // Worked out afresh on each round, so many small arrivals share one timeout instead of
            // each starting a new one.
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            end - std::chrono::steady_clock::now()).count());
            if (left <= 0 || sys::WaitReadable(fd_, left) <= 0)
                return out.empty() ? nothing : data;
            // The buffer is not cut down to `want`, so more bytes than asked for can come back.
            // That is how a comparison with the exact answer notices a surplus byte.
            uint8_t buf[65536];
            long k = sys::Recv(fd_, buf, sizeof buf);
            if (k == 0)
                return eof;
            if (k < 0)
                return sys::WasReset(sys::LastError()) ? reset : nothing;
            out.insert(out.end(), buf, buf + k);
        }
        return data;
    }
    // One exchange: the frame out, the acknowledgement back.
    bool Exchange(const Bytes& frame) {
        // True only if the bytes read are exactly one kAck. Two bytes that arrive together make it
        // false; one that arrives later stays in the socket for the next Read.
        Send(frame);
        Bytes got;
        return Read(1, kWait, &got) == data && got == Bytes{vscale::kAck};
    }
    void Close() {
        sys::CloseSocket(fd_);
        // The handle is forgotten at once: the system may give the same number to a new socket,
        // which a later Close from Connect or the destructor would otherwise shut.
        fd_ = sys::kNoSocket;
    }

  private:
    sys::Socket fd_ = sys::kNoSocket;
};

// Each test gets its own scale, started before the test body, so frame counts, state and faults do
// not carry over from one test to another. If the start fails, the fatal assertion in SetUp keeps
// the body from running.
class ScaleTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(scale.Start(&error)) << error; }
    // Fields not set here keep the defaults of vscale::Fault; tests that need a delay or a byte
    // count set them on the returned value. fromFrame 1 makes the fault hold from the first frame.
    vscale::Fault Fault(vscale::FaultMode mode, int fromFrame = 1) {
        vscale::Fault f;
        f.mode = mode;
        f.fromFrame = fromFrame;
        return f;
    }
    vscale::VirtualScale scale;
    std::string error;
    // Declared after the scale, so destroyed before it: the client's connection is closed while
    // the scale still exists.
    Client client;
};

// Minimal JSON syntax check: one value, nothing after it.
class Json {
  public:
    static bool Valid(const std::string& s) {
        Json j{s};
        // Trailing white space is skipped before the position is compared, so a final newline is
        // accepted but a second value is not.
        return j.Value() && (j.Ws(), j.i == s.size());
    }

  private:
    explicit Json(const std::string& s) : s(s) {}
    // A reference, not a copy: the checker lives only inside Valid, while the caller's string
    // does.
    const std::string& s;
    size_t i = 0;
    void Ws() {
        while (i < s.size() && strchr(" \t\r\n", s[i]))
            i++;
    }
    // Skips white space, then takes the character only if it matches. On a mismatch the position
    // stays at the next real character, so the caller can try another one.
    bool Eat(char c) { return Ws(), i < s.size() && s[i] == c ? (i++, true) : false; }
    bool String() {
        if (!Eat('"'))
            return false;
        while (i < s.size() && s[i] != '"') {
            // Raw control characters are not allowed inside a JSON string. The cast keeps UTF-8
            // bytes from 0x80 up from turning negative where char is signed and being taken for
            // control characters.
            if (static_cast<unsigned char>(s[i]) < 0x20)
                return false;
            if (s[i] == '\\') {
                i++;
                if (i < s.size() && s[i] == 'u')
                    i += 4;
                else if (i >= s.size() || !strchr("\"\\/bfnrt", s[i]))
                    return false;
            }
            i++;
        }
        return Eat('"');
    }
    // Recursive descent: objects and arrays call back into Value for their contents, and what is
    // neither of these nor a string must be a number.
    bool Value() {
        Ws();
        if (i >= s.size())
            return false;
        if (s[i] == '"')
            return String();
        if (Eat('{')) {
            if (Eat('}'))
                return true;
            // After each comma the body runs again and must find a full member, so a trailing
            // comma as in {"a": 1,} is refused.
            do
                if (!String() || !Eat(':') || !Value())
                    return false;
            while (Eat(','));
            return Eat('}');
        }
        if (Eat('[')) {
            if (Eat(']'))
                return true;
            do
                if (!Value())
                    return false;
            while (Eat(','));
            return Eat(']');
        }
        // Whole numbers only. For true or null no digit is taken and the result is false; 1.5
        // stops at the dot, which then fails in the caller. The last test below refuses a lone
        // minus sign.
        size_t start = i;
        if (s[i] == '-')
            i++;
        while (i < s.size() && isdigit(static_cast<unsigned char>(s[i])))
            i++;
        return i > start && s[i - 1] != '-';
    }
};

// --- Decoding ---------------------------------------------------------------

struct DecodeCase {
    const char* name;
    Bytes frame;
    const char* line;
};

TEST(Decode, KnownFramesGiveTheirLine) {
    // Worked values: FB FF FF FF, low byte first, is -5. In 1F 0C FF the day is 31, the month 12
    // and the year 2000 + 255 = 2255, so the year byte is unsigned. The bytes 90 EB A1 A0 are code
    // page 866 and come out as UTF-8, and the spaces that pad a text field are left out of the
    // line.
    const DecodeCase cases[] = {
        {"delete all", kDeleteAll, "207/8 delete all items"},
        {"item request", kItemRequest, "207/3 item request: item 77"},
        {"fixed key", kFixedKey, "216/0 fixed key 5: item 300"},
        {"description", kDescription, "209/0 description 3: \"Fish\""},
        {"goods group", kGoodsGroup, "210/0 goods group 7: \"Fish\""},
        {"tax", kTax, "218/0 tax: first 1 second 1800"},
        {"date and time", kDateTime, "238/0 date and time: 2012-03-04 05:06:07"},
        {"one item", kItem,
         "207/0 item records: 1; item 1 name \"Fish\" value 12345 byteA 1 byteB 2 wordA 3 wordB 4 "
         "wordC 5 wordD 6 wordE 7 wordF 8"},
        {"tare -5", OneRecord(215, 0, 1, 1, Hex("02 00 FB FF FF FF")), "215/0 tare: first 2 second -5"},
        {"year byte FF", OneRecord(238, 0, 0, 1, Hex("1F 0C FF 17 3B 3B")),
         "238/0 date and time: 2255-12-31 23:59:59"},
        {"seller in 866", OneRecord(204, 0, 0, 1, Hex("09 00 90 EB A1 A0 16*20")), "204/0 seller 9: \"Рыба\""},
        {"shop name", OneRecord(212, 0, 0, 1, Hex("01 00 41 42 68*20")), "212/0 shop name: \"AB\""},
        {"ticker, empty", OneRecord(213, 0, 1, 1, Hex("100*20")), "213/0 ticker text: \"\""},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(Decode(c.frame), c.line) << c.name;
}

TEST(Decode, DeviationsAreFlagged) {
    Bytes zeros = kItem;
    // 15 header bytes, then byte 10 of the record, which lies inside the thirteen '0' characters.
    zeros[15 + 10] = '1';
    // Sealed again after each change in this test, so that the deviation is the single thing wrong
    // and no CRC message comes with it.
    Seal(zeros);
    EXPECT_NE(Decode(zeros).find("(!bytes 4-16 are not thirteen '0'"), std::string::npos) << Decode(zeros);

    Bytes noSpace = kGoodsGroup;
    // Frame byte 36 is byte 21 of the record, the last one of the name field.
    noSpace[36] = 'x';
    Seal(noSpace);
    EXPECT_NE(Decode(noSpace).find("(!no space at the end of the field)"), std::string::npos);

    Bytes flag = kTax;
    flag[14] = 0;
    Seal(flag);
    EXPECT_NE(Decode(flag).find("(!flagByte 0, expected 1)"), std::string::npos);

    Bytes quote = OneRecord(204, 0, 0, 1, Hex("01 00 22 5C 01 17*20"));
    EXPECT_EQ(Decode(quote), "204/0 seller 1: \"\\\"\\\\\\x01\"");
}

TEST(Decode, UnknownCommandShowsHeaderAndData) {
    Bytes f = OneRecord(300, 2, 1, 0, Hex("DE AD BE EF"));
    EXPECT_EQ(Decode(f), "300/2 unknown command: recordCount 1 recordSize 4 flagWord 1 flagByte 0 byte7 0 "
                         "data DE AD BE EF");
}

TEST(Decode, BadFramesSayWhatIsWrong) {
    Bytes crc = kDeleteAll;
    // Flips the lowest bit of the stored CRC, whose low byte comes last. The contents are
    // untouched, so the computed value stays 29D8 and the command is still decoded after the
    // message.
    crc[61] ^= 1;
    EXPECT_EQ(Decode(crc).rfind("bad CRC: stored 29D9, computed 29D8: 207/8 delete all items", 0), 0u)
        << Decode(crc);
    Bytes length = kDeleteAll;
    length[5] = 44;  // 1 * 44 + 8 != 53
    Seal(length);
    EXPECT_EQ(Decode(length).rfind("bad length 53: recordCount 1 * recordSize 44 + 8 = 52", 0), 0u)
        << Decode(length);
    Bytes huge = kTax;  // the product does not fit 32-bit signed arithmetic
    // 65535 * 65535 + 8 = 4294836233, which still fits an unsigned 32-bit number. The length field
    // keeps its 12.
    huge[3] = huge[4] = huge[5] = huge[6] = 0xFF;
    Seal(huge);
    EXPECT_EQ(Decode(huge).rfind("bad length 12: recordCount 65535 * recordSize 65535 + 8 = 4294836233", 0), 0u)
        << Decode(huge);
    Bytes stx = kDeleteAll;
    // Not sealed again, as the CRC does not cover this byte.
    stx[0] = 0x03;
    EXPECT_EQ(Decode(stx).rfind("bad stx 0x03: 207/8 recordCount 1 recordSize 45, bytes 03 35 00", 0), 0u);
}

// The carry-less multiply path and the table fallback against the bitwise
// CRC: every short length (the switch-over and the 16- and 128-byte folding
// steps with every tail), long ones up to the largest frame, at an odd
// start as a frame's CRC runs from its second byte.
TEST(Decode, Crc16MatchesTheBitwiseOne) {
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(vscale::Crc16(digits, 9), 0x31C3);
    EXPECT_EQ(vscale::Crc16Table(digits, 9), 0x31C3);
    EXPECT_EQ(vscale::Crc16(digits, 0), 0x0000);
    Bytes data(65536);
    // A fixed seed, so a failing length fails again on the next run. The upper bits are used
    // because the low bits of such a generator repeat after a short period.
    uint32_t x = 12345;
    for (uint8_t& b : data) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 23);
    }
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; n++)
        lengths.push_back(n);
    // Values around 512 and 4096, then long ones. 65535 bytes from start 1 end exactly at the end
    // of the 65536-byte buffer, so a longer length needs a larger buffer.
    for (size_t n : {511u, 512u, 513u, 1000u, 4095u, 4096u, 4097u, 29569u, 65526u, 65532u, 65535u})
        lengths.push_back(n);
    for (size_t start : {0u, 1u}) {
        for (size_t n : lengths) {
            uint16_t want = BitwiseCrc(data.data() + start, n);
            ASSERT_EQ(vscale::Crc16(data.data() + start, n), want) << "length " << n << " from " << start;
            ASSERT_EQ(vscale::Crc16Table(data.data() + start, n), want) << "length " << n << " from " << start;
        }
    }
    // All ones and all zeros: no carries hidden by random data.
    Bytes ones(4099, 0xFF), zeros(4099, 0);
    EXPECT_EQ(vscale::Crc16(ones.data(), ones.size()), BitwiseCrc(ones.data(), ones.size()));
    // With a register that starts at 0, zero bytes leave it at 0 whatever their number.
    EXPECT_EQ(vscale::Crc16(zeros.data(), zeros.size()), 0);
}

TEST(Decode, Cp866ToUtf8) {
    const uint8_t fish[] = {0x90, 0xEB, 0xA1, 0xA0};
    EXPECT_EQ(vscale::Cp866ToUtf8(fish, 4), "Рыба");
    // Edges of the ranges: the small letters are split, with 0xAF the last of the first part and
    // 0xE0 the first of the second, and line-drawing characters such as 0xB0 between them. 0xFF is
    // the no-break space.
    const uint8_t mixed[] = {'A', 0x80, 0xAF, 0xE0, 0xF0, 0xF1, 0xB0, 0xFC, 0xFF};
    EXPECT_EQ(vscale::Cp866ToUtf8(mixed, sizeof mixed), "AАпрЁё░№\u00A0");
}

// The server keeps items as raw records and decodes them when asked; the
// result must be what ApplyFrame stores into State::items, whatever the order
// of the item numbers (rising, falling, repeated, after a delete-all).
TEST(Decode, ItemTableGivesTheSameItemsAsTheState) {
    // Outer list: cases; middle: the frames of a case in order; inner: the item numbers in one
    // frame.
    const std::vector<std::vector<std::vector<int32_t>>> cases = {
        {{1, 2, 3}, {4, 5}},
        {{5, 3, 1}, {2, 4}, {0, -7}},
        {{1, 2}, {1, 2}, {2, 1}},
        {{3}, {1}, {2}, {3, 3}, {9}, {6}},
        {{1, 2, 3}, {}, {2, 10}},  // {}: a delete-all
    };
    for (size_t c = 0; c < cases.size(); c++) {
        vscale::State viaMap, viaTable;
        vscale::ItemTable table;
        int32_t value = 0;
        for (const auto& numbers : cases[c]) {
            Bytes f = kDeleteAll;
            if (!numbers.empty()) {
                std::vector<Bytes> records;
                for (int32_t n : numbers) {
                    // Each record gets a new value, so a repeated number shows which record
                    // survived. In the third case the values run from 1 to 6, and with the latest
                    // record winning, item 2 ends with 5 and item 1 with 6.
                    value++;
                    records.push_back(ItemRecord(n, value % 2 ? Bytes{0x90, 0xEB, 0xA1, 0xA0} : Hex("41 42"), value));
                }
                f = Upload(records);
            }
            ASSERT_TRUE(vscale::ApplyFrame(f.data(), f.size(), viaMap)) << c;
            ASSERT_TRUE(vscale::ApplyFrame(f.data(), f.size(), viaTable, &table)) << c;
            // Given a table, ApplyFrame must leave the item map alone; the items reach it through
            // AddTo below.
            EXPECT_TRUE(viaTable.items.empty());
        }
        table.AddTo(viaTable.items);
        // Equal sizes first: together with the lookup of each key below, this proves that both
        // maps hold the same item numbers.
        ASSERT_EQ(viaTable.items.size(), viaMap.items.size()) << c;
        for (const auto& kv : viaMap.items) {
            const vscale::Item& a = kv.second;
            const vscale::Item& b = viaTable.items.at(kv.first);
            EXPECT_EQ(std::tie(a.itemNumber, a.name, a.value, a.zeros), std::tie(b.itemNumber, b.name, b.value, b.zeros))
                << "case " << c << " item " << kv.first;
        }
        EXPECT_EQ(viaTable.deleteAllCount, viaMap.deleteAllCount);
    }
}

// --- Frames over the wire ---------------------------------------------------

TEST_F(ScaleTest, EveryCommandIsAcknowledgedAndStored) {
    ASSERT_EQ(client.Connect(scale.Port()), 0);
    // The order matters: the delete-all goes first and the item last, otherwise the item would be
    // gone when the state is checked. The frame indexes used further down follow this list as
    // well.
    for (const Bytes* f : {&kDeleteAll, &kItemRequest, &kFixedKey, &kDescription, &kGoodsGroup, &kTax,
                           &kDateTime, &kItem})
        ASSERT_TRUE(client.Exchange(*f));
    client.Close();
    ASSERT_TRUE(scale.WaitIdle(kWait));

    vscale::State s = scale.GetState();
    ASSERT_EQ(s.items.size(), 1u);
    const vscale::Item& it = s.items.at(1);
    EXPECT_EQ(it.name, "Fish");
    EXPECT_EQ(it.value, 12345);
    EXPECT_EQ(std::vector<int>({it.byteA, it.byteB, it.wordA, it.wordB, it.wordC, it.wordD, it.wordE, it.wordF}),
              std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(it.zeros, "0000000000000");
    EXPECT_EQ(s.itemRequests, std::vector<int32_t>{77});
    EXPECT_EQ(s.fixedKeys, (std::map<uint16_t, int32_t>{{5, 300}}));
    EXPECT_EQ(s.descriptions, (std::map<uint16_t, std::string>{{3, "Fish"}}));
    EXPECT_EQ(s.goodsGroups, (std::map<uint16_t, std::string>{{7, "Fish"}}));
    EXPECT_EQ(s.taxes, (std::map<uint16_t, uint16_t>{{1, 1800}}));
    EXPECT_EQ(s.clock, "2012-03-04 05:06:07");
    EXPECT_EQ(s.deleteAllCount, 1);

    std::vector<vscale::Frame> frames = scale.Frames();
    ASSERT_EQ(frames.size(), 8u);
    for (const vscale::Frame& f : frames) {
        EXPECT_TRUE(f.crcOk && f.lengthOk) << f.line;
        // Connections are numbered from 1.
        EXPECT_EQ(f.connection, 1);
    }
    EXPECT_EQ(frames[0].bytes, kDeleteAll);
    EXPECT_EQ(frames[5].line, "218/0 tax: first 1 second 1800");
    EXPECT_EQ(scale.ConnectionsAccepted(), 1);
}

TEST_F(ScaleTest, UploadReplacesByNumberAndDeleteAllEmpties) {
    const Bytes fish = {0x90, 0xEB, 0xA1, 0xA0};
    ASSERT_EQ(client.Connect(scale.Port()), 0);
    ASSERT_TRUE(client.Exchange(Upload({ItemRecord(1, Hex("41"), 10), ItemRecord(2, Hex("42"), 20)})));
    ASSERT_TRUE(client.Exchange(Upload({ItemRecord(2, fish, 30)})));
    // Read straight after the acknowledgement with no wait, so the scale has to store a frame
    // before it answers.
    vscale::State s = scale.GetState();
    ASSERT_EQ(s.items.size(), 2u);
    EXPECT_EQ(s.items.at(1).name, "A");
    EXPECT_EQ(s.items.at(2).name, "Рыба");
    EXPECT_EQ(s.items.at(2).value, 30);

    ASSERT_TRUE(client.Exchange(kDeleteAll));
    // The earlier copy is a snapshot and does not follow the scale; it has to be fetched again.
    s = scale.GetState();
    EXPECT_TRUE(s.items.empty());
    EXPECT_EQ(s.deleteAllCount, 1);
}

TEST_F(ScaleTest, FramesAreTakenByLengthWhateverTheWrites) {
    ASSERT_EQ(client.Connect(scale.Port()), 0);
    // One byte at a time, then two frames in one write.
    for (uint8_t b : kItem)
        client.Send(&b, 1);
    Bytes two = kTax;
    two.insert(two.end(), kDateTime.begin(), kDateTime.end());
    client.Send(two);
    Bytes got;
    // Three frames, three acknowledgements: one for the item sent in single bytes and one for each
    // frame of the joint write.
    EXPECT_EQ(client.Read(3, kWait, &got), Client::data);
    EXPECT_EQ(got, Bytes(3, vscale::kAck));
    ASSERT_TRUE(scale.WaitForFrames(3, kWait));
    EXPECT_EQ(scale.GetState().clock, "2012-03-04 05:06:07");
    EXPECT_EQ(scale.GetState().items.count(1), 1u);
}

struct BadCase {
    const char* name;
    Bytes frame;
    bool closes;        // framing lost: the scale drops the connection
    const char* line;   // start of the reported line
};

TEST_F(ScaleTest, BadFramesAreReportedNotStoredNotAnswered) {
    Bytes crc = kDeleteAll;
    crc[60] ^= 0x80;
    Bytes length = kDeleteAll;
    length[5] = 44;
    Seal(length);
    Bytes stx = kDeleteAll;
    stx[0] = 0x55;
    Bytes impossible = kDeleteAll;
    impossible[1] = 3;  // a frame of 12 bytes cannot hold a header
    impossible[2] = 0;
    const BadCase cases[] = {
        {"bad CRC", crc, false, "bad CRC"},
        {"bad length", length, false, "bad length 53"},
        {"bad stx", stx, true, "bad stx 0x55"},
        {"impossible length", impossible, true, "impossible length 3"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the frame list, so frames[0] below belongs to this case.
        scale.Clear();
        ASSERT_EQ(client.Connect(scale.Port()), 0);
        client.Send(c.frame);
        Bytes got;
        if (c.closes) {
            EXPECT_EQ(client.Read(1, kWait, &got), Client::eof);
        } else {
            // A good frame after the bad one: its answer is the only byte.
            client.Send(kTax);
            // Asks for two bytes although one is due: the 200 ms give a wrong answer to the bad
            // frame time to show up. With just the one byte, Read times out and still returns
            // data.
            EXPECT_EQ(client.Read(2, 200, &got), Client::data);
            EXPECT_EQ(got, Bytes{vscale::kAck});
        }
        client.Close();
        ASSERT_TRUE(scale.WaitIdle(kWait));
        std::vector<vscale::Frame> frames = scale.Frames();
        // One frame, or two where the good frame followed on the same connection.
        ASSERT_GE(frames.size(), 1u);
        EXPECT_FALSE(frames[0].crcOk && frames[0].lengthOk);
        EXPECT_EQ(frames[0].line.rfind(c.line, 0), 0u) << frames[0].line;
        // Each bad frame here is a damaged delete-all, so a count of 0 shows that it was not
        // carried out.
        EXPECT_EQ(scale.GetState().deleteAllCount, 0);
        EXPECT_EQ(scale.ConnectionsOpen(), 0);
    }
}

TEST_F(ScaleTest, FrameCutShortIsReported) {
    ASSERT_EQ(client.Connect(scale.Port()), 0);
    // The length field is among these 20 bytes, so the scale knows the full size: 53 + 9 = 62.
    client.Send(kDeleteAll.data(), 20);
    client.Close();
    ASSERT_TRUE(scale.WaitIdle(kWait));
    std::vector<vscale::Frame> frames = scale.Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].line, "frame cut short: 20 bytes arrived of 62");
    EXPECT_EQ(scale.GetState().deleteAllCount, 0);
}

// --- Connections ------------------------------------------------------------

TEST_F(ScaleTest, ConnectionWithNothingSentIsCountedOpenThenClosed) {
    ASSERT_EQ(client.Connect(scale.Port()), 0);
    ASSERT_TRUE(scale.WaitForConnections(1, kWait));
    EXPECT_EQ(scale.ConnectionsOpen(), 1);
    // The wait must run out, because an open connection keeps the scale from being idle even if it
    // has sent nothing.
    EXPECT_FALSE(scale.WaitIdle(50));
    client.Close();
    ASSERT_TRUE(scale.WaitIdle(kWait));
    EXPECT_EQ(scale.ConnectionsAccepted(), 1);
    EXPECT_EQ(scale.ConnectionsOpen(), 0);
    EXPECT_EQ(scale.FrameCount(), 0u);

    // Connected and gone before the scale looked: still seen by WaitIdle.
    for (int i = 0; i < 5; i++) {
        ASSERT_EQ(client.Connect(scale.Port()), 0);
        client.Close();
    }
    ASSERT_TRUE(scale.WaitIdle(kWait));
    EXPECT_EQ(scale.ConnectionsAccepted(), 6);
}

TEST_F(ScaleTest, ManyConnectionsAtOnceAreEachAnswered) {
    // More than the 64 sockets of a Windows wait's default set, all open at once.
    const int kConnections = 200;
    // Made at full size and not grown later. A Client closes its socket when destroyed, so growing
    // the vector would copy the clients and close the handles the copies still use.
    std::vector<Client> clients(kConnections);
    for (Client& c : clients)
        ASSERT_EQ(c.Connect(scale.Port()), 0);
    // A connect can succeed while the connection still waits in the listener's queue, so the
    // accepts are awaited separately.
    ASSERT_TRUE(scale.WaitForConnections(kConnections, kWait));
    for (Client& c : clients)
        ASSERT_TRUE(c.Exchange(kTax));
    EXPECT_EQ(scale.ConnectionsOpen(), kConnections);
    EXPECT_EQ(scale.FrameCount(), static_cast<size_t>(kConnections));
}

TEST_F(ScaleTest, StopClosesOpenConnectionsAndWritesState) {
    namespace fs = std::filesystem;
    // A random name keeps test runs at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("vscale_test_" + std::to_string(std::random_device()()));
    ASSERT_TRUE(fs::create_directory(dir)) << dir;
    std::string path = (dir / "state.json").string();
    vscale::Options opt;
    opt.stateFile = path;
    // A separate scale, since the one in the fixture is already running without this state file.
    vscale::VirtualScale own(opt);
    ASSERT_TRUE(own.Start(&error)) << error;
    ASSERT_EQ(client.Connect(own.Port()), 0);
    ASSERT_TRUE(client.Exchange(kTax));
    own.Stop();
    EXPECT_EQ(client.Read(1, kWait), Client::eof);
    EXPECT_EQ(own.ConnectionsOpen(), 0);
    std::string json;
    {
        // The inner block closes the file before WriteState replaces it; Windows may refuse to
        // replace a file that is open.
        std::ifstream in(path);
        json.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_TRUE(Json::Valid(json)) << json;
    EXPECT_NE(json.find("{\"first\": 1, \"second\": 1800}"), std::string::npos) << json;
    // Written again over the first: the file is replaced, not refused.
    EXPECT_TRUE(own.WriteState(&error)) << error;
    fs::remove_all(dir);
}

TEST(Listen, OtherAddressesNeedPermission) {
    vscale::Options opt;
    // This address means all network interfaces, not just the local machine. The default options
    // do not allow it, and the error must name it.
    opt.address = "0.0.0.0";
    vscale::VirtualScale scale(opt);
    std::string error;
    EXPECT_FALSE(scale.Start(&error));
    EXPECT_NE(error.find("0.0.0.0"), std::string::npos);
}

// The listening address is read as the component reads the scale's address
// (its forms: tests/unit/ipv4_test.cpp).
TEST(Listen, TheAddressIsReadAsTheComponentReadsIt) {
    // Four decimal parts are required, with spaces around them and leading zeros accepted. The
    // short and hexadecimal forms that classic socket functions take are refused, and a host name
    // is not looked up.
    const struct {
        const char* text;
        bool starts;
    } cases[] = {
        {"127.0.0.010", true},  // 127.0.0.10, not 127.0.0.8
        {" 127.0.0.1 ", true},
        {"127.1", false},
        {"0x7f.0.0.1", false},
        {"localhost", false},
    };
    for (const auto& c : cases) {
        vscale::Options opt;
        opt.address = c.text;
        vscale::VirtualScale scale(opt);
        std::string error;
        EXPECT_EQ(scale.Start(&error), c.starts) << "\"" << c.text << "\" " << error;
        if (!c.starts) {
            EXPECT_NE(error.find(c.text), std::string::npos) << error;
        }
    }
}

// --- Faults -----------------------------------------------------------------

struct FaultCase {
    vscale::FaultMode mode;
    Client::Outcome outcome;  // what the client sees after sending one frame
    bool stillOpen;           // the scale keeps the connection
};

TEST_F(ScaleTest, FaultModesAsTheClientSeesThem) {
    const FaultCase cases[] = {
        {vscale::FaultMode::none, Client::data, true},
        {vscale::FaultMode::silent, Client::nothing, true},
        {vscale::FaultMode::closeNoAnswer, Client::eof, false},
        {vscale::FaultMode::reset, Client::reset, false},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        scale.SetFault(Fault(c.mode));
        ASSERT_EQ(client.Connect(scale.Port()), 0);
        client.Send(kTax);
        // Makes sure the frame was taken in before the outcome is judged. Otherwise the silent
        // case could pass merely because the scale had not got to it yet.
        ASSERT_TRUE(scale.WaitForFrames(1, kWait));
        // Wine ends an abortive close (linger 0) in order: no reset is sent.
        Client::Outcome want = c.mode == vscale::FaultMode::reset && UnderWine() ? Client::eof : c.outcome;
        // Silence can be shown only by letting the time run out, so that case waits a short 200
        // ms. For the others kWait is just an upper bound.
        EXPECT_EQ(client.Read(1, c.outcome == Client::nothing ? 200 : kWait), want);
        EXPECT_EQ(scale.ConnectionsOpen(), c.stillOpen ? 1 : 0);
        EXPECT_EQ(scale.GetState().taxes.size(), 1u);  // the frame is taken in all the same
        client.Close();
        ASSERT_TRUE(scale.WaitIdle(kWait));
        // Without this the next round's WaitForFrames(1) would be satisfied by the frame of this
        // one.
        scale.Clear();
    }
}

TEST_F(ScaleTest, RefuseClosesTheListenerUntilCleared) {
    scale.SetFault(Fault(vscale::FaultMode::refuse));
    EXPECT_TRUE(sys::Refused(client.Connect(scale.Port())));
    // The port stays taken meanwhile, so nobody else gets it.
    uint32_t loopback = 0;
    ASSERT_TRUE(ipv4::Parse("127.0.0.1", &loopback));
    loopback = ipv4::ToNetOrder(loopback);
    sys::Socket other = sys::OpenTcp();
    // Binding the same address and port from a second socket has to fail while the fault is on.
    EXPECT_FALSE(sys::Bind(other, loopback, scale.Port()));
    sys::CloseSocket(other);
    scale.SetFault(Fault(vscale::FaultMode::none));
    // Clearing the fault must bring the listener back on the same port number.
    ASSERT_EQ(client.Connect(scale.Port()), 0);
    EXPECT_TRUE(client.Exchange(kTax));

    // From the second frame on: the first connection still goes.
    scale.Clear();
    scale.SetFault(Fault(vscale::FaultMode::refuse, 2));
    ASSERT_EQ(client.Connect(scale.Port()), 0);
    EXPECT_TRUE(client.Exchange(kTax));
    // A second, temporary client, so the first connection stays open. It connects right after the
    // answer to frame 1, so the listener must be closed by then.
    EXPECT_TRUE(sys::Refused(Client().Connect(scale.Port())));
}

TEST_F(ScaleTest, LateAnswersAfterTheDelay) {
    vscale::Fault f = Fault(vscale::FaultMode::late);
    f.delayMs = 300;
    scale.SetFault(f);
    ASSERT_EQ(client.Connect(scale.Port()), 0);
    // Taken before the frame is sent, so the measured time includes the whole delay. Only the
    // lower limit is checked, as a busy machine may take longer.
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(client.Exchange(kTax));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

TEST_F(ScaleTest, FloodAnswersWithManyBytes) {
    vscale::Fault f = Fault(vscale::FaultMode::flood);
    f.floodBytes = 300000;  // more than the socket buffers hold at once
    scale.SetFault(f);
    ASSERT_EQ(client.Connect(scale.Port()), 0);
    client.Send(kTax);
    Bytes got;
    EXPECT_EQ(client.Read(300000, kWait, &got), Client::data);
    EXPECT_EQ(got.size(), 300000u);
    // A client that reads ten bytes and leaves is fine too.
    ASSERT_EQ(client.Connect(scale.Port()), 0);
    client.Send(kTax);
    // The client leaves with most of the answer unread. The WaitIdle below shows that the scale
    // gives up the rest and does not hang on it.
    EXPECT_EQ(client.Read(10, kWait), Client::data);
    client.Close();
    EXPECT_TRUE(scale.WaitIdle(kWait));
}

// Faults that go with any mode: bytes at accept, and a reset as frame K
// arrives that leaves it unread (counted per connection here).
TEST_F(ScaleTest, GreetingAndResetAtAFrame) {
    vscale::Fault f = Fault(vscale::FaultMode::none);
    f.greetingBytes = 3;
    f.resetAt = 2;
    f.eachConnection = true;
    scale.SetFault(f);
    // Each round: three greeting bytes, frame 1 answered, frame 2 reset. The second round shows
    // that the count starts anew; counted over both connections, its first frame would not be
    // answered as frame 1.
    for (int connection = 0; connection < 2; ++connection) {
        ASSERT_EQ(client.Connect(scale.Port()), 0);
        Bytes got;
        // The greeting must be read off first, because Exchange accepts one byte and no more.
        EXPECT_EQ(client.Read(3, kWait, &got), Client::data);
        EXPECT_EQ(got, Bytes(3, vscale::kAck));
        EXPECT_TRUE(client.Exchange(kTax));
        client.Send(kTax);
        Client::Outcome want = UnderWine() ? Client::eof : Client::reset;
        EXPECT_EQ(client.Read(1, kWait), want);
        ASSERT_TRUE(scale.WaitIdle(kWait));
        // One frame counted per round, the answered one: 1 after the first, 2 after the second.
        EXPECT_EQ(scale.FrameCount(), static_cast<size_t>(connection + 1)) << "the frame reset at is not read";
    }
}

// An answer longer than a client's receive, every second one late; an
// answer in two writes with a gap between them.
TEST_F(ScaleTest, SlowLongAnswersAndPiecesWithAGap) {
    vscale::Fault f = Fault(vscale::FaultMode::flood);
    f.floodBytes = 12;
    // With 2, the first answer comes at once and the second waits delayMs.
    f.slowEvery = 2;
    f.delayMs = 300;
    scale.SetFault(f);
    ASSERT_EQ(client.Connect(scale.Port()), 0);
    Bytes got;
    client.Send(kTax);
    EXPECT_EQ(client.Read(12, kWait, &got), Client::data);
    EXPECT_EQ(got.size(), 12u);
    got.clear();
    client.Send(kTax);  // the slow one
    EXPECT_EQ(client.Read(12, kWait, &got), Client::data);
    EXPECT_EQ(got.size(), 12u);

    // A fresh Fault drops the flood and slow settings. It is set while the connection is open and
    // must apply to the next frame on it.
    f = Fault(vscale::FaultMode::pieces);
    f.gapUs = 300;
    scale.SetFault(f);
    got.clear();
    client.Send(kTax);
    EXPECT_EQ(client.Read(2, kWait, &got), Client::data);
    EXPECT_EQ(got, Bytes(2, vscale::kAck));
}

TEST_F(ScaleTest, FromFrameCountsOverConnectionsUntilClear) {
    // Frame 1 is answered, frame 2 closes the connection, and frame 3 on a new connection is
    // closed as well, since the count runs on. Clear sets it back, so the last frame is number 1
    // again and gets its answer.
    scale.SetFault(Fault(vscale::FaultMode::closeNoAnswer, 2));
    ASSERT_EQ(client.Connect(scale.Port()), 0);
    EXPECT_TRUE(client.Exchange(kTax));
    client.Send(kTax);
    EXPECT_EQ(client.Read(1, kWait), Client::eof);
    ASSERT_EQ(client.Connect(scale.Port()), 0);
    client.Send(kTax);
    EXPECT_EQ(client.Read(1, kWait), Client::eof);
    EXPECT_EQ(scale.FrameCount(), 3u);

    scale.Clear();
    ASSERT_EQ(client.Connect(scale.Port()), 0);
    EXPECT_TRUE(client.Exchange(kTax));
}

// --- State as JSON ----------------------------------------------------------

TEST_F(ScaleTest, StateJsonIsValidAndEscaped) {
    // The state before any frame must be valid too, with its lists still empty.
    EXPECT_TRUE(Json::Valid(scale.StateJson())) << scale.StateJson();
    ASSERT_EQ(client.Connect(scale.Port()), 0);
    // The name holds a quote, a backslash, the control byte 01 and four Cyrillic letters: the
    // first three must be escaped, the letters appear as UTF-8.
    ASSERT_TRUE(client.Exchange(Upload({ItemRecord(-7, Hex("22 5C 01 90 EB A1 A0"), -1)})));
    // 40 9C FF FF is 0xFFFF9C40, or -25536. The low half alone would read as 40000, so this shows
    // that all four bytes and the sign are used.
    ASSERT_TRUE(client.Exchange(OneRecord(215, 0, 1, 1, Hex("02 00 40 9C FF FF"))));
    // The shop name begins with a tab, which the JSON writes in its short form \t.
    ASSERT_TRUE(client.Exchange(OneRecord(212, 0, 0, 1, Hex("01 00 09 41 68*20"))));
    ASSERT_TRUE(client.Exchange(kDateTime));
    std::string json = scale.StateJson();
    EXPECT_TRUE(Json::Valid(json)) << json;
    EXPECT_NE(json.find("\"itemNumber\": -7, \"name\": \"\\\"\\\\\\u0001Рыба\", \"value\": -1"), std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"first\": 2, \"second\": -25536}"), std::string::npos) << json;
    EXPECT_NE(json.find("\"shopName\": \"\\tA\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"clock\": \"2012-03-04 05:06:07\""), std::string::npos) << json;
}

}  // namespace
