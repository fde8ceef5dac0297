// What arrives at the scale: every request to the byte, the upload's frames
// and ranges, text limits, and each failure of the link that loopback can
// produce.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "addin/component.h"
#include "tests/support/golden_frames.h"
#include "tests/support/host_fixture.h"
#include "tools/vscale/vscale.h"

using namespace testhost;
using golden::Bytes;
using golden::Hex;

namespace {

const int kWaitMs = 3000;

std::string Utf16ToAscii(const std::u16string& s) { return std::string(s.begin(), s.end()); }
u16 Number(long n) {
    std::string s = std::to_string(n);
    return u16(s.begin(), s.end());
}

// A listening socket on 127.0.0.1 and a free port; receiveBuffer, when not
// 0, is what its connections get.
int Listen(uint16_t* port, int receiveBuffer = 0) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 4);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

// A port on 127.0.0.1 where nothing listens: bound, never listening.
class DeadPort {
  public:
    DeadPort() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~DeadPort() { close(fd_); }
    uint16_t port() const { return port_; }

  private:
    int fd_;
    uint16_t port_;
};

class Wire : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(scale.Start(&error)) << error;
        h.SetScale(scale.Port());
    }
    Values& v() { return h.values; }
    std::vector<vscale::Frame> Frames(size_t n) {
        scale.WaitForFrames(n, kWaitMs);
        scale.WaitIdle(kWaitMs);
        return scale.Frames();
    }
    std::vector<u16> Texts() {
        std::vector<u16> t;
        for (auto& d : h.log()) t.push_back(d.text);
        return t;
    }

    vscale::VirtualScale scale;
    Host h;
};

// Each request to the byte, as the scale receives it.
TEST_F(Wire, RequestsToTheByte) {
    struct Row {
        const char* what;
        const char16_t* method;
        std::vector<tVariant> args;
        Bytes frame;
    } rows[] = {
        {"delete all", u"УдалитьВсеАртикулы", {}, golden::kDeleteAll},
        {"item request 77", u"ЗагрузитьТаблицуАртикулов", {v().I4(77), v().Str(u"ignored")},
         golden::kItemRequest},
        {"fixed key 300/5", u"УстановитьFixedKey", {v().I4(300), v().I4(5)}, golden::kFixedKey},
        {"description 3 Fish", u"ВыгрузитьДополнительноеОписание", {v().I4(3), v().Str(u"Fish")},
         golden::kDescription},
        {"goods group 7 Fish", u"УстановитьГруппуТоваров", {v().I4(7), v().Str(u"Fish")},
         golden::kGoodsGroup},
        {"tax 1/1800", u"УстановитьНалог", {v().I4(1), v().I4(1800)}, golden::kTax},
        {"4 March 2012 05:06:07", u"УстановитьДатаВремя", {v().Date(2012, 3, 4, 5, 6, 7)},
         golden::kDateTime},
    };
    size_t n = 0;
    for (Row& r : rows) {
        SCOPED_TRACE(r.what);
        tVariant result = h.Call(r.method, r.args);
        EXPECT_EQ(Host::Code(result), 0);
        auto frames = Frames(++n);
        ASSERT_EQ(frames.size(), n);
        EXPECT_EQ(frames.back().bytes, r.frame);
        EXPECT_TRUE(frames.back().crcOk);
    }
    EXPECT_EQ(scale.ConnectionsAccepted(), static_cast<int>(n));
    EXPECT_EQ(scale.ConnectionsOpen(), 0);
    EXPECT_TRUE(h.log().empty());
}

TEST_F(Wire, OneItemUpload) {
    h.Call(u"AddItem", {v().I4(1), v().Str(u"Fish"), v().I4(12345), v().Str(u"not sent"),
                        v().I4(1), v().I4(2), v().I4(4), v().I4(5), v().I4(6), v().I4(7),
                        v().I4(3), v().I4(8)});
    EXPECT_EQ(Host::Code(h.Call(u"ВыгрузитьТаблицуАртикулов", {v().I4(1)})), 0);
    auto frames = Frames(1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes, golden::kItem);
}

