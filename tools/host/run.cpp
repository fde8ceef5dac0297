#include "tools/host/run.h"

#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tools/host/console.h"
#include "tools/host/csv.h"
#include "tools/host/report.h"
#include "tools/host/run_script.h"
#include "tools/host/session.h"
#include "tools/host/text.h"
#include "tools/host/upload.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace host {

namespace {

// What the inputs left for the later steps: warnings shown once the names
// are checked.
struct Inputs {
    std::vector<std::string> warnings;
};

// upload FILE: the goods table, checked before anything is loaded.
int ReadUploadTable(Context& ctx) {
    const CommandLine& cl = *ctx.cl;
    Console& console = *ctx.console;
    ctx.scriptFile = cl.args[0];
    const bool ok = ReadItemTable(cl.args[0], &ctx.table, InputOptions(cl, false));
    if (!ctx.table.encodingNote.empty()) console.Err(cl.args[0] + ": " + ctx.table.encodingNote);
    ShowWarnings(console, ctx.table.warnings, false, cl.args[0]);
    for (const std::string& e : ctx.table.errors) console.Error(e);
    if (!ok) return exitInput;
    if (ctx.table.rows.empty()) {
        console.Error(cl.args[0] + ": the file has a header but no items");
        return exitInput;
    }
    if (static_cast<size_t>(cl.first) > ctx.table.rows.size()) {
        console.Error("orvel-host: --first " + std::to_string(cl.first) + " is beyond the " +
                      std::to_string(ctx.table.rows.size()) + " items of " + cl.args[0]);
        return exitUsage;
    }
    return exitOk;
}

// Inputs first: nothing is loaded or sent while a file is wrong.
int ReadInputs(Context& ctx, Inputs* in) {
    const CommandLine& cl = *ctx.cl;
    if (ctx.upload) return ReadUploadTable(ctx);
    if (cl.command == "script") {
        ctx.scriptFile = cl.args[0];
        if (!ReadScript(ctx, cl.args[0])) return exitInput;
        ctx.echoCounts = true;  // a script turns SocketLog on to see the counts
        return exitOk;
    }
    if (cl.command == "info") return exitOk;
    std::string why;
    if (!BuildCall(cl, &ctx.method, &ctx.args, &why, &in->warnings)) {
        ctx.console->Error("orvel-host: " + why);
        return exitUsage;
    }
    return exitOk;
}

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
    std::string text, why;
    if (!ReadWholeFile(cl.scalesFile, &text, &why)) {
        ctx.console->Error(cl.scalesFile + ": cannot read the file: " + why);
        return exitInput;
    }
    std::vector<std::string> errors, warnings;
    const bool ok = ParseScalesFile(text, cl.scalesFile, cl.port, scales, &errors, &warnings);
    for (const std::string& w : warnings) ctx.console->Warn(w);
    if (!ok) {
        for (const std::string& e : errors) ctx.console->Error(e);
        return exitInput;
    }
    ctx.multi = true;
    return exitOk;
}

// Loads the library and makes one component per scale address.
int MakeComponents(Context& ctx, Library& library, const std::vector<ScaleAddress>& scales) {
    const CommandLine& cl = *ctx.cl;
    ctx.library = cl.library.empty() ? DefaultLibraryPath() : cl.library;
    std::string why;
    if (!library.Open(ctx.library, &why)) {
        ctx.console->Error("orvel-host: " + why +
                           (cl.library.empty() ? " (name the library with --library PATH)" : ""));
        return exitLibrary;
    }
    for (const ScaleAddress& s : scales) {
        std::unique_ptr<Job> job(new Job);
        Job* j = job.get();
        j->scale = s;
        j->prefix = ctx.multi ? "[" + s.Label() + "] " : "";
        j->connection.reset(new Connection([&ctx, j](const Diagnostic& d) { OnDiagnostic(ctx, *j, d); }));
        j->component.reset(new Component(library, j->connection.get(), &j->memory));
        if (!j->component->Create(cl.locale, &why)) {
            ctx.console->Error("orvel-host: " + ctx.library + ": " + why);
            return exitLibrary;
        }
        ctx.jobs.push_back(std::move(job));
    }
    Component& first = *ctx.jobs[0]->component;
    ctx.classNames = library.ClassNames();
    MethodInfo m;
    if (first.FindMethod(kAddItem, &m)) ctx.addItemIndex = m.index;
    if (first.FindMethod(kBarCode, &m)) ctx.barcodeIndex = m.index;
    PropInfo p;
    if (first.FindProp(kAddressProp, &p)) ctx.addressIndex = p.index;
    if (first.FindProp("ScalesPort", &p)) ctx.portIndex = p.index;
    FindNoResultReasons(first, &ctx.noResult);
    return exitOk;
}

