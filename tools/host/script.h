// Script mode: a file of component calls written as the platform's own
// scripts write them, e.g.
//   Компонента.ScalesIPAddress = "127.0.0.1";
//   Результат = Компонента.ВыгрузитьТаблицуАртикулов(10);
//   Компонента.ДобавитьАртикул(1, "Рыба", 12345, "", 1, 2, 4, 5, 6, 7, 3, 8);
// with string, number, boolean, date and undefined literals, // comments,
// omitted arguments and variables that hold earlier results. Keywords and
// variable names are case-insensitive as in the platform; member names are
// passed to the component as written.
#ifndef ORVEL_TOOLS_HOST_SCRIPT_H
#define ORVEL_TOOLS_HOST_SCRIPT_H

#include <stdint.h>

#include <string>
#include <vector>

namespace host {

struct DateTime {
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// The whole date must be a real calendar date and time of day.
bool IsValidDate(const DateTime& d);

struct Value {
    enum Kind { kOmitted, kUndefined, kNumber, kText, kBoolean, kDate, kNow, kVariable };
    Kind kind = kOmitted;
    int64_t number = 0;
    std::u16string text;
    bool boolean = false;
    DateTime date;
    std::string name;  // variable, folded
};

struct Statement {
    enum Kind {
        setProp,   // Obj.Prop = value
        getProp,   // Var = Obj.Prop
        call,      // [Var =] Obj.Method(args)
        create,    // Obj = Новый("AddIn.Name.Class")
        attach,    // [Var =] ПодключитьВнешнююКомпоненту(...)
        message,   // Сообщить(value)
        assign,    // Var = value
    };
    Kind kind = call;
    int line = 0;
    std::string source;  // the statement's text, blanks collapsed, for echoing
    std::string target;  // variable assigned, folded; empty when none
    std::string member;  // property or method name, as written (UTF-8)
    std::vector<Value> args;  // call arguments; the value of setProp, assign, message; the class text of create
};

struct Script {
    std::string object;  // the component's variable, as first written
    std::vector<Statement> statements;
    std::vector<std::string> errors;  // "FILE:LINE: what"
};

// Parses the whole text; true when it has no error.
bool ParseScript(const std::string& text, const std::string& file, Script* out);

}  // namespace host

#endif
