// The soak: many mixed calls (uploads, settings, item commands, property
// changes, item table changes) against a virtual scale that misbehaves at
// random, from a seed, so that a run can be repeated. Every call must end
// within its bound and leave no socket; the heap in use, the resident size
// and the open descriptors must stay flat. Prints the figures; exits 1 when
// a check fails.
//
//   orvel_soak [--calls N] [--seed S]
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "addin/component.h"
#include "addin/tables.h"
#include "tests/reliability/rel_host.h"
#include "tools/vscale/vscale.h"

#if defined(__SANITIZE_ADDRESS__)
#define ORVEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The query needs an #if of its own: a preprocessor without __has_feature could not parse it in
// the same expression as the defined() test.
#define ORVEL_ASAN 1
#endif
#endif
#ifndef ORVEL_ASAN
// Ends up defined as 0 or 1 on every path, so main can use it in plain expressions and both
// branches are compiled in every build.
#define ORVEL_ASAN 0
#endif

namespace {

using namespace rel;
using Clock = std::chrono::steady_clock;

// The results_ key for a call that left its return value as Untouched() made it. It sits just
// below the result codes, so the range check in Step lets it through.
const int kUntouched = -1;

struct Sample {
    int calls;
    size_t heap;  // bytes in use by malloc
    long rssKb;
    int descriptors;
};

// The second field of statm counts resident pages, taken here as 4 KB each: 2560 pages give 10240
// KB. A file that cannot be opened or parsed gives 0.
long RssKb() {
    FILE* f = fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(f);
    }
    return resident * 4;
}

// Drives one component against one virtual scale in the same process. Step makes a random call and
// checks it, Measure takes the figures between calls, and every random choice draws from rng_, so
// an added or removed draw changes the rest of the run for a given seed.
class Soak {
  public:
    Soak(uint32_t seed) : rng_(seed) {
        vscale::Options o;
        // The scale shares this process's heap, so whatever it keeps shows up in the figures that
        // Measure takes.
        o.maxFramesKept = 8;
        scale_.reset(new vscale::VirtualScale(o));
    }

    bool Start() { return scale_->Start(); }
    void Stop() { scale_->Stop(); }

    // Both ends are included, so a pick from an array of five is Uniform(0, 4).
    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

    // About three letters in ten are Cyrillic capitals, the others Latin small letters, so most
    // longer texts mix the two alphabets.
    u16 Letters(int n) {
        u16 s;
        for (int i = 0; i < n; ++i)
            s += Chance(0.3) ? static_cast<char16_t>(u'А' + Uniform(0, 31))
                             : static_cast<char16_t>(u'a' + Uniform(0, 25));
        return s;
    }
    // The length starts at 0, so empty texts occur. The characters come from pool_, which Step
    // clears after its checks: do not keep the variant beyond the call.
    tVariant Text(int longest) { return pool_.Str(Letters(Uniform(0, longest))); }
    tVariant Number() { return Values::I4(Chance(0.8) ? Uniform(0, 1000) : Uniform(INT32_MIN, INT32_MAX)); }

    // Restores settings that reach the scale, since Property may have left a wrong address. It
    // also brings timeoutMs_ in line with the component, which is why main calls it before the
    // first Step.
    void Healthy() {
        tVariant a = pool_.Str(u"127.0.0.1"), p = Values::I4(scale_->Port());
        tVariant t = Values::I4(timeoutMs_ = Uniform(20, 80));
        x()->SetPropVal(propScalesIPAddress, &a);
        x()->SetPropVal(propScalesPort, &p);
        x()->SetPropVal(propSocketTimeout, &t);
    }

    // A property write or read, right or wrong.
    void Property() {
        tVariant v;
        long index = Uniform(0, propLast);
        switch (index) {
            case propScalesIPAddress: {
                static const char16_t* const kAddresses[] = {u"127.0.0.1", u"127.0.0.1", u"",
                                                             u"999.1.1.1", u"localhost"};
                v = Chance(0.1) ? Values::I4(1) : pool_.Str(kAddresses[Uniform(0, 4)]);
                break;
            }
            case propScalesPort: {
                const int port = scale_->Port();
                // All three agree in their low 16 bits: port 40000 also appears as 105536 and as
                // -25536.
                const int forms[] = {port, port + 65536, port - 65536};
                v = Chance(0.1) ? pool_.Str(u"3001") : Values::I4(forms[Uniform(0, 2)]);
                break;
            }
            case propSocketTimeout:
                // One write in five is 0. Step passes the stored value through WaitLimitMs and
                // does not use it raw.
                v = Values::I4(Uniform(0, 4) == 0 ? 0 : Uniform(20, 100));
                break;
            case propSocketLog:
                v = Chance(0.9) ? Values::Bool(Chance(0.5)) : Values::I4(1);
                break;
            default:
                v = Number();
                break;
        }
        if (Chance(0.7)) {
            // Only an accepted write moves timeoutMs_, because the delays in Fault and the bound
            // in Step must follow the value the component really holds.
            if (x()->SetPropVal(index, &v) && index == propSocketTimeout) timeoutMs_ = v.lVal;
        } else {
            tVariant out = Untouched();
            x()->GetPropVal(index, &out);
        }
    }

