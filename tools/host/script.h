// Script mode: a file of component calls written as the platform's own
// scripts write them, e.g.
//   Компонента.ScalesIPAddress = "127.0.0.1";
//   Результат = Компонента.ВыгрузитьТаблицуАртикулов(10);
//   Компонента.ДобавитьАртикул(1, "Рыба", 12345, "", 1, 2, 4, 5, 6, 7, 3, 8);
// with string, number, boolean, date and undefined literals, // comments,
// omitted arguments, variables that hold earlier results, property reads
// and '+' (numbers added, texts joined). Keywords and variable names are
// case-insensitive as in the platform; member names are passed to the
// component as written. Conditions, loops, procedures and Попытка are not
// run: each such construct is one error naming it.
#ifndef ORVEL_TOOLS_HOST_SCRIPT_H
#define ORVEL_TOOLS_HOST_SCRIPT_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

namespace host {

struct DateTime {
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// The whole date must be a real calendar date and time of day.
bool IsValidDate(const DateTime& d);

struct Value {
    enum Kind {
        kOmitted, kUndefined, kNumber, kText, kBoolean, kDate, kNow,
        kVariable,  // name: the variable, folded
        kProperty,  // name: the component's property, as written
        kEnum,      // name: ТипВнешнейКомпоненты.Native as written; for attaching only
        kSum,       // parts joined by '+'
        kFormat,    // Формат(parts[0], parts[1]) or Строка(parts[0]): a text
    };
    Kind kind = kOmitted;
    int64_t number = 0;
    std::u16string text;
    bool boolean = false;
    DateTime date;
    std::string name;
    std::string written;  // kNumber: as written, when it had a fraction (dropped in number)
    std::vector<Value> parts;
};

// The value as the platform shows it in a text: numbers with their digits
// grouped by a no-break space (3 001) unless grouped is false, Да and Нет,
// dates as 04.03.2012 5:06:07, Неопределено as nothing.
std::u16string Presentation(const Value& v, bool grouped = true);

// Evaluates variables, property reads, '+' and Формат down to a plain
// value; false with the reason (say, a number added to a text).
struct Evaluator {
    std::function<Value(const std::string& folded)> variable;
    std::function<bool(const std::string& property, Value* out, std::string* error)> property;
};
bool Evaluate(const Value& v, const Evaluator& e, Value* out, std::string* error);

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
    std::vector<Statement> statements;  // those that parsed, errors or not elsewhere
    std::vector<std::string> errors;  // "FILE:LINE: what", in line order
};

// Parses the whole text, reporting every error; true when it has none.
bool ParseScript(const std::string& text, const std::string& file, Script* out);

// The line of a "FILE:LINE: what" message, for ordering messages; 0 when none.
int MessageLine(const std::string& message, const std::string& file);

}  // namespace host

#endif
