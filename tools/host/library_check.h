// Why a library file cannot be loaded, told from the file's own headers (ELF
// class and machine, PE machine, the symbol versions it needs) instead of the
// loader's bare error.
#ifndef ORVEL_TOOLS_HOST_LIBRARY_CHECK_H
#define ORVEL_TOOLS_HOST_LIBRARY_CHECK_H

#include <string>

namespace host {

// What a binary is built for.
struct BinaryKind {
    enum Format { kUnknown, kElf, kPe };
    Format format = kUnknown;
    int bits = 0;          // 32 or 64
    unsigned machine = 0;  // ELF e_machine, or PE Machine
    bool library = false;  // an ELF shared object, a PE with the DLL flag
};

// The kind of this very program: the library it loads must be the same.
BinaryKind ThisProgram();

// In words, why a program of kind self cannot load the file at path: a
// missing file (with the nearest name in its folder), not a library, another
// OS, bitness or machine, or, for a library of this program's own kind, a
// library, symbol version (Linux) or imported function (Windows) that this
// system lacks. Empty when the file shows no such reason; the loader's own
// message then stands.
std::string ExplainLibrary(const std::string& path, const BinaryKind& self);

}  // namespace host

#endif
