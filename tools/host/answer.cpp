#include "tools/host/answer.h"

#include <stdio.h>
#include <string.h>

#include "commands/layouts.h"
#include "link/frame.h"
#include "tools/lang/lang.h"

namespace host {

namespace {

// Beginnings of text protocols' answers and greetings: web servers, remote
// shells, mail, file transfer, and web pages.
const char* const kTextStarts[] = {
    "HTTP/", "SSH-", "220 ", "220-", "+OK", "-ERR", "* OK", "RFB ", "<html", "<HTML", "<!DOCTYPE",
    "<?xml", "{\"", "421 ", "500 ", "554 ",
};

// How a device may say no: the byte NAK, or the start of an error text.
const char kNak = 0x15;
const char* const kRefusalStarts[] = {"ERR", "Err", "err", "NAK", "NACK", "FAIL", "Fail", "fail"};

}  // namespace

AnswerClass ClassifyAnswer(const std::string& bytes, size_t componentReads) {
    AnswerClass c;
    if (bytes.empty()) return c;
    for (const char* start : kTextStarts)
        if (bytes.compare(0, strlen(start), start) == 0) {
            c.kind = AnswerKind::text;
            c.protocol = start;
            while (!c.protocol.empty() && c.protocol.back() == ' ') c.protocol.pop_back();
            return c;
        }
    c.nak = bytes[0] == kNak;
    for (const char* start : kRefusalStarts)
        if (bytes.compare(0, strlen(start), start) == 0) c.protocol = start;
    if (c.nak || !c.protocol.empty()) {
        c.kind = AnswerKind::refusal;
        return c;
    }
    c.kind = bytes.size() > componentReads ? AnswerKind::tooLong : AnswerKind::scale;
    return c;
}

bool FromScale(const AnswerClass& c) { return c.kind == AnswerKind::scale; }

std::string ItemRequestFrame(int32_t item) {
    uint16_t crc[256];
    BuildCrcTable(crc);
    std::string f(FrameSize(kItemRequestFrame), '\0');
    uint8_t* p = reinterpret_cast<uint8_t*>(&f[0]);
    WriteFrameHeader(p, kItemRequestFrame, 1);
    item_request_frame::WriteRecord(p, static_cast<uint32_t>(item));
    const uint32_t n = static_cast<uint32_t>(f.size());
    SealFrame(p, n, Crc16(crc, p + 1, n - 3));
    return f;
}

std::string ShowAnswerBytes(const std::string& bytes, size_t most) {
    std::string hex, text;
    const size_t n = bytes.size() < most ? bytes.size() : most;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        char buf[4];
        snprintf(buf, sizeof buf, "%02x", b);
        hex += (i ? " " : "") + std::string(buf);
        text += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
    }
    std::string s = hex + "  |" + text + "|";
    if (bytes.size() > n) s += lang::Count(lang::Msg::answerMoreBytes, static_cast<long long>(bytes.size()));
    return s;
}

}  // namespace host
