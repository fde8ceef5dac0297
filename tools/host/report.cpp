#include "tools/host/report.h"

#include <stdio.h>

#include <algorithm>
#include <mutex>

#include "commands/commands.h"
#include "commands/layouts.h"
#include "tools/host/session.h"
#include "tools/host/text.h"

namespace host {

namespace {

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

}  // namespace

std::string Seconds(long long ms) {
    char buf[32];
    snprintf(buf, sizeof buf, "%lld.%03lld s", ms / 1000, ms % 1000);
    return buf;
}

void FindNoResultReasons(Component& c, std::map<long, const char*>* out) {
    MethodInfo m;
    for (const auto& n : kNoResult)
        if (c.FindMethod(n.method, &m)) (*out)[m.index] = n.why.c_str();
}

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

std::string ShowResult(const CallResult& r, bool addItem, const char* noResult) {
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
std::string PingNote(const Context& ctx, Job& job) {
    const std::string at = job.scale.Label();
    const std::string wait = std::to_string(ctx.cl->timeout) + " ms";
    if (!job.hasResult) return std::string();
    switch (job.result) {
        case resultOk: {
            const long bytes = job.Counts().lastReadBytes;
            return "ping: something at " + at + " accepted the connection and answered within " + wait +
                   (bytes >= 0 ? " with " + std::to_string(bytes) + " byte" + (bytes == 1 ? "" : "s") : "") +
                   ". Another TCP service there could do the same; to see that it is the scale, "
                   "send something it shows: orvel-host --address " + job.scale.address +
                   " ticker \"Проверка\", and look at its display";
        }
        case resultConnectFailed:
            return "ping: nothing at " + at + " accepted the connection: check the address, the port "
                   "(the scale's own setting), its power and cable, and any firewall between";
        case resultExchangeFailed:
            return "ping: the connection to " + at + " broke during the exchange: the scale, or "
                   "something between, closed or reset it";
        case resultTimeout:
            return "ping: something at " + at + " accepted the connection but did not answer within " +
                   wait + ": another service on that port, or a scale set to another protocol or "
                   "too busy; try a longer --timeout";
        default:
            return std::string();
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
        console.Warn(std::to_string(warnings.size() - most) + " more warnings in " + file +
                     " (orvel-host check " + file + " shows them all)");
}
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

}  // namespace host
