#include "tools/host/run_script.h"

#include <functional>
#include <map>

#include "commands/commands.h"
#include "tools/host/contract.h"
#include "tools/host/commands.h"
#include "tools/host/dates.h"
#include "tools/host/scales_file.h"
#include "tools/host/cli.h"
#include "tools/host/probe.h"
#include "tools/host/report.h"
#include "tools/host/session.h"
#include "tools/host/text.h"
#include "tools/host/textfile.h"
#include "tools/lang/lang.h"

namespace host {

using lang::Msg;
using lang::Say;

namespace {

// "did you mean X?", saying which letters are Latin and which Cyrillic when
// X looks the same as the typed name.
std::string DidYouMean(const std::string& typed, const std::string& suggestion) {
    if (suggestion.empty()) return std::string();
    const std::string note = LookAlikeNote(typed, suggestion);
    return Say(Msg::didYouMean, {suggestion}) + (note.empty() ? "" : " (" + note + ")");
}

// One statement's names, checked; its faults and warnings with `where`,
// its file and line, in front.
struct Resolver {
    Context& ctx;
    Component& c;
    std::vector<std::string>* errors;
    std::vector<std::string>* warnings;

    void Values(const Statement& st, const std::string& where);
    void Property(const Statement& st, Resolved& res, const std::string& where);
    void Call(const Statement& st, Resolved& res, const std::string& where);
    void Create(const Statement& st, const std::string& where);
};

// Property reads and enumeration values inside the values.
void Resolver::Values(const Statement& st, const std::string& where) {
    std::function<void(const Value&)> walk = [&](const Value& v) {
        if (v.kind == Value::kProperty) {
            PropInfo p;
            if (!c.FindProp(v.name, &p))
                errors->push_back(where + Say(Msg::scriptNoProperty, {v.name}) +
                                  DidYouMean(v.name, c.SuggestProp(v.name)));
            else if (!p.readable)
                errors->push_back(where + Say(Msg::scriptCannotRead, {v.name}));
        } else if (v.kind == Value::kEnum && st.kind != Statement::attach) {
            errors->push_back(where + Say(Msg::scriptEnumOnlyAttach, {v.name}));
        }
        for (const Value& p : v.parts) walk(p);
    };
    for (const Value& a : st.args) walk(a);
}

void Resolver::Property(const Statement& st, Resolved& res, const std::string& where) {
    if (!c.FindProp(st.member, &res.prop)) {
        MethodInfo m;
        std::string e = where + Say(Msg::scriptNoProperty, {st.member});
        if (c.FindMethod(st.member, &m))
            e += Say(Msg::scriptIsMethod, {ctx.script.object, st.member});
        else
            e += DidYouMean(st.member, c.SuggestProp(st.member));
        errors->push_back(e);
    } else if (st.kind == Statement::setProp && !res.prop.writable) {
        errors->push_back(where + Say(Msg::scriptReadOnly, {st.member}));
    } else if (st.kind == Statement::getProp && !res.prop.readable) {
        errors->push_back(where + Say(Msg::scriptCannotRead, {st.member}));
    } else if (st.kind == Statement::setProp && res.prop.index == ctx.addressIndex &&
               !ctx.cl->haveAddress && !ctx.multi && st.args[0].kind == Value::kText &&
               !IsDottedIPv4(Utf16ToUtf8(st.args[0].text))) {
        warnings->push_back(where + Say(Msg::scriptAddressNotDotted, {Utf16ToUtf8(st.args[0].text)}));
    }
}

void Resolver::Call(const Statement& st, Resolved& res, const std::string& where) {
    if (!c.FindMethod(st.member, &res.method)) {
        PropInfo p;
        std::string e = where + Say(Msg::scriptNoMethod, {st.member});
        if (c.FindProp(st.member, &p))
            e += Say(Msg::scriptIsProperty);
        else
            e += DidYouMean(st.member, c.SuggestMethod(st.member));
        errors->push_back(e);
        return;
    }
    std::string why;
    if (!c.CheckArgs(res.method, st.args, &why)) errors->push_back(where + why);
    else if (!st.target.empty() && !res.method.hasRetVal)
        errors->push_back(where + Say(Msg::scriptProcedureValue, {st.member}));
    const std::string method = c.MethodName(res.method.index);
    for (size_t a = 0; a < st.args.size(); ++a) {
        const Value& v = st.args[a];
        const std::string which = where + Say(Msg::argOf, {st.member, std::to_string(a + 1)});
        NumberRule rule;
        if (v.kind == Value::kNumber && NumberRuleOf(method, a, &rule)) {
            // The same rule and warnings as the command line's.
            NumberArg n;
            n.whole = v.number;
            n.fractional = !v.written.empty();
            n.written = n.fractional ? v.written : std::to_string(v.number);
            int64_t sent = 0;
            std::string warning, error;
            if (!ApplyNumberRule(rule, n, &sent, &warning, &error)) errors->push_back(which + error);
            else if (!warning.empty()) warnings->push_back(which + warning);
        } else if (v.kind == Value::kNumber && !v.written.empty()) {
            warnings->push_back(which + Say(Msg::warnNumberTruncated, {v.written, std::to_string(v.number)}));
        } else if (v.kind == Value::kText) {
            const std::string w = TextWarning(v.text);
            if (!w.empty()) warnings->push_back(which + w);
        } else if (v.kind == Value::kDate && !YearWarning(v.date.year).empty()) {
            warnings->push_back(which + YearWarning(v.date.year));
        }
    }
    res.addItem = res.method.index == ctx.addItemIndex;
    res.barcode = res.method.index == ctx.barcodeIndex;
    if (ctx.noResult.count(res.method.index)) res.noResult = ctx.noResult[res.method.index];
}

// AddIn.<name given when attaching>.<class>
void Resolver::Create(const Statement& st, const std::string& where) {
    const std::string text = Utf16ToUtf8(st.args[0].text);
    const size_t a = text.find('.'), b = text.rfind('.');
    if (a == std::string::npos || a == b || FoldCase(text.substr(0, a)) != "addin") {
        errors->push_back(where + Say(Msg::scriptNewNeeds, {text}));
        return;
    }
    const std::string cls = text.substr(b + 1);
    const std::string names = "|" + ctx.classNames + "|";
    if (names.find("|" + cls + "|") == std::string::npos)
        errors->push_back(where + Say(Msg::scriptClassOffered, {ctx.classNames, cls}));
}

// The script run on one component: its variables, and whether a call has
// failed (the run goes on) or a statement stopped it.
struct ScriptRun {
    Context& ctx;
    Job& job;
    Component& c;
    std::map<std::string, Value> vars;
    Evaluator eval;
    bool failed = false, stopped = false, closed = false;

