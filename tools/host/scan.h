// orvel-host scan: which addresses of a small range accept connections on
// the scale's port. It only connects and closes; no frame is sent.
#ifndef ORVEL_TOOLS_HOST_SCAN_H
#define ORVEL_TOOLS_HOST_SCAN_H

#include <stdint.h>

#include <string>
#include <vector>

#include "tools/host/net.h"

namespace host {

const size_t kMaxScanAddresses = 256;  // a /24
const int kScanAtOnce = 32;            // connects under way at a time
const int kScanTimeoutMs = 500;        // each connect, unless --timeout says otherwise

// "192.168.1.0/24" (a block of at most kMaxScanAddresses; from /24 to /30
// without its network and broadcast address), "192.168.1.10-192.168.1.40"
// or "192.168.1.10-40". False with the reason in the current language.
bool ParseScanRange(const std::string& text, std::vector<uint32_t>* addresses, std::string* error);

struct ScanResult {
    size_t tried = 0;
    std::vector<net::Attempt> accepted;  // in address order
};
ScanResult Scan(const std::vector<uint32_t>& addresses, uint16_t port, int timeoutMs);

// The lines to print: each accepting address with its time, then the count
// (or that none accepts) and the next step.
std::vector<std::string> ScanLines(const ScanResult& r, const std::string& range, uint16_t port, int timeoutMs);
// The members of the JSON result: ,"range":...,"port":...,"tried":...,"found":[...]
std::string ScanJson(const ScanResult& r, const std::string& range, uint16_t port);

}  // namespace host

#endif
