#include "tools/host/run.h"

#include <stdio.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "tools/host/csv.h"
#include "tools/host/text.h"

#if ORVEL_WINDOWS
#include <io.h>
#else
#include <unistd.h>
#endif

namespace host {

bool ParseByteCount(const std::string& text, const char* prefix, long* bytes) {
    const std::string p(prefix);
    if (text.compare(0, p.size(), p) != 0) return false;
    size_t i = p.size(), digits = 0;
    long v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 9) {
        v = v * 10 + (text[i++] - '0');
        ++digits;
    }
    if (digits == 0 || text.compare(i, std::string::npos, " bytes") != 0) return false;
    *bytes = v;
    return true;
}

bool FrameCounter::OnMessage(const Diagnostic& d) {
    long bytes = 0;
    if (d.kind == ADDIN_E_NONE && ParseByteCount(d.text, "Wrote ", &bytes)) {
        ++framesSent;
        lastRecords = bytes >= 17 ? static_cast<int>((bytes - 17) / 100) : 0;
        itemsSent += lastRecords;
        return true;
    }
    if (d.kind == ADDIN_E_INFO && ParseByteCount(d.text, "Read ", &bytes)) {
        ++framesAcknowledged;
        itemsAcknowledged += lastRecords;
        lastRecords = 0;
        return true;
    }
    return false;
}

UploadPlan PlanUpload(size_t tableItems, int batch, int first, int last) {
    UploadPlan plan;
    uint32_t start = static_cast<uint32_t>(first) - 1u;
    if (start > 2000) start = 0;
    uint32_t end = static_cast<uint32_t>(last);
    if (end == 0 || end > tableItems) end = static_cast<uint32_t>(tableItems);
    if (start >= end || batch <= 0) return plan;
    const int perFrame = batch < 655 ? batch : 655;
    plan.items = static_cast<int>(end - start);
    plan.frames = (plan.items + perFrame - 1) / perFrame;
    return plan;
}

std::string Seconds(long long ms) {
    char buf[32];
    snprintf(buf, sizeof buf, "%lld.%03lld s", ms / 1000, ms % 1000);
    return buf;
}

namespace {

typedef std::chrono::steady_clock Clock;

long long MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

bool IsTerminal(FILE* f) {
#if ORVEL_WINDOWS
    return _isatty(_fileno(f)) != 0;
#else
    return isatty(fileno(f)) != 0;
#endif
}

// Output from all threads; keeps a one-line status on a terminal's stderr
// below the other lines.
class Console {
  public:
    explicit Console(bool statusWanted) : statusOn_(statusWanted && IsTerminal(stderr)) {}
    bool StatusOn() const { return statusOn_; }

    void Out(const std::string& line) { Write(stdout, line); }
    void Err(const std::string& line) { Write(stderr, line); }
    void Status(const std::string& status) {
        if (!statusOn_) return;
        std::lock_guard<std::mutex> lock(m_);
        Clear();
        status_ = status;
        Draw();
    }
    void EndStatus() {
        std::lock_guard<std::mutex> lock(m_);
        Clear();
        status_.clear();
    }

  private:
    void Write(FILE* f, const std::string& line) {
        std::lock_guard<std::mutex> lock(m_);
        Clear();
        fputs(line.c_str(), f);
        fputc('\n', f);
        fflush(f);
        Draw();
    }
    void Clear() {
        if (!drawn_) return;
        fprintf(stderr, "\r%*s\r", static_cast<int>(drawn_), "");
        fflush(stderr);
        drawn_ = 0;
    }
    void Draw() {
        if (status_.empty()) return;
        fputs(status_.c_str(), stderr);
        fflush(stderr);
        drawn_ = status_.size();
    }