    // Arguments for a method, mostly right, now and then of the wrong kind.
    std::vector<tVariant> Arguments(long m, int* frames) {
        *frames = 1;
        // Lengths run up to ten past the limit, so text(59) gives 0 to 69 characters. One time in
        // twenty a number takes the text's place.
        auto text = [&](int limit) { return Chance(0.05) ? Number() : Text(limit + 10); };
        switch (m) {
            case methAddItem: {
                std::vector<tVariant> a;
                // All twelve start as numbers; positions 1 and 3 are then overwritten with texts.
                for (int i = 0; i < 12; ++i) a.push_back(Number());
                a[1] = text(59);
                a[3] = Text(20);
                return a;
            }
            case methSendItemTable: {
                static const int kBatches[] = {1, 7, 10, 100, 655, 700, 0, 65536};
                static const int kFirst[] = {1, 1, 0, -1, 5, 2001};
                static const int kLast[] = {0, 0, -1, 3, 5000};
                const int batch = kBatches[Uniform(0, 7)];
                const int span = static_cast<int>(inner()->m_items.count);
                // Counts frames from the low 16 bits of the batch, with zero taken as 1, and over
                // the whole table whatever the first and last item are. It is a ceiling for the
                // time bound: 250 items by 100 give 3, and by 65536 give 251.
                const int b = batch & 0xFFFF ? (batch & 0xFFFF) : 1;
                *frames = span / b + 1;
                return {Values::I4(batch), Values::I4(kFirst[Uniform(0, 5)]), Values::I4(kLast[Uniform(0, 4)])};
            }
            case methSendDescription: return {Number(), text(199)};
            case methSendTickerText: return {text(99)};
            case methSendGoodsGroup: case methSendSeller: return {Number(), text(19)};
            case methSendShopName: return {text(69)};
            case methSendDateTime:
                // The day stops at 28 so that the date exists in every month.
                return {Chance(0.9) ? Values::Date(Uniform(1990, 2100), Uniform(1, 12), Uniform(1, 28),
                                                 Uniform(0, 23), Uniform(0, 59), Uniform(0, 59))
                                    : Number()};
            case methSendBarCode: return {Chance(0.5) ? Number() : Text(13), Number()};
            case methDeleteAllItems: return {};
            default: return {Number(), Number()};
        }
    }

    // Arms one fault for the call about to be made; Step lifts it afterwards. With a time-out of
    // 40 ms a late answer is delayed by 10 ms or by 130 ms.
    void Fault() {
        using vscale::FaultMode;
        vscale::Fault f;
        static const FaultMode kModes[] = {FaultMode::silent, FaultMode::closeNoAnswer,
                                           FaultMode::reset,  FaultMode::late,
                                           FaultMode::late,   FaultMode::flood,
                                           FaultMode::refuse};
        f.mode = kModes[Uniform(0, 6)];
        // Late: inside the time-out or well beyond it.
        f.delayMs = Chance(0.5) ? timeoutMs_ / 4 : 2 * timeoutMs_ + 50;
        f.floodBytes = Uniform(11, 100000);
        // Counted on from the frames so far: after 40, the fault starts at frame 41, 42 or 43. A
        // short call may therefore end before it, and a long upload can be hit midway.
        f.fromFrame = static_cast<int>(scale_->FrameCount()) + Uniform(1, 3);
        if (f.mode == FaultMode::refuse) f.fromFrame = 1;
        scale_->SetFault(f);
        ++faults_;
    }