TEST_F(Wire, NumbersKeepTheirLowBits) {
    struct Row {
        const char16_t* method;
        std::vector<tVariant> args;
        size_t offset;
        Bytes bytes;
    } rows[] = {
        {u"УстановитьНалог", {v().I4(70000), v().I4(-1)}, 15, Hex("70 11 FF FF")},
        {u"УстановитьТару", {v().I4(1), v().I4(40000)}, 17, Hex("40 9C FF FF")},
        {u"УстановитьТару", {v().I4(1), v().I4(-5)}, 17, Hex("FB FF FF FF")},
        {u"УстановитьТару", {v().I4(1), v().I4(1000)}, 17, Hex("E8 03 00 00")},
        {u"ВыгрузитьДополнительноеОписание", {v().I4(70000), v().Str(u"")}, 15, Hex("70 11")},
        {u"УстановитьДатаВремя", {v().Date(1999, 12, 31, 23, 59, 58)}, 15, Hex("1F 0C FF 17 3B 3A")},
        {u"УстановитьДатаВремя", {v().Date(2256, 1, 1, 0, 0, 0)}, 17, Hex("00")},
    };
    size_t n = 0;
    for (Row& r : rows) {
        EXPECT_EQ(Host::Code(h.Call(r.method, r.args)), 0);
        auto frames = Frames(++n);
        ASSERT_EQ(frames.size(), n);
        const Bytes& f = frames.back().bytes;
        EXPECT_EQ(Bytes(f.begin() + r.offset, f.begin() + r.offset + r.bytes.size()), r.bytes)
            << frames.back().line;
    }
}

// Texts: the longest that fits goes, one more is refused after connecting,
// with nothing sent, no message and no result.
TEST_F(Wire, TextLimits) {
    struct Row {
        const char* what;
        std::function<std::vector<tVariant>(const u16&)> args;
        const char16_t* method;
        size_t width, offset;
    } rows[] = {
        {"ticker", [&](const u16& t) { return std::vector<tVariant>{v().Str(t)}; },
         u"УстановитьБегущуюСтроку", 100, 15},
        {"shop name", [&](const u16& t) { return std::vector<tVariant>{v().Str(t)}; },
         u"УстановитьНазваниеМагазина", 70, 17},
        {"goods group", [&](const u16& t) { return std::vector<tVariant>{v().I4(1), v().Str(t)}; },
         u"УстановитьГруппуТоваров", 20, 17},
        {"seller", [&](const u16& t) { return std::vector<tVariant>{v().I4(1), v().Str(t)}; },
         u"УстановитьПродавца", 20, 17},
        {"description", [&](const u16& t) { return std::vector<tVariant>{v().I4(1), v().Str(t)}; },
         u"ВыгрузитьДополнительноеОписание", 200, 17},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.what);
        scale.Clear();
        EXPECT_EQ(Host::Code(h.Call(r.method, r.args(u16(r.width - 1, u'a')))), 0);
        EXPECT_EQ(Host::Code(h.Call(r.method, r.args(u""))), 0);
        auto frames = Frames(2);
        ASSERT_EQ(frames.size(), 2u);
        const Bytes& full = frames[0].bytes;
        EXPECT_EQ(full[r.offset + r.width - 2], 'a');
        EXPECT_EQ(full[r.offset + r.width - 1], ' ');
        const Bytes& empty = frames[1].bytes;
        EXPECT_EQ(Bytes(empty.begin() + r.offset, empty.begin() + r.offset + r.width),
                  Bytes(r.width, ' '));

        tVariant result = h.Call(r.method, r.args(u16(r.width, u'a')));
        EXPECT_TRUE(IsUntouched(result));
        scale.WaitIdle(kWaitMs);
        EXPECT_EQ(scale.ConnectionsAccepted(), 3);
        EXPECT_EQ(scale.FrameCount(), 2u);
    }
    EXPECT_TRUE(h.log().empty());
}

