/*
 * Takes a run from its list of scales to components ready for their calls. MakeComponents has to
 * come first: it opens the library and fills ctx.jobs, and the other steps then use ctx.jobs[0]
 * without testing that it exists. The steps share the Context, which keeps the library path, the
 * indexes found and the jobs. Names are looked up on the first component alone, as all the
 * components come from one library. A step that fails writes the reason to the console and returns
 * the exit code for it.
 */
#include "tools/host/setup.h"

#include "tools/host/contract.h"
#include "tools/host/library_path.h"
#include "tools/host/report.h"
#include "tools/host/run_script.h"
#include "tools/host/session.h"
#include "tools/host/sink.h"
#include "tools/host/text.h"
#include "tools/lang/lang.h"
#include "tools/lang/out.h"

namespace host {

using lang::Msg;
using lang::Say;

// Loads the library and makes one component per scale address.
int MakeComponents(Context& ctx, Library& library, const std::vector<ScaleAddress>& scales) {
    const CommandLine& cl = *ctx.cl;
    ctx.library = cl.library.empty() ? DefaultLibraryPath() : cl.library;
    std::string why;
    if (!library.Open(ctx.library, &why)) {
        // The hint to name a library is added only when the default path was tried.
        ctx.console->Error("orvel-host: " + why + (cl.library.empty() ? Say(Msg::libNameIt) : ""));
        return exitLibrary;
    }
    for (const ScaleAddress& s : scales) {
        std::unique_ptr<Job> job(new Job);
        Job* j = job.get();
        j->scale = s;
        j->prefix = ctx.multi ? "[" + s.Label() + "] " : "";
        // The callback keeps the bare Job pointer and a reference to ctx. The Job is on the heap,
        // so its address stays the same when the unique_ptr moves into ctx.jobs below; ctx must
        // outlive the components.
        j->sink.reset(new MessageSink([&ctx, j](const Diagnostic& d) { OnDiagnostic(ctx, *j, d); }));
        j->component.reset(new Component(library, j->sink.get(), &j->memory));
        // On failure the current job goes with its unique_ptr, while those made for earlier
        // addresses stay in ctx.jobs.
        if (!j->component->Create(cl.locale, &why)) {
            ctx.console->Error("orvel-host: " + ctx.library + ": " + why);
            return exitLibrary;
        }
        ctx.jobs.push_back(std::move(job));
    }
    // Needs at least one address in scales, or there is no first job to ask.
    Component& first = *ctx.jobs[0]->component;
    ctx.log->Write(Say(Msg::logLibrary, {ctx.library, first.ExtensionName(), std::to_string(first.Version())}));
    ctx.classNames = library.ClassNames();
    MethodInfo m;
    // A name the library lacks is no error here: its index stays -1, and CheckNames or
    // ApplySettings reports it if the command needs it.
    if (first.FindMethod(MethodName(methAddItem), &m)) ctx.addItemIndex = m.index;
    if (first.FindMethod(MethodName(methSendBarCode), &m)) ctx.barcodeIndex = m.index;
    PropInfo p;
    if (first.FindProp(PropName(propScalesIPAddress), &p)) ctx.addressIndex = p.index;
    if (first.FindProp(PropName(propScalesPort), &p)) ctx.portIndex = p.index;
    if (first.FindProp(PropName(propSocketLog), &p)) ctx.socketLogIndex = p.index;
    FindNoResultReasons(first, &ctx.noResult);
    return exitOk;
}

// info: what the library and its component say of themselves.
int ShowInfo(Context& ctx, Library& library) {
    Console& console = *ctx.console;
    Component& first = *ctx.jobs[0]->component;
    const std::string& path = ctx.library;
    console.Out(Say(Msg::infoLibrary, {path}));
    console.Out(Say(Msg::infoClassNames, {library.ClassNames()}));
    console.Out(Say(Msg::infoExtension, {first.ExtensionName()}));
    console.Out(Say(Msg::infoVersion, {std::to_string(first.Version())}));
    // With JSON asked for, the description goes to stderr and so stays out of stdout.
    lang::Print(ctx.cl->json ? stderr : stdout, first.Describe());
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
    const std::string needed[] = {MethodName(methAddItem), MethodName(methSendItemTable)};
    if (ctx.upload)
        for (const std::string& name : needed)
            if (!first.FindMethod(name, &m)) {
                console.Error("orvel-host: " + Say(Msg::libNoMethod, {path, name}));
                return exitLibrary;
            }
    // Empty unless the command is a single call. CheckArgs needs the MethodInfo that FindMethod
    // has just filled, so the name is checked first.
    if (!ctx.method.empty()) {
        if (!first.FindMethod(ctx.method, &m)) {
            console.Error("orvel-host: " + Say(Msg::libNoMethod, {path, ctx.method}));
            return exitLibrary;
        }
        if (!first.CheckArgs(m, ctx.args, &why)) {
            console.Error("orvel-host: " + why);
            return exitLibrary;
        }
    }
    if (ctx.cl->kind == CommandKind::script) {
        // A copy, so the parser's own list stays as it was. ResolveScript adds the unknown names
        // to it, and the sort then puts both kinds in the order of the script's lines.
        std::vector<std::string> errors = ctx.script.errors;
        ResolveScript(ctx, first, &errors, &in->warnings);
        SortByLine(&errors, ctx.inputFile);
        SortByLine(&in->warnings, ctx.inputFile);
        if (!errors.empty()) {
            // Warnings are shown on this path too, ahead of the errors, because the return skips
            // the call at the end.
            ShowWarnings(console, in->warnings, false, ctx.inputFile);
            for (const std::string& e : errors) console.Error(e);
            return exitInput;
        }
    }
    ShowWarnings(console, in->warnings, false, ctx.inputFile.empty() ? ctx.cl->command : ctx.inputFile);
    return exitOk;
}

// The link settings, through the properties as a script sets them. A
// script keeps its own address and port unless the command line or a
// scales file gives them.
int ApplySettings(Context& ctx) {
    const CommandLine& cl = *ctx.cl;
    Component& first = *ctx.jobs[0]->component;
    // The order matters: the loop below sets props[0] to props[3] by position.
    const std::string propNames[] = {PropName(propScalesIPAddress), PropName(propScalesPort),
                                     PropName(propSocketTimeout), PropName(propSocketLog)};
    PropInfo props[4];
    // All four are looked up before any is set, so a missing one ends the step with every
    // component unchanged. The timeout property is required even when no timeout was given.
    for (int k = 0; k < 4; ++k)
        if (!first.FindProp(propNames[k], &props[k])) {
            ctx.console->Error("orvel-host: " + Say(Msg::libNoProperty, {ctx.library, propNames[k]}));
            return exitLibrary;
        }
    const bool script = cl.kind == CommandKind::script;
    for (auto& j : ctx.jobs) {
        Component& c = *j->component;
        Value v;
        // With several scales each job must get its own address, even in a script. A script for
        // one scale with only the port on the command line keeps its address and has its port
        // replaced.
        if (!script || ctx.multi || cl.haveAddress) {
            v.kind = Value::kText;
            Utf8ToUtf16(j->scale.address, &v.text);
            c.SetProperty(props[0], v);
        }
        if (!script || ctx.multi || cl.havePort) {
            // Starting from a fresh Value drops the address text left from the step above.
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
        // Every scale command counts its frames from the byte-count
        // messages, whatever a script sets: an answer of 0 bytes is the
        // scale closing. A script reads back what it set.
        {
            // Read before the property is turned on below; the other way round the job would
            // remember true instead of the component's own setting.
            c.GetProperty(props[3], &j->scriptSocketLog);
            v = Value();
            v.kind = Value::kBoolean;
            v.boolean = true;
            c.SetProperty(props[3], v);
        }
    }
    return exitOk;
}

}  // namespace host