    std::mutex m_;
    bool statusOn_;
    std::string status_;
    size_t drawn_ = 0;
};

std::string ShowDiagnostic(const Diagnostic& d) {
    return std::string(KindWord(d.kind)) + " (" + std::to_string(d.kind) + ") " + d.source +
           ": " + d.text;
}

std::string ShowCall(const std::string& method, const std::vector<Value>& args) {
    std::string s = method + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) s += ", ";
        if (args[i].kind != Value::kOmitted) s += ShowValue(args[i]);
    }
    return s + ")";
}

// Why a method can end without a result, by its alias-0 name.
const struct {
    const char* method;
    const char* why;
} kNoResult[] = {
    {"AddItem", "the table is full: 1999 items"},
    {"ВыгрузитьТаблицуАртикулов",
     "the first item is after the last, or an item's name is missing or longer than 59 bytes"},
    {"ВыгрузитьДополнительноеОписание", "the text is not a string or longer than 199 bytes"},
    {"УстановитьБегущуюСтроку", "the text is not a string or longer than 99 bytes"},
    {"УстановитьНазваниеМагазина", "the text is not a string or longer than 69 bytes"},
    {"УстановитьГруппуТоваров", "the name is not a string or longer than 19 bytes"},
    {"УстановитьПродавца", "the name is not a string or longer than 19 bytes"},
    {"УстановитьШтрихкод", "this method never gives one"},
};

std::string ShowResult(const CallResult& r, bool addItem, const char* noResult = nullptr) {
    if (r.procedure) return r.accepted ? "done" : "refused (CallAsProc returned false)";
    if (!r.accepted) return "refused (CallAsFunc returned false)";
    if (!r.hasValue) return noResult ? std::string("no result (") + noResult + ")" : "no result";
    if (r.value.kind == Value::kNumber) {
        const char* meaning = addItem && r.value.number == 0 ? "added to the table"
                                                             : ResultMeaning(static_cast<long>(r.value.number));
        return std::to_string(r.value.number) + (*meaning ? std::string(" (") + meaning + ")" : "");
    }
    return ShowValue(r.value);
}

// Names of the methods whose outcome the runner reads specially.
const char kAddItem[] = "AddItem";
const char kSendItemTable[] = "ВыгрузитьТаблицуАртикулов";
const char kBarCode[] = "УстановитьШтрихкод";

struct Resolved {
    MethodInfo method;
    PropInfo prop;
    bool addItem = false;
    bool barcode = false;
    const char* noResult = nullptr;  // why it may give none
};

// Everything the threads share, set up before they start.
struct Context {
    const CommandLine* cl = nullptr;
    Console* console = nullptr;
    bool multi = false;
    bool upload = false;
    bool plainProgress = false;  // a line per acknowledged frame
    bool echoCounts = false;     // show the byte-count messages
    Clock::time_point start;
    ItemTableFile table;
    std::string scriptFile;
    Script script;
    std::vector<Resolved> resolved;
    std::string method;  // single-call commands
    std::vector<Value> args;
    long addItemIndex = -1, barcodeIndex = -1;
    std::map<long, const char*> noResult;  // by method index
    std::string classNames;  // GetClassNames, '|' between names
};

struct Job {
    ScaleAddress scale;
    std::string prefix;  // "[address:port] " with several scales
    bool scripted = false;
    MemoryManager memory;
    std::unique_ptr<Connection> connection;
    std::unique_ptr<Component> component;
    FrameCounter counter;  // the job's thread only
    std::atomic<int> framesSent{0}, framesAcknowledged{0}, itemsSent{0};
    UploadPlan plan;
    std::atomic<bool> done{false};
    int exit = exitOk;
    bool hasResult = false;
    long result = 0;
    std::string resultText;
    std::mutex m;
    std::string lastProblem;  // the last message other than a byte count
};

std::string ProgressLine(const Job& j, long long ms) {
    return "frames " + std::to_string(j.framesAcknowledged) + "/" + std::to_string(j.plan.frames) +
           " acknowledged, items sent " + std::to_string(j.itemsSent) + "/" +
           std::to_string(j.plan.items) + ", " + Seconds(ms);
}

