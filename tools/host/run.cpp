#include "tools/host/run.h"

#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "commands/commands.h"
#include "tools/host/contract.h"
#include "tools/host/commands.h"
#include "tools/host/dates.h"
#include "tools/host/scales_file.h"
#include "tools/host/console.h"
#include "tools/host/csv.h"
#include "tools/host/library_path.h"
#include "tools/host/logfile.h"
#include "tools/host/probe.h"
#include "tools/host/report.h"
#include "tools/host/sink.h"
#include "tools/host/run_script.h"
#include "tools/host/scan.h"
#include "tools/host/session.h"
#include "tools/host/setup.h"
#include "tools/host/text.h"
#include "tools/host/textfile.h"
#include "tools/host/upload.h"
#include "tools/lang/lang.h"
#include "tools/lang/out.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace host {

using lang::Msg;
using lang::Say;

namespace {


// upload FILE: the goods table, checked before anything is loaded.
int ReadUploadTable(Context& ctx, Inputs*) {
    const CommandLine& cl = *ctx.cl;
    Console& console = *ctx.console;
    ctx.inputFile = cl.args[0];
    const bool ok = ReadItemTable(cl.args[0], &ctx.table, InputOptions(cl, false));
    if (!ctx.table.encodingNote.empty()) console.Err(cl.args[0] + ": " + ctx.table.encodingNote);
    ShowWarnings(console, ctx.table.warnings, false, cl.args[0]);
    for (const std::string& e : ctx.table.errors) console.Error(e);
    if (!ok) return exitInput;
    if (ctx.table.rows.empty()) {
        console.Error(Say(Msg::fileHeaderNoItems, {cl.args[0]}));
        return exitInput;
    }
    if (static_cast<size_t>(cl.first) > ctx.table.rows.size()) {
        console.Error("orvel-host: " + Say(Msg::uploadFirstBeyond, {std::to_string(cl.first),
                                                                   std::to_string(ctx.table.rows.size()), cl.args[0]}));
        return exitUsage;
    }
    return exitOk;
}

// script FILE: the script, read and parsed before anything is loaded.
int ReadScriptFile(Context& ctx, Inputs*) {
    ctx.inputFile = ctx.cl->args[0];
    return ReadScript(ctx, ctx.inputFile) ? exitOk : exitInput;
}

// A command that makes one call: the method and its arguments, checked.
int ReadCall(Context& ctx, Inputs* in) {
    std::string why;
    if (BuildCall(*ctx.cl, &ctx.method, &ctx.args, &why, &in->warnings)) return exitOk;
    ctx.console->Error("orvel-host: " + why);
    return exitUsage;
}

int ReadNothing(Context&, Inputs*) { return exitOk; }

// The scales to talk to: the --scales file, or the one of --address.
int ListScales(Context& ctx, std::vector<ScaleAddress>* scales) {
    const CommandLine& cl = *ctx.cl;
    if (cl.scalesFile.empty()) {
        ScaleAddress s;
        s.address = cl.address;
        s.port = cl.port;
        scales->push_back(s);
        return exitOk;
    }
    TextFile file;
    std::string why;
    if (!ReadTextFile(cl.scalesFile, Encoding::detect, &file, &why)) {
        ctx.console->Error(why);
        return exitInput;
    }
    std::vector<std::string> errors, warnings;
    const bool ok = ParseScalesFile(file.utf8, cl.scalesFile, cl.port, scales, &errors, &warnings);
    for (const std::string& w : warnings) ctx.console->Warn(w);
    if (!ok) {
        for (const std::string& e : errors) ctx.console->Error(e);
        return exitInput;
    }
    ctx.multi = true;
    return exitOk;
}

// A single-call command (ping, ticker, ...) on one scale.
void RunCall(Context& ctx, Job& job) {
    Component& c = *job.component;
    MethodInfo m;
    c.FindMethod(ctx.method, &m);
    ctx.log->Write(Say(Msg::logCall, {job.prefix + ShowCall(ctx.method, ctx.args)}));
    const Clock::time_point began = Clock::now();
    CallResult r = c.Call(m, ctx.args);
    job.callMs = MsSince(began);
    job.callDone = true;
    const bool barcode = m.index == ctx.barcodeIndex;
    const FrameCounter counts = job.Counts();
    job.closed = counts.framesClosed > 0 && r.hasValue && r.value.kind == Value::kNumber && r.value.number == 0;
    SetOutcome(job, r, barcode);
    std::vector<std::string> answer;
    if (job.hasResult && job.result == resultOk && !job.closed)
        answer = CheckAnswer(ctx, job, counts.lastReadBytes, ctx.cl->log);
    auto why = ctx.noResult.find(m.index);
    ctx.console->Out(job.prefix + ShowCall(ctx.method, ctx.args) + " -> " +
                     ShowResult(r, false, why == ctx.noResult.end() ? nullptr : why->second, job.closed, ZeroMeaning(job)));
    for (const std::string& line : answer) ctx.console->Out(line);
    if (job.hasResult && job.result == resultConnectFailed) ExplainConnectFailure(ctx, job);
    if (ctx.cl->kind == CommandKind::ping) {
        const std::string note = PingNote(ctx, job);
        if (!note.empty()) ctx.console->Out(job.prefix + note);
    } else if (job.closed) {
        ctx.console->Out(job.prefix + Say(Msg::closedNoAnswer, {job.scale.Label()}));
    }
}

// Each scale's calls on a thread of its own; this thread waits for them
// all, waking for the status clock and Ctrl-C only during an upload.
int RunJobs(Context& ctx, void (*onScale)(Context&, Job&)) {
    ctx.start = Clock::now();
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    size_t finished = 0;
    std::vector<std::thread> threads;
    for (auto& j : ctx.jobs) {
        Job* job = j.get();
        threads.emplace_back([&ctx, job, onScale, &doneMutex, &doneSignal, &finished]() {
            onScale(ctx, *job);
            {
                std::lock_guard<std::mutex> lock(doneMutex);
                ++finished;
            }
            doneSignal.notify_all();
        });
    }
    std::unique_lock<std::mutex> lock(doneMutex);
    while (finished < ctx.jobs.size()) {
        if (!ctx.upload) {
            doneSignal.wait(lock);
            continue;
        }
        doneSignal.wait_for(lock, std::chrono::milliseconds(250));
        if (Interrupted()) {
            lock.unlock();
            ReportInterrupted(ctx);
            for (auto& t : threads) t.detach();  // each still in a call that cannot be cut short
            return exitInterrupted;
        }
        lock.unlock();
        ctx.console->Refresh();
        lock.lock();
    }
    lock.unlock();
    for (auto& t : threads) t.join();
    ctx.console->EndStatus();
    return Finish(ctx);
}

// check FILE reads a .csv as a goods table, anything else as a script.
bool IsCsvName(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    for (char& ch : ext) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    return ext == ".csv";
}

// check FILE: every fault and warning of a goods table or a script.
int RunCheck(Context& ctx, Library& library) {
    const CommandLine& cl = *ctx.cl;
    const std::string& file = cl.args[0];
    Console& console = *ctx.console;
    size_t count = 0;
    bool items;
    std::vector<std::string> errors, warnings;
    int exit = exitOk;
    if (IsCsvName(file)) {
        items = true;
        ReadItemTable(file, &ctx.table, InputOptions(cl, true));
        if (!ctx.table.encodingNote.empty()) console.Err(file + ": " + ctx.table.encodingNote);
        errors = ctx.table.errors;
        warnings = ctx.table.warnings;
        count = ctx.table.rows.size();
        if (errors.empty() && count == 0) errors.push_back(Say(Msg::fileHeaderNoItems, {file}));
    } else {
        items = false;
        ctx.inputFile = file;
        if (!ReadScript(ctx, file)) return exitInput;
        errors = ctx.script.errors;
        count = ctx.script.statements.size();
        std::vector<ScaleAddress> none(1);
        exit = MakeComponents(ctx, library, none);
        if (exit == exitOk) ResolveScript(ctx, *ctx.jobs[0]->component, &errors, &warnings);
        else console.Err(Say(Msg::scriptNamesUnchecked, {file}));
        SortByLine(&errors, file);
        SortByLine(&warnings, file);
    }
    ShowWarnings(console, warnings, true, file);
    for (const std::string& e : errors) console.Error(e);
    console.Out(Say(Msg::checkSummary,
                    {file, lang::Count(items ? Msg::checkItems : Msg::checkStatements, static_cast<long long>(count)),
                     lang::Count(Msg::checkErrors, static_cast<long long>(errors.size())),
                     lang::Count(Msg::checkWarnings, static_cast<long long>(console.warnings.size()))}));
    ctx.jsonExtra = ",\"file\":" + JsonString(file) + ",\"" + (items ? "items" : "statements") +
                    "\":" + std::to_string(count);
    if (!errors.empty()) return exitInput;
    return exit;
}

// A command's data, top to bottom: its inputs, the scales, the components,
// the names checked against them, the settings, then the calls.
// scan RANGE: what accepts connections on the port; no library, no frame.
int RunScan(Context& ctx, Library&) {
    const CommandLine& cl = *ctx.cl;
    std::vector<uint32_t> addresses;
    std::string why;
    if (!ParseScanRange(cl.args[0], &addresses, &why)) {
        ctx.console->Error("orvel-host: " + why);
        return exitUsage;
    }
    const int timeout = cl.haveTimeout ? cl.timeout : kScanTimeoutMs;
    const uint16_t port = static_cast<uint16_t>(cl.port);
    ctx.console->Err(lang::Count(Msg::scanTrying, static_cast<long long>(addresses.size()),
                                 {std::to_string(port), std::to_string(kScanAtOnce),
                                  Say(Msg::milliseconds, {std::to_string(timeout)})}));
    const ScanResult r = Scan(addresses, port, timeout);
    for (const std::string& line : ScanLines(r, cl.args[0], port, timeout)) ctx.console->Out(line);
    ctx.jsonExtra = ScanJson(r, cl.args[0], port);
    return r.accepted.empty() ? exitScale : exitOk;
}

// What each command reads before any library is loaded and what runs on
// each scale's thread; or, for a command of its own, the whole of it.
struct Runner {
    CommandKind kind;
    int (*alone)(Context& ctx, Library& library);
    int (*read)(Context& ctx, Inputs* in);
    void (*onScale)(Context& ctx, Job& job);  // null: no calls (info)
};

const Runner kRunners[] = {
    {CommandKind::upload, nullptr, ReadUploadTable, RunUpload},
    {CommandKind::script, nullptr, ReadScriptFile, RunScript},
    {CommandKind::ping, nullptr, ReadCall, RunCall},
    {CommandKind::method, nullptr, ReadCall, RunCall},
    {CommandKind::info, nullptr, ReadNothing, nullptr},
    {CommandKind::check, RunCheck, nullptr, nullptr},
    {CommandKind::scan, RunScan, nullptr, nullptr},
};

const Runner* RunnerOf(CommandKind kind) {
    for (const Runner& r : kRunners)
        if (r.kind == kind) return &r;
    return nullptr;
}

int RunCommand(Context& ctx, Library& library) {
    for (const std::string& w : ctx.cl->warnings) ctx.console->Warn(w);
    const Runner* runner = RunnerOf(ctx.cl->kind);
    if (!runner) return exitUsage;  // the parser lets no other command through
    if (runner->alone) return runner->alone(ctx, library);
    Inputs in;
    int exit = runner->read(ctx, &in);
    if (exit != exitOk) return exit;
    std::vector<ScaleAddress> scales;
    if ((exit = ListScales(ctx, &scales)) != exitOk) return exit;
    if ((exit = MakeComponents(ctx, library, scales)) != exitOk) {
        for (const std::string& e : ctx.script.errors) ctx.console->Error(e);
        return exit;
    }
    if (!runner->onScale) return ShowInfo(ctx, library);
    if ((exit = CheckNames(ctx, &in)) != exitOk) return exit;
    if ((exit = ApplySettings(ctx)) != exitOk) return exit;
    if (ctx.upload) PrepareUpload(ctx);
    return RunJobs(ctx, runner->onScale);
}

}  // namespace