// info: what the library and its component say of themselves.
int ShowInfo(Context& ctx, Library& library) {
    Console& console = *ctx.console;
    Component& first = *ctx.jobs[0]->component;
    const std::string& path = ctx.library;
    console.Out("Library: " + path);
    console.Out("Class names: " + library.ClassNames());
    console.Out("Extension name: " + first.ExtensionName());
    console.Out("Version: " + std::to_string(first.Version()));
    fputs(first.Describe().c_str(), ctx.cl->json ? stderr : stdout);
    ctx.jsonExtra = ",\"library\":" + JsonString(path) + ",\"classNames\":" + JsonString(library.ClassNames()) +
                    ",\"extension\":" + JsonString(first.ExtensionName()) +
                    ",\"version\":" + std::to_string(first.Version());
    return exitOk;
}

// The command's names against the component: the upload's methods, the
// call and its arguments, or every name of the script. Then the inputs'
// warnings.
int CheckNames(Context& ctx, Inputs* in) {
    Console& console = *ctx.console;
    Component& first = *ctx.jobs[0]->component;
    const std::string& path = ctx.library;
    MethodInfo m;
    std::string why;
    const char* needed[] = {kAddItem, kSendItemTable};
    if (ctx.upload)
        for (const char* name : needed)
            if (!first.FindMethod(name, &m)) {
                console.Error("orvel-host: " + path + " has no method " + name);
                return exitLibrary;
            }
    if (!ctx.method.empty()) {
        if (!first.FindMethod(ctx.method, &m)) {
            console.Error("orvel-host: " + path + " has no method " + ctx.method);
            return exitLibrary;
        }
        if (!first.CheckArgs(m, ctx.args, &why)) {
            console.Error("orvel-host: " + why);
            return exitLibrary;
        }
    }
    if (ctx.cl->command == "script") {
        std::vector<std::string> errors = ctx.script.errors;
        ResolveScript(ctx, first, &errors, &in->warnings);
        SortByLine(&errors, ctx.scriptFile);
        SortByLine(&in->warnings, ctx.scriptFile);
        if (!errors.empty()) {
            ShowWarnings(console, in->warnings, false, ctx.scriptFile);
            for (const std::string& e : errors) console.Error(e);
            return exitInput;
        }
    }
    ShowWarnings(console, in->warnings, false, ctx.scriptFile.empty() ? "the command" : ctx.scriptFile);
    return exitOk;
}

// The link settings, through the properties as a script sets them. A
// script keeps its own address and port unless the command line or a
// scales file gives them.
int ApplySettings(Context& ctx) {
    const CommandLine& cl = *ctx.cl;
    Component& first = *ctx.jobs[0]->component;
    const char* propNames[] = {kAddressProp, "ScalesPort", "SocketTimeout", "SocketLog"};
    PropInfo props[4];
    for (int k = 0; k < 4; ++k)
        if (!first.FindProp(propNames[k], &props[k])) {
            ctx.console->Error("orvel-host: " + ctx.library + " has no property " + propNames[k]);
            return exitLibrary;
        }
    const bool script = cl.command == "script";
    for (auto& j : ctx.jobs) {
        Component& c = *j->component;
        Value v;
        if (!script || ctx.multi || cl.haveAddress) {
            v.kind = Value::kText;
            Utf8ToUtf16(j->scale.address, &v.text);
            c.SetProperty(props[0], v);
        }
        if (!script || ctx.multi || cl.havePort) {
            v = Value();
            v.kind = Value::kNumber;
            v.number = j->scale.port;
            c.SetProperty(props[1], v);
        }
        if (cl.haveTimeout) {
            v = Value();
            v.kind = Value::kNumber;
            v.number = cl.timeout;
            c.SetProperty(props[2], v);
        }
        // An upload counts its frames from the byte-count messages.
        if (cl.log || ctx.upload) {
            v = Value();
            v.kind = Value::kBoolean;
            v.boolean = true;
            c.SetProperty(props[3], v);
        }
    }
    return exitOk;
}

// A single-call command (ping, ticker, ...) on one scale.
void RunCall(Context& ctx, Job& job) {
    Component& c = *job.component;
    MethodInfo m;
    c.FindMethod(ctx.method, &m);
    CallResult r = c.Call(m, ctx.args);
    job.callDone = true;
    const bool barcode = m.index == ctx.barcodeIndex;
    SetOutcome(job, r, barcode);
    auto why = ctx.noResult.find(m.index);
    ctx.console->Out(job.prefix + ShowCall(ctx.method, ctx.args) + " -> " +
                     ShowResult(r, false, why == ctx.noResult.end() ? nullptr : why->second));
    if (ctx.cl->command == "ping") {
        const std::string note = PingNote(ctx, job);
        if (!note.empty()) ctx.console->Out(job.prefix + note);
    }
}

