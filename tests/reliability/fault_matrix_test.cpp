// Every scale command against every way the scale or the network can fail:
// the result and the message of each, then the same component serving the
// next call against a healthy scale, no connection left open on either side,
// and no descriptor held when it is all over. Each command runs its column of
// faults on a thread of its own, with its own component and scale; the two
// faults injected through the process-wide hooks run afterwards, one at a time.
#include <gtest/gtest.h>

#include <sched.h>

#include <chrono>
#include <string>
#include <thread>

#include "addin/tables.h"
#include "platform/os.h"
#include "tests/reliability/rel_host.h"
#include "tools/host/advice.h"
#include "tools/host/frames.h"
#include "tools/vscale/vscale.h"

namespace {

using namespace rel;
using vscale::Fault;
using vscale::FaultMode;

const int kTimeoutMs = 200;

struct Command {
    const char* what;
    long method;
    int frameSize;
    std::vector<tVariant> (*args)(Values&);
};

// The upload sends the one item that each component holds.
const Command kCommands[] = {
    {"SendItemTable", methSendItemTable, 117,
     [](Values&) { return std::vector<tVariant>{Values::I4(1), Values::I4(1), Values::I4(0)}; }},
    {"SendDescription", methSendDescription, 219,
     [](Values& p) { return std::vector<tVariant>{Values::I4(3), p.Str(u"Fish")}; }},
    {"SendFixedKey", methSendFixedKey, 31,
     [](Values&) { return std::vector<tVariant>{Values::I4(300), Values::I4(5)}; }},
    {"LoadItemTable", methLoadItemTable, 62,
     [](Values&) { return std::vector<tVariant>{Values::I4(77), Values::I4(0)}; }},
    {"SendTickerText", methSendTickerText, 117,
     [](Values& p) { return std::vector<tVariant>{p.Str(u"Fresh fish")}; }},
    {"SendTax", methSendTax, 21,
     [](Values&) { return std::vector<tVariant>{Values::I4(1), Values::I4(1800)}; }},
    {"SendTare", methSendTare, 23,
     [](Values&) { return std::vector<tVariant>{Values::I4(1), Values::I4(40000)}; }},
    {"SendGoodsGroup", methSendGoodsGroup, 41,
     [](Values& p) { return std::vector<tVariant>{Values::I4(7), p.Str(u"Fish")}; }},
    {"SendSeller", methSendSeller, 39,
     [](Values& p) { return std::vector<tVariant>{Values::I4(2), p.Str(u"Anna")}; }},
    {"SendShopName", methSendShopName, 89,
     [](Values& p) { return std::vector<tVariant>{p.Str(u"Corner shop")}; }},
    {"SendDateTime", methSendDateTime, 23,
     [](Values&) { return std::vector<tVariant>{Values::Date(2012, 3, 4, 5, 6, 7)}; }},
    {"DeleteAllItems", methDeleteAllItems, 62, [](Values&) { return std::vector<tVariant>{}; }},
};

const char16_t* const kNoAddress = nullptr;

struct FaultCase {
    const char* what;
    Fault fault;
    const char16_t* address;  // ScalesIPAddress; kNoAddress: none held
    long portOffset;          // ScalesPort is the scale's port plus this
    int timeoutMs;
    bool log;                 // SocketLog
    int result;
    int frames;               // what the scale receives
    unsigned short kind;      // of the failure message; 0: none
    // %a the address, %p the port as set, %n the frame size; "|" between
    // texts that may each come.
    const char16_t* message;
};

const FaultCase kFaults[] = {
    {"connection refused", {FaultMode::refuse}, u"127.0.0.1", 0, kTimeoutMs, false, 1, 0,
     ADDIN_E_VERY_IMPORTANT, u"Failed to connect: %a:%p"},
    {"silent scale", {FaultMode::silent}, u"127.0.0.1", 0, kTimeoutMs, false, 3, 1, ADDIN_E_FAIL,
     u"WSARecv timeout"},
    {"silent scale, logging", {FaultMode::silent}, u"127.0.0.1", 0, kTimeoutMs, true, 3, 1,
     ADDIN_E_FAIL, u"WSARecv timeout"},
    // A close is an answer of no bytes.
    {"close without answer", {FaultMode::closeNoAnswer}, u"127.0.0.1", 0, kTimeoutMs, false, 0, 1,
     0, nullptr},
    // The reset may arrive before the receive is posted or after.
    {"reset", {FaultMode::reset}, u"127.0.0.1", 0, kTimeoutMs, false, 2, 1, ADDIN_E_FAIL,
     u"WSARecv failed: 10054|WSARecv operation failed: 10054"},
    {"late answer inside the time-out", {FaultMode::late, 20}, u"127.0.0.1", 0, kTimeoutMs, false,
     0, 1, 0, nullptr},
    {"late answer beyond the time-out", {FaultMode::late, 2 * kTimeoutMs + 100}, u"127.0.0.1", 0,
     kTimeoutMs, false, 3, 1, ADDIN_E_FAIL, u"WSARecv timeout"},
    {"flood of answer bytes", {FaultMode::flood, 0, 200000}, u"127.0.0.1", 0, kTimeoutMs, false, 0,
     1, 0, nullptr},
    {"address that does not parse", {}, u"999.1.1.1", 0, kTimeoutMs, false, 1, 0,
     ADDIN_E_VERY_IMPORTANT, u"Failed to connect: %a:%p"},
    {"host name (never looked up)", {}, u"localhost", 0, kTimeoutMs, false, 1, 0,
     ADDIN_E_VERY_IMPORTANT, u"Failed to connect: %a:%p"},
    {"no address", {}, kNoAddress, 0, kTimeoutMs, false, 1, 0, ADDIN_E_VERY_IMPORTANT,
     u"Failed to connect: :%p"},
    {"port above 65535", {}, u"127.0.0.1", 65536, kTimeoutMs, false, 0, 1, 0, nullptr},
    {"port above 65535, refused", {FaultMode::refuse}, u"127.0.0.1", 65536, kTimeoutMs, false, 1,
     0, ADDIN_E_VERY_IMPORTANT, u"Failed to connect: %a:%p"},
    {"negative port, refused", {FaultMode::refuse}, u"127.0.0.1", -65536, kTimeoutMs, false, 1, 0,
     ADDIN_E_VERY_IMPORTANT, u"Failed to connect: %a:%p"},
    // A negative time-out waits a bounded while: long enough for a late
    // answer, and it does end when none comes.
    {"negative time-out, late answer", {FaultMode::late, 300}, u"127.0.0.1", 0, -1, false, 0, 1, 0,
     nullptr},
    {"negative time-out, silent scale", {FaultMode::silent}, u"127.0.0.1", 0, -1, false, 3, 1,
     ADDIN_E_FAIL, u"WSARecv timeout"},
};

// Whether text is one of the "|"-separated alternatives.
bool OneOf(const u16& text, const u16& alternatives) {
    size_t start = 0;
    for (;;) {
        size_t end = alternatives.find(u'|', start);
        if (alternatives.compare(start, end == u16::npos ? u16::npos : end - start, text) == 0)
            return true;
        if (end == u16::npos) return false;
        start = end + 1;
    }
}

u16 Decimal(long n) {
    std::string s = std::to_string(n);
    return u16(s.begin(), s.end());
}

u16 Expand(const char16_t* format, const u16& address, long port, int frameSize) {
    u16 out;
    for (const char16_t* f = format; *f; ++f) {
        if (*f == u'%' && f[1] == u'a') {
            out += address;
        } else if (*f == u'%' && f[1] == u'p') {
            out += Decimal(port);
        } else if (*f == u'%' && f[1] == u'n') {
            out += Decimal(frameSize);
        } else {
            out += *f;
            continue;
        }
        ++f;
    }
    return out;
}

// One command's component and scale.
class Column {
  public:
    explicit Column(const Command& command) : command_(command) {
        started_ = scale_.Start();
        Item();
    }

