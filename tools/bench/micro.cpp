// Micro-benchmarks of the component's code (Google Benchmark, against
// orvel_core): the CRC against a plain bitwise one, one 655-record frame
// through SendItemTable against the raw floor of the same frame, that
// frame's CRC from the item table, the name
// conversion of one record, and the name look-ups. After the usual console
// table, RESULT lines give the ratios that run.sh collects.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "addin/component.h"
#include "addin/tables.h"
#include "commands/layouts.h"
#include "link/frame.h"
#include "platform/cp866.h"
#include "tools/bench/ack_peer.h"
#include "tools/bench/host_driver.h"
#include "tools/bench/raw_client.h"

namespace {

const uint16_t kLargestCrcSpan = 65517 - 3;  // bytes 1 .. n-3 of a 655-record frame

std::vector<uint8_t> Bytes(size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t x = 12345;
    for (uint8_t& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return v;
}

// CRC-16/XMODEM one bit at a time, the textbook form.
uint16_t BitwiseCrc16(const uint8_t* data, size_t n) {
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc = static_cast<uint16_t>(crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

struct Fixture {
    Fixture() : c(new CAddInNative()) {}
    ~Fixture() { delete c; }
    CAddInNative* c;
};

void BM_Crc16Table(benchmark::State& st) {
    const size_t n = static_cast<size_t>(st.range(0));
    std::vector<uint8_t> d = Bytes(n);
    Fixture f;
    for (auto _ : st) benchmark::DoNotOptimize(Crc16(f.c->m_crcTable, d.data(), static_cast<uint16_t>(n)));
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * n));
}
BENCHMARK(BM_Crc16Table)->Arg(114)->Arg(kLargestCrcSpan);

void BM_Crc16Bitwise(benchmark::State& st) {
    const size_t n = static_cast<size_t>(st.range(0));
    std::vector<uint8_t> d = Bytes(n);
    for (auto _ : st) benchmark::DoNotOptimize(BitwiseCrc16(d.data(), n));
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * n));
}
BENCHMARK(BM_Crc16Bitwise)->Arg(114)->Arg(kLargestCrcSpan);

// One record's name, 59 characters, into code page 866.
void BM_NameToOem(benchmark::State& st) {
    std::u16string name = bench::Component::ItemName(0);
    char out[60];
    for (auto _ : st) benchmark::DoNotOptimize(cp866::ToWireText(name.c_str(), out, sizeof out));
}
BENCHMARK(BM_NameToOem);

// A component with 655 items, talking to an in-process peer.
struct Peer {
    Peer() {
        if (!peer.Start()) return;
        tVariant address = bench::Text(u"127.0.0.1");
        f.c->SetPropVal(propScalesIPAddress, &address);
        f.c->m_port = peer.Port();
        for (uint32_t i = 0; i < 655; ++i) {
            std::u16string name = bench::Component::ItemName(i);
            tVariant args[12];
            args[0] = bench::I4(static_cast<int32_t>(i + 1));
            args[1] = bench::Text(name.c_str());
            args[2] = bench::I4(static_cast<int32_t>(i));
            args[3] = bench::Text(u"");
            for (int k = 4; k < 12; ++k) args[k] = bench::I4(k);
            tVariant result = bench::I4(-1);
            f.c->CallAsFunc(methAddItem, &result, args, 12);
        }
        ok = f.c->m_items.count == 655;
    }
    bench::AckPeer peer;
    Fixture f;
    bool ok = false;
};

// The whole public path of one 655-record frame: connect, clear and build
// the frame, seal it, send, acknowledgement, close.
void BM_SendItemTable655(benchmark::State& st) {
    Peer l;
    if (!l.ok) st.SkipWithError("no peer");
    tVariant args[3] = {bench::I4(655), bench::I4(1), bench::I4(0)};
    for (auto _ : st) {
        tVariant result = bench::I4(-1);
        l.f.c->CallAsFunc(methSendItemTable, &result, args, 3);
        if (result.lVal != 0) {
            st.SkipWithError("upload failed");
            break;
        }
    }
}
BENCHMARK(BM_SendItemTable655)->Unit(benchmark::kMicrosecond);

// One 655-record frame's CRC as the upload makes it: the header's CRC and
// one combine from the table's prefix CRCs (the shift factor included, which
// the upload works out once per frame size).
void BM_FrameCrc655(benchmark::State& st) {
    Peer l;
    if (!l.ok) st.SkipWithError("no items");
    uint8_t header[kHeaderSize];
    WriteFrameHeader(header, kItemRecordsFrame, 655);
    for (auto _ : st) {
        uint16_t h = Crc16(l.f.c->m_crcTable, header + 1, kHeaderSize - 1);
        benchmark::DoNotOptimize(RecordsCrc(l.f.c->m_items, h, 0, 655,
                                            CrcShiftFactor(655 * item_record::kRecordSize)));
    }
}
BENCHMARK(BM_FrameCrc655);

