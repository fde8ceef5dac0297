#include "tools/host/library_check.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <vector>

#include "platform/host_api.h"
#include "tools/host/text.h"

#if ORVEL_WINDOWS
#include <windows.h>
#else
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#endif

namespace host {

namespace {

// The file is read whole for its headers and version sections; a library
// is far smaller than this.
const size_t kMaxFileBytes = 64u << 20;

const struct {
    BinaryKind::Format format;
    unsigned machine;
    const char* name;
} kMachines[] = {
    {BinaryKind::kElf, 3, "x86"},       {BinaryKind::kElf, 62, "x86-64"},
    {BinaryKind::kElf, 40, "ARM"},      {BinaryKind::kElf, 183, "ARM64"},
    {BinaryKind::kPe, 0x14c, "x86"},    {BinaryKind::kPe, 0x8664, "x86-64"},
    {BinaryKind::kPe, 0x1c4, "ARM"},    {BinaryKind::kPe, 0xaa64, "ARM64"},
};

std::string MachineName(const BinaryKind& k) {
    for (const auto& m : kMachines)
        if (m.format == k.format && m.machine == k.machine) return m.name;
    char buf[32];
    snprintf(buf, sizeof buf, "machine 0x%x", k.machine);
    return buf;
}

std::string OsName(BinaryKind::Format f) { return f == BinaryKind::kPe ? "Windows" : "Linux"; }

std::string Describe(const BinaryKind& k) {
    return "a " + std::to_string(k.bits) + "-bit " + OsName(k.format) + " " +
           (k.library ? "library" : "program") + " for " + MachineName(k);
}

// Little- or big-endian fields of the file, 0 beyond its end.
struct Bytes {
    const std::string& s;
    bool big = false;
    uint64_t Get(size_t at, size_t n) const {
        if (at > s.size() || n > s.size() - at) return 0;
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) {
            const uint64_t b = static_cast<unsigned char>(s[at + i]);
            v |= big ? b << (8 * (n - 1 - i)) : b << (8 * i);
        }
        return v;
    }
    uint32_t U16(size_t at) const { return static_cast<uint32_t>(Get(at, 2)); }
    uint32_t U32(size_t at) const { return static_cast<uint32_t>(Get(at, 4)); }
    uint64_t U64(size_t at) const { return Get(at, 8); }
    std::string Text(size_t at) const {
        if (at >= s.size()) return std::string();
        return std::string(s.c_str() + at, strnlen(s.c_str() + at, s.size() - at));
    }
};

bool ReadFile(const std::string& path, std::string* out) {
#if ORVEL_WINDOWS
    std::u16string w;
    if (!Utf8ToUtf16(path, &w)) return false;
    FILE* f = _wfopen(reinterpret_cast<const wchar_t*>(w.c_str()), L"rb");
#else
    FILE* f = fopen(path.c_str(), "rb");
#endif
    if (!f) return false;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0 && out->size() < kMaxFileBytes) out->append(buf, n);
    fclose(f);
    return true;
}

