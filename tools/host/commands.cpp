#include "tools/host/commands.h"

#include "tools/host/contract.h"
#include "tools/host/dates.h"
#include "tools/host/text.h"
#include "tools/lang/lang.h"
#include "tools/lang/placeholders.h"

namespace host {

using lang::Msg;
using lang::Say;

namespace {

// orvel-host's own commands, in the usage's order: the scale commands of
// kCommands stand before those marked afterMethods.
struct ToolCommand {
    const char* name;
    CommandKind kind;
    const char* form;  // in the usage
    Msg help;
    size_t minArgs, maxArgs;
    Msg wrongArgs;  // said when the count is wrong; {1}: the command
    bool scale;     // talks to a scale
    bool afterMethods;
};

const ToolCommand kToolCommands[] = {
    {"upload", CommandKind::upload, "upload FILE.csv", Msg::usageUpload, 1, 1, Msg::cmdTakesOneFile, true, false},
    {"script", CommandKind::script, "script FILE", Msg::usageScript, 1, 1, Msg::cmdTakesOneFile, true, false},
    {"ping", CommandKind::ping, "ping [ITEM]", Msg::usagePing, 0, 1, Msg::cmdPingAtMostOne, true, false},
    {"check", CommandKind::check, "check FILE", Msg::usageCheck, 1, 1, Msg::cmdTakesOneFile, false, false},
    {"scan", CommandKind::scan, "scan RANGE", Msg::usageScan, 1, 1, Msg::cmdScanTakesRange, false, false},
    {"info", CommandKind::info, "info", Msg::usageInfo, 0, 0, Msg::cmdInfoNoArgs, false, true},
};

const ToolCommand* FindToolCommand(const std::string& name) {
    for (const ToolCommand& c : kToolCommands)
        if (name == c.name) return &c;
    return nullptr;
}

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

const CommandDef* FindCommand(const std::string& name) {
    for (const CommandDef& c : kCommands)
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

CommandKind KindOf(const std::string& command) {
    if (const ToolCommand* tool = FindToolCommand(command)) return tool->kind;
    if (FindCommand(command)) return CommandKind::method;
    if (command == "help") return CommandKind::help;
    if (command == "version") return CommandKind::version;
    return CommandKind::none;
}

bool IsScaleCommand(const std::string& command) {
    const ToolCommand* tool = FindToolCommand(command);
    return tool ? tool->scale : FindCommand(command) != nullptr;
}

std::vector<std::string> CommandNames() {
    std::vector<std::string> names;
    for (const ToolCommand& c : kToolCommands) names.push_back(c.name);
    for (const CommandDef& c : kCommands) names.push_back(c.name);
    return names;
}

bool CheckCommandArgs(const CommandLine& cl, std::string* error) {
    const std::string& c = cl.command;
    if (const ToolCommand* tool = FindToolCommand(c)) {
        if (cl.args.size() >= tool->minArgs && cl.args.size() <= tool->maxArgs) return true;
        *error = Say(tool->wrongArgs, {c});
    } else if (const CommandDef* def = FindCommand(c)) {
        if (cl.args.size() == static_cast<size_t>(def->given)) return true;
        *error = Say(Msg::cmdUsage, {lang::Placeholders(def->usage)});
    } else {
        const std::string near = Closest(c, CommandNames());
        *error = Say(Msg::cmdUnknown, {c, near.empty() ? std::string() : Say(Msg::didYouMeanCommand, {near})});
    }
    return false;
}

std::vector<CommandHelp> CommandsHelp(int defaultBatch) {
    std::vector<CommandHelp> lines;
    for (const ToolCommand& c : kToolCommands) {
        if (c.afterMethods) continue;
        lines.push_back({c.form, Say(c.help)});
        if (c.help == Msg::usageUpload) lines.push_back({"", Say(Msg::usageUploadRange, {std::to_string(defaultBatch)})});
    }
    for (const CommandDef& c : kCommands) lines.push_back({c.usage, MethodName(c.method)});
    for (const ToolCommand& c : kToolCommands)
        if (c.afterMethods) lines.push_back({c.form, Say(c.help)});
    return lines;
}

bool BuildCall(const CommandLine& cl, std::string* method, std::vector<Value>* args,
               std::string* error, std::vector<std::string>* warnings) {
    args->clear();
    if (cl.kind == CommandKind::ping) return BuildPing(cl, method, args, error, warnings);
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
    for (const CommandDef& c : kCommands)
        if (method == MethodName(c.method))
            return k < static_cast<size_t>(c.given) && NumberRuleFor(kMethods[c.method].args[k], rule);
    return false;
}

}  // namespace host
