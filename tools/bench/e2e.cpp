// End to end, side by side: the component, driven through its exports like a
// host, against a raw client sending frames of the same sizes to the same
// acknowledging peer. Runs alternate between the two; each round gives one
// ratio per variant, and the medians are printed, one RESULT line per case.
//
//   orvel-bench-e2e --lib LIBRARY (--port N | --peer-exe PEER) [--target NAME]
//                   [--seconds S] [--quick] [--items N] [--batches 1,10,...]
//                   [--no-settings] [--net DELAY_US:PORT,...] [--net-seconds S]
//                   [--net-mech]
//
// Variants of one round:
//   comp     the component: one SendItemTable call (or K settings calls)
//   raw      connect, frames stop-and-wait (blocking send, one recv), close
//   table    like raw, each frame copied from a table of prebuilt records
//   persist  the same frames over a connection opened before the clock starts
//   mech     like raw, through the calls the component's OS layer makes
//   look     like raw, with a look before each frame after the first and
//            before the close (what the component did before it waited at
//            its close)
//   linger   like raw, closing as the component does: a look before every
//            frame, then our side ended and the peer's end of stream read
//            before the close
//
// --net: the network model. Each port is a peer that acknowledges a frame
// DELAY_US after its last byte; at each batch size, rounds of comp, raw and
// (from batch 100, where the copy is large) table give the component's own
// time per upload (comp minus raw) and its share of the upload, and the
// same against linger; --net-mech adds mech, to tell the wait mechanism's
// part apart.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "tools/bench/bench_util.h"
#include "tools/bench/host_driver.h"
#include "tools/bench/raw_client.h"

#if !defined(_WIN32)
#include <time.h>

#include <memory>

#include "tools/bench/peer_process.h"
#endif

using namespace bench;

namespace {

const char kBatches[] = "1,10,100,655";
const int kSettingsPerRun = 10;
const uint32_t kNetBatch1Items = 200;

double ThreadCpuUs() {
#if defined(_WIN32)
    return 0;
#else
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
#endif
}

struct Budget {
    double seconds;
    int minRounds;
    int maxRounds;
};

// Rounds of the variants, in alternating order (forward, then backward);
// the first round is thrown away when warmUp. One time per variant and round.
std::vector<std::vector<double>> RunRounds(const Budget& b, bool warmUp,
                                           const std::vector<std::function<double()>>& variants) {
    std::vector<std::vector<double>> times(variants.size());
    const double start = NowUs();
    const int first = warmUp ? 1 : 0;
    for (int r = 0; r < b.maxRounds + first; ++r) {
        if (r >= b.minRounds + first && NowUs() - start > b.seconds * 1e6) break;
        std::vector<double> t(variants.size());
        for (size_t k = 0; k < variants.size(); ++k) {
            size_t i = r % 2 == 0 ? k : variants.size() - 1 - k;
            t[i] = variants[i]();
        }
        if (r < first) continue;
        for (size_t i = 0; i < t.size(); ++i) times[i].push_back(t[i]);
    }
    return times;
}

// Element-wise a[i] - b[i], and (a[i] - b[i]) / a[i] in per cent.
std::vector<double> Differences(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> d;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) d.push_back(a[i] - b[i]);
    return d;
}
std::vector<double> Shares(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> d;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] > 0) d.push_back(100 * (a[i] - b[i]) / a[i]);
    return d;
}

enum { kComp, kRaw, kTable, kPersist, kMech, kLook, kLinger };

// How a raw client goes about an upload.
enum RawWay { plainWay, mechWay, lookWay, lingerWay };

