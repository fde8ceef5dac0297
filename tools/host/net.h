// orvel-host's own connections, apart from the component's: the probe that
// tells why a connection failed, the scan for what listens on a port, and
// the one exchange that shows an answer's bytes. Addresses are IPv4 in host
// byte order. net_posix.cpp and net_win.cpp are the only OS-specific parts.
#ifndef ORVEL_TOOLS_HOST_NET_H
#define ORVEL_TOOLS_HOST_NET_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace host {
namespace net {

enum class ConnectResult {
    accepted,  // something listens there
    refused,   // a device answered that nothing listens on the port
    timedOut,  // no answer within the time-out
    noRoute,   // no route to the host or its network
    failed,    // another error (error says which)
};

std::string FormatIPv4(uint32_t address);
bool IsLoopback(uint32_t address);

struct Interface {
    std::string name;
    uint32_t address = 0;
    uint32_t mask = 0;
};
// The PC's IPv4 interfaces that are up, loopback left out.
std::vector<Interface> LocalInterfaces();
// True when address is on the loopback or inside one of the networks.
bool OnOwnNetwork(uint32_t address, const std::vector<Interface>& networks);
// "192.168.1.7/24 (eth0)"
std::string ShowInterface(const Interface& i);

struct Attempt {
    uint32_t address = 0;
    ConnectResult result = ConnectResult::failed;
    int error = 0;      // the system's error number, 0 when accepted
    long long ms = 0;   // how long it took to tell
};

// Connects to port on each address, at most atOnce under way at a time,
// each given up after timeoutMs; closes each connection at once. In the
// order of the addresses. Sends nothing.
std::vector<Attempt> ConnectMany(const std::vector<uint32_t>& addresses, uint16_t port, int timeoutMs,
                                 int atOnce);

struct Exchange {
    Attempt connect;
    bool sent = false;
    std::string answer;     // the bytes read, at most `most`
    bool closed = false;    // the peer ended the connection
    bool timedOut = false;  // nothing arrived within the time-out
};
// Connects, sends request, and reads until `most` bytes, the peer's close,
// or quietMs without more bytes after the first (timeoutMs before it).
Exchange Talk(uint32_t address, uint16_t port, const std::string& request, size_t most, int timeoutMs,
              int quietMs);

// What the system says of an error number, in its words.
std::string ErrorText(int error);

// ---- the OS layer under the functions above (net_posix.cpp, net_win.cpp)
typedef uintptr_t Socket;
const Socket kNoSocket = ~static_cast<Socket>(0);
bool Startup();
// A non-blocking connect: 0 connected, 1 under way, -1 failed (*error set).
int BeginConnect(uint32_t address, uint16_t port, Socket* s, int* error);
// Waits up to ms for the connects under way; sets done[k] to 1 and error[k]
// (0 for connected) for each one that finished. False when the wait failed.
bool WaitConnects(const std::vector<Socket>& s, int ms, std::vector<int>* done, std::vector<int>* error);
// Sends all of data within ms; false on an error or the time.
bool SendWithin(Socket s, const std::string& data, int ms);
// Bytes read (> 0), 0 at the peer's close, -1 after ms without any, -2 on an error.
long RecvWithin(Socket s, char* buffer, size_t size, int ms, int* error);
void CloseSocket(Socket s);
ConnectResult Meaning(int error);

}  // namespace net
}  // namespace host

#endif
