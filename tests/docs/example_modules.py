#!/usr/bin/env python3
"""The example 1C modules read as the platform would compile them, since no
platform runs here: the common module and the managed-form module.

    example_modules.py TABLES COMMON FORM

Both: blocks balanced; every component member a method or property of the
component's tables (TABLES, addin/contract.h), a method given an argument
count it takes, a function's call written where its value is used and the
procedure's as a statement, no write to a read-only property; every call of
a name the module's own or one of the platform's that the examples use, with
an argument count the module's own procedure takes.
The common module: no compilation directive, no statement outside a
procedure, the install only under #Если Клиент.
The form module: a directive on every procedure and module variable;
whatever touches the component on the client only; no server procedure
calls a client one; the component object never passed to the server.

Then each check is shown to bite: every row of MUTATIONS breaks one module in
one place and must draw its complaint."""

import re
import sys

DIRECTIVES = {
    "&наклиенте": "client", "&atclient": "client",
    "&насервере": "server", "&atserver": "server",
    "&насерверебезконтекста": "server", "&atservernocontext": "server",
    "&наклиентенасерверебезконтекста": "both", "&atclientatservernocontext": "both",
    "&наклиентенасервере": "both", "&atclientatserver": "both",
}

# The platform's own procedures and functions that the examples call.
PLATFORM = {n.casefold() for n in (
    "Сообщить", "Формат", "ТипЗнч", "Тип", "СтрДлина", "Мин", "Макс", "Цел", "Окр",
    "ТекущаяДата", "ОписаниеОшибки", "ПодключитьВнешнююКомпоненту",
    "УстановитьВнешнююКомпоненту", "ЗаполнитьЗначенияСвойств")}

KEYWORDS = {n.casefold() for n in (
    "Если", "Тогда", "ИначеЕсли", "Иначе", "КонецЕсли", "Для", "Каждого", "Из", "По",
    "Пока", "Цикл", "КонецЦикла", "Процедура", "КонецПроцедуры", "Функция",
    "КонецФункции", "Попытка", "Исключение", "КонецПопытки", "Возврат", "Продолжить",
    "Прервать", "Перем", "Экспорт", "Знач", "И", "ИЛИ", "НЕ", "Новый", "Истина", "Ложь",
    "Неопределено")}

# Opening word, closing word.
BLOCKS = [("Процедура", "КонецПроцедуры"), ("Функция", "КонецФункции"),
          ("Если", "КонецЕсли"), ("Цикл", "КонецЦикла"), ("Попытка", "КонецПопытки")]

# The helpers' parameter for the component object, or the form's module
# variable that holds it.
HELD = "Компонента(?:Весов)?"
IDENT = r"[A-Za-zА-Яа-яЁё_][A-Za-zА-Яа-яЁё_0-9]*"


def read_tables(path):
    """Methods {name: (params, defaults, function)} and properties
    {name: writable} under both names, from the table rows' literals."""
    text = re.sub(r"//[^\n]*", "", open(path, encoding="utf-8").read())
    methods, props = {}, {}
    for m in re.finditer(r'\{meth\w+,\s*\{u"([^"]*)",\s*u"([^"]*)"\},\s*(\d+),\s*(true|false),'
                         r'\s*(NO_DEFAULTS|\{\{[^}]*\},\s*\{[^}]*\}\}),', text):
        defaults = 0 if m[5] == "NO_DEFAULTS" else sum(
            1 for d in re.findall(r"\{\s*(-?\d+)\s*,", m[5]) if int(d) >= 0)
        for name in (m[1], m[2]):
            methods[name] = (int(m[3]), defaults, m[4] == "true")
    for m in re.finditer(r'\{prop\w+,\s*\{u"([^"]*)",\s*u"([^"]*)"\},\s*(true|false),\s*(true|false)\s*\}', text):
        for name in (m[1], m[2]):
            props[name] = m[4] == "true"
    if len(methods) < 2 or not props:
        sys.exit(f"example_modules: no method or property rows found in {path}")
    return methods, props