// Each scale's calls on a thread of its own; this thread waits for them
// all, waking for the status clock and Ctrl-C only during an upload.
int RunJobs(Context& ctx) {
    ctx.start = Clock::now();
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    size_t finished = 0;
    std::vector<std::thread> threads;
    for (auto& j : ctx.jobs) {
        Job* job = j.get();
        threads.emplace_back([&ctx, job, &doneMutex, &doneSignal, &finished]() {
            if (ctx.upload) RunUpload(ctx, *job);
            else if (ctx.cl->command == "script") RunScript(ctx, *job);
            else RunCall(ctx, *job);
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
    const char* what;
    std::vector<std::string> errors, warnings;
    int exit = exitOk;
    if (IsCsvName(file)) {
        what = "items";
        ReadItemTable(file, &ctx.table, InputOptions(cl, true));
        if (!ctx.table.encodingNote.empty()) console.Err(file + ": " + ctx.table.encodingNote);
        errors = ctx.table.errors;
        warnings = ctx.table.warnings;
        count = ctx.table.rows.size();
        if (errors.empty() && count == 0) errors.push_back(file + ": the file has a header but no items");
    } else {
        what = "statements";
        ctx.scriptFile = file;
        if (!ReadScript(ctx, file)) return exitInput;
        errors = ctx.script.errors;
        count = ctx.script.statements.size();
        std::vector<ScaleAddress> none(1);
        exit = MakeComponents(ctx, library, none);
        if (exit == exitOk) ResolveScript(ctx, *ctx.jobs[0]->component, &errors, &warnings);
        else console.Err(file + ": the names of the calls are not checked without the library");
        SortByLine(&errors, file);
        SortByLine(&warnings, file);
    }
    ShowWarnings(console, warnings, true, file);
    for (const std::string& e : errors) console.Error(e);
    console.Out(file + ": " + std::to_string(count) + " " + what + ", " + std::to_string(errors.size()) +
                " error" + (errors.size() == 1 ? "" : "s") + ", " + std::to_string(console.warnings.size()) +
                " warning" + (console.warnings.size() == 1 ? "" : "s"));
    ctx.jsonExtra = ",\"file\":" + JsonString(file) + ",\"" + what + "\":" + std::to_string(count);
    if (!errors.empty()) return exitInput;
    return exit;
}

// A command's data, top to bottom: its inputs, the scales, the components,
// the names checked against them, the settings, then the calls.
int RunCommand(Context& ctx, Library& library) {
    const CommandLine& cl = *ctx.cl;
    for (const std::string& w : cl.warnings) ctx.console->Warn(w);
    if (cl.command == "check") return RunCheck(ctx, library);
    Inputs in;
    int exit = ReadInputs(ctx, &in);
    if (exit != exitOk) return exit;
    std::vector<ScaleAddress> scales;
    if ((exit = ListScales(ctx, &scales)) != exitOk) return exit;
    if ((exit = MakeComponents(ctx, library, scales)) != exitOk) {
        for (const std::string& e : ctx.script.errors) ctx.console->Error(e);
        return exit;
    }
    if (cl.command == "info") return ShowInfo(ctx, library);
    if ((exit = CheckNames(ctx, &in)) != exitOk) return exit;
    if ((exit = ApplySettings(ctx)) != exitOk) return exit;
    if (ctx.upload) PrepareUpload(ctx);
    return RunJobs(ctx);
}

}  // namespace

int Run(const CommandLine& cl) {
    if (cl.command.empty()) {
        fputs(Usage().c_str(), stderr);
        return exitUsage;
    }
    if (cl.command == "help") {
        fputs(Usage().c_str(), stdout);
        return exitOk;
    }
    if (cl.command == "version") {
        printf("%s (%s)\n", Version(), LibraryFileName());
        return exitOk;
    }

    Context ctx;
    ctx.cl = &cl;
    ctx.upload = cl.command == "upload";
    Console console(ctx.upload && !cl.noProgress, cl.json);
    ctx.console = &console;
    ctx.plainProgress = ctx.upload && !cl.noProgress && !console.StatusOn();
    ctx.echoCounts = cl.log;
    Library library;
    const int exit = RunCommand(ctx, library);
    if (cl.json) {
        fputs(JsonResult(ctx, exit).c_str(), stdout);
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
