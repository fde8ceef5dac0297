// End-to-end runs of the Windows DLL under wine against virtual scales on
// 127.0.0.1, one scale per behaviour, their ports given on the command line:
//   orvel_windows_e2e.exe --dll=PATH --scale=ok:PORT --scale=silent:PORT ...
// Scales: ok (answers), late (answers after 200 ms), flood (answers with
// 100000 bytes), silent (never answers), close (closes without an answer),
// reset (resets after reading), upload_fault (stops answering from its
// second frame), refused (nothing listens).
// The driver (run_e2e.py) checks on the Linux side what each scale received.
#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/windows/slot_host.h"
#include "tools/host/advice.h"
#include "tools/host/frames.h"

using namespace slot_host;

namespace {

std::wstring g_dll;
std::map<std::string, int> g_ports;
Library g_library;

struct Seen {
    unsigned short kind;
    std::wstring text;
    bool operator==(const Seen& o) const { return kind == o.kind && text == o.text; }
};

void PrintTo(const Seen& s, std::ostream* os) { *os << s.kind << " \"" << Utf8(s.text) << '"'; }

std::wstring Wrote(int n) { return L"Wrote " + std::to_wstring(n) + L" bytes\n"; }
std::wstring Read(int n) { return L"Read " + std::to_wstring(n) + L" bytes\n"; }

const int kAckBytes = 1;  // the virtual scale answers each frame with one byte

class ScaleTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(component.created()); }

    int Port(const char* scale) {
        auto it = g_ports.find(scale);
        if (it == g_ports.end()) {
            ADD_FAILURE() << "no port for scale " << scale;
            return 0;
        }
        return it->second;
    }

    // Address, port, log on and a time-out for one scale.
    void Connect(const char* scale, int timeoutMs = 5000, const std::wstring& address = L"127.0.0.1") {
        ASSERT_TRUE(component.SetProperty(L"ScalesIPAddress", values.Text(address)));
        ASSERT_TRUE(component.SetProperty(L"Порт", values.I4(Port(scale))));
        ASSERT_TRUE(component.SetProperty(L"SocketTimeout", values.I4(timeoutMs)));
        ASSERT_TRUE(component.SetProperty(L"SocketLog", values.Bool(true)));
    }

    // The messages so far, after checking that every one has the component's
    // source and status code 0.
    std::vector<Seen> Messages() {
        std::vector<Seen> out;
        for (const Message& m : component.connection.messages) {
            EXPECT_EQ(Utf8(m.source), "Addin.Orvel");
            EXPECT_EQ(m.code, 0);
            out.push_back({m.kind, m.text});
        }
        component.connection.messages.clear();
        return out;
    }

    static void ExpectResult(const Variant& v, int32_t code) {
        EXPECT_EQ(v.vt, VT_I4_);
        EXPECT_EQ(v.lVal, code);
    }

    void AddItems(int first, int count, const std::wstring& name) {
        for (int i = 0; i < count; ++i) {
            int number = first + i;
            Variant r = component.CallFunc(
                L"AddItem", {values.I4(number), values.Text(name + std::to_wstring(number)),
                             values.I4(100 * number), values.Text(L""), values.I4(1),
                             values.I4(2), values.I4(4), values.I4(5), values.I4(6), values.I4(7),
                             values.I4(3), values.I4(8)});
            ASSERT_EQ(r.lVal, 0) << number;
        }
    }

    Values values;
    Component component{g_library};
};

TEST_F(ScaleTest, LoadsAsThePlatformLoadsIt) {
    EXPECT_EQ(Utf8(g_library.GetClassNames()), "COrvelAddInNative");
    EXPECT_EQ(CallSlot<long>(component.initDone(), sGetInfo), 2000);
    wchar_t* name = nullptr;
    ASSERT_TRUE(CallSlot<bool>(component.language(), sRegisterExtensionAs, &name));
    EXPECT_EQ(Utf8(name), "VantrelOrvel");
    EXPECT_EQ(CallSlot<long>(component.language(), sGetNMethods), 15);
    EXPECT_EQ(CallSlot<long>(component.language(), sGetNProps), 5);
}

