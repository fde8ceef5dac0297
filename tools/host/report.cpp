#include "tools/host/report.h"

#include <stdio.h>

#include <algorithm>
#include <mutex>

#include "commands/commands.h"
#include "commands/layouts.h"
#include "tools/host/session.h"
#include "tools/host/advice.h"
#include "tools/host/contract.h"
#include "tools/host/text.h"
#include "tools/lang/lang.h"

namespace host {

using lang::Msg;
using lang::Say;

namespace {

// Why a method can end without a result, and the limit the reason names,
// from the method's row; false when it always has one.
bool NoResultReason(const MethodDef& m, std::string* why) {
    long textMost = 0;
    Msg text = Msg::whyText;
    for (int k = 0; k < m.params; ++k)
        if (m.args[k].kind == argText || m.args[k].kind == argName) {
            textMost = static_cast<long>(TextMost(m.args[k]));
            text = m.args[k].kind == argName ? Msg::whyName : Msg::whyText;
        }
    switch (m.noResult) {
        case noResultNever: return false;
        case noResultTableFull: *why = Say(Msg::whyTableFull, {lang::Count(Msg::items, kMaxItems)}); return true;
        case noResultUploadStops:
            *why = Say(Msg::whyUpload, {lang::Count(Msg::bytes, item_record::kNameCapacity - 1)});
            return true;
        case noResultBadText: *why = Say(text, {lang::Count(Msg::bytes, textMost)}); return true;
        case noResultAlways: *why = Say(Msg::whyBarcode); return true;
    }
    return false;
}

}  // namespace

void FindNoResultReasons(Component& c, std::map<long, const char*>* out) {
    // In the language chosen by now; kept for the run.
    static std::string texts[methLast];
    static bool said[methLast];
    MethodInfo m;
    for (const MethodDef& def : kMethods) {
        if (!said[def.index] && !NoResultReason(def, &texts[def.index])) continue;
        said[def.index] = true;
        if (c.FindMethod(MethodName(def.index), &m)) (*out)[m.index] = texts[def.index].c_str();
    }
}

std::string ShowDiagnostic(const Diagnostic& d) {
    return KindWord(d.kind) + " (" + std::to_string(d.kind) + ") " + d.source + ": " + d.text;
}

std::string ShowCall(const std::string& method, const std::vector<Value>& args) {
    std::string s = method + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) s += ", ";
        if (args[i].kind != Value::kOmitted) s += ShowValue(args[i]);
    }
    return s + ")";
}

std::string ShowResult(const CallResult& r, bool addItem, const char* noResult, bool closed, const std::string& zero) {
    if (r.procedure) return Say(r.accepted ? Msg::callDone : Msg::callProcRefused);
    if (!r.accepted) return Say(Msg::callFuncRefused);
    if (!r.hasValue) return noResult ? Say(Msg::callNoResultWhy, {noResult}) : Say(Msg::callNoResult);
    if (r.value.kind == Value::kNumber) {
        const long code = static_cast<long>(r.value.number);
        const std::string meaning = addItem && code == 0 ? Say(Msg::resultAdded)
                                    : closed && code == 0 ? Say(Msg::resultClosed)
                                    : !zero.empty() && code == 0 ? zero
                                                          : ResultMeaning(code);
        return std::to_string(r.value.number) + (meaning.empty() ? "" : " (" + meaning + ")");
    }
    return ShowValue(r.value);
}

std::string ZeroMeaning(const Job& job) {
    if (!job.notScale) return std::string();
    return Say(job.refused ? Msg::resultRefused : Msg::resultForeign);
}

