// What orvel-host tells the support person beside a result: the component's
// own messages explained, the next step after a failed upload, and the
// command that shows on the scale's display that it is the scale.
#ifndef ORVEL_TOOLS_HOST_ADVICE_H
#define ORVEL_TOOLS_HOST_ADVICE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "commands/commands.h"
#include "link/link.h"

namespace host {

// The component's message of this event, number being its argument, in the
// current language; empty when there is nothing to add (an English user
// reads the component's text as it is, save for a socket error number).
std::string ExplainLinkEvent(LinkEvent event, int number);
std::string ExplainCommandEvent(CommandEvent event, int number);
// The component's message of this kind and text explained, found by the
// component's own message table (its formats); empty when none matches or
// there is nothing to add.
std::string ExplainMessage(unsigned short kind, const std::string& text);
// True when text is what format (with %s and %d) gives; number: the %d.
bool MatchFormat(const WCHAR_T* format, const std::string& text, long* number);

// What a Windows Sockets error number means; empty for one not listed.
std::string SocketErrorMeaning(int error);

struct FailedUpload {
    bool hasResult = false;
    long result = 0;
    int first = 1;               // the --first of the upload
    int batch = 0;
    int timeoutMs = 0;
    int itemsAcknowledged = 0;   // counted from the first
    int itemsPlanned = 0;
    bool readsDiffer = false;    // the answers came in pieces (FrameCounter)
    std::string file, address;
    int32_t port = 0;
    bool notScale = false;               // what answered is not a scale
    bool refused = false;                // the answer may be a refusal
    bool oneFramePerConnection = false;  // the scale closed after its first answer
};
// The item to send the rest from after an upload that failed with 2 or 3,
// 0 when there is none to advise. The acknowledged count is trusted only
// when the answers were whole: after pieces, or a failure once the last
// frame was answered, only the upload's first item cannot skip one.
int ResumeFrom(const FailedUpload& u);
// The next steps after an upload that did not end with 0; each a line.
std::vector<std::string> UploadNextSteps(const FailedUpload& u);

// orvel-host --address A --port P ticker "Проверка", and that it replaces
// the running line.
std::string TickerSuggestion(const std::string& address, int32_t port);

}  // namespace host

#endif
