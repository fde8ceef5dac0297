// System error numbers as a person reads them, in the run's language: the
// common ones by a short table, each with its number; any other by its
// number (and, in English, the system's own words where it has them).
#ifndef ORVEL_TOOLS_LANG_SYSTEM_ERROR_H
#define ORVEL_TOOLS_LANG_SYSTEM_ERROR_H

#include <string>

namespace lang {

// An errno of the C run-time (fopen, fwrite, ...), the same on every system.
std::string FileError(int error);
// A socket call's error: errno on Linux, a Windows Sockets error on Windows.
std::string SocketError(int error);

}  // namespace lang

#endif
