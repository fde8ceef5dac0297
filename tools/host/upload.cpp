#include "tools/host/upload.h"

#include <stdint.h>

#include <vector>

#include "commands/layouts.h"
#include "commands/upload_range.h"
#include "tools/host/report.h"
#include "tools/host/session.h"

namespace host {

bool FrameCounter::OnMessage(const Diagnostic& d) {
    long bytes = 0;
    if (LinkEventNumber(onWrote, d, &bytes)) {
        ++framesSent;
        lastRecords = bytes >= kEnvelopeSize
                          ? static_cast<int>((bytes - kEnvelopeSize) / item_record::kRecordSize)
                          : 0;
        itemsSent += lastRecords;
        return true;
    }
    if (LinkEventNumber(onRead, d, &bytes)) {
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
    if (batch <= 0) return plan;
    const UploadRange r = RangeOfUpload(static_cast<uint32_t>(tableItems),
                                        static_cast<uint16_t>(batch < 65535 ? batch : 65535),
                                        static_cast<uint32_t>(first), static_cast<uint32_t>(last));
    if (!r.valid) return plan;
    plan.items = static_cast<int>(r.Records());
    plan.frames = static_cast<int>(r.Frames());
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

namespace {

// The status line: every scale's counts summed, while any is under way.
std::string UploadStatus(const Context& ctx) {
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
    std::string s = ctx.multi ? "scales " + std::to_string(done) + "/" + std::to_string(ctx.jobs.size()) +
                                    " done, "
                              : std::string();
    return s + ProgressLine(sum, plan, MsSince(ctx.start));
}

// AddItem's twelve arguments for a row of the file.
std::vector<Value> AddItemArgs(const ItemRow& row) {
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
    return a;
}

}  // namespace

void PrepareUpload(Context& ctx) {
    const CommandLine& cl = *ctx.cl;
    for (auto& j : ctx.jobs) j->plan = PlanUpload(ctx.table.rows.size(), cl.batch, cl.first, cl.last);
    const UploadPlan& plan = ctx.jobs[0]->plan;
    const int most = static_cast<int>(kMaxRecordsPerFrame);
    if (cl.batch > most)
        ctx.console->Err("note: a frame holds at most " + std::to_string(most) +
                         " records; the component sends " + std::to_string(most) + " to a frame");
    ctx.console->Err("uploading " + std::to_string(plan.items) + " of " + std::to_string(ctx.table.rows.size()) +
                     " items from " + cl.args[0] + " in " + std::to_string(plan.frames) +
                     " frames of up to " + std::to_string(cl.batch < most ? cl.batch : most) + " items" +
                     (ctx.multi ? " to each of " + std::to_string(ctx.jobs.size()) + " scales" : ""));
    CatchInterrupt();
    ctx.console->SetStatus([&ctx]() { return UploadStatus(ctx); });
}

void RunUpload(Context& ctx, Job& job) {
    Component& c = *job.component;
    MethodInfo add, send;
    c.FindMethod(kAddItem, &add);
    c.FindMethod(kSendItemTable, &send);
    for (const ItemRow& row : ctx.table.rows) {
        CallResult r = c.Call(add, AddItemArgs(row));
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

}  // namespace host