    bool started() const { return started_; }
    vscale::VirtualScale& scale() { return scale_; }

    void Configure(const char16_t* address, long port, int timeoutMs, bool log) {
        ILanguageExtenderBase* x = c_.ext();
        // A write of the wrong type leaves no address.
        tVariant a = address ? pool_.Str(address) : Values::I4(0);
        tVariant p = Values::I4(static_cast<int32_t>(port));
        tVariant t = Values::I4(timeoutMs);
        tVariant l = Values::Bool(log);
        x->SetPropVal(propScalesIPAddress, &a);
        x->SetPropVal(propScalesPort, &p);
        x->SetPropVal(propSocketTimeout, &t);
        x->SetPropVal(propSocketLog, &l);
    }

    tVariant Call() {
        std::vector<tVariant> args = command_.args(pool_);
        tVariant r = Untouched();
        EXPECT_TRUE(c_.ext()->CallAsFunc(command_.method, &r, args.empty() ? nullptr : args.data(),
                                         static_cast<long>(args.size())));
        return r;
    }

    std::vector<Message>& log() { return c_.connection.log; }

    // The fault's call, then a healthy one on the same component.
    void Run(const FaultCase& f) {
        SCOPED_TRACE(std::string(command_.what) + " / " + f.what);
        const long port = static_cast<long>(scale_.Port()) + f.portOffset;
        scale_.SetFault(f.fault);
        Configure(f.address, port, f.timeoutMs, f.log);
        log().clear();
        const size_t before = scale_.FrameCount();

        const auto start = std::chrono::steady_clock::now();
        tVariant r = Call();
        const auto took = std::chrono::steady_clock::now() - start;
        // Bounded: one connect on the loopback and two waits at most.
        const int waitMs = static_cast<int>(WaitLimitMs(f.timeoutMs));
        EXPECT_LT(took, std::chrono::milliseconds(2 * waitMs + 3000));

        EXPECT_EQ(r.vt, VTYPE_I4);
        EXPECT_EQ(r.lVal, f.result);
        EXPECT_EQ(scale_.FrameCount() - before, static_cast<size_t>(f.frames));
        std::vector<Message> want;
        if (f.log) want.push_back({ADDIN_E_NONE, u"", Expand(u"Wrote %n bytes\n", u"", 0, command_.frameSize), 0});
        if (f.kind)
            want.push_back({f.kind, u"", Expand(f.message, f.address ? f.address : u"", port,
                                                 command_.frameSize), 0});
        ExpectLog(want);
        // The component has closed its side: the scale sees every connection end.
        EXPECT_TRUE(scale_.WaitIdle(3000));
        Healthy();
    }