void OnDiagnostic(Context& ctx, Job& job, const Diagnostic& d) {
    if (job.counter.OnMessage(d)) {
        job.framesSent = job.counter.framesSent;
        job.framesAcknowledged = job.counter.framesAcknowledged;
        job.itemsSent = job.counter.itemsSent;
        if (ctx.echoCounts) ctx.console->Err(job.prefix + ShowDiagnostic(d));
        if (ctx.plainProgress && d.kind == ADDIN_E_INFO)
            ctx.console->Err(job.prefix + ProgressLine(job, MsSince(ctx.start)));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(job.m);
        job.lastProblem = d.text;
    }
    ctx.console->Err(job.prefix + ShowDiagnostic(d));
}

void SetOutcome(Job& job, const CallResult& r, bool noResultIsNormal) {
    job.hasResult = r.hasValue && r.value.kind == Value::kNumber;
    job.result = job.hasResult ? static_cast<long>(r.value.number) : 0;
    if (job.hasResult) {
        job.resultText = std::to_string(job.result) + " " + ResultMeaning(job.result);
        if (job.result != 0) job.exit = exitScale;
    } else {
        job.resultText = r.procedure ? "done" : "no result";
        if (!noResultIsNormal && !r.procedure) job.exit = exitScale;
    }
}

void RunUpload(Context& ctx, Job& job) {
    Component& c = *job.component;
    MethodInfo add, send;
    c.FindMethod(kAddItem, &add);
    c.FindMethod(kSendItemTable, &send);
    for (const ItemRow& row : ctx.table.rows) {
        std::vector<Value> a(12);
        const int64_t nums[12] = {row.number, 0, row.value, 0, row.byteA, row.byteB,
                                  row.wordB, row.wordC, row.wordD, row.wordE, row.wordA, row.wordF};
        for (int k = 0; k < 12; ++k) {
            a[k].kind = Value::kNumber;
            a[k].number = nums[k];
        }
        a[1].kind = Value::kText;
        a[1].text = row.name;
        a[3].kind = Value::kText;
        a[3].text = row.secondText;
        CallResult r = c.Call(add, a);
        if (!r.hasValue || r.value.kind != Value::kNumber || r.value.number != 0) {
            ctx.console->Err(job.prefix + ctx.scriptFile + ":" + std::to_string(row.line) +
                             ": AddItem gave " + ShowResult(r, true) + "; nothing was sent");
            job.exit = exitScale;
            job.resultText = "the table was not filled";
            return;
        }
    }
    std::vector<Value> a(3);
    const int64_t nums[3] = {ctx.cl->batch, ctx.cl->first, ctx.cl->last};
    for (int k = 0; k < 3; ++k) {
        a[k].kind = Value::kNumber;
        a[k].number = nums[k];
    }
    const Clock::time_point began = Clock::now();
    CallResult r = c.Call(send, a);
    SetOutcome(job, r, false);
    auto why = ctx.noResult.find(send.index);
    ctx.console->Out(job.prefix + ShowCall(kSendItemTable, a) + " -> " +
                     ShowResult(r, false, why == ctx.noResult.end() ? nullptr : why->second) +
                     "; " + std::to_string(job.itemsSent) + " of " + std::to_string(job.plan.items) +
                     " items in " + std::to_string(job.framesAcknowledged.load()) + " of " +
                     std::to_string(job.plan.frames) + " frames acknowledged, " +
                     Seconds(MsSince(began)));
}

void RunCall(Context& ctx, Job& job) {
    Component& c = *job.component;
    MethodInfo m;
    c.FindMethod(ctx.method, &m);
    CallResult r = c.Call(m, ctx.args);
    const bool barcode = m.index == ctx.barcodeIndex;
    SetOutcome(job, r, barcode);
    auto why = ctx.noResult.find(m.index);
    ctx.console->Out(job.prefix + ShowCall(ctx.method, ctx.args) + " -> " +
                     ShowResult(r, false, why == ctx.noResult.end() ? nullptr : why->second));
}

