/*
 * Finds out, over the host's own connections, why a job with a scale went wrong. CheckAnswer sends
 * an item request itself, classifies the bytes that come back and, when they are not a scale's,
 * rewrites the job's result; ExplainConnectFailure covers the case where no connection was made
 * and only prints the diagnosis.
 */
#include "tools/host/probe.h"

#include "link/link.h"
#include "platform/ipv4.h"
#include "tools/host/answer.h"
#include "tools/host/diagnose.h"
#include "tools/host/net.h"
#include "tools/host/session.h"
#include "tools/lang/lang.h"

namespace host {

using lang::Msg;
using lang::Say;

namespace {

// What the answer's bytes say, when they are no scale's acknowledgement.
std::string Verdict(const AnswerClass& kind) {
    if (kind.kind == AnswerKind::refusal)
        return kind.nak ? Say(Msg::answerNak) : Say(Msg::answerErrorText, {kind.protocol});
    // CheckAnswer returns before this for scale and closed, so what is not text here is an answer
    // that was too long.
    return Say(Msg::answerNotScale, {kind.kind == AnswerKind::text
                                         ? Say(Msg::answerNotScaleText, {kind.protocol})
                                         : Say(Msg::answerTooLong, {lang::Count(Msg::bytes, kAckCapacity)})});
}

}  // namespace

// Asks at most once per job and returns the lines to show. Without always, it acts only if the
// component read at least one byte, and stays silent when the answer looks like a scale's.
std::vector<std::string> CheckAnswer(Context& ctx, Job& job, long readBytes, bool always) {
    std::vector<std::string> lines;
    if (job.answerChecked) return lines;
    if (!always && readBytes < 1) return lines;
    // Set only after the test above, so a call that had nothing to check does not use up the one
    // attempt.
    job.answerChecked = true;
    uint32_t address = 0;
    ipv4::Parse(job.scale.address.c_str(), &address);
    // A ping repeats its own item number, so its first argument must be present; other commands
    // ask for item 1.
    const int32_t item = ctx.cl->kind == CommandKind::ping ? static_cast<int32_t>(ctx.args[0].number) : 1;
    const net::Exchange x = net::Talk(address, static_cast<uint16_t>(job.scale.port), ItemRequestFrame(item), 512,
                                      ctx.cl->timeout, 200);
    if (x.connect.result != net::ConnectResult::accepted || !x.sent) {
        if (always) lines.push_back(job.prefix + Say(Msg::answerCouldNotAsk, {net::ErrorText(x.connect.error)}));
        return lines;
    }
    // Logged before the silent return below, so the log has the bytes even when nothing is shown.
    ctx.log->Write(Say(Msg::logAnswer, {job.scale.Label(), ShowAnswerBytes(x.answer, 512)}));
    const AnswerClass kind = ClassifyAnswer(x.answer, kAckCapacity);
    const bool scaleLike = kind.kind == AnswerKind::scale || kind.kind == AnswerKind::closed;
    if (scaleLike && !always) return lines;
    lines.push_back(job.prefix + Say(Msg::answerAskedAgain, {job.scale.Label(), std::to_string(item)}));
    lines.push_back(job.prefix +
                    Say(Msg::answerBytes, {x.answer.empty() ? Say(Msg::answerNone) : ShowAnswerBytes(x.answer)}));
    if (kind.kind == AnswerKind::scale) lines.push_back(job.prefix + Say(Msg::answerLooksScale));
    if (scaleLike) return lines;
    job.notScale = true;
    job.refused = kind.kind == AnswerKind::refusal;
    job.exit = exitScale;
    job.resultText = Verdict(kind);
    lines.push_back(job.prefix + job.resultText);
    return lines;
}

// Leaves the job's result as it is. The time-out is held between 200 and 3000 ms: 50 becomes 200
// and 10000 becomes 3000.
void ExplainConnectFailure(Context& ctx, Job& job) {
    // As long as the component waited, but no longer than a person waits.
    const int timeout = ctx.cl->timeout < 200 ? 200 : ctx.cl->timeout > 3000 ? 3000 : ctx.cl->timeout;
    const Diagnosis d = DiagnoseConnection(job.scale.address, job.scale.port, timeout);
    for (const std::string& line : d.lines) ctx.console->Out(job.prefix + line);
}

}  // namespace host
