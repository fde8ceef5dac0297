// Why a connection to a scale failed, found by orvel-host's own bounded
// connect: refused, no answer, no route, or an address outside the PC's
// networks, each with what to check.
#ifndef ORVEL_TOOLS_HOST_DIAGNOSE_H
#define ORVEL_TOOLS_HOST_DIAGNOSE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "tools/host/net.h"

namespace host {

struct Diagnosis {
    net::ConnectResult result = net::ConnectResult::failed;
    bool ownNetwork = true;
    std::vector<std::string> lines;  // what happened, then the advice, in the current language
};

// label names the scale in the lines ("192.168.1.20:3001").
Diagnosis Explain(const net::Attempt& attempt, int timeoutMs, const std::string& label,
                  const std::vector<net::Interface>& networks);
// Probes address:port once, bounded by timeoutMs, and explains the outcome.
Diagnosis DiagnoseConnection(const std::string& address, int32_t port, int timeoutMs);

}  // namespace host

#endif