    void Healthy() {
        scale_.SetFault(Fault());
        Configure(u"127.0.0.1", scale_.Port(), kTimeoutMs, false);
        log().clear();
        const size_t before = scale_.FrameCount();
        tVariant r = Call();
        EXPECT_EQ(r.vt, VTYPE_I4);
        EXPECT_EQ(r.lVal, 0) << "the next call against a healthy scale";
        EXPECT_EQ(scale_.FrameCount() - before, 1u);
        ExpectLog({});
        EXPECT_TRUE(scale_.WaitIdle(3000));
    }

    void ExpectLog(const std::vector<Message>& want) {
        ASSERT_EQ(log().size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(log()[i].kind, want[i].kind);
            EXPECT_EQ(log()[i].source, u"Addin.Orvel");
            EXPECT_TRUE(OneOf(log()[i].text, want[i].text))
                << Ascii(log()[i].text) << " is not " << Ascii(want[i].text);
        }
    }

  private:
    void Item() {
        std::vector<tVariant> args;
        for (int i = 0; i < kMethods[methAddItem].params; ++i) args.push_back(Values::I4(i));
        args[1] = pool_.Str(u"Fish");
        tVariant r = Untouched();
        c_.ext()->CallAsFunc(methAddItem, &r, args.data(), static_cast<long>(args.size()));
    }

