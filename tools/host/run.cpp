#include "tools/host/run.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "commands/layouts.h"
#include "tools/host/csv.h"
#include "tools/host/text.h"

#if ORVEL_WINDOWS
#include <io.h>
#include <windows.h>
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
        lastRecords = bytes >= kEnvelopeSize
                          ? static_cast<int>((bytes - kEnvelopeSize) / item_record::kRecordSize)
                          : 0;
        itemsSent += lastRecords;
        return true;
    }
    if (d.kind == ADDIN_E_INFO && ParseByteCount(d.text, "Read ", &bytes)) {
        lastReadBytes = bytes;
        // Only a frame under way can be answered; reading nothing is a close.
        if (framesAcknowledged + framesClosed < framesSent) {
            if (bytes > 0) {
                ++framesAcknowledged;
                itemsAcknowledged += lastRecords;
            } else {
                ++framesClosed;
            }
        }
        lastRecords = 0;
        return true;
    }
    return false;
}

UploadPlan PlanUpload(size_t tableItems, int batch, int first, int last) {
    UploadPlan plan;
    uint32_t start = static_cast<uint32_t>(first) - 1u;
    if (start > kItemSlots) start = 0;
    uint32_t end = static_cast<uint32_t>(last);
    if (end == 0 || end > tableItems) end = static_cast<uint32_t>(tableItems);
    if (start >= end || batch <= 0) return plan;
    const int perFrame = batch < static_cast<int>(kMaxRecordsPerFrame) ? batch : static_cast<int>(kMaxRecordsPerFrame);
    plan.items = static_cast<int>(end - start);
    plan.frames = (plan.items + perFrame - 1) / perFrame;
    return plan;
}

std::string Tally(const FrameCounter& c, const UploadPlan& plan) {
    std::string s = "frames sent " + std::to_string(c.framesSent) + " of " + std::to_string(plan.frames) +
                    ", acknowledged " + std::to_string(c.framesAcknowledged);
    if (c.framesClosed)
        s += ", " + std::to_string(c.framesClosed) + " answered only by the scale closing";
    return s + "; items sent " + std::to_string(c.itemsSent) + " of " + std::to_string(plan.items) +
           ", acknowledged " + std::to_string(c.itemsAcknowledged);
}

std::string JsonString(const std::string& utf8) {
    std::string s = "\"";
    for (char ch : utf8) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            s += '\\';
            s += ch;
        } else if (c < 0x20) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\u%04x", c);
            s += buf;
        } else {
            s += ch;
        }
    }
    return s + "\"";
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

// Set by Ctrl-C during an upload; the main thread reports and exits.
volatile sig_atomic_t g_interrupted = 0;

#if ORVEL_WINDOWS
BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    g_interrupted = 1;
    return TRUE;
}
void CatchInterrupt() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }
#else
void OnInterrupt(int) { g_interrupted = 1; }
void CatchInterrupt() {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnInterrupt;
    sigaction(SIGINT, &sa, nullptr);
}
#endif

// Output from all threads. On a terminal's stderr it keeps a one-line
// status below the other lines, made afresh from the counts each time it
// is drawn. With --json the readable lines all go to stderr; warnings and
// errors are also kept for the JSON result.
class Console {
  public:
    Console(bool statusWanted, bool json)
        : statusOn_(statusWanted && IsTerminal(stderr)), json_(json) {}
    bool StatusOn() const { return statusOn_; }

    void Out(const std::string& line) { Write(json_ ? stderr : stdout, line); }
    void Err(const std::string& line) { Write(stderr, line); }
    void Warn(const std::string& text) {
        {
            std::lock_guard<std::mutex> lock(m_);
            warnings.push_back(text);
        }
        Write(stderr, "warning: " + text);
    }
    void Error(const std::string& text) {
        {
            std::lock_guard<std::mutex> lock(m_);
            errors.push_back(text);
        }
        Write(stderr, text);
    }
    void SetStatus(std::function<std::string()> source) {
        std::lock_guard<std::mutex> lock(m_);
        source_ = std::move(source);
    }
    void Refresh() {
        if (!statusOn_) return;
        std::lock_guard<std::mutex> lock(m_);
        Clear();
        Draw();
    }
    void EndStatus() {
        std::lock_guard<std::mutex> lock(m_);
        Clear();
        source_ = nullptr;
    }

