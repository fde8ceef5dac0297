// Why a library cannot be loaded, on Windows (run under wine from the folder
// of the fixture DLLs, where this program lies): a DLL that imports a
// function its dependency here lacks. Wine would load such a DLL anyway,
// with a stub in place of the function, so the explanation is asked for
// directly; Windows refuses the load (error 127) and orvel-host then gives it.
#include <gtest/gtest.h>

#include <string>

#include "tools/host/host.h"
#include "tools/host/library_path.h"
#include "tools/host/library_check.h"

namespace host {
namespace {

// A file of this program's folder.
std::string Beside(const char* name) {
    const std::string exe = ExecutablePath();
    return exe.substr(0, exe.find_last_of("\\/") + 1) + name;
}

TEST(LibraryCheck, NamesTheImportedFunctionThatItsDllHereLacks) {
    EXPECT_EQ(ExplainLibrary(Beside("host_test_needs_future.dll"), ThisProgram()),
              "it needs orvel_future_call of host_test_future.dll, and the host_test_future.dll "
              "here lacks it: the library was built for a newer system");
    // It imports only from the system's DLLs, and each function is there.
    EXPECT_EQ(ExplainLibrary(Beside("host_test_future.dll"), ThisProgram()), "");
}

}  // namespace
}  // namespace host
