// Memory of a host process that holds the item table: two child processes,
// each loads the library, creates one component and adds 0 or N items; each
// reports its peak and current resident size (VmHWM, VmRSS) and the heap in
// use (mallinfo2). The differences give the cost of one item.
//
//   orvel-bench-mem --lib LIBRARY [--items N]
#include <malloc.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tools/bench/bench_util.h"
#include "tools/bench/host_driver.h"

using namespace bench;

namespace {

struct Figures {
    long hwmKb;
    long rssKb;
    long heapBytes;
    int ok;
};

long StatusKb(const char* key) {
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long v = -1;
    size_t n = strlen(key);
    while (fgets(line, sizeof line, f))
        if (strncmp(line, key, n) == 0) v = atol(line + n);
    fclose(f);
    return v;
}

Figures Measure(const std::string& lib, uint32_t items) {
    Figures r = {0, 0, 0, 0};
    Library l(lib);
    if (!l.Ok()) return r;
    // The port is never used: nothing is sent.
    Component c(l, 9);
    if (!c.Ok() || !c.AddItems(items)) return r;
    r.hwmKb = StatusKb("VmHWM:");
    r.rssKb = StatusKb("VmRSS:");
    struct mallinfo2 mi = mallinfo2();
    r.heapBytes = static_cast<long>(mi.uordblks + mi.hblkhd);
    r.ok = 1;
    return r;
}

// Runs Measure in a fresh process, so that one count leaves nothing behind
// for the other.
Figures InChild(const std::string& lib, uint32_t items) {
    int fds[2];
    if (pipe(fds) != 0) Die("pipe");
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Figures f = Measure(lib, items);
        ssize_t w = write(fds[1], &f, sizeof f);
        _exit(w == static_cast<ssize_t>(sizeof f) ? 0 : 1);
    }
    close(fds[1]);
    Figures f = {0, 0, 0, 0};
    if (read(fds[0], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) f.ok = 0;
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt(argc, argv);
    const std::string lib = opt.Get("lib");
    const uint32_t items = static_cast<uint32_t>(opt.Number("items", 1999));
    Figures none = InChild(lib, 0);
    Figures full = InChild(lib, items);
    if (!none.ok || !full.ok) Die("memory run failed");
    const double n = items ? items : 1;
    printf("RESULT target=linux case=memory items=%u hwm_kb=%ld rss_kb=%ld hwm0_kb=%ld "
           "rss0_kb=%ld heap_bytes=%ld heap0_bytes=%ld heap_per_item=%.1f rss_per_item=%.1f\n",
           items, full.hwmKb, full.rssKb, none.hwmKb, none.rssKb, full.heapBytes, none.heapBytes,
           static_cast<double>(full.heapBytes - none.heapBytes) / n,
           static_cast<double>(full.rssKb - none.rssKb) * 1024.0 / n);
    return 0;
}
