/*
 * Plans the same upload for each scale, says what is coming, then for each scale fills the
 * component's table row by row and has the component send it. PrepareUpload must run before
 * RunUpload: it stores each job's plan, which the status line, the tally and the advice read.
 * RunUpload reports through its Job: callDone takes the scale out of the running count, and exit
 * and resultText tell of a table that could not be filled. A send that did not end well goes on to
 * the advice, built from the result, the frame counts and the command line.
 */
#include "tools/host/upload.h"

#include <stdint.h>

#include <vector>

#include "commands/commands.h"
#include "commands/layouts.h"
#include "tools/host/contract.h"
#include "tools/host/advice.h"
#include "tools/host/probe.h"
#include "tools/host/report.h"
#include "tools/host/session.h"
#include "tools/host/text.h"
#include "tools/lang/lang.h"

namespace host {

namespace {

// The status line: every scale's counts summed, while any is under way.
std::string UploadStatus(const Context& ctx) {
    // A finished scale's frames stay in the sums, so the total does not drop when it ends: of two
    // scales with 10 frames each, one done and one at 4, the line is made from 14 of 20.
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
    std::string s = ctx.multi ? lang::Say(lang::Msg::progressScales, {std::to_string(done), std::to_string(ctx.jobs.size())})
                              : std::string();
    return s + ProgressLine(sum, plan, MsSince(ctx.start));
}

// AddItem's twelve arguments for a row of the file.
std::vector<Value> AddItemArgs(const ItemRow& row) {
    std::vector<Value> a(12);
    // The order is that of the call, with wordA between wordE and wordF. The zeros at 1 and 3 only
    // hold the places of the two texts set below.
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
    return a;
}

}  // namespace

void PrepareUpload(Context& ctx) {
    const CommandLine& cl = *ctx.cl;
    for (auto& j : ctx.jobs) j->plan = PlanUpload(ctx.table.rows.size(), cl.batch, cl.first, cl.last);
    // Each plan comes from the same rows and options, so the first speaks for the rest; there must
    // be at least one job.
    const UploadPlan& plan = ctx.jobs[0]->plan;
    const int most = static_cast<int>(kMaxRecordsPerFrame);
    // Only a notice: cl.batch is not lowered, and RunUpload passes it on as given. The plan line
    // below shows the smaller of the two.
    if (cl.batch > most)
        ctx.console->Err(lang::Say(lang::Msg::uploadFrameMost, {std::to_string(most)}));
    ctx.console->Err(lang::Say(lang::Msg::uploadPlan, {std::to_string(plan.items), std::to_string(ctx.table.rows.size()),
                                                       cl.args[0]}) +
                     lang::Count(lang::Msg::uploadFrames, plan.frames, {std::to_string(cl.batch < most ? cl.batch : most)}) +
                     (ctx.multi ? lang::Count(lang::Msg::uploadToScales, static_cast<long long>(ctx.jobs.size())) : ""));
    CatchInterrupt();
    // ctx is captured by reference, so it must outlive the status function. The plans it sums are
    // already set above.
    ctx.console->SetStatus([&ctx]() { return UploadStatus(ctx); });
}

void RunUpload(Context& ctx, Job& job) {
    Component& c = *job.component;
    MethodInfo add, send;
    c.FindMethod(MethodName(methAddItem), &add);
    c.FindMethod(MethodName(methSendItemTable), &send);
    // Every row goes into the component's table, whatever first and last say; the range is passed
    // with the send call.
    for (const ItemRow& row : ctx.table.rows) {
        CallResult r = c.Call(add, AddItemArgs(row));
        // Only the number 0 counts as added. No value, another kind or another number ends this
        // scale's upload before anything is sent, and the message names the file and the row's
        // line.
        if (!r.hasValue || r.value.kind != Value::kNumber || r.value.number != 0) {
            job.callDone = true;
            ctx.console->Err(job.prefix + lang::Say(lang::Msg::uploadAddItemFailed,
                                                    {ctx.inputFile + ":" + std::to_string(row.line), ShowResult(r, true)}));
            job.exit = exitScale;
            job.resultText = lang::Say(lang::Msg::uploadNotFilled);
            return;
        }
    }
    std::vector<Value> a(3);
    const int64_t nums[3] = {ctx.cl->batch, ctx.cl->first, ctx.cl->last};
    for (int k = 0; k < 3; ++k) {
        a[k].kind = Value::kNumber;
        a[k].number = nums[k];
    }
    // Timed from here, so the seconds shown leave out the filling of the table.
    const Clock::time_point began = Clock::now();
    CallResult r = c.Call(send, a);
    job.callDone = true;  // no progress line after this
    // One snapshot serves the tally, the verdict and the advice, so their numbers agree.
    const FrameCounter counts = job.Counts();
    job.closed = counts.framesClosed > 0;
    SetOutcome(job, r, false);
    std::vector<std::string> answer;
    // Asked only when a frame was acknowledged; the lines wait in answer so that they come out
    // after the result line.
    if (counts.framesAcknowledged > 0) answer = CheckAnswer(ctx, job, counts.mostReadBytes, ctx.cl->log);
    auto why = ctx.noResult.find(send.index);
    ctx.console->Out(job.prefix + ShowCall(MethodName(methSendItemTable), a) + " -> " +
                     ShowResult(r, false, why == ctx.noResult.end() ? nullptr : why->second, job.closed, ZeroMeaning(job)) +
                     "; " + Tally(counts, job.plan) + ", " + Seconds(MsSince(began)));
    for (const std::string& line : answer) ctx.console->Out(line);
    if (job.exit == exitOk) return;
    if (job.hasResult && job.result == resultConnectFailed) ExplainConnectFailure(ctx, job);
    // The first frame answered, and the next one's exchange (or the look
    // before it) met a close or a reset: a scale that serves one frame a
    // connection.
    const bool oneFrame = !job.notScale && job.hasResult && job.result == resultExchangeFailed &&
                          counts.framesAcknowledged == 1 && job.plan.frames >= 2;
    // Said, for example, when 3 frames were planned and 1 was acknowledged before the exchange
    // failed; a plan of one frame could not show it.
    if (oneFrame) ctx.console->Out(job.prefix + lang::Say(lang::Msg::closedEachConnection));
    FailedUpload u;
    u.hasResult = job.hasResult;
    u.result = job.result;
    u.first = ctx.cl->first;
    u.batch = ctx.cl->batch;
    u.timeoutMs = ctx.cl->timeout;
    u.itemsAcknowledged = counts.itemsAcknowledged;
    u.itemsPlanned = job.plan.items;
    u.readsDiffer = counts.readsDiffer;
    u.file = ctx.inputFile;
    u.address = job.scale.address;
    u.port = job.scale.port;
    // A refusal has its own flag, so the advice gets refused or notScale, never both.
    u.notScale = job.notScale && !job.refused;
    u.refused = job.refused;
    u.oneFramePerConnection = oneFrame;
    for (const std::string& step : UploadNextSteps(u)) ctx.console->Out(job.prefix + step);
}

}  // namespace host
