// Where orvel-host finds the component's library by default.
#ifndef ORVEL_TOOLS_HOST_LIBRARY_PATH_H
#define ORVEL_TOOLS_HOST_LIBRARY_PATH_H

#include <string>

namespace host {

// A regular file at the path (UTF-8).
bool FileExists(const std::string& path);

// The path of the running program, and the library next to its build.
std::string ExecutablePath();
std::string DefaultLibraryPath();  // normalised, no ".." left
// "a/b/../c/./d" -> "a/c/d", by the text alone.
std::string NormalisePath(const std::string& path);
const char* LibraryFileName();  // OrvelAddInLin64.so / OrvelAddInWin32.dll / OrvelAddInWin64.dll

}  // namespace host

#endif
