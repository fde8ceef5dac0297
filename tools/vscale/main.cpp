// orvel-vscale: the virtual scale as a program. Prints every frame as it
// arrives and writes the scale's state as JSON when it stops.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "link/link.h"
#include "tools/lang/lang.h"
#include "tools/lang/out.h"
#include "tools/vscale/sys.h"
#include "tools/vscale/vscale.h"

namespace {

const int kDefaultDelayMs = 1000;  // --delay-ms for late

volatile sig_atomic_t g_stop = 0;

bool ParseInt(const char* text, long lo, long hi, long* out) {
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    if (!text[0] || *end || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

bool ParseFault(const std::string& s, vscale::FaultMode* m) {
    using vscale::FaultMode;
    static const struct {
        const char* name;
        FaultMode mode;
    } modes[] = {{"none", FaultMode::none},         {"refuse", FaultMode::refuse},
                 {"silent", FaultMode::silent},     {"close", FaultMode::closeNoAnswer},
                 {"reset", FaultMode::reset},       {"late", FaultMode::late},
                 {"flood", FaultMode::flood},       {"answer-close", FaultMode::answerClose},
                 {"answer-shutdown", FaultMode::answerShutdown},
                 {"pieces", FaultMode::pieces},     {"chatter", FaultMode::chatter}};
    for (const auto& e : modes)
        if (s == e.name) {
            *m = e.mode;
            return true;
        }
    return false;
}

int Usage(const std::string& problem) {
    lang::PrintLine(stderr, lang::Say(lang::Msg::vsProblem, {problem}));
    return 2;
}

// --lang ru|en, else the user's language; false for another value.
bool ChooseLanguage(int argc, char** argv, std::string* bad) {
    lang::Language l = lang::UserLanguage();
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--lang" && !lang::ParseLanguage(argv[i + 1], &l)) *bad = argv[i + 1];
    lang::Use(l);
    return bad->empty();
}

// What the command line asks for beyond the scale's own options.
struct Settings {
    vscale::Options opt;
    bool quiet = false, hex = false;
    long frameLimit = 0, idleMs = 0;
    bool help = false;
};

// One option with a value; false when the value does not fit it.
bool TakeValue(const std::string& a, const char* v, Settings* s) {
    vscale::Options& opt = s->opt;
    long n = 0;
    if (a == "--port" && ParseInt(v, 0, 65535, &n))
        opt.port = static_cast<uint16_t>(n);
    else if (a == "--address")
        opt.address = v;
    else if (a == "--fault" && ParseFault(v, &opt.fault.mode)) {
    } else if (a == "--delay-ms" && ParseInt(v, 0, 3600000, &n))
        opt.fault.delayMs = static_cast<int>(n);
    else if (a == "--flood-bytes" && ParseInt(v, 1, 64 << 20, &n))
        opt.fault.floodBytes = static_cast<int>(n);
    else if (a == "--chatter-us" && ParseInt(v, 0, 1000000, &n))
        opt.fault.chatterUs = static_cast<int>(n);
    else if (a == "--gap-us" && ParseInt(v, 0, 1000000, &n))
        opt.fault.gapUs = static_cast<int>(n);
    else if (a == "--slow-every" && ParseInt(v, 1, 1L << 30, &n))
        opt.fault.slowEvery = static_cast<int>(n);
    else if (a == "--greeting" && ParseInt(v, 1, 1 << 16, &n))
        opt.fault.greetingBytes = static_cast<int>(n);
    else if (a == "--reset-at" && ParseInt(v, 1, 1L << 30, &n))
        opt.fault.resetAt = static_cast<int>(n);
    else if (a == "--from-frame" && ParseInt(v, 1, 1L << 30, &n))
        opt.fault.fromFrame = static_cast<int>(n);
    else if (a == "--state")
        opt.stateFile = v;
    else if (a == "--frames" && ParseInt(v, 1, 1L << 30, &n))
        s->frameLimit = n;
    else if (a == "--exit-after-idle-ms" && ParseInt(v, 1, 1L << 30, &n))
        s->idleMs = n;
    else
        return false;
    return true;
}

// The command line; 0 to go on, else the exit code (2 after a usage
// line, 0 after --help).
int ParseArgs(int argc, char** argv, Settings* s) {
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            lang::Print(stdout, lang::Say(lang::Msg::vsUsage, {std::to_string(kDefaultPort), std::to_string(kDefaultDelayMs),
                                                               std::to_string(vscale::Fault().floodBytes),
                                                               std::to_string(vscale::Fault().chatterUs)}));
            s->help = true;
            return 0;
        }
        if (a == "--any-address") {
            s->opt.allowAnyAddress = true;
            continue;
        }
        if (a == "--quiet") {
            s->quiet = true;
            continue;
        }
        if (a == "--hex") {
            s->hex = true;
            continue;
        }
        if (a == "--each-connection") {
            s->opt.fault.eachConnection = true;
            continue;
        }
        static const char* const withValue[] = {
            "--port", "--address", "--fault", "--delay-ms", "--flood-bytes", "--chatter-us",
            "--gap-us", "--slow-every", "--greeting", "--reset-at", "--from-frame", "--state", "--frames", "--exit-after-idle-ms", "--lang"};
        bool known = false;
        for (const char* w : withValue)
            known = known || a == w;
        if (!known)
            return Usage(lang::Say(lang::Msg::vsUnknownOption, {a}));
        if (i + 1 >= argc)
            return Usage(lang::Say(lang::Msg::vsMissingValue, {a}));
        const char* v = argv[++i];
        if (a != "--lang" && !TakeValue(a, v, s))
            return Usage(lang::Say(lang::Msg::vsBadValue, {a, v}));
    }
    return 0;
}

// A line per frame (and per record), and one per connection opened or
// closed; they come from the server thread, and the lock keeps them whole.
void PrintFrames(Settings* s, std::mutex* outMu) {
    if (s->quiet) return;
    const bool hex = s->hex;
    auto frameNo = std::make_shared<long>(0);
    s->opt.onFrame = [outMu, hex, frameNo](const vscale::Frame& f) {
        std::lock_guard<std::mutex> lock(*outMu);
        ++*frameNo;
        // A frame with a bad length (or one that framing could not take
        // whole) has its one line; the others get a line per record.
        std::vector<std::string> lines = {f.line};
        if (f.lengthOk)
            lines = vscale::DecodeFrameLines(f.bytes.data(), f.bytes.size());
        std::string out = "[frame " + std::to_string(*frameNo) + ", connection " + std::to_string(f.connection) +
                          "] " + lines[0] + "\n";
        for (size_t k = 1; k < lines.size(); k++) out += "    " + lines[k] + "\n";
        if (hex) {
            out += "    hex:";
            char b[4];
            for (uint8_t x : f.bytes) out += (snprintf(b, sizeof b, " %02x", x), b);
            out += "\n";
        }
        lang::Print(stdout, out);
    };
    s->opt.onEvent = [outMu](const std::string& line) {
        std::lock_guard<std::mutex> lock(*outMu);
        lang::PrintLine(stdout, line);
    };
}

// Starts the scale and prints the listening line; false after saying why
// it cannot. The lock is held from the start, so that the listening line
// comes first.
bool Start(vscale::VirtualScale& scale, const vscale::Options& opt, std::mutex* outMu) {
    std::lock_guard<std::mutex> lock(*outMu);
    std::string error;
    if (!scale.Start(&error)) {
        lang::PrintLine(stderr, "orvel-vscale: " + error);
        return false;
    }
    // A state file that cannot be written is found now, not at the end.
    if (!opt.stateFile.empty() && !scale.WriteState(&error)) {
        lang::PrintLine(stderr, "orvel-vscale: " + lang::Say(lang::Msg::vsStateFile, {error}));
        return false;
    }
    lang::PrintLine(stdout, "listening on " + opt.address + ":" + std::to_string(scale.Port()));
    return true;
}

// Until a stop signal, the frame limit or the idle time: the state file
// rewritten at most every 200 ms while frames come.
void Serve(vscale::VirtualScale& scale, const Settings& s) {
    size_t seenFrames = 0, writtenFrames = 0;
    int seenConnections = 0;
    auto lastActivity = std::chrono::steady_clock::now();
    auto lastWrite = lastActivity;
    while (!g_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        auto now = std::chrono::steady_clock::now();
        size_t frames = scale.FrameCount();
        int connections = scale.ConnectionsAccepted();
        if (frames != seenFrames || connections != seenConnections || scale.ConnectionsOpen() > 0) {
            seenFrames = frames;
            seenConnections = connections;
            lastActivity = now;
        }
        if (!s.opt.stateFile.empty() && frames != writtenFrames &&
            now - lastWrite > std::chrono::milliseconds(200)) {
            scale.WriteState(nullptr);
            writtenFrames = frames;
            lastWrite = now;
        }
        if (s.frameLimit > 0 && frames >= static_cast<size_t>(s.frameLimit)) {
            scale.WaitIdle(2000);
            break;
        }
        if (s.idleMs > 0 && now - lastActivity > std::chrono::milliseconds(s.idleMs))
            break;
    }
}

// What the scale received, on stderr when it stops.
void PrintSummary(vscale::VirtualScale& scale) {
    size_t bad = 0;
    for (const vscale::Frame& f : scale.Frames()) bad += f.crcOk && f.lengthOk ? 0 : 1;
    std::string line = lang::Count(lang::Msg::vsStoppedSummary, static_cast<long long>(scale.FrameCount()),
                                   {std::to_string(scale.ConnectionsAccepted())});
    if (bad) line += lang::Count(lang::Msg::vsFramesBad, static_cast<long long>(bad));
    lang::PrintLine(stderr, "orvel-vscale: " + line);
}

}  // namespace

int main(int argc, char** argv) {
    vscale::sys::CatchStop(&g_stop);
    std::string badLanguage;
    if (!ChooseLanguage(argc, argv, &badLanguage))
        return Usage(lang::Say(lang::Msg::vsBadValue, {"--lang", badLanguage}));
    Settings s;
    s.opt.port = static_cast<uint16_t>(kDefaultPort);
    s.opt.fault.delayMs = kDefaultDelayMs;
    const int bad = ParseArgs(argc, argv, &s);
    if (bad || s.help) return bad;
    std::mutex outMu;
    PrintFrames(&s, &outMu);
    vscale::VirtualScale scale(s.opt);
    if (!Start(scale, s.opt, &outMu)) return 1;
    Serve(scale, s);
    scale.Stop();  // writes the state file
    PrintSummary(scale);
    return 0;
}
