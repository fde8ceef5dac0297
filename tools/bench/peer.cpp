// The minimal acknowledging peer as a program of its own, so that the Linux
// and the Windows (wine) drivers talk to the same one.
//
//   orvel-bench-peer [--port N] [--max-seconds S] [--delay-us D] [--spin-us W]
// Prints "PORT <n>" once it listens; ends after S seconds (default 900), or
// when its parent ends. With --delay-us it acknowledges each frame D
// microseconds after its last byte arrived (the network model; the last W
// microseconds of the wait spin, default 0) and, when it is sent SIGTERM,
// prints one RESULT line on how exact the delay was.
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <string>

#include "tools/bench/ack_peer.h"
#include "tools/bench/bench_util.h"

namespace {

volatile sig_atomic_t stop = 0;
void OnTerm(int) { stop = 1; }

}  // namespace

int main(int argc, char** argv) {
    bench::Options opt(argc, argv);
    const uint16_t port = static_cast<uint16_t>(opt.Number("port", 0));
    const double maxSeconds = opt.Number("max-seconds", 900);
    const double delayUs = opt.Number("delay-us", 0);
    const double spinUs = opt.Number("spin-us", 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    signal(SIGPIPE, SIG_IGN);

    // SIGTERM reaches the main thread only: the workers start with it blocked.
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, nullptr);
    bench::AckPeer peer(8, static_cast<int64_t>(delayUs * 1e3), static_cast<int64_t>(spinUs * 1e3));
    if (!peer.Start(port)) {
        perror("peer: listen");
        return 1;
    }
    struct sigaction sa = {};
    sa.sa_handler = OnTerm;
    sigaction(SIGTERM, &sa, nullptr);
    pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
    printf("PORT %u\n", peer.Port());
    fflush(stdout);
    const double end = bench::NowUs() + maxSeconds * 1e6;
    while (!stop && bench::NowUs() < end) usleep(200 * 1000);
    if (delayUs > 0) {
        const bench::Lateness& l = peer.Late();
        const bench::Lateness& g = peer.Lag();
        std::string line = "RESULT target=peer case=net-delay delay_us=" + bench::Num(delayUs, 0) +
                           " spin_us=" + bench::Num(spinUs, 0) +
                           " acks=" + std::to_string(l.Count()) +
                           " late_med_us=" + bench::Num(l.QuantileUs(0.5), 1) +
                           " late_p99_us=" + bench::Num(l.QuantileUs(0.99), 1) +
                           " late_max_us=" + bench::Num(l.MaxUs(), 1) +
                           " stamped=" + std::to_string(g.Count()) +
                           " lag_med_us=" + bench::Num(g.QuantileUs(0.5), 1) +
                           " lag_p99_us=" + bench::Num(g.QuantileUs(0.99), 1);
        puts(line.c_str());
        fflush(stdout);
    }
    _exit(0);
}
