// The minimal acknowledging peer as a program of its own, so that the Linux
// and the Windows (wine) drivers talk to the same one.
//
//   orvel-bench-peer [--port N] [--max-seconds S]
// Prints "PORT <n>" once it listens; ends after S seconds (default 900), or
// when its parent ends.
#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "tools/bench/ack_peer.h"
#include "tools/bench/bench_util.h"

int main(int argc, char** argv) {
    bench::Options opt(argc, argv);
    const uint16_t port = static_cast<uint16_t>(opt.Number("port", 0));
    const double maxSeconds = opt.Number("max-seconds", 900);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    signal(SIGPIPE, SIG_IGN);

    bench::AckPeer peer;
    if (!peer.Start(port)) {
        perror("peer: listen");
        return 1;
    }
    printf("PORT %u\n", peer.Port());
    fflush(stdout);
    const double end = bench::NowUs() + maxSeconds * 1e6;
    while (bench::NowUs() < end) usleep(200 * 1000);
    _exit(0);
}
