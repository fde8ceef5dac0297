// --scales FILE: the scales of a run, one address[:port] a line.
#ifndef ORVEL_TOOLS_HOST_SCALES_FILE_H
#define ORVEL_TOOLS_HOST_SCALES_FILE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "link/link.h"

namespace host {

// The address as the component reads it (platform/ipv4.h).
bool IsDottedIPv4(const std::string& text);

struct ScaleAddress {
    std::string address;
    int32_t port = kDefaultPort;
    int line = 0;
    std::string Label() const { return address + ":" + std::to_string(port); }
};

// Lines of address[:port]; # starts a comment; blank lines are skipped. A
// scale listed twice is a warning.
bool ParseScalesFile(const std::string& text, const std::string& file, int32_t defaultPort,
                     std::vector<ScaleAddress>* out, std::vector<std::string>* errors,
                     std::vector<std::string>* warnings = nullptr);

}  // namespace host

#endif
