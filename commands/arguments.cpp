// Reading a handler's number arguments, its reports and its link's outcome.
#include "commands/commands.h"
#include "platform/variant.h"

void Report(const Session& s, CommandEvent event, int number) {
    if (s.reporter.report) s.reporter.report(s.reporter.context, event, nullptr, number);
}

void ReportText(const Session& s, CommandEvent event, const WCHAR_T* text) {
    if (s.reporter.report) s.reporter.report(s.reporter.context, event, text, 0);
}

bool Ended(LinkStatus status, tVariant* result) {
    if (status == linkOk) return false;
    SetScaleResult(result, status);
    return true;
}

namespace {

// A value of a numeric type that no rule takes (too large either way, or
// infinite), as against one that is no number (text, a date, NaN, ...).
bool IsNumber(const tVariant& v) {
    int64_t whole = 0;
    switch (v.vt) {
        case VTYPE_R4: return v.fltVal == v.fltVal;
        case VTYPE_R8: return v.dblVal == v.dblVal;
        case VTYPE_UI8: return true;
        default: return ReadWholeNumber(v, whole);
    }
}

bool Refuse(const Session& s, tVariant* result, const tVariant* args, int index) {
    Report(s, IsNumber(args[index]) ? onOutOfRange : onNotANumber, index + 1);
    SetScaleResult(result, resultWrongArgument);
    return false;
}

}  // namespace

bool Arg32(const Session& s, tVariant* result, const tVariant* args, int index, uint32_t& out) {
    return ReadNumber32(args[index], out) || Refuse(s, result, args, index);
}

bool Arg16(const Session& s, tVariant* result, const tVariant* args, int index, uint16_t& out) {
    return ReadNumber16(args[index], out) || Refuse(s, result, args, index);
}
