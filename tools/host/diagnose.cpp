/*
 * Probes an address with one connect attempt and puts the outcome into words. DiagnoseConnection
 * parses the address, makes the attempt and hands it to Explain with the PC's interfaces; Explain
 * works from its arguments alone and does not connect. The lines start with what happened, go on
 * to any advice, and end with the PC's networks when the address lies outside them.
 */
#include "tools/host/diagnose.h"

#include "tools/lang/lang.h"
#include "platform/ipv4.h"

namespace host {

using lang::Msg;
using lang::Say;

Diagnosis Explain(const net::Attempt& a, int timeoutMs, const std::string& label,
                  const std::vector<net::Interface>& networks) {
    Diagnosis d;
    d.result = a.result;
    d.ownNetwork = net::OnOwnNetwork(a.address, networks);
    const std::string address = net::FormatIPv4(a.address);
    switch (a.result) {
        case net::ConnectResult::accepted:
            d.lines.push_back(Say(Msg::probeAcceptsNow, {label}));
            break;
        case net::ConnectResult::refused:
            d.lines.push_back(Say(Msg::probeRefused, {label, address}));
            d.lines.push_back(Say(Msg::probeRefusedAdvice));
            break;
        case net::ConnectResult::timedOut:
            d.lines.push_back(Say(Msg::probeTimedOut, {label, Say(Msg::milliseconds, {std::to_string(timeoutMs)}), address}));
            d.lines.push_back(Say(Msg::probeTimedOutAdvice));
            break;
        case net::ConnectResult::noRoute:
            d.lines.push_back(Say(Msg::probeNoRoute, {label, address}));
            d.lines.push_back(Say(Msg::probeNoRouteAdvice));
            break;
        case net::ConnectResult::failed:
            d.lines.push_back(Say(Msg::probeFailed, {label, net::ErrorText(a.error)}));
            break;
    }
    // An accepted connection shows that the address can be reached, so the network hint is left
    // out then, even with ownNetwork false.
    if (!d.ownNetwork && a.result != net::ConnectResult::accepted) {
        d.lines.push_back(Say(Msg::probeNotOwnNetwork, {address}));
        std::string list;
        for (const net::Interface& i : networks) list += (list.empty() ? "" : ", ") + net::ShowInterface(i);
        d.lines.push_back(list.empty() ? Say(Msg::probeNoNetworks) : Say(Msg::probeOwnNetworks, {list}));
    }
    return d;
}

Diagnosis DiagnoseConnection(const std::string& address, int32_t port, int timeoutMs) {
    uint32_t a = 0;
    const std::string label = address + ":" + std::to_string(port);
    // Text that does not parse as IPv4 is never probed: the result keeps its default of failed and
    // ownNetwork stays true, which here says nothing about the network.
    if (!ipv4::Parse(address.c_str(), &a)) {
        Diagnosis d;
        d.lines.push_back(Say(Msg::scalesNotDotted, {address}));
        return d;
    }
    const uint16_t p = static_cast<uint16_t>(port);
    const std::vector<net::Attempt> tried = net::ConnectMany({a}, p, timeoutMs, 1);
    // One address went in, so its attempt is the first element.
    return Explain(tried[0], timeoutMs, label, net::LocalInterfaces());
}

}  // namespace host
