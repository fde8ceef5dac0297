/*
 * Turns an error number into text by looking it up in a short table of numbers that have a message
 * of their own, and falls back to a message built around the number. Both public functions share
 * one template and differ in the table and in the system words they hand it.
 */
#include "tools/lang/system_error.h"

#include <errno.h>
#include <string.h>

#include "tools/lang/lang.h"

#if defined(_WIN32)
#include <winsock2.h>
#endif

namespace lang {

namespace {

struct Known {
    int error;
    Msg meaning;
};

const Known kFileErrors[] = {
    {ENOENT, Msg::sysNoFile},
    {EACCES, Msg::sysAccessDenied},
    {EISDIR, Msg::sysIsFolder},
    {ENOSPC, Msg::sysDiskFull},
};

#if defined(_WIN32)
// Windows Sockets numbers differ from the errno constants of similar name, so sockets need a table
// of their own here.
const Known kSocketErrors[] = {
    {WSAEACCES, Msg::sysAccessDenied},
    {WSAEADDRINUSE, Msg::sysAddressInUse},
    {WSAEADDRNOTAVAIL, Msg::sysAddressNotHere},
    {WSAECONNREFUSED, Msg::sysRefused},
    {WSAENETUNREACH, Msg::sysUnreachable},
    {WSAEHOSTUNREACH, Msg::sysUnreachable},
    {WSAECONNRESET, Msg::sysReset},
    {WSAECONNABORTED, Msg::sysReset},
    {WSAETIMEDOUT, Msg::sysTimedOut},
};
#else
const Known kSocketErrors[] = {
    {EACCES, Msg::sysAccessDenied},
    {EADDRINUSE, Msg::sysAddressInUse},
    {EADDRNOTAVAIL, Msg::sysAddressNotHere},
    {ECONNREFUSED, Msg::sysRefused},
    {ENETUNREACH, Msg::sysUnreachable},
    {EHOSTUNREACH, Msg::sysUnreachable},
    {ECONNRESET, Msg::sysReset},
    {ECONNABORTED, Msg::sysReset},
    {ETIMEDOUT, Msg::sysTimedOut},
};
#endif

template <size_t N>
std::string Describe(const Known (&table)[N], int error, const char* systemWords) {
    for (const Known& k : table)
        if (k.error == error) return Say(Msg::sysErrorNumbered, {Say(k.meaning), std::to_string(error)});
    // A null or empty systemWords drops through to the message with the number alone.
    if (Current() == Language::en && systemWords && *systemWords)
        return Say(Msg::sysErrorNumbered, {systemWords, std::to_string(error)});
    return Say(Msg::sysErrorOther, {std::to_string(error)});
}

}  // namespace

std::string FileError(int error) { return Describe(kFileErrors, error, strerror(error)); }

std::string SocketError(int error) {
#if defined(_WIN32)
    // strerror knows errno values, not Windows Sockets numbers, so no system words are passed.
    return Describe(kSocketErrors, error, nullptr);
#else
    return Describe(kSocketErrors, error, strerror(error));
#endif
}

}  // namespace lang