TEST_F(Wire, CyrillicArrivesInCodePage866) {
    h.AddItem(1, u"Рыба");
    h.Call(u"ВыгрузитьТаблицуАртикулов", {v().I4(10)});
    h.Call(u"УстановитьНазваниеМагазина", {v().Str(u"Магазин №1 Ёлка")});
    auto frames = Frames(2);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(Bytes(frames[0].bytes.begin() + 32, frames[0].bytes.begin() + 36),
              Hex("90 EB A1 A0"));
    EXPECT_EQ(scale.GetState().items.at(1).name, "Рыба");
    EXPECT_EQ(scale.GetState().shopName, "Магазин №1 Ёлка");
}

TEST_F(Wire, UploadInBatches) {
    for (int i = 1; i <= 25; ++i) h.AddItem(i, u"item " + u16(1, static_cast<char16_t>(u'A' + i)));
    EXPECT_EQ(Host::Code(h.Call(u"ВыгрузитьТаблицуАртикулов", {v().I4(10)})), 0);
    auto frames = Frames(3);
    ASSERT_EQ(frames.size(), 3u);
    const size_t sizes[] = {1017, 1017, 517};
    const int counts[] = {10, 10, 5};
    for (int i = 0; i < 3; ++i) {
        const Bytes& f = frames[i].bytes;
        EXPECT_EQ(f.size(), sizes[i]);
        EXPECT_EQ(f[1] | f[2] << 8, static_cast<int>(sizes[i] - 9));
        EXPECT_EQ(f[3] | f[4] << 8, counts[i]);
        EXPECT_TRUE(frames[i].crcOk);
        EXPECT_EQ(frames[i].connection, frames[0].connection);  // one connection for all
    }
    EXPECT_EQ(scale.GetState().items.size(), 25u);
    EXPECT_EQ(scale.ConnectionsAccepted(), 1);
}

TEST_F(Wire, LargeBatchesAreSplitAtTheFrameLimit) {
    for (int i = 1; i <= 1999; ++i) h.AddItem(i, u"x");
    EXPECT_EQ(Host::Code(h.Call(u"ВыгрузитьТаблицуАртикулов", {v().I4(5000)})), 0);
    auto frames = Frames(4);
    ASSERT_EQ(frames.size(), 4u);
    const size_t sizes[] = {65517, 65517, 65517, 3417};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(frames[i].bytes.size(), sizes[i]);
        EXPECT_TRUE(frames[i].crcOk && frames[i].lengthOk);
    }
    EXPECT_EQ(scale.GetState().items.size(), 1999u);
}

// A peer that reads slowly through a small receive buffer: each frame leaves
// in several sends, each taking up where the last one stopped.
class SlowReader {
  public:
    SlowReader() {
        listen_ = Listen(&port_, 2048);
        thread_ = std::thread([this] { Serve(); });
    }
    ~SlowReader() { Finish(); }
    uint16_t port() const { return port_; }
    // The frames it read, once its connection is over.
    std::vector<Bytes> Finish() {
        if (thread_.joinable()) {
            shutdown(listen_, SHUT_RDWR);
            close(listen_);
            thread_.join();
        }
        return frames;
    }