def code_only(source):
    """The source with comments dropped and every string and date literal
    emptied, line for line."""
    out = []
    for line in source.split("\n"):
        kept, i, quote = [], 0, None
        while i < len(line):
            c = line[i]
            if quote:
                if c == quote:
                    if quote == '"' and line[i + 1:i + 2] == '"':
                        i += 2
                        continue
                    kept.append(c)
                    quote = None
                i += 1
                continue
            if c in "\"'":
                quote = c
                kept.append(c)
            elif line.startswith("//", i):
                break
            else:
                kept.append(c)
            i += 1
        out.append("".join(kept))
    return out


def arguments(text, open_at):
    """The top-level arguments of the call whose '(' is at open_at, and the
    index after its ')'."""
    depth, args, start = 0, [], open_at + 1
    for i in range(open_at, len(text)):
        c = text[i]
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == 0:
                args.append(text[start:i])
                if len(args) == 1 and not args[0].strip():
                    args = []
                return args, i + 1
        elif c == "," and depth == 1:
            args.append(text[start:i])
            start = i + 1
    return None, len(text)


class Module:
    def __init__(self, name, source):
        self.name = name
        self.lines = code_only(source)
        self.text = "\n".join(self.lines)
        self.complaints = []
        self.procs = []  # dicts: name, params, required, first, last, directive
        self.outside = []  # (line number, code) outside every procedure
        self._procedures()

    def say(self, line, what):
        self.complaints.append(f"{self.name}:{line}: {what}")

    def line_of(self, at):
        return self.text.count("\n", 0, at) + 1

    def _procedures(self):
        current, directive = None, None
        for n, code in enumerate(self.lines, 1):
            stripped = code.strip()
            head = re.match(rf"(Процедура|Функция)\s+({IDENT})\s*\(", stripped, re.I)
            if head and current is None:
                at = self.text.index("(", sum(len(l) + 1 for l in self.lines[:n - 1]) + code.index(head[2]))
                params, _ = arguments(self.text, at)
                params = params or []
                current = {"name": head[2], "first": n, "last": None, "directive": directive,
                           "params": len(params),
                           "required": sum(1 for p in params if "=" not in p)}
                directive = None
                continue
            if current is not None:
                if re.match(r"(КонецПроцедуры|КонецФункции)\b", stripped, re.I):
                    current["last"] = n
                    self.procs.append(current)
                    current = None
                continue
            if not stripped:
                continue
            if stripped.startswith("&"):
                if directive is not None:
                    self.say(n, f"directive {stripped} after {directive} with nothing between")
                directive = stripped
                continue
            self.outside.append((n, stripped, directive))
            directive = None
        if current is not None:
            self.say(current["first"], f"{current['name']} has no end")

    def proc_at(self, line):
        for p in self.procs:
            if p["first"] <= line <= (p["last"] or line):
                return p
        return None

    def body(self, p):
        return "\n".join(self.lines[p["first"]:p["last"] - 1])


def check_blocks(m):
    stack = []
    for n, code in enumerate(m.lines, 1):
        if code.lstrip().startswith("#"):
            continue
        for w in re.finditer(IDENT, code):
            if w.start() > 0 and code[w.start() - 1] == ".":
                continue
            word = w[0].casefold()
            for opener, closer in BLOCKS:
                if word == opener.casefold():
                    stack.append((opener, n))
                elif word == closer.casefold():
                    if not stack or stack[-1][0] != opener:
                        top = f"{stack[-1][0]} of line {stack[-1][1]}" if stack else "nothing"
                        m.say(n, f"{closer} closes {top}: blocks unbalanced")
                    else:
                        stack.pop()
    for opener, n in stack:
        m.say(n, f"{opener} is never closed: blocks unbalanced")
    depth = 0
    for n, code in enumerate(m.lines, 1):
        s = code.strip().casefold()
        if s.startswith("#если"):
            depth += 1
        elif s.startswith("#конецесли"):
            depth -= 1
            if depth < 0:
                m.say(n, "#КонецЕсли without #Если")
                depth = 0
    if depth:
        m.say(len(m.lines), "#Если is never closed")