    // One call; false when a check failed.
    bool Step() {
        if (Chance(0.15)) Healthy();
        // This path returns before the checks below, so messages logged by a property call stay in
        // the log and are judged after the next method call.
        if (Chance(0.18)) {
            Property();
            return true;
        }
        // Keeps the table from growing throughout the run. The limit is redrawn after each
        // clearing, so uploads meet tables of many sizes.
        if (inner()->m_items.count >= static_cast<uint32_t>(clearAt_) || Chance(0.01)) {
            x()->CallAsProc(methClearItemTable, nullptr, 0);
            clearAt_ = Uniform(50, 800);
            return true;
        }
        // Repeated entries are weights: methAddItem has 3 chances in 17 and methSendItemTable 2,
        // which keeps the table filling between uploads.
        static const long kMethods[] = {methAddItem,       methAddItem,        methAddItem,
                                        methSendItemTable, methSendItemTable,  methSendDescription,
                                        methSendFixedKey,  methLoadItemTable,  methSendTickerText,
                                        methSendTax,       methSendTare,       methSendGoodsGroup,
                                        methSendBarCode,   methSendSeller,     methSendShopName,
                                        methSendDateTime,  methDeleteAllItems};
        const long m = kMethods[Uniform(0, sizeof kMethods / sizeof kMethods[0] - 1)];
        int frames = 1;
        std::vector<tVariant> args = Arguments(m, &frames);
        const bool faulty = m != methAddItem && Chance(0.15);
        if (faulty) Fault();

        // Marked beforehand, so that a call which sets no result can be told from one that returns
        // a code.
        tVariant r = Untouched();
        const Clock::time_point start = Clock::now();
        const bool served =
            x()->CallAsFunc(m, &r, args.empty() ? nullptr : args.data(), static_cast<long>(args.size()));
        const long ms = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        // Lifted at once, so that the fault does not carry over into later calls.
        if (faulty) scale_->SetFault(vscale::Fault());

        bool ok = true;
        // Bounded: each frame waits at most twice the time-out (as the
        // link reads it), plus a margin for the loopback.
        const long wait = static_cast<long>(WaitLimitMs(timeoutMs_));
        // Three frames with a wait of 50 ms may take 3 * 2 * 50 + 3000 = 3300 ms.
        const long bound = static_cast<long>(frames) * 2 * wait + 3000;
        // The bound is stored with the time because it differs from call to call.
        if (ms > slowest_) slowest_ = ms, slowestBound_ = bound;
        if (ms > bound) ok = Fail("call took " + std::to_string(ms) + " ms, bound " + std::to_string(bound));
        if (!served) ok = Fail("CallAsFunc refused a good call");
        // A result of any other type becomes -2, which the next check rejects.
        const int code = IsUntouched(r) ? kUntouched : r.vt == VTYPE_I4 ? r.lVal : -2;
        if (code < kUntouched || code > resultWrongArgument) ok = Fail("result " + std::to_string(code));
        ++results_[code];
        if (inner()->m_socket != os::kInvalidSocket) ok = Fail("a socket is left open");
        for (const Message& msg : c_.connection.log) {
            const bool known = msg.kind == ADDIN_E_NONE || msg.kind == ADDIN_E_VERY_IMPORTANT ||
                               msg.kind == ADDIN_E_INFO || msg.kind == ADDIN_E_FAIL;
            if (!known || msg.source != u"Addin.Orvel" || msg.code != 0) ok = Fail("a bad message");
        }
        messages_ += c_.connection.log.size();
        c_.connection.log.clear();
        // Freed only here, after the last use of the result, the arguments and the messages.
        c_.memory.Release();
        pool_.Clear();
        return ok;
    }

    // The figures at a quiet moment: empty item table, scale state dropped.
    Sample Measure(int calls) {
        // The table's size at this moment is random and would hide a small leak, so it is emptied
        // before the heap is read.
        x()->CallAsProc(methClearItemTable, nullptr, 0);
        scale_->WaitIdle(3000);
        scale_->Clear();
        c_.memory.Release();
        pool_.Clear();
        // The scale has dropped every closed connection's buffers by the
        // time it is idle.
        Sample s = {calls, SIZE_MAX, 0, OpenDescriptorsExcept(scale_->Port())};
        // Hands free heap pages back to the system first; otherwise RssKb would also count memory
        // that is no longer in use.
        malloc_trim(0);
        s.heap = mallinfo2().uordblks;
        s.rssKb = RssKb();
        return s;
    }

    // Counts every failure but prints only the first 20. It returns false so that a check can
    // write ok = Fail(...).
    bool Fail(const std::string& what) {
        if (failures_++ < 20) fprintf(stderr, "soak: %s\n", what.c_str());
        return false;
    }

    ILanguageExtenderBase* x() { return c_.ext(); }
    // Reaches past the public interface, for the checks that read m_items and m_socket.
    CAddInNative* inner() { return static_cast<CAddInNative*>(c_.object); }