// Every single-frame command against the answering scale.
struct CommandCase {
    const char* label;
    const wchar_t* method;
    std::vector<Variant> (*args)(Values&);
    int frameSize;
};

const CommandCase kCommands[] = {
    {"description", L"ВыгрузитьДополнительноеОписание",
     [](Values& v) { return std::vector<Variant>{v.I4(3), v.Text(L"Рыба свежая, охлаждённая")}; },
     219},
    {"fixed key", L"УстановитьFixedKey",
     [](Values& v) { return std::vector<Variant>{v.I4(1234567), v.I4(7)}; }, 31},
    {"item request", L"ЗагрузитьТаблицуАртикулов",
     [](Values& v) { return std::vector<Variant>{v.I4(42), v.I4(0)}; }, 62},
    {"ticker text", L"УстановитьБегущуюСтроку",
     [](Values& v) { return std::vector<Variant>{v.Text(L"Свежая рыба №1 за 5€")}; }, 117},
    {"tax", L"УстановитьНалог", [](Values& v) { return std::vector<Variant>{v.I4(1), v.I4(1800)}; },
     21},
    {"tare", L"УстановитьТару", [](Values& v) { return std::vector<Variant>{v.I4(2), v.I4(-5)}; },
     23},
    {"goods group", L"УстановитьГруппуТоваров",
     [](Values& v) { return std::vector<Variant>{v.I4(7), v.Text(L"Рыба")}; }, 41},
    {"seller", L"УстановитьПродавца",
     [](Values& v) { return std::vector<Variant>{v.I4(4), v.Text(L"Ёжиков")}; }, 39},
    {"shop name", L"УстановитьНазваниеМагазина",
     [](Values& v) { return std::vector<Variant>{v.Text(L"Магазин Океан")}; }, 89},
    {"date and time", L"УстановитьДатаВремя",
     [](Values& v) { return std::vector<Variant>{v.Time(2012, 3, 4, 5, 6, 7)}; }, 23},
    {"delete all items", L"УдалитьВсеАртикулы", [](Values&) { return std::vector<Variant>{}; },
     62},
};

class Command : public ScaleTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(Command, AcknowledgedWithByteCounts) {
    const CommandCase& c = GetParam();
    Connect("ok");
    ExpectResult(component.CallFunc(c.method, c.args(values)), 0);
    EXPECT_EQ(Messages(), (std::vector<Seen>{{1000, Wrote(c.frameSize)}, {1005, Read(kAckBytes)}}));
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, Command, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<CommandCase>& info) {
                             std::string s;
                             for (const char* p = info.param.label; *p; ++p)
                                 if (*p != ' ') s += *p;
                             return s;
                         });

// Uploads: the frame sizes as the send reported them, then one answer each.
struct UploadCase {
    const char* label;
    int firstNumber;
    int count;
    int batch;
    std::vector<int> frames;
};

const UploadCase kUploads[] = {
    {"TwentyFiveInTens", 5001, 25, 10, {1017, 1017, 517}},
    {"FullTableInLargestFrames", 1, 1999, 655, {65517, 65517, 65517, 3417}},
};

class Upload : public ScaleTest, public ::testing::WithParamInterface<UploadCase> {};

TEST_P(Upload, SendsEveryBatch) {
    const UploadCase& u = GetParam();
    AddItems(u.firstNumber, u.count, u.count == 25 ? L"Рыба №" : L"Товар ");
    Connect("ok");
    ExpectResult(component.CallFunc(L"ВыгрузитьТаблицуАртикулов", {values.I4(u.batch)}), 0);
    std::vector<Seen> expected;
    for (int n : u.frames) {
        expected.push_back({1000, Wrote(n)});
        expected.push_back({1005, Read(kAckBytes)});
    }
    EXPECT_EQ(Messages(), expected);
}

INSTANTIATE_TEST_SUITE_P(Tables, Upload, ::testing::ValuesIn(kUploads),
                         [](const ::testing::TestParamInfo<UploadCase>& info) {
                             return std::string(info.param.label);
                         });