// Runs the checked script on one component; stops at the first statement
// the component refuses.
void RunScript(Context& ctx, Job& job) {
    Component& c = *job.component;
    std::map<std::string, Value> vars;
    bool failed = false;
    for (size_t k = 0; k < ctx.script.statements.size(); ++k) {
        const Statement& st = ctx.script.statements[k];
        const Resolved& res = ctx.resolved[k];
        const std::string where = job.prefix + ctx.scriptFile + ":" + std::to_string(st.line) + ": ";
        auto value = [&](const Value& v) {
            return v.kind == Value::kVariable ? vars[v.name] : v;
        };
        switch (st.kind) {
            case Statement::setProp: {
                const long index = res.prop.index;
                if ((index == 0 && (ctx.cl->haveAddress || ctx.multi)) ||
                    (index == 1 && (ctx.cl->havePort || ctx.multi))) {
                    ctx.console->Out(where + st.source + " -> kept " +
                                     (index == 0 ? job.scale.address : std::to_string(job.scale.port)) +
                                     " from the command line");
                    break;
                }
                if (!c.SetProperty(res.prop, value(st.args[0]))) {
                    ctx.console->Err(where + st.source + " -> refused: " + res.prop.name +
                                     " does not take " + ShowValue(value(st.args[0])) +
                                     " (SetPropVal returned false)");
                    job.exit = exitInput;
                    job.resultText = "stopped at line " + std::to_string(st.line);
                    return;
                }
                ctx.console->Out(where + st.source + " -> set");
                break;
            }
            case Statement::getProp: {
                Value v;
                if (!c.GetProperty(res.prop, &v)) {
                    ctx.console->Err(where + st.source + " -> GetPropVal returned false");
                    job.exit = exitInput;
                    job.resultText = "stopped at line " + std::to_string(st.line);
                    return;
                }
                vars[st.target] = v;
                ctx.console->Out(where + st.source + " -> " + ShowValue(v));
                break;
            }
            case Statement::call: {
                std::vector<Value> args;
                for (const Value& a : st.args) args.push_back(value(a));
                CallResult r = c.Call(res.method, args);
                Value v = r.hasValue ? r.value : Value();
                if (!r.hasValue) v.kind = Value::kUndefined;
                if (!st.target.empty()) vars[st.target] = v;
                ctx.console->Out(where + st.source + " -> " + ShowResult(r, res.addItem, res.noResult));
                if (!r.accepted) {
                    job.exit = exitScale;
                    job.resultText = "refused at line " + std::to_string(st.line);
                    return;
                }
                const bool bad = r.procedure ? false
                                 : r.hasValue ? (r.value.kind == Value::kNumber && r.value.number != 0)
                                              : !res.barcode;
                if (bad && !failed) {
                    failed = true;
                    job.exit = exitScale;
                    job.hasResult = r.hasValue;
                    job.result = r.hasValue ? static_cast<long>(r.value.number) : 0;
                    job.resultText = "line " + std::to_string(st.line) + ": " + ShowResult(r, res.addItem);
                }
                break;
            }
            case Statement::create:
                ctx.console->Out(where + st.source + " -> the component, extension " +
                                 c.ExtensionName() + ", version " + std::to_string(c.Version()));
                break;
            case Statement::attach: {
                Value t;
                t.kind = Value::kBoolean;
                t.boolean = true;
                if (!st.target.empty()) vars[st.target] = t;
                ctx.console->Out(where + st.source + " -> Истина (this host has loaded the library already)");
                break;
            }
            case Statement::message: {
                Value v = value(st.args[0]);
                ctx.console->Out(where + (v.kind == Value::kText ? Utf16ToUtf8(v.text) : ShowValue(v)));
                break;
            }
            case Statement::assign:
                vars[st.target] = value(st.args[0]);
                break;
        }
    }
    if (!failed) {
        job.hasResult = true;
        job.result = 0;
        job.resultText = "0 every call acknowledged";
    }
}