def check_component(m, methods, props):
    for hit in re.finditer(rf"(?<![\w.]){HELD}\.({IDENT})", m.text):
        member, line, after = hit[1], m.line_of(hit.start()), hit.end()
        line_start = m.text.rfind("\n", 0, hit.start()) + 1
        statement = not m.text[line_start:hit.start()].strip()
        rest = m.text[after:].lstrip(" \t")
        if rest.startswith("("):
            if member not in methods:
                m.say(line, f"{member} is not a method of the component")
                continue
            params, defaults, function = methods[member]
            args, _ = arguments(m.text, m.text.index("(", after))
            count = len(args or [])
            if not params - defaults <= count <= params:
                m.say(line, f"{member} takes {params - defaults} to {params} arguments, given {count}")
            if function and statement:
                m.say(line, f"{member} is a function called as a statement: write it as an assignment")
            if not function and not statement:
                m.say(line, f"{member} is a procedure whose value is used")
        else:
            if member not in props:
                m.say(line, f"{member} is not a property of the component")
                continue
            if statement and rest.startswith("=") and not props[member]:
                m.say(line, f"{member} is read-only and written here")


def check_calls(m):
    own = {p["name"].casefold(): p for p in m.procs}
    for hit in re.finditer(rf"({IDENT})\s*\(", m.text):
        name = hit[1]
        before = m.text[:hit.start()].rstrip(" \t")
        if before.endswith(".") or re.search(r"(Процедура|Функция|Новый)$", before, re.I):
            continue
        key = name.casefold()
        if key in KEYWORDS or key in PLATFORM:
            continue
        line = m.line_of(hit.start())
        p = own.get(key)
        if p is None:
            m.say(line, f"{name} is neither the module's own nor a known platform procedure")
            continue
        args, _ = arguments(m.text, hit.end() - 1)
        count = len(args or [])
        if not p["required"] <= count <= p["params"]:
            m.say(line, f"{name} takes {p['required']} to {p['params']} arguments, given {count}")


def touches_component(text):
    return re.search(rf"(?<![\w.]){HELD}\b|ПодключитьВнешнююКомпоненту|"
                     r"УстановитьВнешнююКомпоненту|Новый\s*\(\s*\"", text) is not None


def check_common(m):
    for n, code in enumerate(m.lines, 1):
        if code.strip().startswith("&"):
            m.say(n, "a compilation directive in a common module")
    for n, code, _ in m.outside:
        if not code.startswith("#"):
            m.say(n, f"a statement outside every procedure in a common module: {code}")
    client = False
    for n, code in enumerate(m.lines, 1):
        s = code.strip().casefold()
        if s.startswith("#если") and "клиент" in s:
            client = True
        elif s.startswith("#конецесли"):
            client = False
        elif "установитьвнешнююкомпоненту" in s and not client:
            m.say(n, "УстановитьВнешнююКомпоненту outside #Если Клиент: it exists on the client only")


def check_form(m):
    side = {}
    for p in m.procs:
        d = (p["directive"] or "").split("//")[0].strip().casefold()
        if d not in DIRECTIVES:
            m.say(p["first"], f"{p['name']} has no directive: a form procedure without one runs on the server")
            continue
        side[p["name"].casefold()] = DIRECTIVES[d]
    for n, code, directive in m.outside:
        if re.match(r"Перем\b", code, re.I):
            if (directive or "").casefold() not in DIRECTIVES:
                m.say(n, "a module variable without a directive")
        else:
            m.say(n, f"a statement outside every procedure: {code}")
    for p in m.procs:
        where = side.get(p["name"].casefold())
        if where in ("server", "both") and touches_component(m.body(p)):
            m.say(p["first"], f"{p['name']} compiles on the server and touches the component")
    for p in m.procs:
        if side.get(p["name"].casefold()) not in ("server", "both"):
            continue
        for hit in re.finditer(rf"(?<![\w.])({IDENT})\s*\(", m.body(p)):
            if side.get(hit[1].casefold()) == "client":
                m.say(p["first"], f"{p['name']} compiles on the server and calls the client's {hit[1]}")
    for hit in re.finditer(rf"(?<![\w.])({IDENT})\s*\(", m.text):
        if side.get(hit[1].casefold()) != "server":
            continue
        args, _ = arguments(m.text, hit.end() - 1)
        if any(re.fullmatch(rf"\s*{HELD}\s*", a) for a in args or []):
            m.say(m.line_of(hit.start()), f"the component object passed to the server's {hit[1]}: it cannot cross")


def complaints(kind, name, source, methods, props):
    m = Module(name, source)
    check_blocks(m)
    check_component(m, methods, props)
    check_calls(m)
    (check_common if kind == "common" else check_form)(m)
    return m.complaints