// The kind from ELF or PE headers; kUnknown for anything else.
BinaryKind KindOf(const std::string& s) {
    BinaryKind k;
    if (s.compare(0, 4, "\x7f" "ELF") == 0 && s.size() >= 20) {
        Bytes b{s, s[5] == 2};
        k.format = BinaryKind::kElf;
        k.bits = s[4] == 2 ? 64 : 32;
        k.machine = b.U16(18);
        k.library = b.U16(16) == 3;  // ET_DYN
    } else if (s.compare(0, 2, "MZ") == 0) {
        Bytes b{s};
        const size_t pe = b.U32(0x3c);
        if (pe > s.size() || s.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return k;
        k.format = BinaryKind::kPe;
        k.machine = b.U16(pe + 4);
        k.library = (b.U16(pe + 22) & 0x2000) != 0;   // IMAGE_FILE_DLL
        k.bits = b.U16(pe + 24) == 0x20b ? 64 : 32;  // PE32+ : PE32
    }
    return k;
}

std::string WhatItIs(const std::string& s) {
    if (s.empty()) return "an empty file, not a library";
    if (s.compare(0, 4, "PK\x03\x04") == 0)
        return "a zip archive, not a library: the platform's package holds one library per "
               "system; unpack it and name the library for this one";
    if (s.find('\0') == std::string::npos) return "a text file, not a library";
    return "not a library: it has neither Linux (ELF) nor Windows (PE) headers";
}

std::string Folder(const std::string& path, std::string* base) {
    const size_t slash = path.find_last_of(ORVEL_WINDOWS ? "/\\" : "/");
    *base = slash == std::string::npos ? path : path.substr(slash + 1);
    return slash == std::string::npos ? "." : path.substr(0, slash ? slash : 1);
}

// The file names of a folder; false when it cannot be read.
bool ListFolder(const std::string& dir, std::vector<std::string>* names) {
#if ORVEL_WINDOWS
    std::u16string w;
    if (!Utf8ToUtf16(dir + "\\*", &w)) return false;
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW(reinterpret_cast<const wchar_t*>(w.c_str()), &d);
    if (h == INVALID_HANDLE_VALUE) return false;
    do {
        if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names->push_back(Utf16ToUtf8(reinterpret_cast<const char16_t*>(d.cFileName)));
    } while (FindNextFileW(h, &d));
    FindClose(h);
#else
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    while (const dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names->push_back(e->d_name);
    closedir(d);
#endif
    return true;
}

std::string Missing(const std::string& path) {
    std::string base;
    const std::string dir = Folder(path, &base);
    std::vector<std::string> names;
    if (!ListFolder(dir, &names)) return "no such file: the folder " + dir + " is not there";
    const std::string closest = Nearest(base, names, 4);
    return "no such file" + (closest.empty() ? std::string() : " (did you mean " + closest + "?)");
}

#if !ORVEL_WINDOWS
// The version names an ELF64 defines (SHT_GNU_verdef) or, per library file,
// needs (SHT_GNU_verneed).
struct Versions {
    std::set<std::string> defined;
    std::vector<std::pair<std::string, std::string>> needed;  // file, version
};

Versions ReadVersions(const std::string& s) {
    Versions v;
    Bytes b{s};
    const uint64_t shoff = b.U64(0x28);
    const uint32_t shentsize = b.U16(0x3a), shnum = b.U16(0x3c);
    for (uint32_t i = 0; i < shnum && shentsize >= 64; ++i) {
        const size_t sh = shoff + static_cast<size_t>(i) * shentsize;
        const uint32_t type = b.U32(sh + 4);
        const bool def = type == 0x6ffffffd, need = type == 0x6ffffffe;
        if (!def && !need) continue;
        const uint32_t count = b.U32(sh + 44);  // sh_info: the entries
        // sh_link: the string table the names are in.
        const size_t strings = b.U64(shoff + static_cast<size_t>(b.U32(sh + 40)) * shentsize + 24);
        size_t e = b.U64(sh + 24);
        for (uint32_t n = 0; n < count && e < s.size(); ++n) {
            if (def) {  // Verdef: its first Verdaux names it
                v.defined.insert(b.Text(strings + b.U32(e + b.U32(e + 12))));
            } else {  // Verneed: the file, then its Vernaux list of versions
                const std::string file = b.Text(strings + b.U32(e + 4));
                size_t a = e + b.U32(e + 8);
                for (uint32_t k = 0; k < b.U16(e + 2) && a < s.size(); ++k) {
                    v.needed.emplace_back(file, b.Text(strings + b.U32(a + 8)));
                    if (!b.U32(a + 12)) break;
                    a += b.U32(a + 12);
                }
            }
            const uint32_t next = b.U32(e + (def ? 16 : 12));
            if (!next) break;
            e += next;
        }
    }
    return v;
}

int FindLoaded(struct dl_phdr_info* info, size_t, void* data) {
    auto* want = static_cast<std::pair<std::string, std::string>*>(data);
    const char* name = info->dlpi_name;
    const char* slash = name ? strrchr(name, '/') : nullptr;
    if (name && strcmp(slash ? slash + 1 : name, want->first.c_str()) == 0) {
        want->second = name;
        return 1;
    }
    return 0;
}

// The path this system loads a needed library from; empty when it has none.
std::string LoadedPath(const std::string& file) {
    void* h = dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!h) return std::string();
    std::pair<std::string, std::string> want(file, std::string());
    dl_iterate_phdr(FindLoaded, &want);
    dlclose(h);
    return want.second;
}

// "GLIBC_2.31" -> {2, 31}; empty for a name without a dotted number.
std::vector<unsigned> VersionNumbers(const std::string& name, std::string* prefix) {
    const size_t u = name.rfind('_');
    std::vector<unsigned> n;
    if (u == std::string::npos || u + 1 >= name.size()) return n;
    *prefix = name.substr(0, u + 1);
    unsigned part = 0;
    for (size_t i = u + 1; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '.') {
            n.push_back(part);
            part = 0;
        } else if (name[i] >= '0' && name[i] <= '9') {
            part = part * 10 + static_cast<unsigned>(name[i] - '0');
        } else {
            return std::vector<unsigned>();
        }
    }
    return n;
}