  private:
    bool Read(int fd, uint8_t* p, size_t n) {
        for (int i = 0; n > 0 && i < 100000; ++i) {
            ssize_t k = recv(fd, p, n < 512 ? n : 512, 0);
            if (k <= 0) return false;
            p += k;
            n -= static_cast<size_t>(k);
        }
        return n == 0;
    }
    void Serve() {
        int fd = accept(listen_, nullptr, nullptr);
        if (fd < 0) return;
        timeval tv = {3, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (int f = 0; f < 10; ++f) {
            Bytes frame(3);
            if (!Read(fd, frame.data(), 3)) break;
            const size_t n = (frame[1] | frame[2] << 8) + 9u;
            frame.resize(n);
            if (!Read(fd, frame.data() + 3, n - 3)) break;
            frames.push_back(frame);
            send(fd, "\x06", 1, MSG_NOSIGNAL);
        }
        close(fd);
    }

    int listen_;
    uint16_t port_;
    std::thread thread_;
    std::vector<Bytes> frames;
};

TEST_F(Wire, FramesThatLeaveInPiecesArriveWhole) {
    for (int i = 1; i <= 1400; ++i) h.AddItem(i, u"Товар " + Number(i));
    EXPECT_EQ(Host::Code(h.Call(u"ВыгрузитьТаблицуАртикулов", {v().I4(655)})), 0);
    const std::vector<vscale::Frame> expected = Frames(3);
    ASSERT_EQ(expected.size(), 3u);
    std::vector<Bytes> got;
    {
        SlowReader peer;
        h.SetScale(peer.port());
        EXPECT_EQ(Host::Code(h.Call(u"ВыгрузитьТаблицуАртикулов", {v().I4(655)})), 0);
        got = peer.Finish();
    }
    ASSERT_EQ(got.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(got[i] == expected[i].bytes) << "frame " << i;
}

// The range rules: which items go, and when nothing is even tried.
TEST_F(Wire, UploadRanges) {
    for (int i = 1; i <= 5; ++i) h.AddItem(i, u"item");
    struct Row {
        int first, last;
        int connections;  // 0: refused before connecting
        std::vector<int> sent;
    } rows[] = {
        {1, 0, 1, {1, 2, 3, 4, 5}},
        {0, 0, 1, {1, 2, 3, 4, 5}},
        {-3, 0, 1, {1, 2, 3, 4, 5}},
        {2002, 0, 1, {1, 2, 3, 4, 5}},
        {2, 3, 1, {2, 3}},
        {3, 2, 1, {}},      // empty, not refused
        {4, 2, 0, {}},      // refused
        {2001, 0, 0, {}},   // beyond any table
        {4, 99, 1, {4, 5}}, // the end is clamped to the table
        {5, -1, 1, {5}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.first) + ".." + std::to_string(r.last));
        scale.Clear();
        tVariant result =
            h.Call(u"ВыгрузитьТаблицуАртикулов", {v().I4(2), v().I4(r.first), v().I4(r.last)});
        scale.WaitIdle(kWaitMs);
        EXPECT_EQ(scale.ConnectionsAccepted(), r.connections);
        if (r.connections == 0) {
            EXPECT_TRUE(IsUntouched(result));
            continue;
        }
        EXPECT_EQ(Host::Code(result), 0);
        std::vector<int> got;
        for (auto& kv : scale.GetState().items) got.push_back(kv.first);
        EXPECT_EQ(got, r.sent);
    }
    EXPECT_TRUE(h.log().empty());
}

TEST_F(Wire, EmptyTableOpensAndClosesWithNothingSent) {
    EXPECT_EQ(Host::Code(h.Call(u"ВыгрузитьТаблицуАртикулов", {v().I4(10)})), 0);
    scale.WaitIdle(kWaitMs);
    EXPECT_EQ(scale.ConnectionsAccepted(), 1);
    EXPECT_EQ(scale.FrameCount(), 0u);
}

TEST_F(Wire, UploadStopsAtAnUnsendableName) {
    struct Row {
        const char* what;
        std::function<void(int)> add;
    } rows[] = {
        {"60 bytes", [&](int i) { h.AddItem(i, u16(60, u'я')); }},
        {"absent", [&](int i) {
             h.Call(u"AddItem", {v().I4(i), v().I4(0), v().I4(0), v().I4(0), v().I4(0), v().I4(0),
                                 v().I4(0), v().I4(0), v().I4(0), v().I4(0), v().I4(0), v().I4(0)});
         }},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.what);
        scale.Clear();
        h.ext()->CallAsProc(2, nullptr, 0);
        h.AddItem(1, u16(59, u'я'));  // exactly at the limit: goes whole
        h.AddItem(2, u"");
        r.add(3);
        h.AddItem(4, u"never sent");
        tVariant result = h.Call(u"ВыгрузитьТаблицуАртикулов", {v().I4(2)});
        EXPECT_TRUE(IsUntouched(result));
        auto frames = Frames(1);
        ASSERT_EQ(frames.size(), 1u);
        const Bytes& f = frames[0].bytes;
        EXPECT_EQ(f[15 + 17 + 58], 0xEF);  // the 59th byte of the name
        EXPECT_EQ(f[15 + 76], ' ');
        EXPECT_EQ(f[15 + 77], ' ');
        EXPECT_EQ(Bytes(f.begin() + 115 + 17, f.begin() + 115 + 78), Hex("61*20"));
        EXPECT_EQ(scale.ConnectionsOpen(), 0);
    }
    EXPECT_TRUE(h.log().empty());
}