    const Command& command_;
    vscale::VirtualScale scale_;
    bool started_ = false;
    Component c_;
    Values pool_;
};

TEST(FaultMatrix, EveryCommandEveryFault) {
    const int descriptors = OpenDescriptors();
    {
        std::vector<std::thread> threads;
        for (const Command& command : kCommands)
            threads.emplace_back([&command] {
                Column column(command);
                ASSERT_TRUE(column.started());
                for (const FaultCase& f : kFaults) column.Run(f);
            });
        for (std::thread& t : threads) t.join();
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

// No socket, or no wait event: the hooks act on the next creation in the
// whole process, so these run one command at a time.
TEST(FaultMatrix, NoSocketNoEvent) {
    const int descriptors = OpenDescriptors();
    for (const Command& command : kCommands) {
        Column column(command);
        ASSERT_TRUE(column.started());
        SCOPED_TRACE(command.what);
        vscale::VirtualScale& scale = column.scale();
        column.Configure(u"127.0.0.1", scale.Port(), kTimeoutMs, false);

        os::FailNextSocketsForTesting(1);
        tVariant r = column.Call();
        EXPECT_EQ(r.vt, VTYPE_I4);
        EXPECT_EQ(r.lVal, 1);
        column.ExpectLog({{ADDIN_E_FAIL, u"", u"Socket failed: 10024", 0}});
        EXPECT_EQ(scale.ConnectionsAccepted(), 0);
        column.Healthy();

        column.log().clear();
        const int accepted = scale.ConnectionsAccepted();
        os::FailNextEventsForTesting(1);
        r = column.Call();
        EXPECT_EQ(r.vt, VTYPE_I4);
        EXPECT_EQ(r.lVal, 2);
        column.ExpectLog({{ADDIN_E_FAIL, u"", u"WSACreateEvent failed: 10055", 0}});
        // Connected, then closed with nothing sent.
        EXPECT_TRUE(TouchPort(scale.Port()));
        EXPECT_TRUE(scale.WaitForConnections(accepted + 2, 3000));
        EXPECT_TRUE(scale.WaitIdle(3000));
        EXPECT_EQ(scale.ConnectionsAccepted(), accepted + 2);
        column.Healthy();
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

// Items 1 .. count named "Item" and the scale to upload them to.
void AimUpload(Component& c, Values& pool, int count, uint16_t port, int timeoutMs, bool log) {
    ILanguageExtenderBase* x = c.ext();
    for (int i = 1; i <= count; ++i) {
        std::vector<tVariant> args;
        for (int k = 0; k < kMethods[methAddItem].params; ++k) args.push_back(Values::I4(i));
        args[1] = pool.Str(u"Item");
        tVariant r = Untouched();
        x->CallAsFunc(methAddItem, &r, args.data(), static_cast<long>(args.size()));
    }
    tVariant a = pool.Str(u"127.0.0.1"), p = Values::I4(port), t = Values::I4(timeoutMs),
             l = Values::Bool(log);
    x->SetPropVal(propScalesIPAddress, &a);
    x->SetPropVal(propScalesPort, &p);
    x->SetPropVal(propSocketTimeout, &t);
    x->SetPropVal(propSocketLog, &l);
}

// An upload of three frames whose k-th frame fails: the frames before it
// stay delivered, no frame follows it, and the connection is closed.
TEST(FaultMatrix, UploadFailsFromTheKthFrame) {
    struct Row {
        FaultMode mode;
        int result;
        const char16_t* message;
    } const rows[] = {
        {FaultMode::silent, 3, u"WSARecv timeout"},
        {FaultMode::reset, 2, u"WSARecv failed: 10054|WSARecv operation failed: 10054"},
        {FaultMode::late, 3, u"WSARecv timeout"},
    };
    const int descriptors = OpenDescriptors();
    {
        vscale::VirtualScale scale;
        ASSERT_TRUE(scale.Start());
        Values pool;
        Component c;
        ILanguageExtenderBase* x = c.ext();
        AimUpload(c, pool, 3, scale.Port(), kTimeoutMs, false);
        for (const Row& row : rows)
            for (int k = 1; k <= 3; ++k) {
                SCOPED_TRACE("mode " + std::to_string(static_cast<int>(row.mode)) + ", frame " +
                             std::to_string(k));
                const size_t before = scale.FrameCount();
                Fault f;
                f.mode = row.mode;
                f.delayMs = 2 * kTimeoutMs + 100;
                f.fromFrame = static_cast<int>(before) + k;
                scale.SetFault(f);
                c.connection.log.clear();
                std::vector<tVariant> args = {Values::I4(1), Values::I4(1), Values::I4(0)};
                tVariant r = Untouched();
                EXPECT_TRUE(x->CallAsFunc(methSendItemTable, &r, args.data(), 3));
                EXPECT_EQ(r.vt, VTYPE_I4);
                EXPECT_EQ(r.lVal, row.result);
                EXPECT_EQ(scale.FrameCount() - before, static_cast<size_t>(k));
                ASSERT_EQ(c.connection.log.size(), 1u);
                EXPECT_TRUE(OneOf(c.connection.log[0].text, row.message))
                    << Ascii(c.connection.log[0].text);
                EXPECT_TRUE(scale.WaitIdle(3000));
                // All frames of the failed call came on one connection.
                std::vector<vscale::Frame> frames = scale.Frames();
                for (size_t i = before; i < frames.size(); ++i)
                    EXPECT_EQ(frames[i].connection, frames[before].connection);

                scale.SetFault(Fault());
                c.connection.log.clear();
                const size_t healthy = scale.FrameCount();
                r = Untouched();
                EXPECT_TRUE(x->CallAsFunc(methSendItemTable, &r, args.data(), 3));
                EXPECT_EQ(r.lVal, 0);
                EXPECT_EQ(scale.FrameCount() - healthy, 3u);
                EXPECT_TRUE(c.connection.log.empty());
            }
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

// A scale that does not answer the connect at all: the connect ends within
// the time-out (never under its floor) as a refused one does.
TEST(FaultMatrix, FullAcceptQueue) {
    FullQueue queue;
    ASSERT_TRUE(queue.full());
    const int descriptors = OpenDescriptors();
    for (const int timeoutMs : {0, kTimeoutMs}) {
        std::vector<std::thread> threads;
        for (const Command& command : kCommands)
            threads.emplace_back([&command, &queue, timeoutMs] {
                Column column(command);
                ASSERT_TRUE(column.started());
                SCOPED_TRACE(std::string(command.what) + ", time-out " + std::to_string(timeoutMs));
                column.Configure(u"127.0.0.1", queue.port(), timeoutMs, true);
                const auto start = std::chrono::steady_clock::now();
                tVariant r = column.Call();
                const auto took = std::chrono::steady_clock::now() - start;
                EXPECT_LT(took, std::chrono::milliseconds(kTimeoutMs + 3000));
                EXPECT_EQ(r.vt, VTYPE_I4);
                EXPECT_EQ(r.lVal, 1);
                column.ExpectLog({{ADDIN_E_VERY_IMPORTANT, u"",
                                   u"Failed to connect: 127.0.0.1:" + Decimal(queue.port()), 0}});
                column.Healthy();
            });
        for (std::thread& t : threads) t.join();
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

// A three-frame upload to a scale that closes after reading frame k, or
// answers each frame with more than an acknowledgement: only what the scale
// says after a frame acknowledges it, and nothing is sent once it has closed.
TEST(FaultMatrix, UploadToAScaleThatClosesOrChatters) {
    struct Row {
        const char* what;
        Fault fault;
        int result;
        int frames;  // the scale reads
        std::vector<u16> log;
        // An answer that comes in many segments may cross the next look, and
        // then the close finds the answers in pieces (result 2) or not (0).
        bool mayBeInPieces;
    };
    const u16 wrote = u"Wrote 317 bytes\n", wroteLast = u"Wrote 117 bytes\n";
    const u16 ack = u"Read 1 bytes\n", read10 = u"Read 10 bytes\n", read0 = u"Read 0 bytes\n";
    const u16 closed = u"Connection closed by the scale";
    const Row rows[] = {
        {"closes after frame 1", {FaultMode::closeNoAnswer, 0, 0, 1}, 2, 1,
         {wrote, read0, closed}, false},
        {"closes after frame 2", {FaultMode::closeNoAnswer, 0, 0, 2}, 2, 2,
         {wrote, ack, wrote, read0, closed}, false},
        // After answers with bytes, a close answers no frame: not even the
        // last one, which the scale may never have read.
        {"closes after frame 3", {FaultMode::closeNoAnswer, 0, 0, 3}, 2, 3,
         {wrote, ack, wrote, ack, wroteLast, read0, closed}, false},
        {"answers 25 bytes", {FaultMode::flood, 0, 25, 1}, 0, 3,
         {wrote, read10, wrote, read10, wroteLast, read10}, false},
        {"answers 200000 bytes", {FaultMode::flood, 0, 200000, 1}, 0, 3,
         {wrote, read10, wrote, read10, wroteLast, read10}, true},
    };
    const int descriptors = OpenDescriptors();
    {
        vscale::VirtualScale scale;
        ASSERT_TRUE(scale.Start());
        Values pool;
        Component c;
        ILanguageExtenderBase* x = c.ext();
        AimUpload(c, pool, 7, scale.Port(), 1000, true);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            const size_t before = scale.FrameCount();
            Fault f = row.fault;
            f.fromFrame += static_cast<int>(before);
            scale.SetFault(f);
            c.connection.log.clear();
            // Batches of 3: frames of 3, 3 and 1 records.
            std::vector<tVariant> args = {Values::I4(3), Values::I4(1), Values::I4(0)};
            tVariant r = Untouched();
            EXPECT_TRUE(x->CallAsFunc(methSendItemTable, &r, args.data(), 3));
            EXPECT_EQ(r.vt, VTYPE_I4);
            std::vector<u16> expected = row.log;
            if (row.mayBeInPieces && r.lVal == 2)
                expected.push_back(u"Answers came in pieces: the last frame may be unread");
            else
                EXPECT_EQ(r.lVal, row.result);
            EXPECT_TRUE(scale.WaitIdle(3000));
            EXPECT_EQ(scale.FrameCount() - before, static_cast<size_t>(row.frames));
            std::vector<u16> log;
            for (const Message& m : c.connection.log) log.push_back(m.text);
            EXPECT_EQ(log, expected);
        }
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

// An upload's count as orvel-host makes it from the component's messages:
// the frames acknowledged, and the frames before the item it would resume
// from (every frame after a success; one record a frame).
struct Counted {
    int acknowledged = 0;
    int resumeFrom = 0;
};

Counted CountAsTheHostDoes(const std::vector<Message>& log, const tVariant& r, int frames) {
    host::FrameCounter counter;
    for (const Message& m : log) {
        host::Diagnostic d;
        d.kind = m.kind;
        d.text = Ascii(m.text);
        if (!d.text.empty() && d.text.back() == '\n') d.text.pop_back();
        counter.OnMessage(d);
    }
    host::FailedUpload u;
    u.hasResult = r.vt == VTYPE_I4;
    u.result = r.lVal;
    u.itemsAcknowledged = counter.itemsAcknowledged;
    u.itemsPlanned = frames;
    u.readsDiffer = counter.readsDiffer;
    const int from = host::ResumeFrom(u);
    Counted n;
    n.acknowledged = counter.framesAcknowledged;
    n.resumeFrom = r.lVal == 0 ? frames : from > 0 ? from - 1 : 0;
    return n;
}

}  // namespace

// Scales that answer, then end, split, stretch or break off what they say,
// over many short uploads (one record a frame), since each race is won or
// lost per frame. Which way a race goes depends on scheduling, so only what
// holds in every order of events is asserted, upload by upload: result 0
// only when the scale read every frame; no more frames acknowledged than it
// read (after answers in pieces, where a piece may acknowledge a frame never
// read, the count that orvel-host resumes from); and, for a scale that
// reads to the end, no connection reset at its side. How often each race
// went which way is a figure of make bench (tools/bench), printed here too.
TEST(FaultMatrix, ScalesThatEndOrSplitTheirAnswers) {
    const int kUploads = 200;
    const int kAny = -1;  // the result is not decided by the rules alone
    struct Row {
        const char* what;
        Fault fault;      // fromFrame and resetAt count the frames of each connection
        int frames;       // of each upload
        int result;       // or kAny
        int read;         // the frames the scale reads; kAny: not decided
        bool split;       // a piece may acknowledge a frame never read
        bool readsToEnd;  // the scale reads until the component's end of stream
    };
    auto gapped = [](int gapUs, int resetAt) {
        Fault f{FaultMode::pieces};
        f.gapUs = gapUs;
        f.resetAt = resetAt;
        return f;
    };
    auto slowLong = [](int resetAt) {
        Fault f{FaultMode::flood, 3, 12};  // 12 bytes: more than a receive takes
        f.slowEvery = 4;
        f.resetAt = resetAt;
        return f;
    };
    Fault resetAt2;
    resetAt2.resetAt = 2;
    const Row rows[] = {
        {"answers, then closes at once, after frame 1", {FaultMode::answerClose, 0, 0, 1}, 3, 2, 1,
         false, false},
        {"answers, then closes at once, after frame 2", {FaultMode::answerClose, 0, 0, 2}, 3, 2, 2,
         false, false},
        {"answers, then ends its side and reads no more", {FaultMode::answerShutdown, 0, 0, 1}, 3, 2,
         1, false, false},
        {"answers, then closes instead of answering the last frame",
         {FaultMode::closeNoAnswer, 0, 0, 3}, 3, 2, 3, false, false},
        {"resets as frame 2 arrives, unread", resetAt2, 3, kAny, 1, false, false},
        {"answers in two pieces", {FaultMode::pieces}, 3, kAny, 3, true, true},
        {"answers in two pieces 0 us apart, resets as the last frame arrives", gapped(0, 3), 3, kAny,
         kAny, true, false},
        {"answers in two pieces 50 us apart, resets as the last frame arrives", gapped(50, 3), 3,
         kAny, kAny, true, false},
        {"answers in two pieces 300 us apart, resets as the last frame arrives", gapped(300, 3), 3,
         kAny, kAny, true, false},
        // More than an answer's receive takes: the look is what drops it.
        {"answers, then chatters 25 bytes 2 us later", {FaultMode::chatter, 0, 25, 1, 2}, 3, kAny, 3,
         false, true},
        {"answers 12 bytes, every 4th 3 ms late", slowLong(0), 6, kAny, 6, false, true},
        {"answers 12 bytes, every 4th 3 ms late, resets as frame 5 arrives", slowLong(5), 6, kAny,
         kAny, false, false},
    };
    // The scale's thread and the component's on two CPUs, as a scale and its
    // host are two machines: on one, the component woken by the first piece
    // would hold the scale up before it writes the second.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    std::vector<int> cpus;
    for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &allowed)) cpus.push_back(i);
    auto pin = [](int cpu) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        vscale::VirtualScale scale;
        if (cpus.size() >= 2) pin(cpus[cpus.size() - 1]);  // the scale's thread takes it on
        ASSERT_TRUE(scale.Start());
        if (cpus.size() >= 2) pin(cpus[cpus.size() - 2]);
        Fault f = row.fault;
        f.eachConnection = true;
        scale.SetFault(f);
        Values pool;
        Component c;
        ILanguageExtenderBase* x = c.ext();
        AimUpload(c, pool, row.frames, scale.Port(), 2000, true);
        int wrong = 0, zeros = 0;
        for (int u = 0; u < kUploads; ++u) {
            const size_t before = scale.FrameCount();
            const int accepted = scale.ConnectionsAccepted();
            c.connection.log.clear();
            std::vector<tVariant> args = {Values::I4(1), Values::I4(1), Values::I4(0)};
            tVariant r = Untouched();
            EXPECT_TRUE(x->CallAsFunc(methSendItemTable, &r, args.data(), 3));
            // Every frame the scale read is in once its connection is over;
            // one that stopped reading keeps it until the next accept.
            EXPECT_TRUE(scale.WaitForConnections(accepted + 1, 3000));
            if (row.fault.mode == FaultMode::answerShutdown)
                EXPECT_TRUE(scale.WaitForFrames(before + 1, 3000));
            else
                EXPECT_TRUE(scale.WaitIdle(3000));
            const int read = static_cast<int>(scale.FrameCount() - before);
            const Counted n = CountAsTheHostDoes(c.connection.log, r, row.frames);
            const bool right = r.vt == VTYPE_I4 && (r.lVal != 0 || read == row.frames) &&
                               (row.result == kAny || r.lVal == row.result) &&
                               (row.read == kAny || read == row.read) &&
                               (row.split ? n.resumeFrom : n.acknowledged) <= read;
            zeros += r.lVal == 0 ? 1 : 0;
            if (!right && ++wrong <= 3)
                ADD_FAILURE() << "upload " << u << ": result " << r.lVal << ", the scale read " << read
                              << ", acknowledged " << n.acknowledged << ", resumed after " << n.resumeFrom;
        }
        EXPECT_EQ(wrong, 0) << "uploads whose result or count does not match what the scale read";
        if (row.readsToEnd) {
            EXPECT_EQ(scale.ClientResets(), 0) << "connections reset at the scale";
        }
        printf("[ note ] %s: result 0 in %d of %d; %d answers after the component went on, %d resets "
               "at the scale, %d answers split across a pause\n",
               row.what, zeros, kUploads, scale.AnsweredLate(), scale.ClientResets(), scale.Paused());
    }
    sched_setaffinity(0, sizeof allowed, &allowed);
}