    ScriptRun(Context& x, Job& j);
    void Stop(int exit, const std::string& why) {
        job.exit = exit;
        job.resultText = why;
        stopped = true;
    }
    bool Arguments(const Statement& st, const std::string& where, std::vector<Value>* args);
    void Do(const Statement& st, const Resolved& res, const std::vector<Value>& args,
                    const std::string& where);
    void SetProp(const Statement& st, const Resolved& res, const Value& v, const std::string& where);
    bool SetSocketLog(const Resolved& res, const Value& v);
    void GetProp(const Statement& st, const Resolved& res, const std::string& where);
    void Call(const Statement& st, const Resolved& res, const std::vector<Value>& args,
              const std::string& where);
};

ScriptRun::ScriptRun(Context& x, Job& j) : ctx(x), job(j), c(*j.component) {
    eval.variable = [this](const std::string& name) {
        Value v = vars[name];
        if (v.kind == Value::kOmitted) v.kind = Value::kUndefined;  // declared, never set
        return v;
    };
    eval.property = [this](const std::string& name, Value* out, std::string* error) {
        PropInfo p;
        if (c.FindProp(name, &p) && p.index == ctx.socketLogIndex) {
            *out = job.scriptSocketLog;
            return true;
        }
        if (c.FindProp(name, &p) && c.GetProperty(p, out)) return true;
        *error = Say(Msg::scriptGetOfFailed, {name});
        return false;
    };
}

// The statement's values; false, and the run stopped, when one cannot be
// had.
bool ScriptRun::Arguments(const Statement& st, const std::string& where, std::vector<Value>* args) {
    if (st.kind == Statement::attach || st.kind == Statement::create) return true;
    std::string why;
    for (const Value& a : st.args) {
        Value v;
        if (!Evaluate(a, eval, &v, &why)) {
            ctx.console->Err(where + st.source + " -> " + why);
            Stop(exitInput, Say(Msg::scriptStoppedAt, {std::to_string(st.line)}));
            return false;
        }
        args->push_back(v);
    }
    return true;
}

void ScriptRun::SetProp(const Statement& st, const Resolved& res, const Value& v, const std::string& where) {
    const long index = res.prop.index;
    if ((index == ctx.addressIndex && (ctx.cl->haveAddress || ctx.multi)) ||
        (index == ctx.portIndex && (ctx.cl->havePort || ctx.multi))) {
        ctx.console->Out(where + st.source + " -> " +
                         Say(Msg::scriptKept, {index == ctx.addressIndex ? job.scale.address : std::to_string(job.scale.port)}));
        return;
    }
    const bool set = index == ctx.socketLogIndex ? SetSocketLog(res, v) : c.SetProperty(res.prop, v);
    if (!set) {
        ctx.console->Err(where + st.source + " -> " + Say(Msg::scriptRefusedProp, {res.prop.name, ShowValue(v)}));
        Stop(exitInput, Say(Msg::scriptStoppedAt, {std::to_string(st.line)}));
        return;
    }
    ctx.console->Out(where + st.source + " -> " + Say(Msg::scriptSet));
}

// The component takes the script's SocketLog as it would (and may refuse
// it), then gets it back on: orvel-host counts frames from its messages.
// The script's value says whether the counts are shown.
bool ScriptRun::SetSocketLog(const Resolved& res, const Value& v) {
    if (!c.SetProperty(res.prop, v)) return false;
    Value taken;
    if (c.GetProperty(res.prop, &taken)) job.scriptSocketLog = taken;
    job.echoCounts = taken.kind == Value::kBoolean ? taken.boolean : taken.kind == Value::kNumber && taken.number != 0;
    Value on;
    on.kind = Value::kBoolean;
    on.boolean = true;
    c.SetProperty(res.prop, on);
    return true;
}

void ScriptRun::GetProp(const Statement& st, const Resolved& res, const std::string& where) {
    Value v = job.scriptSocketLog;
    if (res.prop.index != ctx.socketLogIndex && !c.GetProperty(res.prop, &v)) {
        ctx.console->Err(where + st.source + " -> " + Say(Msg::scriptGetFailed));
        Stop(exitInput, Say(Msg::scriptStoppedAt, {std::to_string(st.line)}));
        return;
    }
    vars[st.target] = v;
    ctx.console->Out(where + st.source + " -> " + ShowValue(v));
}

// A refused call stops the run; the first call that fails is the job's
// result, and the run goes on.
void ScriptRun::Call(const Statement& st, const Resolved& res, const std::vector<Value>& args,
                     const std::string& where) {
    const int closedBefore = job.Counts().framesClosed;
    CallResult r = c.Call(res.method, args);
    // Answered only by the scale closing: result 0 all the same.
    const bool answeredByClose = job.Counts().framesClosed > closedBefore && r.hasValue &&
                                 r.value.kind == Value::kNumber && r.value.number == 0;
    closed = closed || answeredByClose;
    Value v = r.hasValue ? r.value : Value();
    if (!r.hasValue) v.kind = Value::kUndefined;
    if (!st.target.empty()) vars[st.target] = v;
    // The first acknowledged call's answer is looked at now: what is not a
    // scale, or may be a refusal, ends the run here.
    std::vector<std::string> answer;
    if (r.hasValue && r.value.kind == Value::kNumber && r.value.number == 0 && !answeredByClose && !res.addItem)
        answer = CheckAnswer(ctx, job, job.Counts().lastReadBytes, ctx.cl->log);
    ctx.console->Out(where + st.source + " -> " + ShowResult(r, res.addItem, res.noResult, answeredByClose, ZeroMeaning(job)));
    for (const std::string& line : answer) ctx.console->Out(line);
    if (job.notScale) {
        Stop(exitScale, job.resultText);
        return;
    }
    if (!r.accepted) {
        Stop(exitScale, Say(Msg::scriptRefusedAt, {std::to_string(st.line)}));
        return;
    }
    const bool bad = r.procedure ? false
                     : r.hasValue ? (r.value.kind == Value::kNumber && r.value.number != 0)
                                  : !res.barcode;
    if (bad && !failed && r.hasValue && r.value.number == resultConnectFailed) ExplainConnectFailure(ctx, job);
    if (bad && !failed) {
        failed = true;
        job.exit = exitScale;
        job.hasResult = r.hasValue;
        job.result = r.hasValue ? static_cast<long>(r.value.number) : 0;
        job.resultText = Say(Msg::scriptLineResult, {std::to_string(st.line), ShowResult(r, res.addItem)});
    }
}

void ScriptRun::Do(const Statement& st, const Resolved& res, const std::vector<Value>& args,
                           const std::string& where) {
    switch (st.kind) {
        case Statement::setProp:
            SetProp(st, res, args[0], where);
            break;
        case Statement::getProp:
            GetProp(st, res, where);
            break;
        case Statement::call:
            Call(st, res, args, where);
            break;
        case Statement::create:
            ctx.console->Out(where + st.source + " -> " +
                             Say(Msg::scriptCreated, {c.ExtensionName(), std::to_string(c.Version())}));
            break;
        case Statement::attach: {
            Value t;
            t.kind = Value::kBoolean;
            t.boolean = true;
            if (!st.target.empty()) vars[st.target] = t;
            ctx.console->Out(where + st.source + " -> " + Say(Msg::scriptAttached));
            break;
        }
        case Statement::message:
            ctx.console->Out(where + Utf16ToUtf8(Presentation(args[0])));
            break;
        case Statement::assign:
            vars[st.target] = args[0];
            break;
    }
}

}  // namespace

bool ReadScript(Context& ctx, const std::string& path) {
    TextFile file;
    std::string why;
    if (!ReadTextFile(path, InputOptions(*ctx.cl, false).encoding, &file, &why)) {
        ctx.console->Error(why);
        return false;
    }
    if (file.cp1251 || file.utf16) ctx.console->Err(path + ": " + file.note);
    ParseScript(file.utf8, path, &ctx.script);
    return true;
}

void ResolveScript(Context& ctx, Component& c, std::vector<std::string>* errors,
                   std::vector<std::string>* warnings) {
    ctx.resolved.assign(ctx.script.statements.size(), Resolved());
    Resolver r{ctx, c, errors, warnings};
    for (size_t k = 0; k < ctx.script.statements.size(); ++k) {
        const Statement& st = ctx.script.statements[k];
        const std::string where = ctx.inputFile + ":" + std::to_string(st.line) + ": ";
        r.Values(st, where);
        if (st.kind == Statement::setProp || st.kind == Statement::getProp)
            r.Property(st, ctx.resolved[k], where);
        else if (st.kind == Statement::call)
            r.Call(st, ctx.resolved[k], where);
        else if (st.kind == Statement::create)
            r.Create(st, where);
    }
}

void RunScript(Context& ctx, Job& job) {
    ScriptRun run(ctx, job);
    for (size_t k = 0; k < ctx.script.statements.size() && !run.stopped; ++k) {
        const Statement& st = ctx.script.statements[k];
        const std::string where = job.prefix + ctx.inputFile + ":" + std::to_string(st.line) + ": ";
        std::vector<Value> args;
        if (!run.Arguments(st, where, &args)) break;
        run.Do(st, ctx.resolved[k], args, where);
    }
    job.callDone = true;
    // Answers of calls that gave no 0 are looked at here, if none was yet.
    if (job.Counts().framesAcknowledged > 0)
        for (const std::string& line : CheckAnswer(ctx, job, job.Counts().mostReadBytes, ctx.cl->log)) ctx.console->Out(line);
    if (!run.failed && !run.stopped && !job.notScale) {
        job.hasResult = true;
        job.result = 0;
        job.closed = run.closed;
        job.exit = run.closed ? exitClosed : exitOk;
        job.resultText = run.closed ? "0 " + Say(Msg::resultClosed) : Say(Msg::scriptAllAcknowledged);
    }
}

}  // namespace host
