#include "tools/host/cli.h"

#include "commands/layouts.h"
#include "items/item_table.h"
#include "tools/host/text.h"

namespace host {

namespace {

// How an argument of a command is checked and passed.
struct Arg {
    enum Kind {
        text,      // text of at most `most` bytes in code page 866
        u16,       // 0 to 65535
        s16,       // -32768 to 32767
        i32,       // any 32-bit whole number
        dateTime,  // now, or a date and time
        any,       // a number if it reads as one, else text
    } kind;
    size_t most;  // text: the frame field's width less its terminator
};

constexpr Arg Text(int fieldWidth) { return Arg{Arg::text, static_cast<size_t>(fieldWidth - 1)}; }
constexpr Arg kU16{Arg::u16, 0}, kS16{Arg::s16, 0}, kI32{Arg::i32, 0}, kDateTime{Arg::dateTime, 0},
    kAny{Arg::any, 0};

struct CommandDef {
    const char* name;
    const char* method;  // the component's method, alias 0
    std::vector<Arg> args;
    const char* usage;
};

const std::vector<CommandDef>& Commands() {
    static const std::vector<CommandDef> kCommands = {
        {"ticker", "УстановитьБегущуюСтроку", {Text(ticker_frame::kTextWidth)}, "ticker TEXT"},
        {"shop-name", "УстановитьНазваниеМагазина", {Text(shop_name_frame::kTextWidth)}, "shop-name TEXT"},
        {"tax", "УстановитьНалог", {kU16, kU16}, "tax NUMBER VALUE"},
        {"tare", "УстановитьТару", {kU16, kS16}, "tare NUMBER WEIGHT"},
        {"goods-group", "УстановитьГруппуТоваров", {kU16, Text(goods_group_frame::kTextWidth)}, "goods-group NUMBER NAME"},
        {"seller", "УстановитьПродавца", {kU16, Text(seller_frame::kTextWidth)}, "seller NUMBER NAME"},
        {"date-time", "УстановитьДатаВремя", {kDateTime}, "date-time now|\"YYYY-MM-DD HH:MM:SS\""},
        {"description", "ВыгрузитьДополнительноеОписание", {kU16, Text(description_frame::kTextWidth)}, "description NUMBER TEXT"},
        {"fixed-key", "ВыгрузитьFixedKey", {kI32, kU16}, "fixed-key ITEM KEY"},
        {"item-request", "ЗагрузитьТаблицуАртикулов", {kI32}, "item-request ITEM"},
        {"delete-all", "УдалитьВсеАртикулы", {}, "delete-all"},
        {"barcode", "УстановитьШтрихкод", {kAny, kAny}, "barcode VALUE VALUE"},
    };
    return kCommands;
}

const CommandDef* FindCommand(const std::string& name) {
    for (const CommandDef& c : Commands())
        if (name == c.name) return &c;
    return nullptr;
}

bool CheckText(const std::string& arg, size_t most, Value* v, std::string* error) {
    if (!Utf8ToUtf16(arg, &v->text)) {
        *error = "the text is not valid UTF-8";
        return false;
    }
    const size_t bytes = WireLength(v->text);
    if (bytes > most) {
        *error = "\"" + arg + "\" is " + std::to_string(bytes) + " characters (bytes in " +
                 WireCodePageName() + "); the scale takes at most " + std::to_string(most);
        return false;
    }
    v->kind = Value::kText;
    return true;
}

bool CheckNumber(const std::string& arg, int64_t min, int64_t max, Value* v, std::string* error) {
    if (!ParseInteger(arg, min, max, &v->number)) {
        *error = "\"" + arg + "\" is not a whole number from " + std::to_string(min) + " to " +
                 std::to_string(max);
        return false;
    }
    v->kind = Value::kNumber;
    return true;
}

bool ToInt32(const std::string& name, const std::string& text, int64_t min, int64_t max,
             int32_t* out, std::string* error) {
    int64_t v;
    if (!ParseInteger(text, min, max, &v)) {
        *error = name + " needs a whole number from " + std::to_string(min) + " to " +
                 std::to_string(max) + ", not \"" + text + "\"";
        return false;
    }
    *out = static_cast<int32_t>(v);
    return true;
}


// One line of the usage: the left column padded to 31, or on a line of its
// own when it is longer.
std::string UsageLine(const std::string& left, const std::string& right) {
    std::string s = "  " + left;
    if (s.size() + 2 > 31) return s + "\n" + std::string(31, ' ') + right + "\n";
    s.resize(31, ' ');
    return s + right + "\n";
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

std::string Usage() {
    std::string s =
        "usage: orvel-host [options] COMMAND [arguments]\n"
        "\n"
        "Loads the component library as the platform does and drives a scale\n"
        "through it.\n"
        "\n"
        "Commands (arguments in the order of the component method's own):\n";
    s += UsageLine("upload FILE.csv", "add the CSV file's items and upload them");
    s += UsageLine("", "(--batch N, default 100; --first N; --last N)");
    s += UsageLine("script FILE", "run a file of component calls (platform syntax)");
    s += UsageLine("ping [ITEM]", "ask for one item (default 1): does it answer?");
    s += UsageLine("check FILE", "every fault of a CSV file or a script; no scale");
    for (const CommandDef& c : Commands()) s += UsageLine(c.usage, c.method);
    s += UsageLine("info", "the library's class, version, properties, methods");
    s +=
        "\n"
        "Options:\n";
    s += UsageLine("--address A.B.C.D", "the scale's IPv4 address (every scale command");
    s += UsageLine("", "but script, whose file may set it)");
    s += UsageLine("--port N", "the scale's TCP port (default " + std::to_string(kDefaultPort) + ")");
    s += UsageLine("--timeout MS", "SocketTimeout, each wait (default " + std::to_string(kDefaultSocketTimeout) + ")");
    s += UsageLine("--scales FILE", "one scale per line, address[:port]; all at once");
    s += UsageLine("--library PATH", "the component library (default: beside this");
    s += UsageLine("", "program, or the top of its build folder)");
    s += UsageLine("--log", "show the component's byte counts (SocketLog)");
    s += UsageLine("--no-progress", "no progress display during an upload");
    s += UsageLine("--encoding utf-8|cp1251", "of the input file (default: UTF-8 when valid,");
    s += UsageLine("", "else Windows-1251)");
    s += UsageLine("--json", "one JSON object on stdout, the rest on stderr");
    s += UsageLine("--locale NAME", "the name handed to SetLocale (default ru_RU)");
    s += UsageLine("--version", "this program's version");
    s +=
        "\n"
        "Exit codes: 0 done; 1 a scale gave a result other than 0 (or none);\n"
        "2 bad command line; 3 bad input file or script; 4 the library cannot be\n"
        "loaded or used; 5 interrupted (Ctrl-C) during an upload.\n";
    return s;
}

const char* Version() { return "orvel-host 1.1"; }

std::string Closest(const std::string& name, const std::vector<std::string>& names) {
    std::u16string want;
    Utf8ToUtf16(name, &want);
    return Nearest(name, names, want.size() < 4 ? 2 : 4);  // suggest only close names
}

int YearOnScale(int year) { return 2000 + ((year - 2000) % 256 + 256) % 256; }

std::string YearWarning(int year) {
    if (year >= 2000 && year <= 2255) return std::string();
    return "the scale keeps the years 2000 to 2255 in one byte; " + std::to_string(year) +
           " reaches it as " + std::to_string(YearOnScale(year));
}

std::string TextWarning(const std::u16string& text) {
    const std::vector<LostChar> lost = CharsNotOnWire(text);
    if (lost.empty()) return std::string();
    return "not in " + WireCodePageName() + ": " + DescribeLost(lost) + " on the scale";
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
        if (what == "scale")
            return IsScaleCommand(command) ? std::string() : "the commands that talk to a scale";
        if (what.find(command) != std::string::npos) return std::string();
        return what;
    }
    return std::string();
}

std::vector<std::string> CommandNames() {
    std::vector<std::string> names = {"upload", "script", "ping", "check", "info"};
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
        *error = "--encoding takes utf-8 or cp1251, not \"" + out->encoding + "\"";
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
            *error = a + " takes no value";
            return false;
        }
        *target = true;
        return true;
    };
    auto take = [&](std::string* target) {
        if (!inlineValue) {
            if (*i + 1 >= argv.size()) {
                *error = a + " needs a value";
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
    } else if (a == "--address") {
        if (!take(&out->address)) return false;
        if (!IsDottedIPv4(out->address)) {
            *error = "--address needs a dotted IPv4 address such as 192.168.1.20, not \"" + out->address +
                     "\" (the component looks no names up)";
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
        *error = "unknown option " + a + " (see orvel-host --help)";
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
        *error = c + " takes one file";
    } else if (c == "ping") {
        if (cl.args.size() <= 1) return true;
        *error = "ping takes at most one item number";
    } else if (c == "info") {
        if (cl.args.empty()) return true;
        *error = "info takes no arguments";
    } else if (const CommandDef* def = FindCommand(c)) {
        if (cl.args.size() == def->args.size()) return true;
        *error = "usage: orvel-host [options] " + std::string(def->usage);
    } else {
        const std::string near = Closest(c, CommandNames());
        *error = "unknown command \"" + c + "\"" + (near.empty() ? std::string() : "; did you mean " + near + "?") +
                 " (see orvel-host --help)";
    }
    return false;
}

// The options that go together: the range, and one way to name the scale.
bool CheckOptions(const CommandLine& cl, std::string* error) {
    const std::string& c = cl.command;
    if (cl.last != 0 && cl.first > cl.last) {
        *error = "--first " + std::to_string(cl.first) + " is after --last " + std::to_string(cl.last);
        return false;
    }
    if (IsScaleCommand(c) && c != "script" && !cl.haveAddress && cl.scalesFile.empty()) {
        *error = c + " needs the scale: give --address (and --port) or --scales FILE";
        return false;
    }
    if (c == "script" && !cl.scalesFile.empty() && cl.haveAddress) {
        *error = "give either --address or --scales, not both";
        return false;
    }
    if (!IsScaleCommand(c) && !cl.scalesFile.empty()) {
        *error = "--scales goes with a scale command";
        return false;
    }
    if (cl.haveAddress && !cl.scalesFile.empty()) {
        *error = "give either --address or --scales, not both";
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
            out->warnings.push_back(given[k] + " has no effect on " + out->command + " (it is for " + forWhat +
                                    ")");
    }
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& argv, CommandLine* out, std::string* error) {
    *out = CommandLine();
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

bool BuildCall(const CommandLine& cl, std::string* method, std::vector<Value>* args,
               std::string* error, std::vector<std::string>* warnings) {
    args->clear();
    if (cl.command == "ping") {
        *method = "ЗагрузитьТаблицуАртикулов";
        Value item;
        if (!CheckNumber(cl.args.empty() ? "1" : cl.args[0], INT32_MIN, INT32_MAX, &item, error))
            return false;
        Value unused;
        unused.kind = Value::kNumber;
        args->push_back(item);
        args->push_back(unused);
        return true;
    }
    const CommandDef* def = FindCommand(cl.command);
    if (!def) {
        *error = "no call for the command " + cl.command;
        return false;
    }
    *method = def->method;
    for (size_t k = 0; k < def->args.size(); ++k) {
        const std::string& a = cl.args[k];
        Value v;
        std::string why;
        bool ok = true;
        switch (def->args[k].kind) {
            case Arg::text: ok = CheckText(a, def->args[k].most, &v, &why); break;
            case Arg::u16: ok = CheckNumber(a, 0, 65535, &v, &why); break;
            case Arg::s16: ok = CheckNumber(a, -32768, 32767, &v, &why); break;
            case Arg::i32: ok = CheckNumber(a, INT32_MIN, INT32_MAX, &v, &why); break;
            case Arg::dateTime: ok = ParseDateTimeArg(a, &v, &why); break;
            case Arg::any:
                if (!CheckNumber(a, INT32_MIN, INT32_MAX, &v, &why)) ok = CheckText(a, 1u << 30, &v, &why);
                break;
        }
        const std::string which = cl.command + ", argument " + std::to_string(k + 1) + ": ";
        if (!ok) {
            *error = which + why;
            return false;
        }
        if (warnings && v.kind == Value::kText && def->args[k].kind != Arg::any) {
            const std::string w = TextWarning(v.text);
            if (!w.empty()) warnings->push_back(which + w);
        }
        if (warnings && v.kind == Value::kDate && !YearWarning(v.date.year).empty())
            warnings->push_back(which + YearWarning(v.date.year));
        args->push_back(v);
    }
    // Item requests ignore their second argument; it has no default.
    if (cl.command == "item-request") {
        Value unused;
        unused.kind = Value::kNumber;
        args->push_back(unused);
    }
    return true;
}

bool IsDottedIPv4(const std::string& text) {
    int parts = 0;
    size_t i = 0;
    while (parts < 4) {
        size_t digits = 0;
        int v = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
            v = v * 10 + (text[i++] - '0');
            ++digits;
        }
        if (digits == 0 || digits > 3 || v > 255) return false;
        ++parts;
        if (parts < 4) {
            if (i >= text.size() || text[i] != '.') return false;
            ++i;
        }
    }
    return i == text.size();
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
            errors->push_back(where + "\"" + s.address +
                              "\" is not a dotted IPv4 address (the component looks no names up)");
            continue;
        }
        if (colon != std::string::npos) {
            int64_t p;
            if (!ParseInteger(l.substr(colon + 1), 1, 65535, &p)) {
                errors->push_back(where + "\"" + l.substr(colon + 1) +
                                  "\" is not a port from 1 to 65535");
                continue;
            }
            s.port = static_cast<int32_t>(p);
        }
        for (const ScaleAddress& o : *out)
            if (warnings && o.address == s.address && o.port == s.port) {
                warnings->push_back(where + s.Label() + " is also on line " + std::to_string(o.line) +
                                    "; it gets everything twice, at the same time");
                break;
            }
        out->push_back(s);
        if (end == text.size()) break;
    }
    if (out->empty() && errors->empty())
        errors->push_back(file + ": names no scale (one address[:port] per line)");
    return errors->empty();
}

bool ParseDateTimeArg(const std::string& text, Value* out, std::string* error) {
    if (text == "now") {
        out->kind = Value::kNow;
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
        *error = "\"" + text + "\" is not \"now\" or a date and time such as \"2012-03-04 05:06:07\"";
        return false;
    }
    out->kind = Value::kDate;
    out->date = d;
    return true;
}

}  // namespace host
