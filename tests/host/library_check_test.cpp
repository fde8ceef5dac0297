// Why a library cannot be loaded, in words: files of every wrong kind, made
// from their first header bytes, given to programs of each kind.
#include <gnu/libc-version.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tools/host/library_check.h"

namespace host {
namespace {

// The headers a loader looks at first; the rest of the file is zeros.
std::string Pe(unsigned machine, bool dll) {
    // The buffer starts as zeros, so the single byte 0x40 at 0x3c is a whole little-endian offset
    // to the PE signature, and the fields set below it count from there.
    std::string s(512, '\0');
    s[0] = 'M', s[1] = 'Z', s[0x3c] = 0x40;
    // The explicit length keeps the two NUL bytes; a bare literal would end at the first, put two
    // bytes in place of four and shift the rest.
    s.replace(0x40, 4, std::string("PE\0\0", 4));
    s[0x44] = static_cast<char>(machine & 0xff), s[0x45] = static_cast<char>(machine >> 8);
    s[0x56] = 0x02, s[0x57] = dll ? 0x20 : 0;  // characteristics: executable, DLL
    s[0x58] = 0x0b, s[0x59] = machine == 0x14c ? 0x01 : 0x02;  // optional header: PE32, PE32+
    return s;
}

std::string Elf(int bits, unsigned type, unsigned machine) {
    std::string s(64, '\0');
    // The literal is split because E is a hex digit and would otherwise be taken into the \x7f
    // escape.
    s.replace(0, 4, "\x7f" "ELF");
    s[4] = bits == 64 ? 2 : 1, s[5] = 1, s[6] = 1;  // class, little-endian, version
    // Type and machine get their low byte alone, enough for the values used here (at most 183).
    // Type 3 is a shared object, type 2 an executable.
    s[16] = static_cast<char>(type), s[18] = static_cast<char>(machine);
    return s;
}

// The expected texts below take this to be a 64-bit x86-64 Linux program, so the cases with kLinux
// hold in such a build.
const BinaryKind kLinux = ThisProgram();
const BinaryKind kWin32{BinaryKind::kPe, 32, 0x14c, false};
const BinaryKind kWin64{BinaryKind::kPe, 64, 0x8664, false};

class LibraryCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orvel-library-check-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // This file lies in the folder for every test; it is the near name that the misspelt
        // OrvelAddInWin23.dll must bring up.
        Write("OrvelAddInWin32.dll", Pe(0x14c, true));
    }
    void TearDown() override {
        // rmdir removes empty folders only, so files go first, then sub, then the parent. Where a
        // test made no sub, or wrote one name twice, the failing call is ignored.
        for (const std::string& f : files_) unlink(f.c_str());
        rmdir((dir_ + "/sub").c_str());
        rmdir(dir_.c_str());
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = dir_ + "/" + name;
        // The stream is a temporary, flushed and closed at the end of this statement, so the bytes
        // are on disk before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        files_.push_back(path);
        return path;
    }
    std::string dir_;
    std::vector<std::string> files_;
};

TEST_F(LibraryCheck, SaysWhatTheFileIsAndWhyThisProgramCannotLoadIt) {
    const struct {
        const char* name;
        std::string bytes;
        bool write;  // false: the path is not there
        BinaryKind self;
        const char* says;
    } cases[] = {
        {"win32.dll", Pe(0x14c, true), true, kWin64,
         "a 32-bit library in a 64-bit program: load it with a 32-bit orvel-host"},
        {"win64.dll", Pe(0x8664, true), true, kWin32,
         "a 64-bit library in a 32-bit program: load it with a 64-bit orvel-host"},
        {"win64.dll", Pe(0x8664, true), true, kLinux,
         "it is a 64-bit Windows library for x86-64, and this program runs on Linux"},
        {"OrvelAddInLin64.so", Elf(64, 3, 62), true, kWin64,
         "it is a 64-bit Linux library for x86-64, and this program runs on Windows"},
        {"lin32.so", Elf(32, 3, 3), true, kLinux, "a 32-bit library in a 64-bit program"},
        {"arm64.so", Elf(64, 3, 183), true, kLinux,
         "it is a 64-bit Linux library for ARM64, and this program is for x86-64"},
        {"orvel-host.exe", Pe(0x14c, false), true, kWin32,
         "it is a 32-bit Windows program for x86, not a library"},
        {"orvel-vscale", Elf(64, 2, 62), true, kLinux, "it is a 64-bit Linux program for x86-64, not a library"},
        {"goods.csv", "number,name\n1,Рыба\n", true, kLinux, "a text file, not a library"},
        {"OrvelAddIn.zip", std::string("PK\x03\x04\x14\0\0\0", 8), true, kWin32,
         "a zip archive, not a library"},
        {"empty.so", "", true, kLinux, "an empty file, not a library"},
        {"OrvelAddInWin23.dll", "", false, kWin32, "no such file (did you mean OrvelAddInWin32.dll?)"},
        {"nothing-like-it.so", "", false, kLinux, "no such file"},
        {"no-folder/OrvelAddInLin64.so", "", false, kLinux, "no such file: the folder "},
    };
    // Files of earlier cases stay in the folder, so a missing name that should get no suggestion
    // must resemble none of them.
    for (const auto& c : cases) {
        const std::string path = c.write ? Write(c.name, c.bytes) : dir_ + "/" + c.name;
        const std::string said = ExplainLibrary(path, c.self);
        // Only the beginning is compared, since some explanations go on, for instance with the
        // temporary folder's name.
        EXPECT_EQ(said.compare(0, strlen(c.says), c.says), 0) << c.name << " gave: " << said;
    }
    // The whole text is compared here: the prefix check above would also pass with a suggestion
    // added.
    EXPECT_EQ(ExplainLibrary(dir_ + "/nothing-like-it.so", kLinux), "no such file");
    ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0700), 0);
    EXPECT_EQ(ExplainLibrary(dir_ + "/sub", kLinux), "a folder, not a library");
}

TEST_F(LibraryCheck, NamesTheSymbolVersionThisSystemLacks) {
    // The path comes from a macro set by the build. The expected text takes the running system's
    // own glibc version, so it is not tied to one machine.
    const std::string said = ExplainLibrary(ORVEL_NEEDS_FUTURE_LIBRARY, ThisProgram());
    EXPECT_EQ(said, std::string("it needs GLIBC_2.99 of libc.so.6, this system has up to ") +
                        gnu_get_libc_version() + ": the library was built for a newer system");
    // A library this program loads shows no reason.
    EXPECT_EQ(ExplainLibrary(ORVEL_LIBRARY, ThisProgram()), "");
}

}  // namespace
}  // namespace host