    std::mt19937 rng_;
    // Declared before c_ and so destroyed after it: the scale object outlives the component that
    // talks to it.
    std::unique_ptr<vscale::VirtualScale> scale_;
    Component c_;
    Values pool_;
    int timeoutMs_ = 50;
    int clearAt_ = 200;
    int faults_ = 0;
    int failures_ = 0;
    size_t messages_ = 0;
    long slowest_ = 0, slowestBound_ = 0;
    std::map<int, int> results_;
};

}  // namespace

int main(int argc, char** argv) {
    int calls = 10000;
    uint32_t seed = 1;
    // Options are read in pairs; a last name without a value is ignored and the default stays.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--calls")) calls = atoi(argv[i + 1]);
        if (!strcmp(argv[i], "--seed")) seed = static_cast<uint32_t>(strtoul(argv[i + 1], nullptr, 10));
    }
    // Taken before the Soak exists and compared after its block has ended, so the descriptors of
    // the scale and the component must be gone by then too.
    const int descriptors = OpenDescriptors();
    const Clock::time_point start = Clock::now();
    bool ok = true;
    std::vector<Sample> samples;
    {
        Soak soak(seed);
        if (!soak.Start()) {
            fprintf(stderr, "soak: the virtual scale does not start\n");
            return 1;
        }
        soak.Healthy();
        // 10000 calls give a sample every 1000, ten in all; 25 calls give one every 2, twelve in
        // all. Below ten, every call is sampled.
        const int every = calls >= 10 ? calls / 10 : 1;
        for (int i = 1; i <= calls; ++i) {
            // Step stands on the left of && so that it still runs after an earlier failure.
            ok = soak.Step() && ok;
            if (i % every == 0) samples.push_back(soak.Measure(i));
        }
        soak.Stop();

        const double seconds =
            std::chrono::duration<double>(Clock::now() - start).count();
        printf("soak: %d calls, seed %u, %.1f s, %d faults injected, %zu messages\n", calls, seed,
               seconds, soak.faults_, soak.messages_);
        printf("  results:");
        for (const auto& r : soak.results_) {
            if (r.first == kUntouched)
                printf(" untouched %d", r.second);
            else
                printf(" %d: %d", r.first, r.second);
        }
        printf("\n  slowest call %ld ms (its bound %ld ms)\n", soak.slowest_, soak.slowestBound_);
        printf("  %8s %12s %10s %12s\n", "calls", "heap bytes", "RSS KB", "descriptors");
        for (const Sample& s : samples)
            printf("  %8d %12zu %10ld %12d\n", s.calls, s.heap, s.rssKb, s.descriptors);
        if (soak.failures_) ok = false;
    }
    const int after = OpenDescriptors();
    printf("  descriptors before %d, after %d\n", descriptors, after);
    if (after != descriptors) ok = false;

    // Flat from the second sample on: the first two absorb the warm-up
    // (buffers and tables at their high-water mark).
    if (samples.size() >= 3) {
        const Sample& a = samples[1];
        const Sample& b = samples.back();
        // Descriptors get no warm-up allowance: the first sample must match the second as well.
        for (const Sample& s : samples)
            if (s.descriptors != a.descriptors) {
                fprintf(stderr, "soak: descriptors went from %d to %d\n", a.descriptors, s.descriptors);
                ok = false;
            }
        // Converted to signed before subtracting, so a heap that shrank gives a negative growth
        // and not a huge one.
        const long heapGrowth = static_cast<long>(b.heap) - static_cast<long>(a.heap);
        const long rssGrowth = b.rssKb - a.rssKb;
        printf("  growth from call %d to %d: heap %ld bytes, RSS %ld KB%s\n", a.calls, b.calls,
               heapGrowth, rssGrowth, ORVEL_ASAN ? " (not judged: the leak check stands in)" : "");
        // The sanitizer's allocator keeps freed memory in quarantine: there
        // the leak check stands in for these two.
        if (!ORVEL_ASAN && heapGrowth > 64 * 1024) {
            fprintf(stderr, "soak: the heap grew by %ld bytes\n", heapGrowth);
            ok = false;
        }
        // This limit is in KB, so it allows 8 MB, while the heap limit above is 64 KB given in
        // bytes.
        if (!ORVEL_ASAN && rssGrowth > 8 * 1024) {
            fprintf(stderr, "soak: the resident size grew by %ld KB\n", rssGrowth);
            ok = false;
        }
    }
    printf("soak: %s\n", ok ? "flat, every call bounded" : "FAILED");
    return ok ? 0 : 1;
}
