#include "tools/host/advice.h"

#include "addin/contract.h"
#include "commands/layouts.h"
#include "tools/lang/lang.h"

namespace host {

using lang::Msg;
using lang::Say;

namespace {

// Twice what each wait lasted, by the link's rule; twice the default where
// the time-out of 0 only looked.
long long LongerTimeout(int32_t timeoutMs) {
    const uint32_t waited = WaitLimitMs(timeoutMs);
    return 2LL * (waited > 0 ? waited : static_cast<uint32_t>(kDefaultSocketTimeout));
}

// Each event's explanation; hasNumber: the number is a socket error.
const struct {
    LinkEvent event;
    Msg text;
    bool socketError;
} kLinkExplained[] = {
    {onSocketFailed, Msg::explainSocket, true},
    {onConnectFailed, Msg::explainConnect, false},
    {onEventFailed, Msg::explainEvent, true},
    {onSendFailed, Msg::explainSend, true},
    {onWaitFailed, Msg::explainWait, true},
    {onSendTimeout, Msg::explainSendTimeout, false},
    {onSendOperationFailed, Msg::explainSendOperation, true},
    {onWrote, Msg::explainWrote, false},
    {onRecvFailed, Msg::explainRecv, true},
    {onRecvTimeout, Msg::explainRecvTimeout, false},
    {onRecvOperationFailed, Msg::explainRecvOperation, true},
    {onRead, Msg::explainRead, false},
    {onPeerClosed, Msg::explainPeerClosed, false},
    {onAnswersInPieces, Msg::explainAnswersInPieces, false},
};

const struct {
    CommandEvent event;
    Msg text;
} kCommandExplained[] = {
    {onBarCode, Msg::explainBarCode},
    {onBadBatchSize, Msg::explainBadBatch},
    {onNotANumber, Msg::explainNotANumber},
};

const struct {
    int error;
    Msg meaning;
} kSocketErrors[] = {
    {10013, Msg::socketError10013}, {10024, Msg::socketError10024}, {10051, Msg::socketError10051}, {10053, Msg::socketError10053},
    {10054, Msg::socketError10054}, {10058, Msg::socketError10058}, {10060, Msg::socketError10060}, {10065, Msg::socketError10065},
};

bool English() { return lang::Current() == lang::Language::en; }

}  // namespace

namespace {

bool Match(const WCHAR_T* f, const std::string& t, size_t i, long* number) {
    for (; *f; ++f) {
        if (f[0] == u'%' && f[1] == u's') {
            for (size_t j = t.size() + 1; j-- > i;)  // the longest text first
                if (Match(f + 2, t, j, number)) return true;
            return false;
        }
        if (f[0] == u'%' && f[1] == u'd') {
            size_t j = i;
            if (j < t.size() && t[j] == '-') ++j;
            long v = 0;
            const size_t digits = j;
            for (; j < t.size() && t[j] >= '0' && t[j] <= '9' && j - digits < 10; ++j) v = v * 10 + (t[j] - '0');
            if (j == digits) return false;
            *number = t[i] == '-' ? -v : v;
            i = j;
            ++f;
            continue;
        }
        if (*f == u'\n' && !f[1]) break;  // the sink drops a trailing newline
        if (i >= t.size() || static_cast<unsigned char>(t[i]) != *f) return false;
        ++i;
    }
    return i == t.size();
}

}  // namespace

bool MatchFormat(const WCHAR_T* format, const std::string& text, long* number) {
    *number = 0;
    return Match(format, text, 0, number);
}

std::string ExplainMessage(unsigned short kind, const std::string& text) {
    long n = 0;
    for (int e = 0; e < onLast; ++e)
        if (kLinkMessages[e].kind == kind && MatchFormat(kLinkMessages[e].format, text, &n))
            return ExplainLinkEvent(static_cast<LinkEvent>(e), static_cast<int>(n));
    for (int e = 0; e < onCommandLast; ++e)
        if (kCommandMessages[e].kind == kind && MatchFormat(kCommandMessages[e].format, text, &n))
            return ExplainCommandEvent(static_cast<CommandEvent>(e), static_cast<int>(n));
    return std::string();
}

std::string SocketErrorMeaning(int error) {
    for (const auto& e : kSocketErrors)
        if (e.error == error) return Say(e.meaning);
    return std::string();
}

std::string ExplainLinkEvent(LinkEvent event, int number) {
    for (const auto& e : kLinkExplained) {
        if (e.event != event) continue;
        if (!e.socketError) return English() ? std::string() : Say(e.text, {std::to_string(number)});
        const std::string meaning = SocketErrorMeaning(number);
        if (English()) return meaning;
        return Say(e.text, {std::to_string(number) + (meaning.empty() ? "" : ": " + meaning)});
    }
    return std::string();
}

std::string ExplainCommandEvent(CommandEvent event, int number) {
    if (English()) return std::string();
    for (const auto& e : kCommandExplained)
        if (e.event == event) return Say(e.text, {std::to_string(number)});
    return std::string();
}

namespace {

bool CountUncertain(const FailedUpload& u) {
    return u.readsDiffer || (u.itemsPlanned > 0 && u.itemsAcknowledged >= u.itemsPlanned);
}

// A scale that takes one frame a connection: the rest in one frame if it
// fits, else one frame per run, the first of them spelled out.
std::vector<std::string> OneFrameSteps(const FailedUpload& u) {
    std::vector<std::string> steps;
    const int next = u.first + u.itemsAcknowledged;
    const int rest = u.itemsPlanned - u.itemsAcknowledged;
    const int most = static_cast<int>(kMaxRecordsPerFrame);
    if (u.itemsAcknowledged > 0) steps.push_back(Say(Msg::nextResume, {std::to_string(next - 1), std::to_string(next)}));
    if (rest <= most)
        steps.push_back(Say(Msg::nextOneFramePerConnection, {std::to_string(rest), lang::Count(Msg::items, rest)}));
    else
        steps.push_back(Say(Msg::nextScaleTakesOneFrame, {lang::Count(Msg::items, rest), std::to_string(most),
                                                          std::to_string(next), std::to_string(next + most - 1)}));
    return steps;
}

}  // namespace

int ResumeFrom(const FailedUpload& u) {
    if (!u.hasResult || (u.result != 2 && u.result != 3)) return 0;
    if (CountUncertain(u)) return u.first;
    return u.itemsAcknowledged > 0 && u.itemsAcknowledged < u.itemsPlanned ? u.first + u.itemsAcknowledged : 0;
}

std::vector<std::string> UploadNextSteps(const FailedUpload& u) {
    std::vector<std::string> steps;
    if (!u.hasResult) {
        steps.push_back(Say(Msg::nextNameFix, {u.file}));
        return steps;
    }
    if (u.refused) return steps;  // the verdict says it; no resume, no batch
    if (u.notScale) {
        steps.push_back(Say(Msg::nextNotAScale));
        return steps;
    }
    if (u.result == 1) {
        steps.push_back(Say(Msg::nextNetwork, {u.address, std::to_string(u.port)}));
        return steps;
    }
    if (u.oneFramePerConnection) return OneFrameSteps(u);
    if (u.result != 2 && u.result != 3) return steps;
    const int next = ResumeFrom(u);
    if (next > 0 && CountUncertain(u))
        steps.push_back(Say(u.readsDiffer ? Msg::nextResumePieces : Msg::nextResumeAfterLast, {std::to_string(next)}));
    else if (next > 0)
        steps.push_back(Say(Msg::nextResume, {std::to_string(next - 1), std::to_string(next)}));
    if (u.result == 2 && u.batch > 1)
        steps.push_back(Say(Msg::nextSmallerBatch, {std::to_string(u.batch / 2 > 10 ? u.batch / 2 : (u.batch > 10 ? 10 : 1))}));
    if (u.result == 3)
        steps.push_back(Say(Msg::nextLongerTimeout, {std::to_string(LongerTimeout(u.timeoutMs))}));
    return steps;
}

std::string TickerSuggestion(const std::string& address, int32_t port) {
    return "orvel-host --address " + address + " --port " + std::to_string(port) + " ticker \"" +
           Say(Msg::pingTickerText) + "\" " + Say(Msg::pingReplacesTicker);
}

}  // namespace host
