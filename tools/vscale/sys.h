// The virtual scale's own OS layer: TCP sockets, the server's wait over many
// sockets, writing the state file and catching a stop request. Linux waits
// with epoll, Windows with select; nothing above this header includes an OS
// header.
#ifndef ORVEL_TOOLS_VSCALE_SYS_H
#define ORVEL_TOOLS_VSCALE_SYS_H

#include <signal.h>
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace vscale {
namespace sys {

#ifdef _WIN32
using Socket = uintptr_t;  // SOCKET
// A socket closed while the waiting thread watches it: the wait drops it.
const bool kCloseOnlyUnwatched = false;
#else
using Socket = int;
// The wait keeps a closed socket's number: another socket that gets it
// would be taken for it, so a watched socket is closed only once the waiting
// thread has stopped watching it.
const bool kCloseOnlyUnwatched = true;
#endif
const Socket kNoSocket = static_cast<Socket>(-1);

// Once per process; false (with the reason) when sockets cannot be used.
bool NetStartup(std::string* error);

// The calling thread's last socket error, and what it means.
int LastError();
std::string ErrorText(int error);
bool WouldBlock(int error);
bool Interrupted(int error);
bool Refused(int error);
bool WasReset(int error);

// A TCP socket that child processes do not inherit.
Socket OpenTcp();
void CloseSocket(Socket s);
// Stops a listening socket at once, whoever still holds it.
void Shutdown(Socket s);
// Ends the sending side of a connection: the peer reads the end of the stream.
void ShutdownSend(Socket s);
bool SetNonBlocking(Socket s);
void SetNoDelay(Socket s);
void SetReceiveBuffer(Socket s, int bytes);
// Lets a bound port be bound again while connections accepted on it live.
void AllowRebind(Socket s);
// The next close sends a reset in place of the orderly end.
void ResetOnClose(Socket s);
bool Bind(Socket s, uint32_t addressNetOrder, uint16_t port);
bool Listen(Socket s);
uint16_t LocalPort(Socket s);
// One pending connection, non-blocking; kNoSocket when none is waiting.
Socket Accept(Socket listening);
// Non-blocking send and receive (no SIGPIPE): bytes moved, 0 at the end of
// the stream (receive), or -1 with LastError().
long Send(Socket s, const void* data, size_t size);
long Recv(Socket s, void* data, size_t size);
// 1 when s has something to read (or an end, or an error), 0 after
// timeoutMs without, -1 on failure.
int WaitReadable(Socket s, int timeoutMs);

// A blocking connection to 127.0.0.1:port with no delay on small writes;
// kNoSocket with *error set on failure.
Socket ConnectLoopback(uint16_t port, int* error);

bool IsLoopback(uint32_t addressNetOrder);

// The server's wait: the sockets watched, each with a tag, and a wake-up
// that any thread may ring.
class Poller {
  public:
    Poller() = default;
    ~Poller();
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;

    bool Open(std::string* error);
    void Close();
    void Wake();  // from any thread: the wait returns
    // Watches s for reading (again, if it was watched already).
    bool Add(Socket s, uint64_t tag);
    // Watches s for room to send as well, or no longer.
    void WatchOut(Socket s, uint64_t tag, bool out);
    // Before closing s; a socket closed elsewhere is dropped by it too.
    void Remove(Socket s);
    // Stops watching s, which stays open.
    void Ignore(Socket s);
    // Waits up to timeoutMs (-1: no limit) and puts the tags of the sockets
    // that can be read (or ended, or failed) into ready. Returns their
    // count, 0 when woken, timed out or interrupted, -1 on failure.
    int Wait(std::vector<uint64_t>& ready, int timeoutMs);

  private:
    struct Impl;
    Impl* impl_ = nullptr;
};

// Writes text to path through a temporary file that then replaces it.
bool WriteFileReplacing(const std::string& path, const std::string& text, std::string* error);

// The program's stop request (Ctrl+C, SIGTERM; on Windows also the console
// closing) sets *flag to 1. Lines written to a console show as UTF-8.
void CatchStop(volatile sig_atomic_t* flag);

}  // namespace sys
}  // namespace vscale

#endif