    std::vector<std::string> warnings, errors;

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
        if (!statusOn_ || !source_) return;
        const std::string status = source_();
        if (status.empty()) return;
        fputs(status.c_str(), stderr);
        fflush(stderr);
        drawn_ = status.size();
    }

    std::mutex m_;
    bool statusOn_;
    bool json_;
    std::function<std::string()> source_;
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

// A text field's refusal, from the field's width in the frame.
std::string TooLong(const char* what, int fieldWidth) {
    return std::string("the ") + what + " is not a string or longer than " +
           std::to_string(fieldWidth - 1) + " bytes";
}

// Why a method can end without a result, by its alias-0 name.
const struct {
    const char* method;
    std::string why;
} kNoResult[] = {
    {"AddItem", "the table is full: " + std::to_string(kMaxItems) + " items"},
    {"ВыгрузитьТаблицуАртикулов",
     "the first item is after the last, or an item's name is missing or longer than " +
         std::to_string(item_record::kNameCapacity - 1) + " bytes"},
    {"ВыгрузитьДополнительноеОписание", TooLong("text", description_frame::kTextWidth)},
    {"УстановитьБегущуюСтроку", TooLong("text", ticker_frame::kTextWidth)},
    {"УстановитьНазваниеМагазина", TooLong("text", shop_name_frame::kTextWidth)},
    {"УстановитьГруппуТоваров", TooLong("name", goods_group_frame::kTextWidth)},
    {"УстановитьПродавца", TooLong("name", seller_frame::kTextWidth)},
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

// Names of the methods and properties the runner reads specially.
const char kAddItem[] = "AddItem";
const char kSendItemTable[] = "ВыгрузитьТаблицуАртикулов";
const char kBarCode[] = "УстановитьШтрихкод";
const char kAddressProp[] = "ScalesIPAddress";

struct Resolved {
    MethodInfo method;
    PropInfo prop;
    bool addItem = false;
    bool barcode = false;
    const char* noResult = nullptr;  // why it may give none
};

struct Job {
    ScaleAddress scale;
    std::string prefix;  // "[address:port] " with several scales
    MemoryManager memory;
    std::unique_ptr<Connection> connection;
    std::unique_ptr<Component> component;
    UploadPlan plan;
    std::atomic<bool> callDone{false};  // the command's calls have returned
    int exit = exitOk;
    bool hasResult = false;
    long result = 0;
    std::string resultText;
    std::mutex m;
    FrameCounter counter;     // under m
    std::string lastProblem;  // under m: the last message other than a byte count

    FrameCounter Counts() {
        std::lock_guard<std::mutex> lock(m);
        return counter;
    }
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
    long addItemIndex = -1, barcodeIndex = -1, addressIndex = -1, portIndex = -1;
    std::map<long, const char*> noResult;  // by method index
    std::string classNames;  // GetClassNames, '|' between names
    std::string library;     // the path loaded
    std::vector<std::unique_ptr<Job>> jobs;
    // For the JSON result.
    std::string jsonExtra;  // more members of the top object, each ",\"name\":value"
};

std::string ProgressLine(const FrameCounter& c, const UploadPlan& plan, long long ms) {
    return "frames sent " + std::to_string(c.framesSent) + "/" + std::to_string(plan.frames) +
           ", acknowledged " + std::to_string(c.framesAcknowledged) + "; items acknowledged " +
           std::to_string(c.itemsAcknowledged) + "/" + std::to_string(plan.items) + "; " + Seconds(ms);
}

void OnDiagnostic(Context& ctx, Job& job, const Diagnostic& d) {
    FrameCounter now;
    bool counted;
    {
        std::lock_guard<std::mutex> lock(job.m);
        counted = job.counter.OnMessage(d);
        if (!counted) job.lastProblem = d.text;
        now = job.counter;
    }
    if (!counted) {
        ctx.console->Err(job.prefix + ShowDiagnostic(d));
        return;
    }
    if (ctx.echoCounts) ctx.console->Err(job.prefix + ShowDiagnostic(d));
    if (ctx.plainProgress && d.kind == ADDIN_E_INFO)
        ctx.console->Err(job.prefix + ProgressLine(now, job.plan, MsSince(ctx.start)));
    else
        ctx.console->Refresh();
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
            job.callDone = true;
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
    job.callDone = true;  // no progress line after this
    SetOutcome(job, r, false);
    auto why = ctx.noResult.find(send.index);
    ctx.console->Out(job.prefix + ShowCall(kSendItemTable, a) + " -> " +
                     ShowResult(r, false, why == ctx.noResult.end() ? nullptr : why->second) +
                     "; " + Tally(job.Counts(), job.plan) + ", " + Seconds(MsSince(began)));
}

// What a ping proves, and the step after it.
std::string PingNote(const Context& ctx, Job& job) {
    const std::string at = job.scale.Label();
    const std::string wait = std::to_string(ctx.cl->timeout) + " ms";
    if (!job.hasResult) return std::string();
    switch (job.result) {
        case 0: {
            const long bytes = job.Counts().lastReadBytes;
            return "ping: something at " + at + " accepted the connection and answered within " + wait +
                   (bytes >= 0 ? " with " + std::to_string(bytes) + " byte" + (bytes == 1 ? "" : "s") : "") +
                   ". Another TCP service there could do the same; to see that it is the scale, "
                   "send something it shows: orvel-host --address " + job.scale.address +
                   " ticker \"Проверка\", and look at its display";
        }
        case 1:
            return "ping: nothing at " + at + " accepted the connection: check the address, the port "
                   "(the scale's own setting), its power and cable, and any firewall between";
        case 2:
            return "ping: the connection to " + at + " broke during the exchange: the scale, or "
                   "something between, closed or reset it";
        case 3:
            return "ping: something at " + at + " accepted the connection but did not answer within " +
                   wait + ": another service on that port, or a scale set to another protocol or "
                   "too busy; try a longer --timeout";
        default:
            return std::string();
    }
}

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

// Runs the checked script on one component; stops at the first statement
// the component refuses.
void RunScript(Context& ctx, Job& job) {
    Component& c = *job.component;
    std::map<std::string, Value> vars;
    Evaluator eval;
    eval.variable = [&vars](const std::string& name) {
        Value v = vars[name];
        if (v.kind == Value::kOmitted) v.kind = Value::kUndefined;  // declared, never set
        return v;
    };
    eval.property = [&c](const std::string& name, Value* out, std::string* error) {
        PropInfo p;
        if (c.FindProp(name, &p) && c.GetProperty(p, out)) return true;
        *error = "GetPropVal of " + name + " returned false";
        return false;
    };
    bool failed = false, stopped = false;
    auto stop = [&](int exit, const std::string& why) {
        job.exit = exit;
        job.resultText = why;
        stopped = true;
    };
    for (size_t k = 0; k < ctx.script.statements.size(); ++k) {
        const Statement& st = ctx.script.statements[k];
        const Resolved& res = ctx.resolved[k];
        const std::string where = job.prefix + ctx.scriptFile + ":" + std::to_string(st.line) + ": ";
        const std::string stoppedAt = "stopped at line " + std::to_string(st.line);
        std::vector<Value> args;
        std::string why;
        bool evaluated = true;
        if (st.kind != Statement::attach && st.kind != Statement::create)
            for (const Value& a : st.args) {
                Value v;
                if (!Evaluate(a, eval, &v, &why)) {
                    evaluated = false;
                    break;
                }
                args.push_back(v);
            }
        if (!evaluated) {
            ctx.console->Err(where + st.source + " -> " + why);
            stop(exitInput, stoppedAt);
            break;
        }
        switch (st.kind) {
            case Statement::setProp: {
                const long index = res.prop.index;
                if ((index == ctx.addressIndex && (ctx.cl->haveAddress || ctx.multi)) ||
                    (index == ctx.portIndex && (ctx.cl->havePort || ctx.multi))) {
                    ctx.console->Out(where + st.source + " -> kept " +
                                     (index == ctx.addressIndex ? job.scale.address
                                                                : std::to_string(job.scale.port)) +
                                     " from the command line");
                    break;
                }
                if (!c.SetProperty(res.prop, args[0])) {
                    ctx.console->Err(where + st.source + " -> refused: " + res.prop.name +
                                     " does not take " + ShowValue(args[0]) +
                                     " (SetPropVal returned false)");
                    stop(exitInput, stoppedAt);
                    break;
                }
                ctx.console->Out(where + st.source + " -> set");
                break;
            }
            case Statement::getProp: {
                Value v;
                if (!c.GetProperty(res.prop, &v)) {
                    ctx.console->Err(where + st.source + " -> GetPropVal returned false");
                    stop(exitInput, stoppedAt);
                    break;
                }
                vars[st.target] = v;
                ctx.console->Out(where + st.source + " -> " + ShowValue(v));
                break;
            }
            case Statement::call: {
                CallResult r = c.Call(res.method, args);
                Value v = r.hasValue ? r.value : Value();
                if (!r.hasValue) v.kind = Value::kUndefined;
                if (!st.target.empty()) vars[st.target] = v;
                ctx.console->Out(where + st.source + " -> " + ShowResult(r, res.addItem, res.noResult));
                if (!r.accepted) {
                    stop(exitScale, "refused at line " + std::to_string(st.line));
                    break;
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
            case Statement::message:
                ctx.console->Out(where + Utf16ToUtf8(Presentation(args[0])));
                break;
            case Statement::assign:
                vars[st.target] = args[0];
                break;
        }
        if (stopped) break;
    }
    job.callDone = true;
    if (!failed && !stopped) {
        job.hasResult = true;
        job.result = 0;
        job.resultText = "0 every call acknowledged";
    }
}

// "did you mean X?", saying which letters are Latin and which Cyrillic when
// X looks the same as the typed name.
std::string DidYouMean(const std::string& typed, const std::string& suggestion) {
    if (suggestion.empty()) return std::string();
    const std::string note = LookAlikeNote(typed, suggestion);
    return "; did you mean " + suggestion + "?" + (note.empty() ? "" : " (" + note + ")");
}

// Resolves every name of the script against the component before anything
// is sent; one error per fault with the script's file and line. Texts and
// dates the scale would not get as written, and an address the component
// cannot use, are warnings.
void ResolveScript(Context& ctx, Component& c, std::vector<std::string>* errors,
                   std::vector<std::string>* warnings) {
    ctx.resolved.assign(ctx.script.statements.size(), Resolved());
    const std::string& object = ctx.script.object;
    for (size_t k = 0; k < ctx.script.statements.size(); ++k) {
        const Statement& st = ctx.script.statements[k];
        Resolved& res = ctx.resolved[k];
        const std::string where = ctx.scriptFile + ":" + std::to_string(st.line) + ": ";

        // Property reads and enumeration values inside the values.
        std::function<void(const Value&)> walk = [&](const Value& v) {
            if (v.kind == Value::kProperty) {
                PropInfo p;
                if (!c.FindProp(v.name, &p))
                    errors->push_back(where + "the component has no property " + v.name +
                                      DidYouMean(v.name, c.SuggestProp(v.name)));
                else if (!p.readable)
                    errors->push_back(where + v.name + " cannot be read");
            } else if (v.kind == Value::kEnum && st.kind != Statement::attach) {
                errors->push_back(where + v.name + " is for ПодключитьВнешнююКомпоненту only");
            }
            for (const Value& p : v.parts) walk(p);
        };
        for (const Value& a : st.args) walk(a);

        switch (st.kind) {
            case Statement::setProp:
            case Statement::getProp: {
                if (!c.FindProp(st.member, &res.prop)) {
                    MethodInfo m;
                    std::string e = where + "the component has no property " + st.member;
                    if (c.FindMethod(st.member, &m))
                        e += "; it is a method: call it as " + object + "." + st.member + "(...)";
                    else
                        e += DidYouMean(st.member, c.SuggestProp(st.member));
                    errors->push_back(e);
                } else if (st.kind == Statement::setProp && !res.prop.writable) {
                    errors->push_back(where + st.member + " is read-only");
                } else if (st.kind == Statement::getProp && !res.prop.readable) {
                    errors->push_back(where + st.member + " cannot be read");
                } else if (st.kind == Statement::setProp && res.prop.index == ctx.addressIndex &&
                           !ctx.cl->haveAddress && !ctx.multi && st.args[0].kind == Value::kText &&
                           !IsDottedIPv4(Utf16ToUtf8(st.args[0].text))) {
                    warnings->push_back(where + "\"" + Utf16ToUtf8(st.args[0].text) +
                                        "\" is not a dotted IPv4 address; the component looks no "
                                        "names up, so the calls after it fail with result 1");
                }
                break;
            }
            case Statement::call: {
                if (!c.FindMethod(st.member, &res.method)) {
                    PropInfo p;
                    std::string e = where + "the component has no method " + st.member;
                    if (c.FindProp(st.member, &p))
                        e += "; it is a property";
                    else
                        e += DidYouMean(st.member, c.SuggestMethod(st.member));
                    errors->push_back(e);
                    break;
                }
                std::string why;
                if (!c.CheckArgs(res.method, st.args, &why)) errors->push_back(where + why);
                else if (!st.target.empty() && !res.method.hasRetVal)
                    errors->push_back(where + st.member +
                                      " is a procedure and gives no value; call it without '='");
                for (size_t a = 0; a < st.args.size(); ++a) {
                    const Value& v = st.args[a];
                    const std::string which = where + st.member + ", argument " + std::to_string(a + 1) + ": ";
                    if (v.kind == Value::kText) {
                        const std::string w = TextWarning(v.text);
                        if (!w.empty()) warnings->push_back(which + w);
                    } else if (v.kind == Value::kDate && !YearWarning(v.date.year).empty()) {
                        warnings->push_back(which + YearWarning(v.date.year));
                    }
                }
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
}

// In the order of their lines; messages without a line first.
void SortByLine(std::vector<std::string>* messages, const std::string& file) {
    std::stable_sort(messages->begin(), messages->end(), [&](const std::string& a, const std::string& b) {
        return MessageLine(a, file) < MessageLine(b, file);
    });
}

// Shows a file's warnings: all of them when checking, else the first 20
// and how many more.
void ShowWarnings(Console& console, const std::vector<std::string>& warnings, bool all,
                  const std::string& file) {
    const size_t most = all ? warnings.size() : 20;
    for (size_t k = 0; k < warnings.size() && k < most; ++k) console.Warn(warnings[k]);
    if (warnings.size() > most)
        console.Warn(std::to_string(warnings.size() - most) + " more warnings in " + file +
                     " (orvel-host check " + file + " shows them all)");
}

bool IsCsvName(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    for (char& ch : ext) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    return ext == ".csv";
}

ReadOptions InputOptions(const CommandLine& cl, bool all) {
    ReadOptions o;
    o.encoding = cl.encoding == "utf-8" ? Encoding::utf8
                 : cl.encoding == "cp1251" ? Encoding::cp1251 : Encoding::detect;
    o.allErrors = all;
    return o;
}

// Reads, decodes and parses a script; false when it cannot be read at all.
bool ReadScript(Context& ctx, const std::string& path) {
    std::string bytes, text, note, why;
    if (!ReadWholeFile(path, &bytes, &why)) {
        ctx.console->Error(path + ": cannot read the file: " + why);
        return false;
    }
    if (!DecodeText(bytes, InputOptions(*ctx.cl, false).encoding, &text, &note, &why)) {
        ctx.console->Error(path + ": " + why);
        return false;
    }
    if (note.find("Windows-1251") != std::string::npos) ctx.console->Err(path + ": " + note);
    ParseScript(text, path, &ctx.script);
    return true;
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
    for (const auto& n : kNoResult)
        if (first.FindMethod(n.method, &m)) ctx.noResult[m.index] = n.why.c_str();
    return exitOk;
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

// Ctrl-C during an upload: what each scale acknowledged so far.
void ReportInterrupted(Context& ctx) {
    Console& console = *ctx.console;
    console.EndStatus();
    console.Err("interrupted; what the component reported so far (the frame under way may or may "
                "not have reached the scale):");
    for (auto& j : ctx.jobs) {
        j->exit = exitInterrupted;
        j->resultText = "interrupted";
        console.Err("  " + j->scale.Label() + ": " + Tally(j->Counts(), j->plan));
    }
}

std::string JsonResult(Context& ctx, int exit) {
    const CommandLine& cl = *ctx.cl;
    auto list = [](const std::vector<std::string>& v) {
        std::string s = "[";
        for (size_t k = 0; k < v.size(); ++k) s += (k ? "," : "") + JsonString(v[k]);
        return s + "]";
    };
    std::string s = "{\"command\":" + JsonString(cl.command) + ",\"exit\":" + std::to_string(exit) +
                    ctx.jsonExtra + ",\"warnings\":" + list(ctx.console->warnings) +
                    ",\"errors\":" + list(ctx.console->errors);
    if (cl.command != "check" && cl.command != "info") {
        s += ",\"scales\":[";
        for (size_t k = 0; k < ctx.jobs.size(); ++k) {
            Job& j = *ctx.jobs[k];
            const FrameCounter c = j.Counts();
            std::string last;
            {
                std::lock_guard<std::mutex> lock(j.m);
                last = j.lastProblem;
            }
            s += std::string(k ? "," : "") + "{\"address\":" + JsonString(j.scale.address) +
                 ",\"port\":" + std::to_string(j.scale.port) +
                 ",\"result\":" + (j.hasResult ? std::to_string(j.result) : "null") +
                 ",\"meaning\":" + JsonString(j.hasResult ? ResultMeaning(j.result) : j.resultText) +
                 ",\"outcome\":" + JsonString(j.resultText) + ",\"lastMessage\":" + JsonString(last);
            if (ctx.upload)
                s += ",\"frames\":" + std::to_string(j.plan.frames) + ",\"framesSent\":" +
                     std::to_string(c.framesSent) + ",\"framesAcknowledged\":" +
                     std::to_string(c.framesAcknowledged) + ",\"items\":" + std::to_string(j.plan.items) +
                     ",\"itemsSent\":" + std::to_string(c.itemsSent) + ",\"itemsAcknowledged\":" +
                     std::to_string(c.itemsAcknowledged);
            s += "}";
        }
        s += "]";
    }
    return s + "}\n";
}

int Finish(Context& ctx) {
    int exit = exitOk;
    for (auto& j : ctx.jobs)
        if (j->exit != exitOk && (exit == exitOk || j->exit > exit)) exit = j->exit;
    if (!ctx.multi) return exit;
    ctx.console->Out("Summary:");
    int good = 0;
    for (auto& j : ctx.jobs) {
        std::string line = "  " + j->scale.Label();
        line.resize(24, ' ');
        line += j->resultText.empty() ? "no result" : j->resultText;
        std::string problem;
        {
            std::lock_guard<std::mutex> lock(j->m);
            problem = j->lastProblem;
        }
        if (j->exit != exitOk && !problem.empty()) line += ": " + problem;
        if (ctx.upload) line += "; " + Tally(j->Counts(), j->plan);
        if (j->exit == exitOk) ++good;
        ctx.console->Out(line);
    }
    ctx.console->Out(std::to_string(good) + " of " + std::to_string(ctx.jobs.size()) +
                     " scales done without a fault");
    return exit;
}

int RunCommand(Context& ctx, Library& library) {
    const CommandLine& cl = *ctx.cl;
    Console& console = *ctx.console;
    for (const std::string& w : cl.warnings) console.Warn(w);
    if (cl.command == "check") return RunCheck(ctx, library);

    // Inputs first: nothing is loaded or sent while a file is wrong.
    std::vector<std::string> inputWarnings;
    if (ctx.upload) {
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
    } else if (cl.command == "script") {
        ctx.scriptFile = cl.args[0];
        if (!ReadScript(ctx, cl.args[0])) return exitInput;
        ctx.echoCounts = true;  // a script turns SocketLog on to see the counts
    } else if (cl.command != "info") {
        std::string why;
        if (!BuildCall(cl, &ctx.method, &ctx.args, &why, &inputWarnings)) {
            console.Error("orvel-host: " + why);
            return exitUsage;
        }
    }

    std::vector<ScaleAddress> scales;
    if (!cl.scalesFile.empty()) {
        std::string text, why;
        if (!ReadWholeFile(cl.scalesFile, &text, &why)) {
            console.Error(cl.scalesFile + ": cannot read the file: " + why);
            return exitInput;
        }
        std::vector<std::string> errors, warnings;
        const bool ok = ParseScalesFile(text, cl.scalesFile, cl.port, &scales, &errors, &warnings);
        for (const std::string& w : warnings) console.Warn(w);
        if (!ok) {
            for (const std::string& e : errors) console.Error(e);
            return exitInput;
        }
        ctx.multi = true;
    } else {
        ScaleAddress s;
        s.address = cl.address;
        s.port = cl.port;
        scales.push_back(s);
    }

    const int made = MakeComponents(ctx, library, scales);
    if (made != exitOk) {
        for (const std::string& e : ctx.script.errors) console.Error(e);
        return made;
    }
    Component& first = *ctx.jobs[0]->component;
    const std::string& path = ctx.library;

    if (cl.command == "info") {
        console.Out("Library: " + path);
        console.Out("Class names: " + library.ClassNames());
        console.Out("Extension name: " + first.ExtensionName());
        console.Out("Version: " + std::to_string(first.Version()));
        fputs(first.Describe().c_str(), cl.json ? stderr : stdout);
        ctx.jsonExtra = ",\"library\":" + JsonString(path) + ",\"classNames\":" +
                        JsonString(library.ClassNames()) + ",\"extension\":" +
                        JsonString(first.ExtensionName()) + ",\"version\":" +
                        std::to_string(first.Version());
        return exitOk;
    }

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
    if (cl.command == "script") {
        std::vector<std::string> errors = ctx.script.errors;
        ResolveScript(ctx, first, &errors, &inputWarnings);
        SortByLine(&errors, ctx.scriptFile);
        SortByLine(&inputWarnings, ctx.scriptFile);
        if (!errors.empty()) {
            ShowWarnings(console, inputWarnings, false, ctx.scriptFile);
            for (const std::string& e : errors) console.Error(e);
            return exitInput;
        }
    }
    ShowWarnings(console, inputWarnings, false, ctx.scriptFile.empty() ? "the command" : ctx.scriptFile);

    // The link settings, through the properties as a script sets them.
    const char* propNames[] = {kAddressProp, "ScalesPort", "SocketTimeout", "SocketLog"};
    PropInfo props[4];
    for (int k = 0; k < 4; ++k)
        if (!first.FindProp(propNames[k], &props[k])) {
            console.Error("orvel-host: " + path + " has no property " + propNames[k]);
            return exitLibrary;
        }
    for (auto& j : ctx.jobs) {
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
        const UploadPlan& plan = ctx.jobs[0]->plan;
        const int most = static_cast<int>(kMaxRecordsPerFrame);
        if (cl.batch > most)
            console.Err("note: a frame holds at most " + std::to_string(most) +
                        " records; the component sends " + std::to_string(most) + " to a frame");
        console.Err("uploading " + std::to_string(plan.items) + " of " +
                    std::to_string(ctx.table.rows.size()) + " items from " + cl.args[0] + " in " +
                    std::to_string(plan.frames) + " frames of up to " +
                    std::to_string(cl.batch < most ? cl.batch : most) + " items" +
                    (ctx.multi ? " to each of " + std::to_string(ctx.jobs.size()) + " scales" : ""));
        CatchInterrupt();
        console.SetStatus([&ctx]() -> std::string {
            size_t done = 0;
            FrameCounter sum;
            UploadPlan plan;
            for (auto& j : ctx.jobs) {
                done += j->callDone ? 1 : 0;
                const FrameCounter c = j->Counts();
                sum.framesSent += c.framesSent;
                sum.framesAcknowledged += c.framesAcknowledged;
                sum.itemsAcknowledged += c.itemsAcknowledged;
                plan.frames += j->plan.frames;
                plan.items += j->plan.items;
            }
            if (done == ctx.jobs.size()) return std::string();
            std::string s = ctx.multi ? "scales " + std::to_string(done) + "/" +
                                            std::to_string(ctx.jobs.size()) + " done, "
                                      : std::string();
            return s + ProgressLine(sum, plan, MsSince(ctx.start));
        });
    }

    // Each scale's calls on a thread of its own; this thread waits for them
    // all, waking for the status clock and Ctrl-C only during an upload.
    ctx.start = Clock::now();
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    size_t finished = 0;
    std::vector<std::thread> threads;
    for (auto& j : ctx.jobs) {
        Job* job = j.get();
        threads.emplace_back([&ctx, job, &cl, &doneMutex, &doneSignal, &finished]() {
            if (ctx.upload) RunUpload(ctx, *job);
            else if (cl.command == "script") RunScript(ctx, *job);
            else RunCall(ctx, *job);
            {
                std::lock_guard<std::mutex> lock(doneMutex);
                ++finished;
            }
            doneSignal.notify_all();
        });
    }
    {
        std::unique_lock<std::mutex> lock(doneMutex);
        while (finished < ctx.jobs.size()) {
            if (!ctx.upload) {
                doneSignal.wait(lock);
                continue;
            }
            doneSignal.wait_for(lock, std::chrono::milliseconds(250));
            if (g_interrupted) {
                lock.unlock();
                ReportInterrupted(ctx);
                for (auto& t : threads) t.detach();  // each still in a call that cannot be cut short
                return exitInterrupted;
            }
            lock.unlock();
            console.Refresh();
            lock.lock();
        }
    }
    for (auto& t : threads) t.join();
    console.EndStatus();
    return Finish(ctx);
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
