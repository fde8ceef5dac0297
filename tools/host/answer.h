// What came back from the address a command talked to: its bytes shown as
// hex and text, and whether it can be a scale's short acknowledgement.
#ifndef ORVEL_TOOLS_HOST_ANSWER_H
#define ORVEL_TOOLS_HOST_ANSWER_H

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace host {

enum class AnswerKind {
    closed,    // no bytes: the peer closed the connection
    scale,     // a short answer, as a scale gives
    tooLong,   // more than the component reads: not a scale
    text,      // starts like a text protocol (HTTP/, SSH-, 220 ...): not a scale
    refusal,   // the byte NAK, or a start like an error text: maybe refused
};

struct AnswerClass {
    AnswerKind kind = AnswerKind::closed;
    std::string protocol;  // for text and refusal: the start it matched, such as "HTTP/"
    bool nak = false;      // for refusal: the byte 0x15
};

// componentReads: the most bytes the component takes as one answer.
AnswerClass ClassifyAnswer(const std::string& bytes, size_t componentReads);
bool FromScale(const AnswerClass& c);

// The item request the component sends for ping, as its own bytes: what
// orvel-host sends when it asks the scale itself to see the answer.
std::string ItemRequestFrame(int32_t item);

// "48 54 54 50 2f  |HTTP/|": at most `most` bytes, then "... (N bytes)";
// characters outside printable ASCII show as '.'.
std::string ShowAnswerBytes(const std::string& bytes, size_t most = 64);

}  // namespace host

#endif
