// How often each race between a scale and the component goes which way:
// the component, loaded like a host, against virtual scales that greet,
// split, chatter, answer late or die, many uploads each, with the scale's
// thread and the component on two CPUs. Prints figures, one RESULT line a
// scale; nothing here is a goal (the tests assert what holds whichever way
// a race goes).
//
//   orvel-bench-races --lib LIBRARY [--uploads N] [--scale-cpu C --driver-cpu D]
#include <sched.h>
#include <stdio.h>

#include <string>

#include "tools/bench/bench_util.h"
#include "tools/bench/host_driver.h"
#include "tools/vscale/vscale.h"

using namespace bench;
using vscale::Fault;
using vscale::FaultMode;

namespace {

struct Race {
    const char* name;
    Fault fault;  // counted per connection
    int frames;   // of each upload; 0: one setting
};

Fault Make(FaultMode mode, int gapUs, int resetAt) {
    Fault f;
    f.mode = mode;
    f.gapUs = gapUs;
    f.resetAt = resetAt;
    return f;
}

Fault Greeting() {
    Fault f;
    f.greetingBytes = 1;
    f.resetAt = 1;
    return f;
}

Fault Chatter() {
    Fault f = Make(FaultMode::chatter, 0, 0);
    f.floodBytes = 25;
    f.chatterUs = 2;
    return f;
}

Fault SlowLong(int resetAt) {
    Fault f = Make(FaultMode::flood, 0, resetAt);
    f.floodBytes = 12;
    f.slowEvery = 4;
    f.delayMs = 3;
    return f;
}

const Race kRaces[] = {
    {"greeting-then-reset-at-1", Greeting(), 0},
    {"pieces-0us", Make(FaultMode::pieces, 0, 0), 3},
    {"pieces-50us", Make(FaultMode::pieces, 50, 0), 3},
    {"pieces-300us", Make(FaultMode::pieces, 300, 0), 3},
    {"pieces-0us-die-last", Make(FaultMode::pieces, 0, 3), 3},
    {"pieces-50us-die-last", Make(FaultMode::pieces, 50, 3), 3},
    {"pieces-300us-die-last", Make(FaultMode::pieces, 300, 3), 3},
    {"chatter-25-bytes-2us", Chatter(), 3},
    {"12-bytes-every-4th-3ms-late", SlowLong(0), 6},
    {"12-bytes-every-4th-3ms-late-die-5", SlowLong(5), 6},
};

void Pin(int cpu) {
    if (cpu < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
}

void RunRace(Library& lib, const Race& race, int uploads, int scaleCpu, int driverCpu) {
    Pin(scaleCpu);  // the scale's thread starts there
    vscale::VirtualScale scale;
    std::string err;
    if (!scale.Start(&err)) Die(("virtual scale: " + err).c_str());
    Pin(driverCpu);
    Fault f = race.fault;
    f.eachConnection = true;
    scale.SetFault(f);
    Component comp(lib, scale.Port());
    if (!comp.Ok() || !comp.AddItems(6)) Die("component set-up failed");
    const size_t frames = race.frames ? static_cast<size_t>(race.frames) : 1;
    int zero = 0, readAll = 0, pieces = 0;
    for (int u = 0; u < uploads; ++u) {
        const size_t before = scale.FrameCount();
        const int messages = comp.connection.count;
        const bool ok = race.frames ? comp.Upload(1, 1, race.frames) : comp.ShopName();
        scale.WaitIdle(3000);
        zero += ok ? 1 : 0;
        readAll += scale.FrameCount() - before == frames ? 1 : 0;
        pieces += comp.connection.count > messages &&
                  comp.connection.last.compare(0, 22, "Answers came in pieces") == 0;
    }
    printf("RESULT target=linux case=race-%s scale=%s uploads=%d zero=%d read_all=%d late=%d resets=%d "
           "paused=%d pieces=%d\n",
           race.name, race.name, uploads, zero, readAll, scale.AnsweredLate(), scale.ClientResets(),
           scale.Paused(), pieces);
    scale.Stop();
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    Options opt(argc, argv);
    const int uploads = static_cast<int>(opt.Number("uploads", 1000));
    const int scaleCpu = static_cast<int>(opt.Number("scale-cpu", -1));
    const int driverCpu = static_cast<int>(opt.Number("driver-cpu", -1));
    Library lib(opt.Get("lib"));
    if (!lib.Ok()) Die("cannot load the component library (--lib)");
    for (const Race& race : kRaces) RunRace(lib, race, uploads, scaleCpu, driverCpu);
    return 0;
}
