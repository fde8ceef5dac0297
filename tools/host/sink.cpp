/*
 * Receives each message of a component, has the job's counter sort byte counts from the rest, and
 * passes it to the log, the console or the progress display.
 */
#include "tools/host/sink.h"

#include "tools/host/advice.h"
#include "tools/host/report.h"
#include "tools/host/session.h"
#include "tools/lang/lang.h"

namespace host {

void OnDiagnostic(Context& ctx, Job& job, const Diagnostic& d) {
    FrameCounter now;
    bool counted;
    {
        // The lock covers only the counting and the copy. What follows prints from that copy, so
        // slow output does not hold up other users of the job's mutex.
        std::lock_guard<std::mutex> lock(job.m);
        counted = job.counter.OnMessage(d);
        if (!counted) job.lastProblem = d.text;
        now = job.counter;
    }
    const bool echo = ctx.echoCounts || job.echoCounts;
    // A count that is not echoed still reaches the log.
    if (counted && !echo) ctx.log->Write(lang::Say(lang::Msg::logMessage, {job.prefix + ShowDiagnostic(d)}));
    if (!counted) {
        ctx.console->Err(job.prefix + ShowDiagnostic(d));
        const std::string why = ExplainMessage(d.kind, d.text);
        if (!why.empty()) ctx.console->Err(job.prefix + "  (" + why + ")");
        return;
    }
    if (echo) ctx.console->Err(job.prefix + ShowDiagnostic(d));
    if (ctx.plainProgress && d.kind == ADDIN_E_INFO)
        ctx.console->Err(job.prefix + ProgressLine(now, job.plan, MsSince(ctx.start)));
    else
        ctx.console->Refresh();
}

}  // namespace host
