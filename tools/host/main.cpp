// orvel-host: plays the platform's part for the component library, from the
// command line. See orvel-host --help.
#include <stdio.h>

#include <exception>
#include <string>
#include <vector>

#include "tools/host/cli.h"
#include "tools/host/commands.h"
#include "tools/host/run.h"
#include "tools/host/text.h"
#include "tools/lang/lang.h"
#include "tools/lang/out.h"

#if ORVEL_WINDOWS
#include <windows.h>
#include <shellapi.h>
#endif

int main(int argc, char** argv) {
    std::vector<std::string> args;
#if ORVEL_WINDOWS
    // The arguments as UTF-8, whatever the console's code page (which
    // orvel-host leaves as it is: its text reaches a console as UTF-16).
    (void)argc;
    (void)argv;
    int n = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
    for (int i = 1; wide && i < n; ++i)
        args.push_back(host::Utf16ToUtf8(reinterpret_cast<const char16_t*>(wide[i])));
    if (wide) LocalFree(wide);
#else
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
#endif
    // The user's language, or --lang's, before anything is said.
    lang::Language language = lang::UserLanguage();
    std::string chosen;
    if (host::LanguageOption(args, &chosen)) lang::ParseLanguage(chosen, &language);
    lang::Use(language);
    try {
        host::CommandLine cl;
        std::string error;
        if (!host::ParseCommandLine(args, &cl, &error)) {
            lang::PrintLine(stderr, "orvel-host: " + error);
            return host::exitUsage;
        }
        return host::Run(cl);
    } catch (const std::exception& e) {
        lang::PrintLine(stderr, "orvel-host: " + lang::Say(lang::Msg::stopped, {e.what()}));
        return host::exitInput;
    }
}