// "2.31", the highest version of the same family the library defines.
std::string HighestLike(const std::string& needed, const std::set<std::string>& defined) {
    std::string family, p;
    VersionNumbers(needed, &family);
    std::vector<unsigned> best;
    std::string shown;
    for (const std::string& d : defined) {
        const std::vector<unsigned> n = VersionNumbers(d, &p);
        if (!n.empty() && p == family && n > best) {
            best = n;
            shown = d.substr(family.size());
        }
    }
    return shown;
}

// What of the needed libraries and versions this system lacks.
std::string MissingVersions(const std::string& s) {
    const Versions v = ReadVersions(s);
    std::string out, lastFile;
    for (size_t i = 0; i < v.needed.size(); ++i) {
        const std::string& file = v.needed[i].first;
        if (file == lastFile) continue;
        lastFile = file;
        const std::string path = LoadedPath(file);
        std::string lib;
        if (path.empty() || !ReadFile(path, &lib)) {
            out += (out.empty() ? "" : "; ") + ("it needs " + file + ", which this system lacks");
            continue;
        }
        const std::set<std::string> has = ReadVersions(lib).defined;
        if (has.empty()) continue;  // nothing to hold the needs against
        std::vector<std::string> lacking;
        for (size_t k = i; k < v.needed.size() && v.needed[k].first == file; ++k)
            if (!has.count(v.needed[k].second)) lacking.push_back(v.needed[k].second);
        if (lacking.empty()) continue;
        std::string names;
        for (size_t k = 0; k < lacking.size(); ++k)
            names += (k ? (k + 1 == lacking.size() ? " and " : ", ") : "") + lacking[k];
        const std::string highest = HighestLike(lacking[0], has);
        out += (out.empty() ? "" : "; ") + ("it needs " + names + " of " + file + ", this system has " +
                                            (highest.empty() ? "no such version" : "up to " + highest));
    }
    return out.empty() ? out : out + ": the library was built for a newer system";
}
#endif

bool SameKind(const BinaryKind& a, const BinaryKind& b) {
    return a.format == b.format && a.bits == b.bits && a.machine == b.machine;
}

#if ORVEL_WINDOWS
// The functions a PE imports by name, each with its DLL, from its import
// directory.
std::vector<std::pair<std::string, std::string>> PeImports(const std::string& s, int bits) {
    std::vector<std::pair<std::string, std::string>> out;
    Bytes b{s};
    const size_t pe = b.U32(0x3c), opt = pe + 24;
    const uint32_t sections = b.U16(pe + 6);
    const size_t table = opt + b.U16(pe + 20);
    const uint32_t importRva = b.U32(opt + (bits == 64 ? 112 : 96) + 8);
    auto offset = [&](uint32_t rva) -> size_t {  // 0: in no section
        for (uint32_t i = 0; i < sections; ++i) {
            const size_t sh = table + 40 * static_cast<size_t>(i);
            const uint32_t va = b.U32(sh + 12), size = std::max(b.U32(sh + 8), b.U32(sh + 16));
            if (rva >= va && rva - va < size) return rva - va + b.U32(sh + 20);
        }
        return 0;
    };
    const size_t thunkSize = bits == 64 ? 8 : 4;
    const uint64_t byOrdinal = bits == 64 ? 1ull << 63 : 1ull << 31;
    for (size_t d = offset(importRva); d && b.U32(d + 12); d += 20) {
        const std::string dll = b.Text(offset(b.U32(d + 12)));
        const uint32_t thunks = b.U32(d) ? b.U32(d) : b.U32(d + 16);
        for (size_t t = offset(thunks); t && t < s.size(); t += thunkSize) {
            const uint64_t entry = b.Get(t, thunkSize);
            if (!entry) break;
            if (!(entry & byOrdinal)) out.emplace_back(dll, b.Text(offset(static_cast<uint32_t>(entry)) + 2));
        }
    }
    return out;
}