void Print(const std::string& target, const std::string& name, int frames,
           const std::vector<std::vector<double>>& t, const std::vector<double>& compCpu) {
    const std::vector<double>& comp = t[kComp];
    const std::vector<double>& raw = t[kRaw];
    std::vector<double> r = Ratios(comp, raw);
    std::vector<double> rt = Ratios(comp, t[kTable]);
    std::string line = "RESULT target=" + target + " case=" + name +
                       " frames=" + std::to_string(frames) + " rounds=" + std::to_string(r.size()) +
                       " comp_us=" + Num(Median(comp), 1) + " raw_us=" + Num(Median(raw), 1) +
                       " ratio=" + Num(Median(r), 3) + " ratio_q1=" + Num(Quantile(r, 0.25), 3) +
                       " ratio_q3=" + Num(Quantile(r, 0.75), 3) +
                       " persist_us=" + Num(Median(t[kPersist]), 1) +
                       " ratio_persist=" + Num(Median(Ratios(comp, t[kPersist])), 3) +
                       " mech_us=" + Num(Median(t[kMech]), 1) +
                       " ratio_mech=" + Num(Median(Ratios(t[kMech], raw)), 3) +
                       " comp_over_mech=" + Num(Median(Ratios(comp, t[kMech])), 3) +
                       " extra_us_per_frame=" + Num((Median(comp) - Median(raw)) / frames, 2);
    if (!rt.empty())  // a variant that always took 0 was not run
        line += " table_us=" + Num(Median(t[kTable]), 1) + " ratio_table=" + Num(Median(rt), 3) +
                " ratio_table_q1=" + Num(Quantile(rt, 0.25), 3) +
                " ratio_table_q3=" + Num(Quantile(rt, 0.75), 3) +
                " table_over_raw=" + Num(Median(Ratios(t[kTable], raw)), 3);
    if (t.size() > kLook) {
        std::vector<double> rl = Ratios(comp, t[kLook]);
        line += " look_us=" + Num(Median(t[kLook]), 1) + " ratio_look=" + Num(Median(rl), 3) +
                " ratio_look_q1=" + Num(Quantile(rl, 0.25), 3) +
                " ratio_look_q3=" + Num(Quantile(rl, 0.75), 3);
    }
    if (t.size() > kLinger) {
        // What the look before every frame and the wait at the close cost
        // a raw client: per frame of an upload, per connection of a setting.
        std::vector<double> rg = Ratios(comp, t[kLinger]);
        line += " linger_us=" + Num(Median(t[kLinger]), 1) + " ratio_linger=" + Num(Median(rg), 3) +
                " ratio_linger_q1=" + Num(Quantile(rg, 0.25), 3) +
                " ratio_linger_q3=" + Num(Quantile(rg, 0.75), 3) +
                " linger_extra_us=" + Num(Median(Differences(t[kLinger], raw)) / frames, 2);
    }
    if (!ORVEL_WINDOWS) line += " comp_cpu_us=" + Num(Median(compCpu), 1);
    puts(line.c_str());
    fflush(stdout);
}

// Connect, every frame stop-and-wait, close; the clock covers all of it
// unless the connection is opened beforehand.
double RawUpload(uint16_t port, const FrameSet& fs, RawWay way, bool connectTimed) {
    double t0 = NowUs();
    Sock s = ConnectLoopback(port);
    if (s == kNoSock) Die("raw client: connect failed");
    if (!connectTimed) t0 = NowUs();
    for (size_t i = 0; i < fs.frames.size(); ++i) {
        const std::vector<uint8_t>& f = fs.frames[i];
        const bool looks = way == lingerWay || (way == lookWay && i > 0);
        if (looks && !Look(s)) Die("raw client: the peer closed");
        bool ok = way == mechWay ? MechanismExchange(s, f.data(), f.size())
                                 : PlainExchange(s, f.data(), f.size());
        if (!ok) Die("raw client: exchange failed");
    }
    if (way == lookWay) Look(s);
    if (way == lingerWay) EndAndDrain(s);
    double t1 = NowUs();
    CloseSock(s);
    return connectTimed ? NowUs() - t0 : t1 - t0;
}

// Like RawUpload (connect timed, plain exchange), each frame made from the
// record table, records [0, count).
double TableUpload(uint16_t port, RecordTable& table, uint32_t batch, uint32_t count) {
    double t0 = NowUs();
    Sock s = ConnectLoopback(port);
    if (s == kNoSock) Die("raw client: connect failed");
    for (uint32_t start = 0; start < count; start += batch) {
        uint32_t n = count - start < batch ? count - start : batch;
        size_t size = table.Build(start, n);
        if (!PlainExchange(s, table.Frame(), size)) Die("raw client: exchange failed");
    }
    CloseSock(s);
    return NowUs() - t0;
}

