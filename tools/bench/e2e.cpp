// End to end, side by side: the component, driven through its exports like a
// host, against a raw client sending frames of the same sizes to the same
// acknowledging peer. Runs alternate between the two; each round gives one
// ratio per variant, and the medians are printed, one RESULT line per case.
//
//   orvel-bench-e2e --lib LIBRARY (--port N | --peer-exe PEER) [--target NAME]
//                   [--seconds S] [--quick] [--items N] [--batches 1,10,...]
//                   [--no-settings]
//
// Variants of one round:
//   comp     the component: one SendItemTable call (or K settings calls)
//   raw      connect, frames stop-and-wait (blocking send, one recv), close
//   persist  the same frames over a connection opened before the clock starts
//   mech     like raw, through the calls the component's OS layer makes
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

double ThreadCpuUs() {
#if defined(_WIN32)
    return 0;
#else
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
#endif
}

struct Series {
    std::vector<double> comp, compCpu, raw, persist, mech;
};

struct Budget {
    double seconds;
    int minRounds;
    int maxRounds;
};

// Rounds of the four variants, in alternating order, the first one thrown
// away as warm-up.
Series RunRounds(const Budget& b, const std::function<double(double*)>& comp,
                 const std::function<double()>& raw, const std::function<double()>& persist,
                 const std::function<double()>& mech) {
    Series s;
    const double start = NowUs();
    for (int r = 0; r <= b.maxRounds; ++r) {
        if (r > b.minRounds && NowUs() - start > b.seconds * 1e6) break;
        double c = 0, cpu = 0, w = 0, p = 0, m = 0;
        if (r % 2 == 0) {
            c = comp(&cpu);
            w = raw();
            p = persist();
            m = mech();
        } else {
            m = mech();
            p = persist();
            w = raw();
            c = comp(&cpu);
        }
        if (r == 0) continue;
        s.comp.push_back(c);
        s.compCpu.push_back(cpu);
        s.raw.push_back(w);
        s.persist.push_back(p);
        s.mech.push_back(m);
    }
    return s;
}

void Print(const std::string& target, const std::string& name, int frames, const Series& s) {
    std::vector<double> r = Ratios(s.comp, s.raw);
    std::string line = "RESULT target=" + target + " case=" + name +
                       " frames=" + std::to_string(frames) + " rounds=" + std::to_string(r.size()) +
                       " comp_us=" + Num(Median(s.comp), 1) + " raw_us=" + Num(Median(s.raw), 1) +
                       " ratio=" + Num(Median(r), 3) + " ratio_q1=" + Num(Quantile(r, 0.25), 3) +
                       " ratio_q3=" + Num(Quantile(r, 0.75), 3) +
                       " persist_us=" + Num(Median(s.persist), 1) +
                       " ratio_persist=" + Num(Median(Ratios(s.comp, s.persist)), 3) +
                       " mech_us=" + Num(Median(s.mech), 1) +
                       " ratio_mech=" + Num(Median(Ratios(s.mech, s.raw)), 3) +
                       " comp_over_mech=" + Num(Median(Ratios(s.comp, s.mech)), 3) +
                       " extra_us_per_frame=" + Num((Median(s.comp) - Median(s.raw)) / frames, 2);
    if (!ORVEL_WINDOWS) line += " comp_cpu_us=" + Num(Median(s.compCpu), 1);
    puts(line.c_str());
    fflush(stdout);
}

// Connect, every frame stop-and-wait, close; the clock covers all of it
// unless the connection is opened beforehand.
double RawUpload(uint16_t port, const FrameSet& fs, bool mechanism, bool connectTimed) {
    double t0 = NowUs();
    Sock s = ConnectLoopback(port);
    if (s == kNoSock) Die("raw client: connect failed");
    if (!connectTimed) t0 = NowUs();
    for (const std::vector<uint8_t>& f : fs.frames) {
        bool ok = mechanism ? MechanismExchange(s, f.data(), f.size())
                            : PlainExchange(s, f.data(), f.size());
        if (!ok) Die("raw client: exchange failed");
    }
    double t1 = NowUs();
    CloseSock(s);
    return connectTimed ? NowUs() - t0 : t1 - t0;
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
    std::vector<uint32_t> batches;
    std::string list = opt.Get("batches", kBatches);
    for (const char* p = list.c_str(); *p;) {
        batches.push_back(static_cast<uint32_t>(strtoul(p, nullptr, 10)));
        p = strchr(p, ',');
        if (!p) break;
        ++p;
    }
    for (uint32_t batch : batches) {
        if (batch == 0 || batch > 655) Die("batch sizes are 1 to 655");
        FrameSet fs = UploadFrames(items, batch);
        Series s = RunRounds(
            budget,
            [&](double* cpu) {
                double c0 = ThreadCpuUs();
                double t0 = NowUs();
                if (!comp.Upload(static_cast<int32_t>(batch))) {
                    fprintf(stderr, "bench: upload failed: %s\n", comp.connection.last.c_str());
                    Die("component upload failed");
                }
                double t = NowUs() - t0;
                *cpu = ThreadCpuUs() - c0;
                return t;
            },
            [&] { return RawUpload(port, fs, false, true); },
            [&] { return RawUpload(port, fs, false, false); },
            [&] { return RawUpload(port, fs, true, true); });
        Print(target, "upload-" + std::to_string(batch), static_cast<int>(fs.frames.size()), s);
    }

    // Store settings: each command opens, sends one frame, closes; so does
    // the baseline.
    if (!opt.Has("no-settings")) {
        FrameSet one;
        one.frames.push_back(MakeFrame(1, 72, 212));
        const Budget settingsBudget = quick ? Budget{0, 1, 1} : Budget{seconds, 15, 300};
        Series s = RunRounds(
            settingsBudget,
            [&](double* cpu) {
                double c0 = ThreadCpuUs();
                double t0 = NowUs();
                for (int i = 0; i < kSettingsPerRun; ++i)
                    if (!comp.ShopName()) {
                        fprintf(stderr, "bench: settings failed: %s\n", comp.connection.last.c_str());
                        Die("component settings command failed");
                    }
                double t = NowUs() - t0;
                *cpu = ThreadCpuUs() - c0;
                return t;
            },
            [&] {
                double t = 0;
                for (int i = 0; i < kSettingsPerRun; ++i) t += RawUpload(port, one, false, true);
                return t;
            },
            [&] {
                double t = 0;
                for (int i = 0; i < kSettingsPerRun; ++i) t += RawUpload(port, one, false, false);
                return t;
            },
            [&] {
                double t = 0;
                for (int i = 0; i < kSettingsPerRun; ++i) t += RawUpload(port, one, true, true);
                return t;
            });
        Print(target, "settings", kSettingsPerRun, s);
    }
    return 0;
}