// The failures that loopback can produce on the Windows Sockets path, one
// tax frame (21 bytes) each.
TEST_F(ScaleTest, RefusedConnection) {
    Connect("refused");
    ExpectResult(component.CallFunc(L"УстановитьНалог", {values.I4(1), values.I4(2)}), 1);
    std::wstring text = L"Failed to connect: 127.0.0.1:" + std::to_wstring(Port("refused"));
    EXPECT_EQ(Messages(), (std::vector<Seen>{{1004, text}}));
}

TEST_F(ScaleTest, AddressThatDoesNotParse) {
    // No name lookup: each fails like a refused connection. The message
    // holds 99 characters at most.
    const std::wstring longAddress(120, L'1');
    for (const std::wstring& address :
         {std::wstring(L"scale-1"), std::wstring(L"127.0.0.256"), std::wstring(L"весы.local"),
          std::wstring(), longAddress}) {
        Connect("ok", 5000, address);
        ExpectResult(component.CallFunc(L"УстановитьНалог", {values.I4(1), values.I4(2)}), 1);
        std::wstring text = L"Failed to connect: " + address + L":" + std::to_wstring(Port("ok"));
        EXPECT_EQ(Messages(), (std::vector<Seen>{{1004, text.substr(0, 99)}})) << Utf8(address);
    }
}

TEST_F(ScaleTest, NoAddressSet) {
    ASSERT_TRUE(component.SetProperty(L"ScalesPort", values.I4(Port("refused"))));
    ExpectResult(component.CallFunc(L"УстановитьНалог", {values.I4(1), values.I4(2)}), 1);
    std::wstring text = L"Failed to connect: :" + std::to_wstring(Port("refused"));
    EXPECT_EQ(Messages(), (std::vector<Seen>{{1004, text}}));
}

TEST_F(ScaleTest, SilentScaleTimesOut) {
    Connect("silent", 300);
    ExpectResult(component.CallFunc(L"УстановитьНалог", {values.I4(1), values.I4(2)}), 3);
    EXPECT_EQ(Messages(), (std::vector<Seen>{{1000, Wrote(21)}, {1006, L"WSARecv timeout"}}));
}

TEST_F(ScaleTest, ZeroTimeoutPolls) {
    // Both waits are polls: the send on loopback may or may not have
    // completed by its poll, the silent scale's answer never comes.
    Connect("silent", 0);
    ExpectResult(component.CallFunc(L"УстановитьНалог", {values.I4(1), values.I4(2)}), 3);
    std::vector<Seen> seen = Messages();
    ASSERT_FALSE(seen.empty());
    const Seen& last = seen.back();
    EXPECT_TRUE(last == (Seen{1006, L"WSARecv timeout"}) || last == (Seen{1006, L"WSASend timeout"}))
        << Utf8(last.text);
    printf("[ note ] SocketTimeout 0 on a silent scale: %s\n", Utf8(last.text).c_str());
}

TEST_F(ScaleTest, CloseWithoutAnswerIsAcknowledgement) {
    Connect("close");
    ExpectResult(component.CallFunc(L"УстановитьНалог", {values.I4(1), values.I4(2)}), 0);
    EXPECT_EQ(Messages(), (std::vector<Seen>{{1000, Wrote(21)}, {1005, Read(0)}}));
}

TEST_F(ScaleTest, LateAnswerWithinTheTimeOut) {
    // The answer comes 200 ms after the frame: the receive is pending when
    // its wait begins.
    Connect("late");
    ExpectResult(component.CallFunc(L"УстановитьНалог", {values.I4(1), values.I4(2)}), 0);
    EXPECT_EQ(Messages(), (std::vector<Seen>{{1000, Wrote(21)}, {1005, Read(kAckBytes)}}));
}

TEST_F(ScaleTest, PortAbove65535UsesItsLowBits) {
    Connect("late");
    ASSERT_TRUE(component.SetProperty(L"ScalesPort", values.I4(Port("late") + 65536)));
    ExpectResult(component.CallFunc(L"УстановитьНалог", {values.I4(1), values.I4(2)}), 0);
}