// The network model at one delay and batch size: comp, raw and (from batch
// 100) table, with no warm-up (the loopback runs came first). At batch 1 only
// the first kNetBatch1Items items go (the method's item range): the share is
// per frame, and rounds of 200 frames rather than 1999 come often enough to
// outrun the machine's drift. With mech, the raw client through the
// component's calls comes last.
void NetCase(const std::string& target, Component& comp, uint16_t port, double delayUs,
             uint32_t batch, uint32_t items, RecordTable& table, const Budget& b, bool mech) {
    if (batch == 1 && items > kNetBatch1Items) items = kNetBatch1Items;
    FrameSet fs = UploadFrames(items, batch);
    const bool withTable = batch >= 100;
    std::vector<std::function<double()>> variants = {
        [&] {
            double t0 = NowUs();
            if (!comp.Upload(static_cast<int32_t>(batch), 1, static_cast<int32_t>(items))) {
                fprintf(stderr, "bench: upload failed: %s\n", comp.connection.last.c_str());
                Die("component upload failed");
            }
            return NowUs() - t0;
        },
        [&] { return RawUpload(port, fs, plainWay, true); }};
    if (withTable) variants.push_back([&] { return TableUpload(port, table, batch, items); });
    const size_t linger = variants.size();
    variants.push_back([&] { return RawUpload(port, fs, lingerWay, true); });
    if (mech) variants.push_back([&] { return RawUpload(port, fs, mechWay, true); });
    std::vector<std::vector<double>> t = RunRounds(b, false, variants);
    const int frames = static_cast<int>(fs.frames.size());
    std::vector<double> share = Shares(t[kComp], t[kRaw]);
    std::string line = "RESULT target=" + target + " case=net-" + std::to_string(batch) +
                       " delay_us=" + Num(delayUs, 0) + " items=" + std::to_string(items) +
                       " frames=" + std::to_string(frames) +
                       " rounds=" + std::to_string(share.size()) +
                       " comp_us=" + Num(Median(t[kComp]), 1) + " raw_us=" + Num(Median(t[kRaw]), 1) +
                       " own_us=" + Num(Median(Differences(t[kComp], t[kRaw])), 1) +
                       " share_pct=" + Num(Median(share), 2) +
                       " share_q1=" + Num(Quantile(share, 0.25), 2) +
                       " share_q3=" + Num(Quantile(share, 0.75), 2) +
                       " raw_us_per_frame=" + Num(Median(t[kRaw]) / frames, 1);
    line += " linger_us=" + Num(Median(t[linger]), 1) +
            " own_linger_us=" + Num(Median(Differences(t[kComp], t[linger])), 1) +
            " share_linger_pct=" + Num(Median(Shares(t[kComp], t[linger])), 2) +
            " linger_extra_us=" + Num(Median(Differences(t[linger], t[kRaw])), 1);
    if (withTable)
        line += " table_us=" + Num(Median(t[kTable]), 1) +
                " own_table_us=" + Num(Median(Differences(t[kComp], t[kTable])), 1) +
                " share_table_pct=" + Num(Median(Shares(t[kComp], t[kTable])), 2);
    if (mech)
        line += " mech_us=" + Num(Median(t.back()), 1) +
                " own_mech_us=" + Num(Median(Differences(t[kComp], t.back())), 1);
    puts(line.c_str());
    fflush(stdout);
}


// The batch sizes of --batches, a comma-separated list.
std::vector<uint32_t> Batches(const std::string& list) {
    std::vector<uint32_t> batches;
    for (const char* p = list.c_str(); *p;) {
        batches.push_back(static_cast<uint32_t>(strtoul(p, nullptr, 10)));
        p = strchr(p, ',');
        if (!p) break;
        ++p;
    }
    return batches;
}

// The upload of the whole table at each batch size: the component, and
// the baselines beside it.
void BenchUploads(const std::string& target, Component& comp, uint16_t port, const std::vector<uint32_t>& batches,
                  uint32_t items, RecordTable& table, const Budget& budget) {
    for (uint32_t batch : batches) {
        if (batch == 0 || batch > 655) Die("batch sizes are 1 to 655");
        FrameSet fs = UploadFrames(items, batch);
        std::vector<double> cpu;
        std::vector<std::vector<double>> t = RunRounds(
            budget, true,
            {[&] {
                 double c0 = ThreadCpuUs();
                 double t0 = NowUs();
                 if (!comp.Upload(static_cast<int32_t>(batch))) {
                     fprintf(stderr, "bench: upload failed: %s\n", comp.connection.last.c_str());
                     Die("component upload failed");
                 }
                 double t1 = NowUs();
                 cpu.push_back(ThreadCpuUs() - c0);
                 return t1 - t0;
             },
             [&] { return RawUpload(port, fs, plainWay, true); },
             [&] { return TableUpload(port, table, batch, items); },
             [&] { return RawUpload(port, fs, plainWay, false); },
             [&] { return RawUpload(port, fs, mechWay, true); },
             [&] { return RawUpload(port, fs, lookWay, true); },
             [&] { return RawUpload(port, fs, lingerWay, true); }});
        cpu.erase(cpu.begin());  // the warm-up round
        Print(target, "upload-" + std::to_string(batch), static_cast<int>(fs.frames.size()), t, cpu);
    }
}

