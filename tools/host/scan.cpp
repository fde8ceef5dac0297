#include "tools/host/scan.h"

#include "tools/lang/lang.h"
#include "platform/ipv4.h"

namespace host {

using lang::Msg;

namespace {

// A whole number 0..most of at most 3 digits.
bool SmallNumber(const std::string& s, int most, int* out) {
    if (s.empty() || s.size() > 3) return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > most) return false;
    *out = v;
    return true;
}

}  // namespace

bool ParseScanRange(const std::string& text, std::vector<uint32_t>* addresses, std::string* error) {
    addresses->clear();
    const std::string bad = lang::Say(Msg::scanRangeBad, {text});
    uint32_t first = 0, last = 0;
    const size_t slash = text.find('/'), dash = text.find('-');
    if (slash != std::string::npos) {
        int bits = 0;
        if (!ipv4::Parse(text.substr(0, slash).c_str(), &first) || !SmallNumber(text.substr(slash + 1), 32, &bits)) {
            *error = bad;
            return false;
        }
        const uint64_t size = uint64_t(1) << (32 - bits);
        if (size > kMaxScanAddresses) {
            *error = lang::Say(Msg::scanRangeTooBig, {text, std::to_string(size), std::to_string(kMaxScanAddresses)});
            return false;
        }
        first &= ~static_cast<uint32_t>(size - 1);
        last = first + static_cast<uint32_t>(size - 1);
        if (size >= 4) {  // the network's own address and its broadcast are no hosts
            ++first;
            --last;
        }
    } else if (dash != std::string::npos) {
        const std::string to = text.substr(dash + 1);
        int octet = 0;
        if (!ipv4::Parse(text.substr(0, dash).c_str(), &first)) {
            *error = bad;
            return false;
        }
        if (ipv4::Parse(to.c_str(), &last)) {
        } else if (SmallNumber(to, 255, &octet)) {
            last = (first & 0xFFFFFF00u) | static_cast<uint32_t>(octet);
        } else {
            *error = bad;
            return false;
        }
        if (last < first) {
            *error = bad;
            return false;
        }
        if (uint64_t(last) - first + 1 > kMaxScanAddresses) {
            *error = lang::Say(Msg::scanRangeTooBig,
                               {text, std::to_string(uint64_t(last) - first + 1), std::to_string(kMaxScanAddresses)});
            return false;
        }
    } else if (!ipv4::Parse(text.c_str(), &first)) {
        *error = bad;
        return false;
    } else {
        last = first;
    }
    for (uint64_t a = first; a <= last; ++a) addresses->push_back(static_cast<uint32_t>(a));
    return true;
}

ScanResult Scan(const std::vector<uint32_t>& addresses, uint16_t port, int timeoutMs) {
    ScanResult r;
    r.tried = addresses.size();
    for (const net::Attempt& a : net::ConnectMany(addresses, port, timeoutMs, kScanAtOnce))
        if (a.result == net::ConnectResult::accepted) r.accepted.push_back(a);
    return r;
}

std::vector<std::string> ScanLines(const ScanResult& r, const std::string& range, uint16_t port, int timeoutMs) {
    std::vector<std::string> lines;
    const std::string p = std::to_string(port);
    for (const net::Attempt& a : r.accepted)
        lines.push_back(lang::Say(Msg::scanAccepts, {net::FormatIPv4(a.address), p,
                                                   lang::Say(Msg::milliseconds, {std::to_string(a.ms)})}));
    if (r.accepted.empty()) {
        lines.push_back(lang::Say(Msg::scanNone, {range, p, lang::Say(Msg::milliseconds, {std::to_string(timeoutMs)})}));
        return lines;
    }
    lines.push_back(lang::Count(Msg::scanFound, static_cast<long long>(r.accepted.size()),
                                {std::to_string(r.tried), p}));
    lines.push_back(lang::Say(Msg::scanNext, {p}));
    return lines;
}

// The range has passed ParseScanRange: digits, dots, "/" and "-" only.
std::string ScanJson(const ScanResult& r, const std::string& range, uint16_t port) {
    std::string s = ",\"range\":\"" + range + "\",\"port\":" + std::to_string(port) +
                    ",\"tried\":" + std::to_string(r.tried) + ",\"found\":[";
    for (size_t k = 0; k < r.accepted.size(); ++k)
        s += std::string(k ? "," : "") + "{\"address\":\"" + net::FormatIPv4(r.accepted[k].address) +
             "\",\"ms\":" + std::to_string(r.accepted[k].ms) + "}";
    return s + "]";
}

}  // namespace host