TEST_F(ScaleTest, LongAnswerIsReadUpToTenBytes) {
    Connect("flood");
    for (int round = 0; round < 2; ++round) {
        ExpectResult(component.CallFunc(L"УстановитьНалог", {values.I4(1), values.I4(2)}), 0);
        EXPECT_EQ(Messages(), (std::vector<Seen>{{1000, Wrote(21)}, {1005, Read(10)}}));
    }
}

// An answer far longer than an acknowledgement: what is left of it never
// acknowledges the next frame, and each frame reaches the scale.
TEST_F(ScaleTest, LongAnswersAcknowledgeOnlyTheirOwnFrame) {
    AddItems(1, 25, L"Рыба №");
    Connect("flood");
    ExpectResult(component.CallFunc(L"ВыгрузитьТаблицуАртикулов", {values.I4(10)}), 0);
    EXPECT_EQ(Messages(), (std::vector<Seen>{{1000, Wrote(1017)},
                                             {1005, Read(10)},
                                             {1000, Wrote(1017)},
                                             {1005, Read(10)},
                                             {1000, Wrote(517)},
                                             {1005, Read(10)}}));
}

// A listener whose queue is full answers no connect: the connect ends within
// the time-out, as a refused one does.
TEST_F(ScaleTest, ConnectThatGetsNoAnswerEndsWithinItsBound) {
    Connect("fullqueue", 300);
    const ULONGLONG start = GetTickCount64();
    ExpectResult(component.CallFunc(L"УстановитьНалог", {values.I4(1), values.I4(2)}), 1);
    EXPECT_LT(GetTickCount64() - start, 5000u);
    EXPECT_EQ(Messages(), (std::vector<Seen>{
                              {1004, L"Failed to connect: 127.0.0.1:" +
                                         std::to_wstring(Port("fullqueue"))}}));
}

// The scale resets the connection as soon as it has read the frame. Windows
// fails the receive with WSAECONNRESET (10054): result 2, "WSARecv operation
// failed" while the receive waits, "WSARecv failed" when it is posted after
// the reset. wine 8 often completes the receive with success and 0 bytes,
// as for a close (result 0), and always so once the reset has landed; the
// note lines show which outcome each run had.
TEST_F(ScaleTest, ResetEndsTheExchange) {
    struct Row {
        const char* what;
        bool holdUntilReset;  // the host holds the "Wrote" report until the reset landed
        const wchar_t* windowsFailure;
    } rows[] = {
        {"while the receive waits", false, L"WSARecv operation failed: 10054"},
        {"before the receive is posted", true, L"WSARecv failed: 10054"},
    };
    Connect("reset");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        component.connection.onMessage = [&](const std::wstring& text) {
            if (row.holdUntilReset && text.compare(0, 5, L"Wrote") == 0) Sleep(200);
        };
        Variant r = component.CallFunc(L"УстановитьНалог", {values.I4(1), values.I4(2)});
        ASSERT_EQ(r.vt, VT_I4_);
        std::vector<Seen> seen = Messages();
        if (r.lVal == 2) {
            EXPECT_EQ(seen, (std::vector<Seen>{{1000, Wrote(21)}, {1006, row.windowsFailure}}));
        } else {
            EXPECT_EQ(r.lVal, 0);
            EXPECT_EQ(seen, (std::vector<Seen>{{1000, Wrote(21)}, {1005, Read(0)}}));
        }
        if (!seen.empty()) {
            std::string last = Utf8(seen.back().text);
            if (!last.empty() && last.back() == '\n') last.pop_back();
            printf("[ note ] reset %s: result %d, %s\n", row.what, r.lVal, last.c_str());
        }
    }
    component.connection.onMessage = nullptr;
}