// Store settings: each command opens, sends one frame, closes; so does
// the baseline. There is no table to copy from, so no table variant.
void BenchSettings(const std::string& target, Component& comp, uint16_t port, bool quick, double seconds) {
    FrameSet one;
    one.frames.push_back(MakeFrame(1, 72, 212));
    const Budget settingsBudget = quick ? Budget{0, 1, 1} : Budget{seconds, 15, 300};
    std::vector<double> cpu;
    auto raw = [&](RawWay way, bool connectTimed) {
        double t = 0;
        for (int i = 0; i < kSettingsPerRun; ++i) t += RawUpload(port, one, way, connectTimed);
        return t;
    };
    std::vector<std::vector<double>> t = RunRounds(
        settingsBudget, true,
        {[&] {
             double c0 = ThreadCpuUs();
             double t0 = NowUs();
             for (int i = 0; i < kSettingsPerRun; ++i)
                 if (!comp.ShopName()) {
                     fprintf(stderr, "bench: settings failed: %s\n", comp.connection.last.c_str());
                     Die("component settings command failed");
                 }
             double t1 = NowUs();
             cpu.push_back(ThreadCpuUs() - c0);
             return t1 - t0;
         },
         [&] { return raw(plainWay, true); }, [] { return 0.0; }, [&] { return raw(plainWay, false); },
         [&] { return raw(mechWay, true); }, [&] { return raw(lookWay, true); },
         [&] { return raw(lingerWay, true); }});
    cpu.erase(cpu.begin());
    Print(target, "settings", kSettingsPerRun, t, cpu);
}

// The network model, one peer per delay.
void BenchNetwork(const std::string& target, Component& comp, const Options& opt, const std::vector<uint32_t>& batches,
                  uint32_t items, RecordTable& table, bool quick) {
    const std::string net = opt.Get("net");
    const Budget netBudget = quick ? Budget{0, 1, 1} : Budget{opt.Number("net-seconds", 2), 3, 400};
    for (const char* p = net.c_str(); *p;) {
        char* end = nullptr;
        const double delayUs = strtod(p, &end);
        if (*end != ':') Die("--net takes DELAY_US:PORT,...");
        const uint16_t netPort = static_cast<uint16_t>(strtoul(end + 1, nullptr, 10));
        if (!comp.SetPort(netPort)) Die("component set-up failed");
        for (uint32_t batch : batches)
            NetCase(target, comp, netPort, delayUs, batch, items, table, netBudget,
                    opt.Has("net-mech"));
        p = strchr(p, ',');
        if (!p) break;
        ++p;
    }
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    Options opt(argc, argv);
    const bool quick = opt.Has("quick");
    const std::string target = opt.Get("target", ORVEL_WINDOWS ? "windows" : "linux");
    const double seconds = opt.Number("seconds", 4);
    const uint32_t items = static_cast<uint32_t>(opt.Number("items", 1999));
    if (!NetInit()) Die("socket start-up failed");

    uint16_t port = static_cast<uint16_t>(opt.Number("port", 0));
#if !defined(_WIN32)
    std::unique_ptr<PeerProcess> peer;
    if (opt.Has("peer-exe")) {
        peer.reset(new PeerProcess(opt.Get("peer-exe")));
        port = peer->Port();
    }
#endif
    if (port == 0) Die("no peer: give --port or --peer-exe");

    Library lib(opt.Get("lib"));
    if (!lib.Ok()) Die("cannot load the component library (--lib)");
    Component comp(lib, port);
    if (!comp.Ok()) Die("component set-up failed");
    if (!comp.AddItems(items)) Die("AddItem failed");

    const Budget budget = quick ? Budget{0, 1, 1} : Budget{seconds, 15, 400};
    const std::vector<uint32_t> batches = Batches(opt.Get("batches", kBatches));
    RecordTable table(items);
    BenchUploads(target, comp, port, batches, items, table, budget);
    if (!opt.Has("no-settings")) BenchSettings(target, comp, port, quick, seconds);
    BenchNetwork(target, comp, opt, batches, items, table, quick);
    return 0;
}
