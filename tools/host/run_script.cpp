#include "tools/host/run_script.h"

#include <functional>
#include <map>

#include "tools/host/cli.h"
#include "tools/host/report.h"
#include "tools/host/session.h"
#include "tools/host/text.h"

namespace host {

namespace {

// "did you mean X?", saying which letters are Latin and which Cyrillic when
// X looks the same as the typed name.
std::string DidYouMean(const std::string& typed, const std::string& suggestion) {
    if (suggestion.empty()) return std::string();
    const std::string note = LookAlikeNote(typed, suggestion);
    return "; did you mean " + suggestion + "?" + (note.empty() ? "" : " (" + note + ")");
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
}

void Resolver::Property(const Statement& st, Resolved& res, const std::string& where) {
    if (!c.FindProp(st.member, &res.prop)) {
        MethodInfo m;
        std::string e = where + "the component has no property " + st.member;
        if (c.FindMethod(st.member, &m))
            e += "; it is a method: call it as " + ctx.script.object + "." + st.member + "(...)";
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
}

void Resolver::Call(const Statement& st, Resolved& res, const std::string& where) {
    if (!c.FindMethod(st.member, &res.method)) {
        PropInfo p;
        std::string e = where + "the component has no method " + st.member;
        if (c.FindProp(st.member, &p))
            e += "; it is a property";
        else
            e += DidYouMean(st.member, c.SuggestMethod(st.member));
        errors->push_back(e);
        return;
    }
    std::string why;
    if (!c.CheckArgs(res.method, st.args, &why)) errors->push_back(where + why);
    else if (!st.target.empty() && !res.method.hasRetVal)
        errors->push_back(where + st.member + " is a procedure and gives no value; call it without '='");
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
}

// AddIn.<name given when attaching>.<class>
void Resolver::Create(const Statement& st, const std::string& where) {
    const std::string text = Utf16ToUtf8(st.args[0].text);
    const size_t a = text.find('.'), b = text.rfind('.');
    if (a == std::string::npos || a == b || FoldCase(text.substr(0, a)) != "addin") {
        errors->push_back(where + "Новый needs \"AddIn.<name>.<class>\", not \"" + text + "\"");
        return;
    }
    const std::string cls = text.substr(b + 1);
    const std::string names = "|" + ctx.classNames + "|";
    if (names.find("|" + cls + "|") == std::string::npos)
        errors->push_back(where + "the library offers the class " + ctx.classNames + ", not " + cls);
}

// The script run on one component: its variables, and whether a call has
// failed (the run goes on) or a statement stopped it.
struct ScriptRun {
    Context& ctx;
    Job& job;
    Component& c;
    std::map<std::string, Value> vars;
    Evaluator eval;
    bool failed = false, stopped = false;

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
        if (c.FindProp(name, &p) && c.GetProperty(p, out)) return true;
        *error = "GetPropVal of " + name + " returned false";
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
            Stop(exitInput, "stopped at line " + std::to_string(st.line));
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
        ctx.console->Out(where + st.source + " -> kept " +
                         (index == ctx.addressIndex ? job.scale.address : std::to_string(job.scale.port)) +
                         " from the command line");
        return;
    }
    if (!c.SetProperty(res.prop, v)) {
        ctx.console->Err(where + st.source + " -> refused: " + res.prop.name + " does not take " +
                         ShowValue(v) + " (SetPropVal returned false)");
        Stop(exitInput, "stopped at line " + std::to_string(st.line));
        return;
    }
    ctx.console->Out(where + st.source + " -> set");
}

void ScriptRun::GetProp(const Statement& st, const Resolved& res, const std::string& where) {
    Value v;
    if (!c.GetProperty(res.prop, &v)) {
        ctx.console->Err(where + st.source + " -> GetPropVal returned false");
        Stop(exitInput, "stopped at line " + std::to_string(st.line));
        return;
    }
    vars[st.target] = v;
    ctx.console->Out(where + st.source + " -> " + ShowValue(v));
}

// A refused call stops the run; the first call that fails is the job's
// result, and the run goes on.
void ScriptRun::Call(const Statement& st, const Resolved& res, const std::vector<Value>& args,
                     const std::string& where) {
    CallResult r = c.Call(res.method, args);
    Value v = r.hasValue ? r.value : Value();
    if (!r.hasValue) v.kind = Value::kUndefined;
    if (!st.target.empty()) vars[st.target] = v;
    ctx.console->Out(where + st.source + " -> " + ShowResult(r, res.addItem, res.noResult));
    if (!r.accepted) {
        Stop(exitScale, "refused at line " + std::to_string(st.line));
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
            ctx.console->Out(where + st.source + " -> the component, extension " + c.ExtensionName() +
                             ", version " + std::to_string(c.Version()));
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
}

}  // namespace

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

void ResolveScript(Context& ctx, Component& c, std::vector<std::string>* errors,
                   std::vector<std::string>* warnings) {
    ctx.resolved.assign(ctx.script.statements.size(), Resolved());
    Resolver r{ctx, c, errors, warnings};
    for (size_t k = 0; k < ctx.script.statements.size(); ++k) {
        const Statement& st = ctx.script.statements[k];
        const std::string where = ctx.scriptFile + ":" + std::to_string(st.line) + ": ";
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
        const std::string where = job.prefix + ctx.scriptFile + ":" + std::to_string(st.line) + ": ";
        std::vector<Value> args;
        if (!run.Arguments(st, where, &args)) break;
        run.Do(st, ctx.resolved[k], args, where);
    }
    job.callDone = true;
    if (!run.failed && !run.stopped) {
        job.hasResult = true;
        job.result = 0;
        job.resultText = "0 every call acknowledged";
    }
}

}  // namespace host