// Its floor: the same 65517 bytes, prepared once, over a fresh connection.
void BM_RawFrame655(benchmark::State& st) {
    bench::AckPeer peer;
    if (!peer.Start()) st.SkipWithError("no peer");
    std::vector<uint8_t> frame = bench::MakeFrame(655, 100, 207);
    for (auto _ : st) {
        bench::Sock s = bench::ConnectLoopback(peer.Port());
        bool ok = s != bench::kNoSock && bench::PlainExchange(s, frame.data(), frame.size());
        bench::CloseSock(s);
        if (!ok) {
            st.SkipWithError("exchange failed");
            break;
        }
    }
}
BENCHMARK(BM_RawFrame655)->Unit(benchmark::kMicrosecond);

// Look-ups: the first name, the last name of alias 0, the last name found
// only in alias 1, and a name that is not there (both tables scanned).
const WCHAR_T* const kMethodNames[] = {kMethods[methAddItem].names[0], kMethods[methDeleteAllItems].names[0],
                                       kMethods[methSendFixedKey].names[1], u"НетТакогоМетода"};
const WCHAR_T* const kPropNames[] = {kProperties[propScalesIPAddress].names[0], kProperties[propSocketLog].names[0],
                                     kProperties[propItemTableCount].names[1], u"НетТакогоСвойства"};
const char* const kWhich[] = {"first", "last", "alias1", "missing"};

void BM_FindMethod(benchmark::State& st) {
    Fixture f;
    const WCHAR_T* name = kMethodNames[st.range(0)];
    for (auto _ : st) benchmark::DoNotOptimize(f.c->FindMethod(name));
    st.SetLabel(kWhich[st.range(0)]);
}
BENCHMARK(BM_FindMethod)->DenseRange(0, 3);

void BM_FindProp(benchmark::State& st) {
    Fixture f;
    const WCHAR_T* name = kPropNames[st.range(0)];
    for (auto _ : st) benchmark::DoNotOptimize(f.c->FindProp(name));
    st.SetLabel(kWhich[st.range(0)]);
}
BENCHMARK(BM_FindProp)->DenseRange(0, 3);

// The console table as usual, and every run's real time in nanoseconds.
class Collector : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            ns[r.benchmark_name()] = r.GetAdjustedRealTime() *
                                     (r.time_unit == benchmark::kMicrosecond ? 1e3 : 1.0);
        }
    }
    double Get(const std::string& name) const {
        auto i = ns.find(name);
        return i == ns.end() ? 0 : i->second;
    }
    std::map<std::string, double> ns;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Collector c;
    benchmark::RunSpecifiedBenchmarks(&c);
    benchmark::Shutdown();

    for (int n : {114, static_cast<int>(kLargestCrcSpan)}) {
        double t = c.Get("BM_Crc16Table/" + std::to_string(n));
        double b = c.Get("BM_Crc16Bitwise/" + std::to_string(n));
        if (t > 0 && b > 0)
            printf("RESULT target=linux case=micro-crc bytes=%d table_ns=%.1f bitwise_ns=%.1f "
                   "ratio=%.3f table_mb_s=%.1f ns_per_byte=%.3f\n",
                   n, t, b, t / b, n / t * 1e3, t / n);
    }
    double send = c.Get("BM_SendItemTable655"), raw = c.Get("BM_RawFrame655");
    double name = c.Get("BM_NameToOem");
    double crc = c.Get("BM_Crc16Table/" + std::to_string(kLargestCrcSpan));
    double frameCrc = c.Get("BM_FrameCrc655");
    if (send > 0 && raw > 0)
        printf("RESULT target=linux case=micro-frame655 send_us=%.1f raw_us=%.1f ratio=%.3f "
               "build_us=%.1f crc_us=%.1f names_us=%.1f frame_crc_ns=%.1f\n",
               send / 1e3, raw / 1e3, send / raw, (send - raw) / 1e3, crc / 1e3,
               name * 655 / 1e3, frameCrc);
    for (int i = 0; i < 4; ++i) {
        double m = c.Get("BM_FindMethod/" + std::to_string(i));
        double p = c.Get("BM_FindProp/" + std::to_string(i));
        if (m > 0 && p > 0)
            printf("RESULT target=linux case=micro-find which=%s method_ns=%.1f prop_ns=%.1f\n",
                   kWhich[i], m, p);
    }
    return 0;
}