TEST_F(Wire, ZeroBatchSizeIsRefused) {
    h.AddItem(1, u"Fish");
    tVariant result = h.Call(u"ВыгрузитьТаблицуАртикулов", {v().I4(65536)});  // low 16 bits 0
    EXPECT_EQ(Host::Code(result), 4);
    ASSERT_EQ(h.log().size(), 1u);
    EXPECT_EQ(h.log()[0].kind, 1006);
    EXPECT_EQ(h.log()[0].text, u"Invalid batchSize: 65536");
    EXPECT_EQ(scale.ConnectionsAccepted(), 0);
}

TEST_F(Wire, SocketLogReportsByteCounts) {
    h.Set(u"SocketLog", v().Bool(true));
    h.Call(u"УстановитьНалог", {v().I4(1), v().I4(2)});
    h.Set(u"SocketLog", v().Bool(false));
    h.Call(u"УстановитьНалог", {v().I4(1), v().I4(2)});
    ASSERT_EQ(h.log().size(), 2u);
    EXPECT_EQ(h.log()[0].kind, 1000);
    EXPECT_EQ(h.log()[0].text, u"Wrote 21 bytes\n");
    EXPECT_EQ(h.log()[1].kind, 1005);
    EXPECT_EQ(h.log()[1].text.substr(0, 5), u"Read ");
}

// The link's failure rows, each as a scale would cause it.
TEST_F(Wire, Faults) {
    using vscale::FaultMode;
    struct Row {
        const char* what;
        vscale::Fault fault;
        int timeoutMs;
        int code;
        std::vector<u16> messages;  // with SocketLog on
    } rows[] = {
        {"answers", {FaultMode::none}, 1000, 0, {u"Wrote 62 bytes\n", u"*Read"}},
        {"silent", {FaultMode::silent}, 200, 3, {u"Wrote 62 bytes\n", u"WSARecv timeout"}},
        {"silent, no wait", {FaultMode::silent}, 0, 3, {u"Wrote 62 bytes\n", u"WSARecv timeout"}},
        {"closes", {FaultMode::closeNoAnswer}, 1000, 0, {u"Wrote 62 bytes\n", u"Read 0 bytes\n"}},
        {"resets", {FaultMode::reset}, 1000, 2, {u"Wrote 62 bytes\n", u"*WSARecv"}},
        {"late, in time", {FaultMode::late, 100}, 2000, 0, {u"Wrote 62 bytes\n", u"*Read"}},
        {"late, too late", {FaultMode::late, 1500}, 200, 3, {u"Wrote 62 bytes\n", u"WSARecv timeout"}},
        {"floods", {FaultMode::flood, 0, 100000}, 1000, 0, {u"Wrote 62 bytes\n", u"Read 10 bytes\n"}},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.what);
        scale.SetFault(r.fault);
        h.log().clear();
        h.SetScale(scale.Port(), r.timeoutMs, true);
        EXPECT_EQ(Host::Code(h.Call(u"УдалитьВсеАртикулы", {})), r.code);
        auto texts = Texts();
        ASSERT_EQ(texts.size(), r.messages.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            if (r.messages[i][0] == u'*')  // a prefix
                EXPECT_EQ(texts[i].substr(0, r.messages[i].size() - 1), r.messages[i].substr(1))
                    << Utf16ToAscii(texts[i]);
            else
                EXPECT_EQ(texts[i], r.messages[i]);
        }
        EXPECT_EQ(static_cast<CAddInNative*>(h.object)->m_socket, os::kInvalidSocket);
        // The same component serves the next call as usual.
        scale.SetFault({});
        h.SetScale(scale.Port(), 1000, false);
        EXPECT_EQ(Host::Code(h.Call(u"УдалитьВсеАртикулы", {})), 0);
    }
}