// What of the imported DLLs and functions this Windows lacks. Each DLL is
// found as the loader finds it (the program's folder, the system's, the
// current one, PATH) and only mapped: none of its code runs.
std::string MissingImports(const std::string& s, int bits) {
    std::string out, lastDll;
    HMODULE h = nullptr;
    for (const auto& imp : PeImports(s, bits)) {
        if (imp.first != lastDll) {
            if (h) FreeLibrary(h);
            lastDll = imp.first;
            std::u16string w;
            Utf8ToUtf16(imp.first, &w);
            h = LoadLibraryExW(reinterpret_cast<const wchar_t*>(w.c_str()), nullptr,
                               DONT_RESOLVE_DLL_REFERENCES);
            if (!h) out += (out.empty() ? "" : "; ") + ("it needs " + imp.first + ", which this system lacks");
        }
        if (h && !GetProcAddress(h, imp.second.c_str()))
            out += (out.empty() ? "" : "; ") + ("it needs " + imp.second + " of " + imp.first + ", and the " +
                                                imp.first + " here lacks it");
    }
    if (h) FreeLibrary(h);
    return out.empty() ? out : out + ": the library was built for a newer system";
}
#endif

}  // namespace

BinaryKind ThisProgram() {
    BinaryKind k;
    k.bits = sizeof(void*) == 8 ? 64 : 32;
#if ORVEL_WINDOWS
    k.format = BinaryKind::kPe;
#if defined(__x86_64__) || defined(_M_X64)
    k.machine = 0x8664;
#elif defined(__aarch64__)
    k.machine = 0xaa64;
#else
    k.machine = 0x14c;
#endif
#else
    k.format = BinaryKind::kElf;
#if defined(__x86_64__)
    k.machine = 62;
#elif defined(__aarch64__)
    k.machine = 183;
#elif defined(__arm__)
    k.machine = 40;
#else
    k.machine = 3;
#endif
#endif
    return k;
}

std::string ExplainLibrary(const std::string& path, const BinaryKind& self) {
#if ORVEL_WINDOWS
    std::u16string w;
    const DWORD a = Utf8ToUtf16(path, &w) ? GetFileAttributesW(reinterpret_cast<const wchar_t*>(w.c_str()))
                                          : INVALID_FILE_ATTRIBUTES;
    if (a == INVALID_FILE_ATTRIBUTES) return Missing(path);
    if (a & FILE_ATTRIBUTE_DIRECTORY) return "a folder, not a library";
#else
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return Missing(path);
    if (S_ISDIR(st.st_mode)) return "a folder, not a library";
#endif
    std::string s;
    if (!ReadFile(path, &s)) return "the file cannot be read";
    const BinaryKind k = KindOf(s);
    if (k.format == BinaryKind::kUnknown) return WhatItIs(s);
    const std::string it = "it is " + Describe(k);
    if (k.format != self.format)
        return it + ", and this program runs on " + OsName(self.format) + ": it loads only a " +
               OsName(self.format) + " library";
    if (!k.library) return it + ", not a library";
    if (k.bits != self.bits)
        return "a " + std::to_string(k.bits) + "-bit library in a " + std::to_string(self.bits) +
               "-bit program: load it with a " + std::to_string(k.bits) +
               "-bit orvel-host, or give this one the " + std::to_string(self.bits) + "-bit library";
    if (k.machine != self.machine)
        return it + ", and this program is for " + MachineName(self);
#if !ORVEL_WINDOWS
    if (SameKind(k, ThisProgram()) && k.format == BinaryKind::kElf && k.bits == 64 && s[5] == 1)
        return MissingVersions(s);
#else
    if (SameKind(k, ThisProgram())) return MissingImports(s, k.bits);
#endif
    return std::string();
}

}  // namespace host
