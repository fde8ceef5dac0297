#include "tools/host/cli.h"

#include "commands/layouts.h"
#include "items/item_table.h"
#include "tools/host/dates.h"
#include "tools/host/contract.h"
#include "tools/host/net.h"
#include "tools/host/text.h"
#include "tools/lang/lang.h"
#include "tools/lang/placeholders.h"
#include "platform/ipv4.h"

namespace host {

using lang::Msg;
using lang::Say;

namespace {

// The scale commands that call one method, each with the first `given` of
// its arguments in the method's order (any others are never read); what
// each argument is comes from the method's row.
struct CommandDef {
    const char* name;
    MethIndex method;
    int given;
    const char* usage;
};

const CommandDef kCommands[] = {
    {"ticker", methSendTickerText, 1, "ticker TEXT"},
    {"shop-name", methSendShopName, 1, "shop-name TEXT"},
    {"tax", methSendTax, 2, "tax NUMBER VALUE"},
    {"tare", methSendTare, 2, "tare NUMBER WEIGHT"},
    {"goods-group", methSendGoodsGroup, 2, "goods-group NUMBER NAME"},
    {"seller", methSendSeller, 2, "seller NUMBER NAME"},
    {"date-time", methSendDateTime, 1, "date-time now|\"YYYY-MM-DD HH:MM:SS\"|\"DD.MM.YYYY HH:MM:SS\""},
    {"description", methSendDescription, 2, "description NUMBER TEXT"},
    {"fixed-key", methSendFixedKey, 2, "fixed-key ITEM KEY"},
    {"item-request", methLoadItemTable, 1, "item-request ITEM"},
    {"delete-all", methDeleteAllItems, 0, "delete-all"},
    {"barcode", methSendBarCode, 2, "barcode VALUE VALUE"},
};

const std::vector<CommandDef>& Commands() {
    static const std::vector<CommandDef> all(kCommands, kCommands + sizeof kCommands / sizeof kCommands[0]);
    return all;
}

const CommandDef* FindCommand(const std::string& name) {
    for (const CommandDef& c : Commands())
        if (name == c.name) return &c;
    return nullptr;
}

bool CheckText(const std::string& arg, size_t most, Value* v, std::string* error) {
    if (!Utf8ToUtf16(arg, &v->text)) {
        *error = Say(Msg::argTextNotUtf8);
        return false;
    }
    const size_t bytes = WireLength(v->text);
    if (bytes > most) {
        *error = Say(Msg::argTextTooLong, {arg, lang::Count(Msg::characters, static_cast<long long>(bytes)),
                                           WireCodePageName(), std::to_string(most)});
        return false;
    }
    v->kind = Value::kText;
    return true;
}

bool CheckNumber(const std::string& arg, int64_t min, int64_t max, Value* v, std::string* error) {
    if (!ParseInteger(arg, min, max, &v->number)) {
        *error = Say(Msg::argNotWholeInRange, {arg, std::to_string(min), std::to_string(max)});
        return false;
    }
    v->kind = Value::kNumber;
    return true;
}

// A number argument by the component's rule: a fraction dropped, low bits
// kept, each with a warning; the value as the wire will carry it.
bool CheckRule(const std::string& arg, NumberRule rule, Value* v, std::string* warning, std::string* error) {
    NumberArg n;
    if (!ParseNumberArg(arg, &n)) {
        *error = Say(Msg::argNotWholeInRange, {arg, rule == NumberRule::i32 ? std::to_string(INT32_MIN) : rule == NumberRule::s16 ? "-32768" : "0",
                                               rule == NumberRule::i32 ? std::to_string(INT32_MAX) : rule == NumberRule::s16 ? "32767" : "65535"});
        return false;
    }
    int64_t sent = 0;
    if (!ApplyNumberRule(rule, n, &sent, warning, error)) return false;
    v->kind = Value::kNumber;
    v->number = sent;
    return true;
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


// One line of the usage: the left column, its placeholders in the run's
// language, padded to 31 characters, or on a line of its own when longer.
std::string UsageLine(const std::string& left, const std::string& right) {
    const std::string s = "  " + lang::Placeholders(left);
    size_t width = 0;  // in characters: the UTF-8 bytes that start one
    for (unsigned char ch : s) width += (ch & 0xC0) != 0x80;
    if (width + 2 > 31) return s + "\n" + std::string(31, ' ') + right + "\n";
    return s + std::string(31 - width, ' ') + right + "\n";
}

}  // namespace

ReadOptions InputOptions(const CommandLine& cl, bool all) {
    ReadOptions o;
    o.encoding = cl.encoding == "utf-8" ? Encoding::utf8
                 : cl.encoding == "cp1251" ? Encoding::cp1251 : Encoding::detect;
    o.allErrors = all;
    return o;
}

bool IsScaleCommand(const std::string& command) {
    return command == "upload" || command == "ping" || command == "script" ||
           FindCommand(command) != nullptr;
}

// An entry of the usage, its right column on as many lines as it has.
std::string UsageEntry(const std::string& left, Msg right, std::initializer_list<std::string> args = {}) {
    const std::string text = Say(right, args);
    std::string s;
    size_t b = 0;
    for (bool first = true;; first = false) {
        const size_t e = text.find('\n', b);
        s += UsageLine(first ? left : "", text.substr(b, e - b));
        if (e == std::string::npos) return s;
        b = e + 1;
    }
}

std::string Usage() {
    std::string s = Say(Msg::usageHead);
    s += UsageEntry("upload FILE.csv", Msg::usageUpload);
    const CommandLine defaults;
    s += UsageEntry("", Msg::usageUploadRange, {std::to_string(defaults.batch)});
    s += UsageEntry("script FILE", Msg::usageScript);
    s += UsageEntry("ping [ITEM]", Msg::usagePing);
    s += UsageEntry("check FILE", Msg::usageCheck);
    s += UsageEntry("scan RANGE", Msg::usageScan);
    for (const CommandDef& c : Commands()) s += UsageLine(c.usage, MethodName(c.method));
    s += UsageEntry("info", Msg::usageInfo);
    s += Say(Msg::usageOptions);
    s += UsageEntry("--address A.B.C.D", Msg::usageAddress);
    s += UsageEntry("--port N", Msg::usagePort, {std::to_string(kDefaultPort)});
    s += UsageEntry("--timeout MS", Msg::usageTimeout, {std::to_string(kDefaultSocketTimeout)});
    s += UsageEntry("--scales FILE", Msg::usageScales);
    s += UsageEntry("--library PATH", Msg::usageLibrary);
    s += UsageEntry("--log", Msg::usageLog);
    s += UsageEntry("--log-file FILE", Msg::usageLogFile);
    s += UsageEntry("--no-progress", Msg::usageNoProgress);
    s += UsageEntry("--encoding utf-8|cp1251", Msg::usageEncoding);
    s += UsageEntry("--json", Msg::usageJson);
    s += UsageEntry("--locale NAME", Msg::usageLocale, {defaults.locale});
    s += UsageEntry("--lang ru|en", Msg::usageLang);
    s += UsageEntry("--version", Msg::usageVersion);
    s += Say(Msg::usageExitCodes);
    return s;
}

const char* Version() { return "orvel-host 1.1"; }

std::string Closest(const std::string& name, const std::vector<std::string>& names) {
    std::u16string want;
    Utf8ToUtf16(name, &want);
    return Nearest(name, names, want.size() < 4 ? 2 : 4);  // suggest only close names
}


std::string YearWarning(int year) {
    using namespace date_time_frame;
    if (year >= kFirstYear && year <= kLastYear) return std::string();
    return Say(Msg::warnYear, {std::to_string(year), std::to_string(YearOnScale(year)), std::to_string(kFirstYear),
                               std::to_string(kLastYear)});
}

std::string TextWarning(const std::u16string& text) {
    const std::vector<LostChar> lost = CharsNotOnWire(text);
    if (lost.empty()) return std::string();
    return Say(Msg::warnTextLost, {WireCodePageName(), DescribeLost(lost)});
}

namespace {

// The options that only some commands use, and which.
const struct {
    const char* option;
    const char* forWhat;
} kOptionUse[] = {
    {"--batch", "upload"},      {"--first", "upload"},     {"--last", "upload"},
    {"--no-progress", "upload"}, {"--encoding", "upload, check and script"},
    {"--address", "scale"},     {"--port", "scale"},       {"--timeout", "scale"},
    {"--log", "scale"},
};

// Empty when the command uses the option, else what it is for.
std::string OptionIgnored(const std::string& option, const std::string& command) {
    for (const auto& u : kOptionUse) {
        if (option != u.option) continue;
        const std::string what = u.forWhat;
        if (what == "scale") {
            const bool scan = command == "scan" && (option == "--port" || option == "--timeout");
            return IsScaleCommand(command) || scan ? std::string() : Say(Msg::optForScaleCommands);
        }
        if (what.find(command) != std::string::npos) return std::string();
        return what;
    }
    return std::string();
}

std::vector<std::string> CommandNames() {
    std::vector<std::string> names = {"upload", "script", "ping", "check", "scan", "info"};
    for (const CommandDef& c : Commands()) names.push_back(c.name);
    return names;
}

}  // namespace

namespace {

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

// The option at argv[*i], "--name value" (the value the next word, *i
// moved past it) or "--name=value"; false with the reason.
bool ParseOption(const std::vector<std::string>& argv, size_t* i, CommandLine* out, std::string* error,
                 std::vector<std::string>* given) {
    std::string a = argv[*i];
    std::string value;
    bool inlineValue = false;
    const size_t eq = a.find('=');
    if (a.compare(0, 2, "--") == 0 && eq != std::string::npos) {
        value = a.substr(eq + 1);
        a = a.substr(0, eq);
        inlineValue = true;
    }
    auto flag = [&](bool* target) {
        if (inlineValue) {
            *error = Say(Msg::optTakesNoValue, {a});
            return false;
        }
        *target = true;
        return true;
    };
    auto take = [&](std::string* target) {
        if (!inlineValue) {
            if (*i + 1 >= argv.size()) {
                *error = Say(Msg::optNeedsValue, {a});
                return false;
            }
            value = argv[++*i];
        }
        *target = value;
        return true;
    };
    std::string v;
    given->push_back(a);
    if (a == "--help" || a == "-h") {
        out->command = "help";
    } else if (a == "--version") {
        if (out->command.empty()) out->command = "version";
    } else if (a == "--json") {
        return flag(&out->json);
    } else if (a == "--encoding") {
        return take(&out->encoding) && TakeEncoding(out, error);
    } else if (a == "--log") {
        return flag(&out->log);
    } else if (a == "--no-progress") {
        return flag(&out->noProgress);
    } else if (a == "--library") {
        return take(&out->library);
    } else if (a == "--scales") {
        return take(&out->scalesFile);
    } else if (a == "--locale") {
        return take(&out->locale);
    } else if (a == "--log-file") {
        return take(&out->logFile);
    } else if (a == "--lang") {
        lang::Language l;
        if (!take(&out->lang)) return false;
        if (lang::ParseLanguage(out->lang, &l)) return true;
        *error = Say(Msg::optLangBad, {out->lang});
        return false;
    } else if (a == "--address") {
        if (!take(&out->address)) return false;
        if (!IsDottedIPv4(out->address)) {
            *error = Say(Msg::optAddressBad, {out->address});
            return false;
        }
        out->haveAddress = true;
    } else if (a == "--port") {
        if (!take(&v) || !ToInt32(a, v, 1, 65535, &out->port, error)) return false;
        out->havePort = true;
    } else if (a == "--timeout") {
        if (!take(&v) || !ToInt32(a, v, 0, INT32_MAX, &out->timeout, error)) return false;
        out->haveTimeout = true;
    } else if (a == "--batch") {
        return take(&v) && ToInt32(a, v, 1, 65535, &out->batch, error);
    } else if (a == "--first") {
        return take(&v) && ToInt32(a, v, 1, static_cast<int32_t>(kMaxItems), &out->first, error);
    } else if (a == "--last") {
        return take(&v) && ToInt32(a, v, 0, static_cast<int32_t>(kMaxItems), &out->last, error);
    } else {
        *error = Say(Msg::optUnknown, {a});
        return false;
    }
    return true;
}

// The number of the command's arguments; an unknown command with the
// nearest known name.
bool CheckArguments(const CommandLine& cl, std::string* error) {
    const std::string& c = cl.command;
    if (c == "upload" || c == "script" || c == "check") {
        if (cl.args.size() == 1) return true;
        *error = Say(Msg::cmdTakesOneFile, {c});
    } else if (c == "scan") {
        if (cl.args.size() == 1) return true;
        *error = Say(Msg::cmdScanTakesRange);
    } else if (c == "ping") {
        if (cl.args.size() <= 1) return true;
        *error = Say(Msg::cmdPingAtMostOne);
    } else if (c == "info") {
        if (cl.args.empty()) return true;
        *error = Say(Msg::cmdInfoNoArgs);
    } else if (const CommandDef* def = FindCommand(c)) {
        if (cl.args.size() == static_cast<size_t>(def->given)) return true;
        *error = Say(Msg::cmdUsage, {lang::Placeholders(def->usage)});
    } else {
        const std::string near = Closest(c, CommandNames());
        *error = Say(Msg::cmdUnknown, {c, near.empty() ? std::string() : Say(Msg::didYouMeanCommand, {near})});
    }
    return false;
}

// The options that go together: the range, and one way to name the scale.
bool CheckOptions(const CommandLine& cl, std::string* error) {
    const std::string& c = cl.command;
    if (cl.last != 0 && cl.first > cl.last) {
        *error = Say(Msg::optFirstAfterLast, {std::to_string(cl.first), std::to_string(cl.last)});
        return false;
    }
    if (IsScaleCommand(c) && c != "script" && !cl.haveAddress && cl.scalesFile.empty()) {
        *error = Say(Msg::cmdNeedsScale, {c});
        return false;
    }
    if (c == "script" && !cl.scalesFile.empty() && cl.haveAddress) {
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

}  // namespace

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
    if (out->command == "help" || out->command == "version") return true;
    if (words.empty()) return true;
    out->command = words[0];
    out->args.assign(words.begin() + 1, words.end());
    if (out->command == "help") return true;
    if (!CheckArguments(*out, error) || !CheckOptions(*out, error)) return false;
    WarnUnused(given, out);
    return true;
}

namespace {

// One argument of a call, checked as the method reads it.
bool CheckArg(const std::string& a, const ArgDef& def, Value* v, std::string* warning, std::string* error) {
    NumberRule rule;
    if (NumberRuleFor(def, &rule)) return CheckRule(a, rule, v, warning, error);
    switch (def.kind) {
        case argDateTime: return ParseDateTimeArg(a, v, error);
        case argTypeOnly:
        case argUnread:  // any value: a number if it reads as one, else text
            return CheckNumber(a, INT32_MIN, INT32_MAX, v, error) || CheckText(a, 1u << 30, v, error);
        default: return CheckText(a, TextMost(def), v, error);
    }
}

// What the call of the ping command sends: an item request.
bool BuildPing(const CommandLine& cl, std::string* method, std::vector<Value>* args, std::string* error,
               std::vector<std::string>* warnings) {
    *method = MethodName(methLoadItemTable);
    Value item;
    std::string warning;
    if (!CheckRule(cl.args.empty() ? "1" : cl.args[0], NumberRule::i32, &item, &warning, error)) return false;
    if (warnings && !warning.empty()) warnings->push_back(Say(Msg::argOf, {"ping", "1"}) + warning);
    Value unused;
    unused.kind = Value::kNumber;
    args->push_back(item);
    args->push_back(unused);
    return true;
}

}  // namespace

bool BuildCall(const CommandLine& cl, std::string* method, std::vector<Value>* args,
               std::string* error, std::vector<std::string>* warnings) {
    args->clear();
    if (cl.command == "ping") return BuildPing(cl, method, args, error, warnings);
    const CommandDef* def = FindCommand(cl.command);
    if (!def) {
        *error = Say(Msg::cmdNoCall, {cl.command});
        return false;
    }
    const MethodDef& m = kMethods[def->method];
    *method = MethodName(def->method);
    for (int k = 0; k < m.params; ++k) {
        Value v;
        if (k >= def->given) {  // read by no one: any number
            v.kind = Value::kNumber;
            args->push_back(v);
            continue;
        }
        std::string why, numberWarning;
        const std::string which = Say(Msg::argOf, {cl.command, std::to_string(k + 1)});
        if (!CheckArg(cl.args[k], m.args[k], &v, &numberWarning, &why)) {
            *error = which + why;
            return false;
        }
        if (warnings && !numberWarning.empty()) warnings->push_back(which + numberWarning);
        if (warnings && v.kind == Value::kText && m.args[k].width > 0) {
            const std::string w = TextWarning(v.text);
            if (!w.empty()) warnings->push_back(which + w);
        }
        if (warnings && v.kind == Value::kDate && !YearWarning(v.date.year).empty())
            warnings->push_back(which + YearWarning(v.date.year));
        args->push_back(v);
    }
    return true;
}

bool NumberRuleOf(const std::string& method, size_t k, NumberRule* rule) {
    for (const CommandDef& c : Commands())
        if (method == MethodName(c.method))
            return k < static_cast<size_t>(c.given) && NumberRuleFor(kMethods[c.method].args[k], rule);
    return false;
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

bool IsDottedIPv4(const std::string& text) {
    uint32_t address = 0;
    return ipv4::Parse(text.c_str(), &address);
}

bool ParseScalesFile(const std::string& text, const std::string& file, int32_t defaultPort,
                     std::vector<ScaleAddress>* out, std::vector<std::string>* errors,
                     std::vector<std::string>* warnings) {
    out->clear();
    size_t pos = 0;
    int line = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string l = text.substr(pos, end - pos);
        pos = end + 1;
        ++line;
        const size_t hash = l.find('#');
        if (hash != std::string::npos) l.resize(hash);
        size_t b = l.find_first_not_of(" \t\r");
        if (b == std::string::npos) continue;
        l = l.substr(b, l.find_last_not_of(" \t\r") - b + 1);
        ScaleAddress s;
        s.line = line;
        s.port = defaultPort;
        const size_t colon = l.find(':');
        s.address = l.substr(0, colon);
        const std::string where = file + ":" + std::to_string(line) + ": ";
        if (!IsDottedIPv4(s.address)) {
            errors->push_back(where + Say(Msg::scalesNotDotted, {s.address}));
            continue;
        }
        if (colon != std::string::npos) {
            int64_t p;
            if (!ParseInteger(l.substr(colon + 1), 1, 65535, &p)) {
                errors->push_back(where + Say(Msg::scalesNotPort, {l.substr(colon + 1)}));
                continue;
            }
            s.port = static_cast<int32_t>(p);
        }
        for (const ScaleAddress& o : *out)
            if (warnings && o.address == s.address && o.port == s.port) {
                warnings->push_back(where + Say(Msg::scalesTwice, {s.Label(), std::to_string(o.line)}));
                break;
            }
        out->push_back(s);
        if (end == text.size()) break;
    }
    if (out->empty() && errors->empty())
        errors->push_back(Say(Msg::scalesNone, {file}));
    return errors->empty();
}

bool ParseDateTimeArg(const std::string& text, Value* out, std::string* error) {
    if (text == "now") {
        out->kind = Value::kNow;
        return true;
    }
    DateTime dotted;
    if (ParseDottedDateTime(text, &dotted)) {
        out->kind = Value::kDate;
        out->date = dotted;
        return true;
    }
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits.push_back(c);
    if (digits.size() == 12) digits += "00";
    DateTime d;
    if (digits.size() == 14) {
        d = DateTime{std::stoi(digits.substr(0, 4)), std::stoi(digits.substr(4, 2)),
                     std::stoi(digits.substr(6, 2)), std::stoi(digits.substr(8, 2)),
                     std::stoi(digits.substr(10, 2)), std::stoi(digits.substr(12, 2))};
    }
    if (digits.size() != 14 || !IsValidDate(d)) {
        *error = Say(Msg::argDateTimeBad, {text});
        return false;
    }
    out->kind = Value::kDate;
    out->date = d;
    return true;
}

}  // namespace host