int Run(const CommandLine& cl) {
    lang::UseRedirectedCodePage(cl.outputEncoding == "cp866" ? 866 : cl.outputEncoding == "cp1251" ? 1251 : 65001);
    if (cl.command.empty()) {
        lang::Print(stderr, Usage());
        return exitUsage;
    }
    if (cl.kind == CommandKind::help) {
        lang::Print(stdout, Usage());
        return exitOk;
    }
    if (cl.kind == CommandKind::version) {
        lang::PrintLine(stdout, std::string(Version()) + " (" + LibraryFileName() + ")");
        return exitOk;
    }

    Context ctx;
    ctx.cl = &cl;
    ctx.upload = cl.kind == CommandKind::upload;
    Console console(ctx.upload && !cl.noProgress, cl.json);
    ctx.console = &console;
    LogFile log;
    ctx.log = &log;
    if (!cl.logFile.empty()) {
        std::string why;
        if (!log.Open(cl.logFile, &why)) {
            console.Error("orvel-host: " + Say(Msg::logCannotOpen, {cl.logFile, why}));
            return exitUsage;
        }
        console.SetLog(&log);
        log.Write(Say(Msg::logStarted, {Version(), LibraryFileName()}));
        log.Write(Say(Msg::logCommandLine, {LogFile::ShowArguments(cl.given)}));
    }
    ctx.plainProgress = ctx.upload && !cl.noProgress && !console.StatusOn();
    ctx.echoCounts = cl.log;
    Library library;
    const int exit = RunCommand(ctx, library);
    log.Write(Say(Msg::logResult, {std::to_string(exit)}));
    if (cl.json) {
        lang::Print(stdout, JsonResult(ctx, exit));
        fflush(stdout);
    }
    if (exit == exitInterrupted) {
        fflush(stderr);
        _exit(exitInterrupted);  // the calls under way hold their threads
    }
    ctx.jobs.clear();  // DestroyObject on every component before the library goes
    return exit;
}

}  // namespace host
