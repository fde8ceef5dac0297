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

void CheckAnswer(Context& ctx, Job& job, long readBytes, bool always) {
    const bool ping = ctx.cl->kind == CommandKind::ping;
    if (!always && readBytes < static_cast<long>(kAckCapacity)) return;
    uint32_t address = 0;
    ipv4::Parse(job.scale.address.c_str(), &address);
    const int32_t item = ping ? static_cast<int32_t>(ctx.args[0].number) : 1;
    const net::Exchange x = net::Talk(address, static_cast<uint16_t>(job.scale.port), ItemRequestFrame(item), 512,
                                      ctx.cl->timeout, 200);
    Console& out = *ctx.console;
    if (x.connect.result != net::ConnectResult::accepted || !x.sent) {
        out.Out(job.prefix + Say(Msg::answerCouldNotAsk, {net::ErrorText(x.connect.error)}));
        return;
    }
    out.Out(job.prefix + Say(Msg::answerAskedAgain, {job.scale.Label()}));
    out.Out(job.prefix + Say(Msg::answerBytes, {x.answer.empty() ? Say(Msg::answerNone) : ShowAnswerBytes(x.answer)}));
    ctx.log->Write(Say(Msg::logAnswer, {job.scale.Label(), ShowAnswerBytes(x.answer, 512)}));
    const AnswerClass kind = ClassifyAnswer(x.answer, kAckCapacity);
    if (kind.kind == AnswerKind::scale) {
        out.Out(job.prefix + Say(Msg::answerLooksScale));
        return;
    }
    if (kind.kind == AnswerKind::closed) return;
    const std::string why = kind.kind == AnswerKind::text ? Say(Msg::answerNotScaleText, {kind.protocol})
                                                          : Say(Msg::answerTooLong, {std::to_string(kAckCapacity)});
    job.notScale = true;
    job.exit = exitScale;
    job.resultText = Say(Msg::answerNotScale, {why});
    out.Out(job.prefix + job.resultText);
}

void ExplainConnectFailure(Context& ctx, Job& job) {
    // As long as the component waited, but no longer than a person waits.
    const int timeout = ctx.cl->timeout < 200 ? 200 : ctx.cl->timeout > 3000 ? 3000 : ctx.cl->timeout;
    const Diagnosis d = DiagnoseConnection(job.scale.address, job.scale.port, timeout);
    for (const std::string& line : d.lines) ctx.console->Out(job.prefix + line);
}

}  // namespace host
