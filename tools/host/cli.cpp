#include "tools/host/cli.h"

#include "items/item_table.h"
#include "tools/host/commands.h"
#include "tools/host/scales_file.h"
#include "tools/host/text.h"
#include "tools/lang/lang.h"
#include "tools/lang/placeholders.h"

namespace host {

using lang::Msg;
using lang::Say;

namespace {

bool CheckAddress(CommandLine* cl, std::string* error) {
    if (IsDottedIPv4(cl->address)) return true;
    *error = Say(Msg::optAddressBad, {cl->address});
    return false;
}

// --encoding's value as the reader names it: utf-8 or cp1251.
bool TakeEncoding(CommandLine* out, std::string* error) {
    std::string e = FoldCase(out->encoding);
    if (e == "utf8") e = "utf-8";
    if (e == "windows-1251" || e == "1251") e = "cp1251";
    if (e != "utf-8" && e != "cp1251") {
        *error = Say(Msg::optEncodingBad, {out->encoding});
        return false;
    }
    out->encoding = e;
    return true;
}

// --output-encoding's value: utf-8, cp866 or cp1251.
bool TakeOutputEncoding(CommandLine* out, std::string* error) {
    std::string e = FoldCase(out->outputEncoding);
    if (e == "utf8") e = "utf-8";
    if (e == "866") e = "cp866";
    if (e == "windows-1251" || e == "1251") e = "cp1251";
    if (e != "utf-8" && e != "cp866" && e != "cp1251") {
        *error = Say(Msg::optOutputEncodingBad, {out->outputEncoding});
        return false;
    }
    out->outputEncoding = e;
    return true;
}

bool CheckLanguage(CommandLine* cl, std::string* error) {
    lang::Language l;
    if (lang::ParseLanguage(cl->lang, &l)) return true;
    *error = Say(Msg::optLangBad, {cl->lang});
    return false;
}

bool AskHelp(CommandLine* cl, std::string*) {
    cl->command = "help";
    return true;
}

bool AskVersion(CommandLine* cl, std::string*) {
    if (cl->command.empty()) cl->command = "version";
    return true;
}

// One option: what its value sets, who uses it, and its line of the usage.
// An option with neither flag, text nor number is an action, which takes
// no value and ignores one written with '='.
struct OptionDef {
    const char* name;
    const char* alias;  // another spelling, or null
    const char* form;   // the usage's left column; null: said elsewhere in the usage
    Msg help;
    bool CommandLine::*flag;         // set by the option
    std::string CommandLine::*text;  // its value
    int32_t CommandLine::*number;    // its value, from min to max
    int64_t min, max;
    bool CommandLine::*given;  // set once the value is taken
    bool (*check)(CommandLine* cl, std::string* error);  // after the value is taken
    bool scaleOnly;       // only the scale commands use it
    bool scanToo;         // and scan
    const char* usedBy;   // else the commands that use it, as the warning names them; null: all
};

const int32_t kMaxItemNumber = static_cast<int32_t>(kMaxItems);

// In the usage's order.
const OptionDef kOptions[] = {
    {"--address", nullptr, "--address A.B.C.D", Msg::usageAddress, nullptr, &CommandLine::address, nullptr, 0, 0,
     &CommandLine::haveAddress, CheckAddress, true, false, nullptr},
    {"--port", nullptr, "--port N", Msg::usagePort, nullptr, nullptr, &CommandLine::port, 1, 65535,
     &CommandLine::havePort, nullptr, true, true, nullptr},
    {"--timeout", nullptr, "--timeout MS", Msg::usageTimeout, nullptr, nullptr, &CommandLine::timeout, 0, INT32_MAX,
     &CommandLine::haveTimeout, nullptr, true, true, nullptr},
    {"--scales", nullptr, "--scales FILE", Msg::usageScales, nullptr, &CommandLine::scalesFile, nullptr, 0, 0,
     nullptr, nullptr, false, false, nullptr},
    {"--library", nullptr, "--library PATH", Msg::usageLibrary, nullptr, &CommandLine::library, nullptr, 0, 0,
     nullptr, nullptr, false, false, nullptr},
    {"--log", nullptr, "--log", Msg::usageLog, &CommandLine::log, nullptr, nullptr, 0, 0, nullptr, nullptr, true,
     false, nullptr},
    {"--log-file", nullptr, "--log-file FILE", Msg::usageLogFile, nullptr, &CommandLine::logFile, nullptr, 0, 0,
     nullptr, nullptr, false, false, nullptr},
    {"--no-progress", nullptr, "--no-progress", Msg::usageNoProgress, &CommandLine::noProgress, nullptr, nullptr, 0,
     0, nullptr, nullptr, false, false, "upload"},
    {"--encoding", nullptr, "--encoding utf-8|cp1251", Msg::usageEncoding, nullptr, &CommandLine::encoding, nullptr,
     0, 0, nullptr, TakeEncoding, false, false, "upload, check and script"},
    {"--output-encoding", nullptr, "--output-encoding utf-8|cp866|cp1251", Msg::usageOutputEncoding, nullptr,
     &CommandLine::outputEncoding, nullptr, 0, 0, nullptr, TakeOutputEncoding, false, false, nullptr},
    {"--json", nullptr, "--json", Msg::usageJson, &CommandLine::json, nullptr, nullptr, 0, 0, nullptr, nullptr,
     false, false, nullptr},
    {"--locale", nullptr, "--locale NAME", Msg::usageLocale, nullptr, &CommandLine::locale, nullptr, 0, 0, nullptr,
     nullptr, false, false, nullptr},
    {"--lang", nullptr, "--lang ru|en", Msg::usageLang, nullptr, &CommandLine::lang, nullptr, 0, 0, nullptr,
     CheckLanguage, false, false, nullptr},
    {"--version", nullptr, "--version", Msg::usageVersion, nullptr, nullptr, nullptr, 0, 0, nullptr, AskVersion,
     false, false, nullptr},
    {"--help", "-h", nullptr, Msg::usageHead, nullptr, nullptr, nullptr, 0, 0, nullptr, AskHelp, false, false,
     nullptr},
    // Said with the upload command.
    {"--batch", nullptr, nullptr, Msg::usageUploadRange, nullptr, nullptr, &CommandLine::batch, 1, 65535, nullptr,
     nullptr, false, false, "upload"},
    {"--first", nullptr, nullptr, Msg::usageUploadRange, nullptr, nullptr, &CommandLine::first, 1, kMaxItemNumber,
     nullptr, nullptr, false, false, "upload"},
    {"--last", nullptr, nullptr, Msg::usageUploadRange, nullptr, nullptr, &CommandLine::last, 0, kMaxItemNumber,
     nullptr, nullptr, false, false, "upload"},
};

const OptionDef* FindOption(const std::string& name) {
    for (const OptionDef& o : kOptions)
        if (name == o.name || (o.alias && name == o.alias)) return &o;
    return nullptr;
}

bool ToInt32(const std::string& name, const std::string& text, int64_t min, int64_t max,
             int32_t* out, std::string* error) {
    int64_t v;
    if (!ParseInteger(text, min, max, &v)) {
        *error = Say(Msg::optNeedsNumber, {name, std::to_string(min), std::to_string(max), text});
        return false;
    }
    *out = static_cast<int32_t>(v);
    return true;
}

// The option's value into the command line, by its row.
bool TakeValue(const OptionDef& o, const std::string& name, const std::string& value, CommandLine* out,
               std::string* error) {
    if (o.number && !ToInt32(name, value, o.min, o.max, &(out->*o.number), error)) return false;
    if (o.text) out->*o.text = value;
    if (o.check && !o.check(out, error)) return false;
    if (o.given) out->*o.given = true;
    return true;
}

// The option at argv[*i], "--name value" (the value the next word, *i
// moved past it) or "--name=value"; false with the reason.
bool ParseOption(const std::vector<std::string>& argv, size_t* i, CommandLine* out, std::string* error,
                 std::vector<std::string>* given) {
    std::string name = argv[*i], value;
    const size_t eq = name.find('=');
    const bool inlineValue = name.compare(0, 2, "--") == 0 && eq != std::string::npos;
    if (inlineValue) {
        value = name.substr(eq + 1);
        name.resize(eq);
    }
    given->push_back(name);
    const OptionDef* o = FindOption(name);
    if (!o) {
        *error = Say(Msg::optUnknown, {name});
        return false;
    }
    if (!o->flag && !o->text && !o->number) return o->check(out, error);
    if (o->flag) {
        if (inlineValue) *error = Say(Msg::optTakesNoValue, {name});
        else out->*o->flag = true;
        return !inlineValue;
    }
    if (!inlineValue) {
        if (*i + 1 >= argv.size()) {
            *error = Say(Msg::optNeedsValue, {name});
            return false;
        }
        value = argv[++*i];
    }
    return TakeValue(*o, name, value, out, error);
}

// Empty when the command uses the option, else what it is for.
std::string OptionIgnored(const std::string& option, const std::string& command) {
    const OptionDef* o = FindOption(option);
    if (!o) return std::string();
    if (o->scaleOnly)
        return IsScaleCommand(command) || (o->scanToo && KindOf(command) == CommandKind::scan) ? std::string()
                                                                            : Say(Msg::optForScaleCommands);
    if (!o->usedBy || std::string(o->usedBy).find(command) != std::string::npos) return std::string();
    return o->usedBy;
}

// The options that go together: the range, and one way to name the scale.
bool CheckOptions(const CommandLine& cl, std::string* error) {
    const std::string& c = cl.command;
    if (cl.last != 0 && cl.first > cl.last) {
        *error = Say(Msg::optFirstAfterLast, {std::to_string(cl.first), std::to_string(cl.last)});
        return false;
    }
    if (IsScaleCommand(c) && cl.kind != CommandKind::script && !cl.haveAddress && cl.scalesFile.empty()) {
        *error = Say(Msg::cmdNeedsScale, {c});
        return false;
    }
    if (cl.kind == CommandKind::script && !cl.scalesFile.empty() && cl.haveAddress) {
        *error = Say(Msg::optAddressOrScales);
        return false;
    }
    if (!IsScaleCommand(c) && !cl.scalesFile.empty()) {
        *error = Say(Msg::optScalesWithScaleCommand);
        return false;
    }
    if (cl.haveAddress && !cl.scalesFile.empty()) {
        *error = Say(Msg::optAddressOrScales);
        return false;
    }
    return true;
}

// A warning for each option given (once) that the command does not use.
void WarnUnused(const std::vector<std::string>& given, CommandLine* out) {
    for (size_t k = 0; k < given.size(); ++k) {
        bool again = false;
        for (size_t j = 0; j < k; ++j) again = again || given[j] == given[k];
        const std::string forWhat = again ? std::string() : OptionIgnored(given[k], out->command);
        if (!forWhat.empty())
            out->warnings.push_back(Say(Msg::optNoEffect, {given[k], out->command, forWhat}));
    }
}

// One line of the usage: the left column, its placeholders in the run's
// language, padded to 31 characters, or on a line of its own when longer.
std::string UsageLine(const std::string& left, const std::string& right) {
    const std::string s = "  " + lang::Placeholders(left);
    size_t width = 0;  // in characters: the UTF-8 bytes that start one
    for (unsigned char ch : s) width += (ch & 0xC0) != 0x80;
    if (width + 2 > 31) return s + "\n" + std::string(31, ' ') + right + "\n";
    return s + std::string(31 - width, ' ') + right + "\n";
}

// An entry of the usage, its right column on as many lines as it has.
std::string UsageEntry(const std::string& left, const std::string& text) {
    std::string s;
    size_t b = 0;
    for (bool first = true;; first = false) {
        const size_t e = text.find('\n', b);
        s += UsageLine(first ? left : "", text.substr(b, e - b));
        if (e == std::string::npos) return s;
        b = e + 1;
    }
}

// The option's default, for its line of the usage.
std::string DefaultOf(const OptionDef& o) {
    const CommandLine defaults;
    if (o.number) return std::to_string(defaults.*o.number);
    if (o.text) return defaults.*o.text;
    return std::string();
}

}  // namespace

ReadOptions InputOptions(const CommandLine& cl, bool all) {
    ReadOptions o;
    o.encoding = cl.encoding == "utf-8" ? Encoding::utf8
                 : cl.encoding == "cp1251" ? Encoding::cp1251 : Encoding::detect;
    o.allErrors = all;
    return o;
}

std::string Usage() {
    std::string s = Say(Msg::usageHead);
    for (const CommandHelp& c : CommandsHelp(CommandLine().batch)) s += UsageEntry(c.form, c.what);
    s += Say(Msg::usageOptions);
    for (const OptionDef& o : kOptions)
        if (o.form) s += UsageEntry(o.form, Say(o.help, {DefaultOf(o)}));
    s += Say(Msg::usageExitCodes);
    return s;
}

const char* Version() { return "orvel-host 1.1"; }

bool ParseCommandLine(const std::vector<std::string>& argv, CommandLine* out, std::string* error) {
    *out = CommandLine();
    out->given = argv;
    std::vector<std::string> words, given;
    bool optionsEnded = false;
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        const bool looksNumber = a.size() > 1 && a[0] == '-' && a[1] >= '0' && a[1] <= '9';
        if (optionsEnded || a.size() < 2 || a[0] != '-' || looksNumber)
            words.push_back(a);
        else if (a == "--")
            optionsEnded = true;
        else if (!ParseOption(argv, &i, out, error, &given))
            return false;
    }
    out->kind = KindOf(out->command);
    if (out->kind == CommandKind::help || out->kind == CommandKind::version) return true;
    if (words.empty()) return true;
    out->command = words[0];
    out->args.assign(words.begin() + 1, words.end());
    out->kind = KindOf(out->command);
    if (out->kind == CommandKind::help) return true;
    if (!CheckCommandArgs(*out, error) || !CheckOptions(*out, error)) return false;
    WarnUnused(given, out);
    return true;
}

bool LanguageOption(const std::vector<std::string>& argv, std::string* lang) {
    bool found = false;
    for (size_t i = 0; i < argv.size(); ++i) {
        if (argv[i] == "--") break;
        if (argv[i] == "--lang" && i + 1 < argv.size()) {
            *lang = argv[++i];
            found = true;
        } else if (argv[i].compare(0, 7, "--lang=") == 0) {
            *lang = argv[i].substr(7);
            found = true;
        }
    }
    return found;
}

}  // namespace host
