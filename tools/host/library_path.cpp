/*
 * Works out the default path of the component's library from where the running program sits.
 * DefaultLibraryPath takes the folder from ExecutablePath and tries the platform's file name
 * beside the program. Failing that, it returns a path two folders up, tidied by NormalisePath but
 * not checked for existence, so a missing library shows only when it is loaded.
 */
#include "tools/host/library_path.h"

#include <string.h>

#include <vector>

#include "platform/host_api.h"
#include "tools/host/text.h"

#if ORVEL_WINDOWS
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace host {

bool FileExists(const std::string& path) {
#if ORVEL_WINDOWS
    std::u16string w;
    if (!Utf8ToUtf16(path, &w)) return false;
    DWORD a = GetFileAttributesW(reinterpret_cast<const wchar_t*>(w.c_str()));
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
#else
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
#endif
}

const char* LibraryFileName() {
#if ORVEL_WINDOWS
    // A process can load only libraries of its own bitness, so this program's pointer size picks
    // the name.
    return sizeof(void*) == 8 ? "OrvelAddInWin64.dll" : "OrvelAddInWin32.dll";
#else
    return "OrvelAddInLin64.so";
#endif
}

std::string ExecutablePath() {
#if ORVEL_WINDOWS
    wchar_t buf[4096];
    DWORD n = GetModuleFileNameW(nullptr, buf, 4096);
    // A full buffer means the path was cut short, which counts as failure like 0.
    if (n == 0 || n >= 4096) return std::string();
    return Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(buf), n));
#else
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink adds no terminator, so the string below is built from the length n.
    if (n <= 0) return std::string();
    return std::string(buf, static_cast<size_t>(n));
#endif
}

std::string DefaultLibraryPath() {
    std::string exe = ExecutablePath();
    const size_t slash = exe.find_last_of(ORVEL_WINDOWS ? "/\\" : "/");
    // An empty program path has no slash either, so the search then starts from the current
    // folder.
    const std::string dir = slash == std::string::npos ? "." : exe.substr(0, slash);
    const char sep = ORVEL_WINDOWS ? '\\' : '/';
    // Next to the program (an installed copy), then the build folder's top,
    // two levels up from build/<preset>/tools/host.
    const std::string beside = dir + sep + LibraryFileName();
    if (FileExists(beside)) return beside;
    return NormalisePath(dir + sep + ".." + sep + ".." + sep + LibraryFileName());
}

std::string NormalisePath(const std::string& path) {
    const char* seps = ORVEL_WINDOWS ? "/\\" : "/";
    const char sep = ORVEL_WINDOWS ? '\\' : '/';
    std::vector<std::string> parts;
    size_t i = 0;
    const bool absolute = !path.empty() && strchr(seps, path[0]);
    while (i <= path.size()) {
        size_t end = path.find_first_of(seps, i);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(i, end - i);
        if (part == "..") {
            // A ".." cancels the part before it; at the start it is kept in a relative path and
            // dropped after a root, so "../a/../b" gives "../b" and "/../b" gives "/b".
            if (!parts.empty() && parts.back() != "..") parts.pop_back();
            else if (!absolute) parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = end + 1;
    }
    std::string out = absolute ? std::string(1, sep) : std::string();
    for (size_t k = 0; k < parts.size(); ++k) out += (k ? std::string(1, sep) : std::string()) + parts[k];
    return out.empty() ? "." : out;
}

}  // namespace host