TEST_F(ScaleTest, UploadToAScaleThatClosed) {
    // The scale closes after the first frame without answering: that counts
    // as the acknowledgement of that frame, and the second frame, which no
    // one would read, is not sent.
    AddItems(1, 3, L"Рыба №");
    Connect("close");
    ExpectResult(component.CallFunc(L"ВыгрузитьТаблицуАртикулов", {values.I4(1)}), 2);
    EXPECT_EQ(Messages(), (std::vector<Seen>{{1000, Wrote(117)},
                                             {1005, Read(0)},
                                             {1006, L"Connection closed by the scale"}}));
}

TEST_F(ScaleTest, UploadStopsAtTheFrameThatFails) {
    AddItems(1, 25, L"Рыба №");
    Connect("upload_fault", 1000);  // the first frame is answered, well within it
    ExpectResult(component.CallFunc(L"ВыгрузитьТаблицуАртикулов", {values.I4(10)}), 3);
    EXPECT_EQ(Messages(), (std::vector<Seen>{{1000, Wrote(1017)},
                                             {1005, Read(kAckBytes)},
                                             {1000, Wrote(1017)},
                                             {1006, L"WSARecv timeout"}}));
}

// Scales that answer, then end, split, stretch or break off what they say
// (see run_e2e.py for each): many short uploads of one-record frames, since
// each race is won or lost per frame. Which way a race goes depends on
// scheduling, so this side only prints each upload's outcome, one line:
//   split SCALE UPLOAD RESULT ACKNOWLEDGED TRUSTED
// (TRUSTED: the frames before the item orvel-host would resume from), and
// run_e2e.py holds it against the frames the scale read on that upload's
// connection.
TEST_F(ScaleTest, ScalesThatEndOrSplitTheirAnswers) {
    const int kUploads = 200;
    struct Row {
        const char* scale;
        int frames;  // of each upload
    } const rows[] = {
        {"answer_close", 3}, {"answer_shutdown", 3}, {"close_last", 3},   {"reset_at_2", 3},
        {"pieces", 3},       {"pieces_0_die", 3},    {"pieces_50_die", 3}, {"pieces_300_die", 3},
        {"chatter", 3},      {"slow_long", 6},       {"slow_long_die", 6},
    };
    AddItems(1, 6, L"Рыба №");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.scale);
        Connect(row.scale, 2000);
        for (int u = 0; u < kUploads; ++u) {
            Variant r = component.CallFunc(L"ВыгрузитьТаблицуАртикулов",
                                           {values.I4(1), values.I4(1), values.I4(row.frames)});
            ASSERT_EQ(r.vt, VT_I4_);
            host::FrameCounter counter;
            for (const Seen& seen : Messages()) {
                host::Diagnostic d;
                d.kind = seen.kind;
                d.text = Utf8(seen.text);
                if (!d.text.empty() && d.text.back() == '\n') d.text.pop_back();
                counter.OnMessage(d);
            }
            host::FailedUpload f;
            f.hasResult = true;
            f.result = r.lVal;
            f.itemsAcknowledged = counter.itemsAcknowledged;
            f.itemsPlanned = row.frames;
            f.readsDiffer = counter.readsDiffer;
            const int from = host::ResumeFrom(f);
            const int trusted = r.lVal == 0 ? row.frames : from > 0 ? from - 1 : 0;
            printf("split %s %d %d %d %d\n", row.scale, u, static_cast<int>(r.lVal),
                   counter.framesAcknowledged, trusted);
        }
        fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.compare(0, 6, "--dll=") == 0) {
            g_dll = Wide(a.substr(6));
        } else if (a.compare(0, 8, "--scale=") == 0) {
            size_t colon = a.find(':', 8);
            if (colon == std::string::npos) {
                fprintf(stderr, "bad argument %s\n", a.c_str());
                return 2;
            }
            g_ports[a.substr(8, colon - 8)] = atoi(a.c_str() + colon + 1);
        } else {
            fprintf(stderr, "unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    std::string error;
    if (g_dll.empty() || !g_library.Load(g_dll, &error)) {
        fprintf(stderr, "cannot load the DLL: %s\n", g_dll.empty() ? "no --dll given" : error.c_str());
        return 2;
    }
    return RUN_ALL_TESTS();
}