std::string Meaning(const Job& job) {
    if (job.notScale) return job.resultText;  // says what answered instead
    return job.closed && job.result == 0 ? Say(Msg::resultClosed) : ResultMeaning(job.result);
}
void SetOutcome(Job& job, const CallResult& r, bool noResultIsNormal) {
    job.hasResult = r.hasValue && r.value.kind == Value::kNumber;
    job.result = job.hasResult ? static_cast<long>(r.value.number) : 0;
    if (job.hasResult) {
        job.resultText = std::to_string(job.result) + " " + Meaning(job);
        if (job.result != 0) job.exit = exitScale;
        else if (job.closed) job.exit = exitClosed;
    } else {
        job.resultText = Say(r.procedure ? Msg::callDone : Msg::callNoResult);
        if (!noResultIsNormal && !r.procedure) job.exit = exitScale;
    }
}
std::string PingNote(const Context& ctx, Job& job) {
    const std::string at = job.scale.Label();
    const std::string wait = Say(Msg::milliseconds, {std::to_string(ctx.cl->timeout)});
    const std::string took = Say(Msg::milliseconds, {std::to_string(job.callMs < 0 ? 0 : job.callMs)});
    if (!job.hasResult) return std::string();
    switch (job.result) {
        case resultOk: {
            if (job.closed) return Say(Msg::closedNoAnswer, {"ping: " + at});
            if (job.notScale) return std::string();  // the answer's own lines said it
            const long bytes = job.Counts().lastReadBytes;
            return Say(Msg::pingAnswered, {at, took}) +
                   (bytes >= 0 && ctx.cl->log ? lang::Count(Msg::pingAnsweredBytes, bytes) : "") +
                   Say(Msg::pingTryTicker, {TickerSuggestion(job.scale.address, job.scale.port)});
        }
        case resultConnectFailed: return Say(Msg::pingNoConnection, {at});
        case resultExchangeFailed: return Say(Msg::pingBroke, {at});
        case resultTimeout: return Say(Msg::pingNoAnswer, {at, wait});
        default: return std::string();
    }
}
void SortByLine(std::vector<std::string>* messages, const std::string& file) {
    std::stable_sort(messages->begin(), messages->end(), [&](const std::string& a, const std::string& b) {
        return MessageLine(a, file) < MessageLine(b, file);
    });
}

void ShowWarnings(Console& console, const std::vector<std::string>& warnings, bool all,
                  const std::string& file) {
    const size_t most = all ? warnings.size() : 20;
    for (size_t k = 0; k < warnings.size() && k < most; ++k) console.Warn(warnings[k]);
    if (warnings.size() > most)
        console.Warn(lang::Count(Msg::moreWarnings, static_cast<long long>(warnings.size() - most), {file}));
}
void ReportInterrupted(Context& ctx) {
    Console& console = *ctx.console;
    console.EndStatus();
    console.Err(Say(Msg::uploadInterrupted));
    for (auto& j : ctx.jobs) {
        j->exit = exitInterrupted;
        j->resultText = Say(Msg::stopped, {"Ctrl-C"});
        const FrameCounter c = j->Counts();
        console.Err("  " + j->scale.Label() + ": " + Tally(c, j->plan));
        if (c.itemsAcknowledged < j->plan.items)
            console.Err("  " + Say(Msg::interruptedResume, {ctx.inputFile, std::to_string(ctx.cl->first + c.itemsAcknowledged)}));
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
    if (cl.kind != CommandKind::check && cl.kind != CommandKind::info) {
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
                 ",\"meaning\":" + JsonString(j.hasResult ? Meaning(j) : j.resultText) +
                 ",\"outcome\":" + JsonString(j.resultText) + ",\"lastMessage\":" + JsonString(last) +
                 ",\"closed\":" + (j.closed ? "true" : "false");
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
    // The largest code wins, but a close without an answer only over 0.
    auto rank = [](int e) { return e == exitClosed ? 1 : e == exitOk ? 0 : 2 + e; };
    int exit = exitOk;
    for (auto& j : ctx.jobs)
        if (rank(j->exit) > rank(exit)) exit = j->exit;
    if (!ctx.multi) return exit;
    ctx.console->Out(Say(Msg::summary));
    int good = 0;
    for (auto& j : ctx.jobs) {
        std::string line = "  " + j->scale.Label();
        line.resize(24, ' ');
        line += j->resultText.empty() ? Say(Msg::callNoResult) : j->resultText;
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
    ctx.console->Out(Say(Msg::summaryDone, {std::to_string(good), std::to_string(ctx.jobs.size())}));
    return exit;
}

}  // namespace host
