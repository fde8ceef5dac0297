// The virtual scale's service time per frame, against the minimal peer and
// against the component's own time per frame.
//
// The same frames (captured from the component, so CRC and records are
// real) go stop-and-wait from a raw client to the minimal peer and to the
// virtual scale, in alternating rounds; the difference of the two round
// trips is what the scale adds per frame. In the same rounds the component
// uploads to the peer and to the scale, and the CPU time of the calling
// thread (the component) and of the scale's threads is taken per frame.
//
//   orvel-bench-vscale --lib LIBRARY --peer-exe PEER [--seconds S] [--quick]
#include <dirent.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tools/bench/bench_util.h"
#include "tools/bench/host_driver.h"
#include "tools/bench/peer_process.h"
#include "tools/bench/raw_client.h"
#include "tools/vscale/vscale.h"

using namespace bench;

namespace {

double ThreadCpuUs() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// CPU time of every thread of this process but the calling one: the
// scale's threads, since the peer runs in a process of its own.
double OtherThreadsCpuUs() {
    const long self = syscall(SYS_gettid);
    double sum = 0;
    DIR* d = opendir("/proc/self/task");
    if (!d) return 0;
    while (dirent* e = readdir(d)) {
        long tid = atol(e->d_name);
        if (tid <= 0 || tid == self) continue;
        std::string path = "/proc/self/task/" + std::string(e->d_name) + "/schedstat";
        FILE* f = fopen(path.c_str(), "r");
        if (!f) continue;
        unsigned long long ns = 0;
        if (fscanf(f, "%llu", &ns) == 1) sum += static_cast<double>(ns) / 1e3;
        fclose(f);
    }
    closedir(d);
    return sum;
}

double RawRun(uint16_t port, const std::vector<vscale::Frame>& frames, int connections) {
    double t0 = NowUs();
    for (int k = 0; k < connections; ++k) {
        Sock s = ConnectLoopback(port);
        if (s == kNoSock) Die("raw client: connect failed");
        // One connection for all frames, or one per frame for the settings.
        size_t from = connections == 1 ? 0 : static_cast<size_t>(k);
        size_t to = connections == 1 ? frames.size() : from + 1;
        for (size_t i = from; i < to; ++i)
            if (!PlainExchange(s, frames[i].bytes.data(), frames[i].bytes.size()))
                Die("raw client: exchange failed");
        CloseSock(s);
    }
    return NowUs() - t0;
}

const int kSettings = 10;

// The frames of one case as the component sends them (batch 0: the
// settings, one shop name per connection), caught by the virtual scale.
std::vector<vscale::Frame> CaptureFrames(vscale::VirtualScale& scale, Component& toScale, int batch,
                                         uint32_t items) {
    const bool settings = batch == 0;
    scale.Clear();
    bool ok = true;
    if (settings)
        for (int i = 0; i < kSettings; ++i) ok = ok && toScale.ShopName();
    else
        ok = toScale.Upload(batch);
    std::vector<vscale::Frame> frames = scale.Frames();
    if (!ok || frames.empty()) Die("capturing the frames failed");
    // Only the frames of this capture.
    const size_t expect = settings ? kSettings : (items + batch - 1) / batch;
    if (frames.size() > expect) frames.erase(frames.begin(), frames.end() - expect);
    return frames;
}

void ComponentRun(Component& c, int batch) {
    if (batch == 0) {
        for (int i = 0; i < kSettings; ++i)
            if (!c.ShopName()) Die("component settings command failed");
    } else if (!c.Upload(batch)) {
        Die("component upload failed");
    }
}

// Each round's times: the raw client and the component, to the peer and
// to the virtual scale, and the CPU of each side.
struct Samples {
    std::vector<double> rawPeer, rawScale, compPeer, compScale, compCpu, scaleCpu;
};

// The four runs of a round, in an order that alternates from round to
// round; the first round is the warm-up and is not kept.
Samples RunRounds(const PeerProcess& peer, vscale::VirtualScale& scale, Component& toPeer, Component& toScale,
                  int batch, const std::vector<vscale::Frame>& frames, bool quick, double seconds) {
    const int connections = batch == 0 ? static_cast<int>(frames.size()) : 1;
    Samples out;
    const double start = NowUs();
    const int maxRounds = quick ? 2 : 200;
    for (int r = 0; r < maxRounds; ++r) {
        if (r > 10 && NowUs() - start > seconds * 1e6) break;
        double a = 0, b = 0, c = 0, d = 0, cpu0 = 0, cpu1 = 0, s0 = 0, s1 = 0;
        scale.Clear();
        for (int step = 0; step < 4; ++step) {
            // Alternate the order from round to round.
            int which = r % 2 == 0 ? step : 3 - step;
            double t0 = NowUs();
            switch (which) {
                case 0:
                    RawRun(peer.Port(), frames, connections);
                    a = NowUs() - t0;
                    break;
                case 1:
                    RawRun(scale.Port(), frames, connections);
                    b = NowUs() - t0;
                    break;
                case 2:
                    ComponentRun(toPeer, batch);
                    c = NowUs() - t0;
                    break;
                case 3:
                    cpu0 = ThreadCpuUs();
                    s0 = OtherThreadsCpuUs();
                    t0 = NowUs();
                    ComponentRun(toScale, batch);
                    d = NowUs() - t0;
                    cpu1 = ThreadCpuUs();
                    s1 = OtherThreadsCpuUs();
                    break;
            }
        }
        if (r == 0) continue;
        out.rawPeer.push_back(a);
        out.rawScale.push_back(b);
        out.compPeer.push_back(c);
        out.compScale.push_back(d);
        out.compCpu.push_back(cpu1 - cpu0);
        out.scaleCpu.push_back(s1 - s0);
    }
    return out;
}

void PrintResult(int batch, size_t frameCount, Samples& m) {
    // The component set the run-time locale; numbers are printed with a point.
    setlocale(LC_ALL, "C");
    const double n = static_cast<double>(frameCount);
    const double scaleExtra = (Median(m.rawScale) - Median(m.rawPeer)) / n;
    const double compExtra = (Median(m.compPeer) - Median(m.rawPeer)) / n;
    printf("RESULT target=linux case=vscale-%s frames=%zu rounds=%zu raw_peer_us=%.1f "
           "raw_scale_us=%.1f comp_peer_us=%.1f comp_scale_us=%.1f "
           "scale_extra_us_per_frame=%.2f comp_extra_us_per_frame=%.2f "
           "scale_cpu_us_per_frame=%.2f comp_cpu_us_per_frame=%.2f cpu_ratio=%.3f\n",
           batch == 0 ? "settings" : std::to_string(batch).c_str(), frameCount, m.rawPeer.size(),
           Median(m.rawPeer), Median(m.rawScale), Median(m.compPeer), Median(m.compScale), scaleExtra, compExtra,
           Median(m.scaleCpu) / n, Median(m.compCpu) / n, Median(Ratios(m.scaleCpu, m.compCpu)));
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    Options opt(argc, argv);
    const bool quick = opt.Has("quick");
    const double seconds = opt.Number("seconds", 2);
    const uint32_t items = static_cast<uint32_t>(opt.Number("items", 1999));

    PeerProcess peer(opt.Get("peer-exe"));
    vscale::VirtualScale scale;
    std::string err;
    if (!scale.Start(&err)) Die(("virtual scale: " + err).c_str());

    Library lib(opt.Get("lib"));
    if (!lib.Ok()) Die("cannot load the component library (--lib)");
    Component toPeer(lib, peer.Port());
    Component toScale(lib, scale.Port());
    if (!toPeer.Ok() || !toScale.Ok() || !toPeer.AddItems(items) || !toScale.AddItems(items))
        Die("component set-up failed");

    for (int batch : {1, 100, 655, 0}) {  // 0: the settings
        const std::vector<vscale::Frame> frames = CaptureFrames(scale, toScale, batch, items);
        Samples m = RunRounds(peer, scale, toPeer, toScale, batch, frames, quick, seconds);
        PrintResult(batch, frames.size(), m);
    }
    scale.Stop();
    return 0;
}
