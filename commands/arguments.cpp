// Reading a handler's number arguments, its reports and its link's outcome.
#include "commands/commands.h"
#include "platform/variant.h"

void Report(const Session& s, CommandEvent event, int number) {
    if (s.reporter.report) s.reporter.report(s.reporter.context, event, nullptr, number);
}

bool Ended(LinkStatus status, tVariant* result) {
    if (status == linkOk) return false;
    SetScaleResult(result, status);
    return true;
}

namespace {

bool Refuse(const Session& s, tVariant* result, int index) {
    Report(s, onNotANumber, index + 1);
    SetScaleResult(result, resultWrongArgument);
    return false;
}

}  // namespace

bool Arg32(const Session& s, tVariant* result, const tVariant* args, int index, uint32_t& out) {
    return ReadNumber32(args[index], out) || Refuse(s, result, index);
}

bool Arg16(const Session& s, tVariant* result, const tVariant* args, int index, uint16_t& out) {
    return ReadNumber16(args[index], out) || Refuse(s, result, index);
}