// Resolves every name of the script against the component before anything
// is sent; one error per line with the script's file and line.
bool ResolveScript(Context& ctx, Component& c, std::vector<std::string>* errors) {
    ctx.resolved.assign(ctx.script.statements.size(), Resolved());
    for (size_t k = 0; k < ctx.script.statements.size(); ++k) {
        const Statement& st = ctx.script.statements[k];
        Resolved& res = ctx.resolved[k];
        const std::string where = ctx.scriptFile + ":" + std::to_string(st.line) + ": ";
        switch (st.kind) {
            case Statement::setProp:
            case Statement::getProp: {
                if (!c.FindProp(st.member, &res.prop)) {
                    MethodInfo m;
                    std::string e = where + "the component has no property " + st.member;
                    if (c.FindMethod(st.member, &m))
                        e += "; it is a method: call it as " + ctx.script.object + "." + st.member + "(...)";
                    else if (!c.SuggestProp(st.member).empty())
                        e += "; did you mean " + c.SuggestProp(st.member) + "?";
                    errors->push_back(e);
                } else if (st.kind == Statement::setProp && !res.prop.writable) {
                    errors->push_back(where + st.member + " is read-only");
                } else if (st.kind == Statement::getProp && !res.prop.readable) {
                    errors->push_back(where + st.member + " cannot be read");
                }
                break;
            }
            case Statement::call: {
                if (!c.FindMethod(st.member, &res.method)) {
                    PropInfo p;
                    std::string e = where + "the component has no method " + st.member;
                    if (c.FindProp(st.member, &p))
                        e += "; it is a property";
                    else if (!c.SuggestMethod(st.member).empty())
                        e += "; did you mean " + c.SuggestMethod(st.member) + "?";
                    errors->push_back(e);
                    break;
                }
                std::string why;
                if (!c.CheckArgs(res.method, st.args, &why)) errors->push_back(where + why);
                else if (!st.target.empty() && !res.method.hasRetVal)
                    errors->push_back(where + st.member +
                                      " is a procedure and gives no value; call it without '='");
                res.addItem = res.method.index == ctx.addItemIndex;
                res.barcode = res.method.index == ctx.barcodeIndex;
                if (ctx.noResult.count(res.method.index)) res.noResult = ctx.noResult[res.method.index];
                break;
            }
            case Statement::create: {
                // AddIn.<name given when attaching>.<class>
                const std::string text = Utf16ToUtf8(st.args[0].text);
                const size_t a = text.find('.'), b = text.rfind('.');
                if (a == std::string::npos || a == b || FoldCase(text.substr(0, a)) != "addin") {
                    errors->push_back(where + "Новый needs \"AddIn.<name>.<class>\", not \"" + text + "\"");
                    break;
                }
                const std::string cls = text.substr(b + 1);
                const std::string names = "|" + ctx.classNames + "|";
                if (names.find("|" + cls + "|") == std::string::npos)
                    errors->push_back(where + "the library offers the class " + ctx.classNames +
                                      ", not " + cls);
                break;
            }
            default:
                break;
        }
    }
    return errors->empty();
}