# Each row breaks one module in one place: (module, text, replacement,
# words of the complaint it must draw).
MUTATIONS = [
    ("common", "Компонента.ДобавитьАртикул(", "Компонента.ДобавитьАртикл(", "not a method"),
    ("common", "Компонента.SocketTimeout = ОжиданиеМс;", "Компонента.SocketTimeOut = ОжиданиеМс;",
     "not a property"),
    ("common", "Результат = Компонента.УстановитьНалог(1, 2000);", "Компонента.УстановитьНалог(1, 2000);",
     "called as a statement"),
    ("common", "Компонента.УстановитьНалог(1, 2000)", "Компонента.УстановитьНалог(1)", "arguments, given 1"),
    ("common", "Компонента.ОчиститьТаблицуАртикулов();", "Х = Компонента.ОчиститьТаблицуАртикулов();",
     "procedure whose value is used"),
    ("common", "	НомерСтроки = 0;\n", "	НомерСтроки = 0;\n	Компонента.РазмерТаблицыАртикулов = 0;\n",
     "read-only"),
    ("common", "	КонецЦикла;\n	Возврат Компонента.РазмерТаблицыАртикулов", "	Возврат Компонента.РазмерТаблицыАртикулов",
     "unbalanced"),
    ("common", "	КонецПопытки;\n	Возврат Истина;", "	Возврат Истина;", "unbalanced"),
    ("common", "#КонецЕсли\n", "", "#Если is never closed"),
    ("common", "Возврат Формат(Значение", "Возврат Формат(ЧислоСтрокои(Значение)", "neither the module's own"),
    ("common", "НоваяКомпонента(Местоположение);", "НоваяКомпонента(Местоположение, 1);", "arguments, given 2"),
    ("common", "Функция ЧислоСтрокой(Значение)", "&НаКлиенте\nФункция ЧислоСтрокой(Значение)", "directive in a common"),
    ("common", "#Если Клиент Тогда\n", "УстановитьВнешнююКомпоненту(Местоположение);\n#Если Клиент Тогда\n",
     "outside #Если Клиент"),
    ("form", "&НаКлиенте\nФункция НоваяКомпонента", "Функция НоваяКомпонента", "has no directive"),
    ("form", "&НаКлиенте\nПерем КомпонентаВесов;", "Перем КомпонентаВесов;", "module variable without a directive"),
    ("form", "	Результат = Новый Массив;", "	Результат = Компонента.РазмерТаблицыАртикулов;",
     "on the server and touches the component"),
    ("form", "		Результат.Добавить(Товар);", "		Результат.Добавить(ОписаниеРезультата(0));",
     "calls the client's ОписаниеРезультата"),
    ("form", "ДанныеТоваров = ТоварыДляВесов();", "ДанныеТоваров = ТоварыДляВесов(КомпонентаВесов);",
     "cannot cross"),
    ("form", "	Результат = Новый Массив;", "	Результат = КомпонентаВесов;",
     "on the server and touches the component"),
    ("form", "НоваяКомпонента(\"ОбщийМакет.КомпонентаВесов\")", "НоваяКомпонента()", "arguments, given 0"),
    ("form", "Результат = Компонента.ДобавитьАртикул(", "Компонента.ДобавитьАртикул(", "called as a statement"),
]


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: example_modules.py TABLES COMMON FORM")
    methods, props = read_tables(sys.argv[1])
    sources = {kind: (path, open(path, encoding="utf-8").read())
               for kind, path in (("common", sys.argv[2]), ("form", sys.argv[3]))}
    failed = False
    for kind, (path, source) in sources.items():
        for c in complaints(kind, path, source, methods, props):
            print(c)
            failed = True
    for kind, old, new, expected in MUTATIONS:
        path, source = sources[kind]
        if old not in source:
            print(f"example_modules: mutation text not in {path} (update the table): {old!r}")
            failed = True
            continue
        got = complaints(kind, path, source.replace(old, new, 1), methods, props)
        if not any(expected in c for c in got):
            print(f"example_modules: {path} with {old!r} -> {new!r} drew no complaint "
                  f"with {expected!r}: {got}")
            failed = True
    if failed:
        sys.exit(1)
    print(f"example_modules: {sources['common'][0]} and {sources['form'][0]} pass, "
          f"and every mutation is caught")


if __name__ == "__main__":
    main()