TEST_F(Wire, UploadFailureFromTheSecondFrame) {
    for (int i = 1; i <= 25; ++i) h.AddItem(i, u"item");
    scale.SetFault({vscale::FaultMode::silent, 0, 0, 2});
    h.SetScale(scale.Port(), 200);
    EXPECT_EQ(Host::Code(h.Call(u"ВыгрузитьТаблицуАртикулов", {v().I4(10)})), 3);
    auto frames = Frames(2);
    EXPECT_EQ(frames.size(), 2u);  // no third frame
    EXPECT_EQ(scale.GetState().items.size(), 20u);
    ASSERT_EQ(h.log().size(), 1u);
    EXPECT_EQ(h.log()[0].text, u"WSARecv timeout");
}

TEST(WireConnect, Failures) {
    DeadPort dead;
    const u16 port = Number(dead.port());
    const std::u16string longAddress(120, u'1');
    struct Row {
        const char* what;
        const char16_t* address;  // null: never set
        int32_t port;
        u16 message;
    } rows[] = {
        {"nothing listens", u"127.0.0.1", dead.port(), u"Failed to connect: 127.0.0.1:" + port},
        {"a host name", u"scale.local", dead.port(), u"Failed to connect: scale.local:" + port},
        {"no address", nullptr, 3001, u"Failed to connect: :3001"},
        {"port above 65535", u"127.0.0.1", dead.port() + 65536,
         u"Failed to connect: 127.0.0.1:" + Number(dead.port() + 65536)},
        {"long address", longAddress.c_str(), 3001,
         (u"Failed to connect: " + longAddress + u":3001").substr(0, 99)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Host h;
        if (r.address) h.Set(u"ScalesIPAddress", h.values.Str(r.address));
        h.Set(u"ScalesPort", h.values.I4(r.port));
        bool called = false;
        tVariant result = h.Call(u"УстановитьНалог", {h.values.I4(1), h.values.I4(2)}, &called);
        EXPECT_TRUE(called);
        EXPECT_EQ(Host::Code(result), 1);
        ASSERT_EQ(h.log().size(), 1u);
        EXPECT_EQ(h.log()[0].kind, 1004);
        EXPECT_EQ(h.log()[0].text, r.message);
        EXPECT_EQ(static_cast<CAddInNative*>(h.object)->m_socket, os::kInvalidSocket);
    }
}

TEST(WireConnect, PortAbove65535UsesItsLowBits) {
    vscale::VirtualScale scale;
    ASSERT_TRUE(scale.Start());
    Host h;
    h.SetScale(scale.Port());
    h.Set(u"ScalesPort", h.values.I4(scale.Port() + 65536));
    EXPECT_EQ(Host::Code(h.Call(u"УдалитьВсеАртикулы", {})), 0);
    EXPECT_TRUE(scale.WaitForFrames(1, kWaitMs));
}

TEST(WireConnect, SocketOrEventCannotBeHad) {
    vscale::VirtualScale scale;
    ASSERT_TRUE(scale.Start());
    Host h;
    h.SetScale(scale.Port());
    os::FailNextSocketsForTesting(1);
    EXPECT_EQ(Host::Code(h.Call(u"УдалитьВсеАртикулы", {})), 1);
    os::FailNextEventsForTesting(1);
    EXPECT_EQ(Host::Code(h.Call(u"УдалитьВсеАртикулы", {})), 2);
    ASSERT_EQ(h.log().size(), 2u);
    EXPECT_EQ(h.log()[0].text, u"Socket failed: 10024");
    EXPECT_EQ(h.log()[0].kind, 1006);
    EXPECT_EQ(h.log()[1].text, u"WSACreateEvent failed: 10055");
    EXPECT_EQ(h.log()[1].kind, 1006);
    scale.WaitIdle(kWaitMs);
    EXPECT_EQ(scale.ConnectionsOpen(), 0);
    EXPECT_EQ(Host::Code(h.Call(u"УдалитьВсеАртикулы", {})), 0);
}

TEST(WireConnect, NegativeTimeoutStillEnds) {
    vscale::Options o;
    o.fault.mode = vscale::FaultMode::silent;
    vscale::VirtualScale scale(o);
    ASSERT_TRUE(scale.Start());
    Host h;
    h.SetScale(scale.Port(), -1);
    EXPECT_EQ(Host::Code(h.Call(u"УдалитьВсеАртикулы", {})), 3);  // after the default 5000 ms
    EXPECT_EQ(h.Get(u"SocketTimeout").lVal, -1);
}

// A peer that acknowledges, then resets the connection when the test says so.
class ResettingPeer {
  public:
    explicit ResettingPeer(int acks) : acks_(acks) {
        listen_ = Listen(&port_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~ResettingPeer() {
        Reset();
        shutdown(listen_, SHUT_RDWR);
        close(listen_);
        thread_.join();
    }
    uint16_t port() const { return port_; }
    // Resets the accepted connection and waits, bounded, until the reset
    // has reached the component's end of it.
    void Reset() {
        const int client = ClientSocket();
        resetAsked_ = true;
        for (int i = 0; i < 600 && !resetDone_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(resetDone_);
        if (client < 0) return;
        // A wait for the component's socket to have the error, that reads nothing.
        pollfd p = {client, POLLIN, 0};
        EXPECT_TRUE(poll(&p, 1, 3000) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0)
            << "the reset did not reach the component within 3 s";
    }

  private:
    // The component's socket: this process's one connected to our port;
    // -1 when there is none (it has closed).
    int ClientSocket() const {
        for (int fd = 3; fd < 1024; ++fd) {
            sockaddr_in a = {};
            socklen_t len = sizeof a;
            if (getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 && a.sin_family == AF_INET &&
                ntohs(a.sin_port) == port_)
                return fd;
        }
        return -1;
    }

    void Serve() {
        int fd = accept(listen_, nullptr, nullptr);
        if (fd < 0) return;
        timeval tv = {0, 10000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        uint8_t buf[70000];
        for (int i = 0; i < 500 && !resetAsked_; ++i) {
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n > 0 && acks_-- > 0) send(fd, "\x06", 1, MSG_NOSIGNAL);
            if (n == 0) break;
        }
        linger l = {1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        close(fd);
        resetDone_ = true;
    }
    int acks_;
    int listen_;
    uint16_t port_;
    std::thread thread_;
    std::atomic<bool> resetAsked_{false}, resetDone_{false};
};

// A connection object that resets the peer when the component reports a
// given message, between two steps of the exchange.
class ResetOn : public TestConnection {
  public:
    ResetOn(ResettingPeer& peer, const u16& prefix) : peer_(peer), prefix_(prefix) {}
    bool ADDIN_API AddError(unsigned short kind, const WCHAR_T* source, const WCHAR_T* text,
                            long code) override {
        TestConnection::AddError(kind, source, text, code);
        if (!done_ && u16(text).compare(0, prefix_.size(), prefix_) == 0) {
            done_ = true;
            peer_.Reset();
        }
        return true;
    }

  private:
    ResettingPeer& peer_;
    u16 prefix_;
    bool done_ = false;
};

TEST(WireConnect, ResetBetweenSteps) {
    struct Row {
        const char* what;
        int acks;
        u16 trigger;
        u16 failure;
    } rows[] = {
        // Reset after the first acknowledgement: the next frame cannot be posted.
        {"before a send", 1, u"Read", u"WSASend failed: 10054"},
        // Reset after the send completed: the wait's receive finds it.
        {"before a receive", 0, u"Wrote", u"WSARecv operation failed: 10054"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ResettingPeer peer(r.acks);
        Host h;
        ResetOn conn(peer, r.trigger);
        h.init()->Init(&conn);
        h.SetScale(peer.port(), 1000, true);
        for (int i = 1; i <= 3; ++i) h.AddItem(i, u"item");
        EXPECT_EQ(Host::Code(h.Call(u"ВыгрузитьТаблицуАртикулов", {h.values.I4(1)})), 2);
        ASSERT_FALSE(conn.log.empty());
        EXPECT_EQ(conn.log.back().text, r.failure);
        EXPECT_EQ(conn.log.back().kind, 1006);
    }
}

}  // namespace