int Finish(Context& ctx, std::vector<std::unique_ptr<Job>>& jobs) {
    int exit = exitOk;
    for (auto& j : jobs)
        if (j->exit != exitOk && (exit == exitOk || j->exit > exit)) exit = j->exit;
    if (!ctx.multi) return exit;
    ctx.console->Out("Summary:");
    int good = 0;
    for (auto& j : jobs) {
        std::string line = "  " + j->scale.Label();
        line.resize(24, ' ');
        line += j->resultText.empty() ? "no result" : j->resultText;
        std::string problem;
        {
            std::lock_guard<std::mutex> lock(j->m);
            problem = j->lastProblem;
        }
        if (j->exit != exitOk && !problem.empty()) line += ": " + problem;
        if (j->exit == exitOk) ++good;
        ctx.console->Out(line);
    }
    ctx.console->Out(std::to_string(good) + " of " + std::to_string(jobs.size()) +
                     " scales done without a fault");
    return exit;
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

    Context ctx;
    ctx.cl = &cl;
    ctx.upload = cl.command == "upload";
    Console console(ctx.upload && !cl.noProgress);
    ctx.console = &console;
    ctx.plainProgress = ctx.upload && !cl.noProgress && !console.StatusOn();
    ctx.echoCounts = cl.log;

    // Inputs first: nothing is loaded or sent while a file is wrong.
    if (ctx.upload) {
        ctx.scriptFile = cl.args[0];
        const bool ok = ReadItemTable(cl.args[0], &ctx.table);
        for (const std::string& w : ctx.table.warnings) console.Err("warning: " + w);
        for (const std::string& e : ctx.table.errors) console.Err(e);
        if (!ok) return exitInput;
        if (ctx.table.rows.empty()) {
            console.Err(cl.args[0] + ": the file has a header but no items");
            return exitInput;
        }
        if (static_cast<size_t>(cl.first) > ctx.table.rows.size()) {
            console.Err("orvel-host: --first " + std::to_string(cl.first) + " is beyond the " +
                        std::to_string(ctx.table.rows.size()) + " items of " + cl.args[0]);
            return exitUsage;
        }
    } else if (cl.command == "script") {
        ctx.scriptFile = cl.args[0];
        std::string text, why;
        if (!ReadWholeFile(cl.args[0], &text, &why)) {
            console.Err(cl.args[0] + ": cannot read the file: " + why);
            return exitInput;
        }
        if (!ParseScript(text, cl.args[0], &ctx.script)) {
            for (const std::string& e : ctx.script.errors) console.Err(e);
            return exitInput;
        }
        ctx.echoCounts = true;  // a script turns SocketLog on to see the counts
    } else if (cl.command != "info") {
        std::string why;
        if (!BuildCall(cl, &ctx.method, &ctx.args, &why)) {
            console.Err("orvel-host: " + why);
            return exitUsage;
        }
    }

    std::vector<ScaleAddress> scales;
    if (!cl.scalesFile.empty()) {
        std::string text, why;
        if (!ReadWholeFile(cl.scalesFile, &text, &why)) {
            console.Err(cl.scalesFile + ": cannot read the file: " + why);
            return exitInput;
        }
        std::vector<std::string> errors;
        if (!ParseScalesFile(text, cl.scalesFile, cl.port, &scales, &errors)) {
            for (const std::string& e : errors) console.Err(e);
            return exitInput;
        }
        ctx.multi = true;
    } else {
        ScaleAddress s;
        s.address = cl.address;
        s.port = cl.port;
        scales.push_back(s);
    }

    const std::string path = cl.library.empty() ? DefaultLibraryPath() : cl.library;
    Library library;
    std::string why;
    if (!library.Open(path, &why)) {
        console.Err("orvel-host: " + why);
        return exitLibrary;
    }

    // Components are made and initialised here, one at a time; afterwards
    // each is used by its own thread only.
    std::vector<std::unique_ptr<Job>> jobs;
    for (const ScaleAddress& s : scales) {
        std::unique_ptr<Job> job(new Job);
        Job* j = job.get();
        j->scale = s;
        j->prefix = ctx.multi ? "[" + s.Label() + "] " : "";
        j->connection.reset(new Connection([&ctx, j](const Diagnostic& d) { OnDiagnostic(ctx, *j, d); }));
        j->component.reset(new Component(library, j->connection.get(), &j->memory));
        if (!j->component->Create(cl.locale, &why)) {
            console.Err("orvel-host: " + path + ": " + why);
            return exitLibrary;
        }
        jobs.push_back(std::move(job));
    }
    Component& first = *jobs[0]->component;

    if (cl.command == "info") {
        console.Out("Library: " + path);
        console.Out("Class names: " + library.ClassNames());
        console.Out("Extension name: " + first.ExtensionName());
        console.Out("Version: " + std::to_string(first.Version()));
        fputs(first.Describe().c_str(), stdout);
        return exitOk;
    }

    ctx.classNames = library.ClassNames();
    MethodInfo m;
    if (first.FindMethod(kAddItem, &m)) ctx.addItemIndex = m.index;
    if (first.FindMethod(kBarCode, &m)) ctx.barcodeIndex = m.index;
    for (const auto& n : kNoResult)
        if (first.FindMethod(n.method, &m)) ctx.noResult[m.index] = n.why;
    const char* needed[] = {kAddItem, kSendItemTable};
    if (ctx.upload)
        for (const char* name : needed)
            if (!first.FindMethod(name, &m)) {
                console.Err("orvel-host: " + path + " has no method " + name);
                return exitLibrary;
            }
    if (!ctx.method.empty()) {
        if (!first.FindMethod(ctx.method, &m)) {
            console.Err("orvel-host: " + path + " has no method " + ctx.method);
            return exitLibrary;
        }
        if (!first.CheckArgs(m, ctx.args, &why)) {
            console.Err("orvel-host: " + why);
            return exitLibrary;
        }
    }
    if (cl.command == "script") {
        std::vector<std::string> errors;
        if (!ResolveScript(ctx, first, &errors)) {
            for (const std::string& e : errors) console.Err(e);
            return exitInput;
        }
    }

    // The link settings, through the properties as a script sets them.
    const char* propNames[] = {"ScalesIPAddress", "ScalesPort", "SocketTimeout", "SocketLog"};
    PropInfo props[4];
    for (int k = 0; k < 4; ++k)
        if (!first.FindProp(propNames[k], &props[k])) {
            console.Err("orvel-host: " + path + " has no property " + propNames[k]);
            return exitLibrary;
        }
    for (auto& j : jobs) {
        Component& c = *j->component;
        const bool script = cl.command == "script";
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
        if (ctx.upload) j->plan = PlanUpload(ctx.table.rows.size(), cl.batch, cl.first, cl.last);
    }
    if (ctx.upload) {
        const UploadPlan& plan = jobs[0]->plan;
        if (cl.batch > 655)
            console.Err("note: a frame holds at most 655 records; the component sends 655 to a frame");
        console.Err("uploading " + std::to_string(plan.items) + " of " +
                    std::to_string(ctx.table.rows.size()) + " items from " + cl.args[0] + " in " +
                    std::to_string(plan.frames) + " frames of up to " +
                    std::to_string(cl.batch < 655 ? cl.batch : 655) + " items" +
                    (ctx.multi ? " to each of " + std::to_string(jobs.size()) + " scales" : ""));
    }

    ctx.start = Clock::now();
    std::vector<std::thread> threads;
    for (auto& j : jobs) {
        Job* job = j.get();
        threads.emplace_back([&ctx, job, &cl]() {
            if (ctx.upload) RunUpload(ctx, *job);
            else if (cl.command == "script") RunScript(ctx, *job);
            else RunCall(ctx, *job);
            job->done = true;
        });
    }
    for (;;) {
        size_t finished = 0;
        int acked = 0, frames = 0, sent = 0, items = 0;
        for (auto& j : jobs) {
            finished += j->done ? 1 : 0;
            acked += j->framesAcknowledged;
            frames += j->plan.frames;
            sent += j->itemsSent;
            items += j->plan.items;
        }
        if (finished == jobs.size()) break;
        std::string status;
        if (ctx.multi)
            status = "scales " + std::to_string(finished) + "/" + std::to_string(jobs.size()) + " done, ";
        status += "frames " + std::to_string(acked) + "/" + std::to_string(frames) +
                  " acknowledged, items sent " + std::to_string(sent) + "/" + std::to_string(items) +
                  ", " + Seconds(MsSince(ctx.start));
        console.Status(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (auto& t : threads) t.join();
    console.EndStatus();
    const int exit = Finish(ctx, jobs);
    jobs.clear();  // DestroyObject on every component before the library goes
    return exit;
}

}  // namespace host
