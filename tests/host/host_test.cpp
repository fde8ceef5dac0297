// orvel-host against the real component: loading the library, the memory
// the host hands out, and the program itself run against virtual scales on
// 127.0.0.1.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "addin/contract.h"
#include "tools/host/host.h"
#include "tools/vscale/vscale.h"
#include "tests/support/answer_listener.h"
#include "tests/support/loopback_scales.h"

namespace host {
namespace {

// Each macro must expand to a string literal, since a char array is initialised from it here.
// RunIn puts the program and kLibrary between single quotes without escaping them, so neither path
// may hold an apostrophe.
const char kHost[] = ORVEL_HOST_BINARY;
const char kVscale[] = ORVEL_VSCALE_BINARY;
const char kLibrary[] = ORVEL_LIBRARY;
const char kNoExports[] = ORVEL_NO_EXPORTS_LIBRARY;
const char kNeedsFuture[] = ORVEL_NEEDS_FUTURE_LIBRARY;
// A std::string, so that tests can join file names to it with +. kShopCases is also built at
// namespace scope and joins kExamples into its arguments. Objects of one source file are
// initialised in the order they are defined, so kExamples has to stay above that table.
const std::string kExamples = ORVEL_EXAMPLES;

// A folder of its own for each test's files.
class HostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the template has to be a writable
        // array and not a pointer to a literal. If it fails, the fatal assertion keeps the test
        // body from running, and dir_ stays empty.
        char tmpl[] = "/tmp/orvel-host-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        // rmdir removes only an empty folder, so whatever a test puts in dir_ must be listed in
        // files_. File() does that itself; a file made some other way, like the copied program or
        // the log file in later tests, has to be pushed by hand. A path listed twice, as when a
        // loop rewrites bad.txt, does no harm: the second unlink fails and its result is ignored.
        for (const std::string& f : files_) unlink(f.c_str());
        rmdir(dir_.c_str());
    }
    std::string File(const std::string& name, const std::string& text) {
        const std::string path = dir_ + "/" + name;
        // The stream is a temporary that is flushed and closed at the end of this statement, so a
        // program started afterwards reads the whole text. The string is written by its length,
        // which lets a file hold NUL bytes; the UTF-16 and control character inputs need that.
        std::ofstream(path, std::ios::binary) << text;
        files_.push_back(path);
        return path;
    }
    // Every file written so far with its text: the templates a table of cases
    // fills in for each case.
    std::vector<std::pair<std::string, std::string>> Templates() const {
        // The texts are read back from disk, not remembered, so call this before a filled-in text
        // replaces a template. After the first rewrite a key such as {good} is gone from the file,
        // and a later case would get the port of an earlier case's scale.
        std::vector<std::pair<std::string, std::string>> t;
        for (const std::string& f : files_) {
            std::ifstream in(f, std::ios::binary);
            t.emplace_back(f, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        }
        return t;
    }
    // Runs orvel-host with the arguments; its stdout and stderr together
    // (stdout alone when stderr is "drop"). Its messages are English under
    // LC_ALL=C, which the tests that read English text rely on.
    int Run(const std::vector<std::string>& args, std::string* output, const char* program = kHost,
            bool library = true, const std::string& stderrTo = "&1") {
        // The two functions take their optional parameters in different orders: here stderrTo
        // comes last, in RunIn it comes before program. All of them are strings or convert from
        // one, apart from library, so check the order when passing them by position.
        return RunIn("LC_ALL=C", args, output, stderrTo, program, library);
    }
    // The same with the locale variables as env gives them ("LC_ALL=ru_RU.UTF-8").
    int RunIn(const std::string& env, const std::vector<std::string>& args, std::string* output,
              const std::string& stderrTo = "&1", const char* program = kHost, bool library = true) {
        // The three inherited locale variables are removed first, so the tester's own locale
        // cannot decide the language. env is left unquoted on purpose of splitting: the shell
        // breaks a value such as "LC_ALL=C LANG=ru_RU.UTF-8" into two assignments for the env
        // command.
        std::string cmd = "env -u LC_ALL -u LC_MESSAGES -u LANG " + env + " '" + program + "'";
        // kLibrary goes in front of the caller's arguments, so that a test can still name another
        // library with a --library of its own. Pass library as false for a program that should not
        // get the option, or to see how orvel-host finds the library itself.
        if (library) cmd += std::string(" --library '") + kLibrary + "'";
        for (const std::string& a : args) {
            std::string q;
            // Inside single quotes the shell treats each character literally except the quote
            // itself. That one is written by closing the quotes, adding an escaped quote and
            // opening them again: it's becomes 'it'\''s'. Going byte by byte does not disturb
            // UTF-8, whose multi-byte characters contain no ASCII bytes.
            for (char ch : a) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
            cmd += " '" + q + "'";
        }
        // stderrTo is pasted straight after 2>, so "&1" joins stderr to the pipe that stdout
        // already goes to, and a path such as /dev/null sends it there instead. Input comes from
        // /dev/null, so a program that reads stdin gets end of file and does not wait for the
        // terminal.
        cmd += " 2>" + stderrTo + " </dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return -1;
        // Clearing lets one string serve several runs in a test without earlier output satisfying
        // a later check. If popen fails, the function has already returned -1 and the caller's
        // string still holds its former text.
        output->clear();
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) output->append(buf, n);
        const int status = pclose(p);
        // A normal exit gives a code from 0 to 255, so -1 cannot equal an exit code that a test
        // expects. It stands for a command that could not be started or that ended by a signal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string dir_;
    std::vector<std::string> files_;
};

// A line of the output that holds both texts, in this order.
bool HasLine(const std::string& out, const std::string& a, const std::string& b) {
    // Walks the output line by line, so that two texts on different lines do not count as a match.
    // With b empty, the inner search succeeds wherever a was found, and the call simply asks
    // whether some line holds a; many checks below use it that way.
    size_t pos = 0;
    while (pos < out.size()) {
        size_t end = out.find('\n', pos);
        // The last line may lack a newline and then runs to the end of the output. pos becomes
        // size + 1 in that case, which ends the loop.
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(pos, end - pos);
        // Trying the first occurrence of a is enough: if b follows a later occurrence, it follows
        // the first one too. The search for b begins behind a, so the two texts cannot overlap.
        const size_t at = line.find(a);
        if (at != std::string::npos && line.find(b, at + a.size()) != std::string::npos) return true;
        pos = end + 1;
    }
    return false;
}

vscale::VirtualScale* StartScale(vscale::FaultMode mode = vscale::FaultMode::none) {
    // The caller owns the returned object, and the tests put it in a unique_ptr at once.
    // EXPECT_TRUE is used because the fatal ASSERT macros need a function returning void; after a
    // failed start the scale is still returned and the test goes on to fail in its own checks. Ask
    // for Port() after this call, when the scale has started.
    vscale::Options o;
    o.fault.mode = mode;
    auto* s = new vscale::VirtualScale(o);
    std::string error;
    EXPECT_TRUE(s->Start(&error)) << error;
    return s;
}

// ---- the library --------------------------------------------------------

TEST_F(HostTest, TellsWhyALibraryCannotBeUsed) {
    // Each case is tried twice: through Library::Open for the wording, then through the program
    // for exit code 4. The expected texts are fragments. The one about GLIBC_2.99 stops after "up
    // to " because what follows depends on the C library of the machine that runs the test.
    const std::string notLibrary = File("goods.csv", "number,name\n1,a\n");
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {dir_ + "/missing.so", "no such file"},
        {notLibrary, "cannot load the component library " + notLibrary + ": a text file, not a library"},
        {kNeedsFuture, "cannot load the component library " + std::string(kNeedsFuture) +
                           ": it needs GLIBC_2.99 of libc.so.6, this system has up to "},
        {kNoExports, "is not a component library: it lacks the export(s) GetClassObject DestroyObject"},
    };
    for (const auto& c : cases) {
        // A new Library for each case, so that nothing left by one failed Open can influence the
        // next.
        Library lib;
        std::string error;
        EXPECT_FALSE(lib.Open(c.path, &error)) << c.path;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.path << " gave: " << error;
        std::string out;
        EXPECT_EQ(Run({"--library", c.path, "info"}, &out), 4) << out;  // a later --library wins
    }
}

TEST_F(HostTest, CallsByEitherNameAndFreesAllItIsHanded) {
    // This test uses the host's classes directly, without starting the program. Its last check
    // needs all the component's work to be over, which is why the component lives in a block of
    // its own while the library, the sink and the memory manager are declared outside it.
    Library lib;
    std::string error;
    ASSERT_TRUE(lib.Open(kLibrary, &error)) << error;
    EXPECT_EQ(lib.ClassNames(), "COrvelAddInNative");
    std::vector<Diagnostic> seen;
    // The lambda keeps a reference to seen, so seen is declared first and therefore destroyed
    // after the sink that writes to it.
    MessageSink conn([&](const Diagnostic& d) { seen.push_back(d); });
    MemoryManager mem;
    {
        // c receives the addresses of conn and mem, so both must outlive it. The end of this block
        // destroys c before mem is asked for its balance; asked earlier, mem could still count
        // what the living component holds.
        Component c(lib, &conn, &mem);
        ASSERT_TRUE(c.Create("C", &error)) << error;
        EXPECT_EQ(c.ExtensionName(), "VantrelOrvel");
        EXPECT_EQ(c.Version(), 2000);

        MethodInfo en, ru;
        ASSERT_TRUE(c.FindMethod("AddItem", &en));
        ASSERT_TRUE(c.FindMethod("ДобавитьАртикул", &ru));
        // The English and the Russian name lead to one index, so both call the same method. Lookup
        // is exact about case: "additem" finds nothing, and SuggestMethod is the separate step
        // that turns such a near miss into a proposal.
        EXPECT_EQ(en.index, ru.index);
        EXPECT_EQ(en.params, 12);
        EXPECT_FALSE(c.FindMethod("additem", &en));
        EXPECT_EQ(c.SuggestMethod("additem"), "AddItem");

        PropInfo addr, port;
        ASSERT_TRUE(c.FindProp("IPАдрес", &addr));
        ASSERT_TRUE(c.FindProp("ScalesPort", &port));
        // The scale has to be running before the port property is set, because its port number is
        // known only then.
        std::unique_ptr<vscale::VirtualScale> scale(StartScale());
        Value v;
        v.kind = Value::kText;
        v.text = u"127.0.0.1";
        EXPECT_TRUE(c.SetProperty(addr, v));
        Value back;
        ASSERT_TRUE(c.GetProperty(addr, &back));
        EXPECT_EQ(back.text, u"127.0.0.1");
        // Starting from an empty Value keeps the address text of the previous use from travelling
        // along with the port number; kind alone is what tells the two uses apart.
        v = Value();
        v.kind = Value::kNumber;
        v.number = scale->Port();
        EXPECT_TRUE(c.SetProperty(port, v));

        // An omitted argument without a default, or one too many, is refused
        // before any call.
        MethodInfo upload, tax;
        ASSERT_TRUE(c.FindMethod("ВыгрузитьТаблицуАртикулов", &upload));
        ASSERT_TRUE(c.FindMethod("УстановитьНалог", &tax));
        // One argument, the number 10, is checked against two methods. The upload method accepts
        // it because its other two parameters have defaults; the tax method has two parameters and
        // no default for the second, so the same list is one short. Three copies of the value are
        // then one too many for it.
        std::vector<Value> one(1);
        one[0].kind = Value::kNumber;
        one[0].number = 10;
        EXPECT_TRUE(c.CheckArgs(upload, one, &error)) << error;
        EXPECT_FALSE(c.CheckArgs(tax, one, &error));
        EXPECT_NE(error.find("argument 2 of 2 is missing and has no default value"), std::string::npos);
        EXPECT_FALSE(c.CheckArgs(tax, std::vector<Value>(3, one[0]), &error));
        EXPECT_NE(error.find("takes 2 arguments, 3 given"), std::string::npos);

        // The two omitted arguments come from GetParamDefValue (1 and 0):
        // the whole table, empty here, so one connection and no frame.
        CallResult r = c.Call(upload, one);
        // Without a result, r.value would say nothing about the call, so hasValue is asserted
        // before the number is compared.
        ASSERT_TRUE(r.hasValue);
        EXPECT_EQ(r.value.number, 0);
        // The scale is stopped before its records are examined, so that nothing can change them in
        // between. The other tests keep the same order: each GetState call comes after Stop.
        scale->Stop();
        EXPECT_EQ(scale->FrameCount(), 0u);

        // What Describe reports is not examined. The call still matters to this test, since memory
        // handed over during it enters the balance checked after the block.
        c.Describe();
        MethodInfo clear;
        ASSERT_TRUE(c.FindMethod("ОчиститьТаблицуАртикулов", &clear));
        EXPECT_TRUE(c.Call(clear, {}).procedure);
    }
    // Zero means that each block mem handed out during the calls above has been given back. A
    // component call that forgets to free a returned string or name would show up here and not in
    // the earlier checks.
    EXPECT_EQ(mem.Outstanding(), 0);
}

// ---- the program --------------------------------------------------------

TEST_F(HostTest, UploadsTheSampleTable) {
    std::unique_ptr<vscale::VirtualScale> scale(StartScale());
    std::string out;
    // No batch, first or last option is given, so the call shows the defaults 100, 1 and 0, where
    // 0 as the last item means up to the end of the table. 1999 items in batches of 100 make 19
    // full frames and one of 99, hence 20 frames.
    EXPECT_EQ(Run({"--address", "127.0.0.1", "--port", std::to_string(scale->Port()), "upload",
                   kExamples + "/goods.csv"},
                  &out),
              0)
        << out;
    EXPECT_NE(out.find("ВыгрузитьТаблицуАртикулов(100, 1, 0) -> 0 (the scale acknowledged)"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("frames sent 20 of 20, acknowledged 20; items sent 1999 of 1999, acknowledged 1999"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Wrote"), std::string::npos);  // counted, not shown without --log
    scale->Stop();
    vscale::State s = scale->GetState();
    // The size is asserted before items are looked up: items is a map, and its operator[] would
    // add an empty entry for an absent number and so hide the real fault. The three names checked
    // afterwards cover a short one, a long one and one with quotation marks inside.
    ASSERT_EQ(s.items.size(), 1999u);
    EXPECT_EQ(s.items[1].name, "Сливы");
    EXPECT_EQ(s.items[200].name, "Колбаса сырокопчёная Брауншвейгская высший сорт, в/у, 300 г");
    EXPECT_EQ(s.items[1000].name, "Салат \"Сельдь под шубой\" домашний, кулинария, весовой, 1 кг");
}

TEST_F(HostTest, SendsTheSampleStoreSettingsAndARangeOfTheTable) {
    std::unique_ptr<vscale::VirtualScale> scale(StartScale());
    const std::string port = std::to_string(scale->Port());
    std::string out;
    // Two runs go to one scale: the settings script first, then a part of the goods table. The
    // state read at the end holds the effects of both, so a second run that wiped the first one's
    // settings would be noticed.
    EXPECT_EQ(Run({"--address", "127.0.0.1", "--port", port, "script",
                   kExamples + "/store-settings.txt"},
                  &out),
              0)
        << out;
    // The sample script sets a port of its own, which belongs to no scale of this test. The
    // command line has to win, or the script would not reach the virtual scale, and the output
    // must tell the user that the script's value was passed over.
    EXPECT_NE(out.find("ScalesPort = 3001 -> kept " + port + " from the command line"), std::string::npos)
        << out;
    // Items 11 to 30 are 20 items, which batches of 7 split into frames of 7, 7 and 6. With --log
    // the component's own messages appear in the output, and the two checks that follow look for
    // them.
    EXPECT_EQ(Run({"--address", "127.0.0.1", "--port", port, "--batch", "7", "--first", "11",
                   "--last", "30", "--log", "upload", kExamples + "/goods.csv"},
                  &out),
              0)
        << out;
    EXPECT_NE(out.find("sent (1000) Addin.Orvel: Wrote 717 bytes"), std::string::npos) << out;
    EXPECT_NE(out.find("received (1005) Addin.Orvel: Read 1 bytes"), std::string::npos) << out;
    scale->Stop();
    vscale::State s = scale->GetState();
    EXPECT_EQ(s.shopName, "Продукты у дома, ул. Садовая, 12");
    EXPECT_EQ(s.goodsGroups.size(), 12u);
    EXPECT_EQ(s.goodsGroups[11], "Орехи, сухофрукты");
    EXPECT_EQ(s.sellers.size(), 2u);
    EXPECT_EQ(s.taxes.size(), 2u);
    EXPECT_EQ(s.tares[2], 15);
    EXPECT_EQ(s.fixedKeys[5], 1);
    // The script sends the current time, which differs from run to run, so the test can ask only
    // that the clock was set and not to what.
    EXPECT_FALSE(s.clock.empty());
    ASSERT_EQ(s.items.size(), 20u);
    // The map is ordered by item number, so its first and last entries are the ends of the range.
    // Together with the count of 20, that proves the range has no gap and nothing outside it was
    // sent.
    EXPECT_EQ(s.items.begin()->first, 11);
    EXPECT_EQ(s.items.rbegin()->first, 30);
}

TEST_F(HostTest, ScriptShowsEachResultAndStopsOnNothingTheScaleDoes) {
    std::unique_ptr<vscale::VirtualScale> scale(StartScale());
    // The script sets address and port itself, since this run gets neither on the command line.
    // The scale was started first so that its port can be written into the text. Each statement
    // takes one line, because the expected output names statements by their line.
    const std::string script = File("s.txt",
        "В = Новый(\"AddIn.VantrelOrvel.COrvelAddInNative\");\n"
        "В.ScalesIPAddress = \"127.0.0.1\";\n"
        "В.ScalesPort = " + std::to_string(scale->Port()) + ";\n"
        "Р = В.AddItem(1, \"Рыба\", 12345, \"\", 1, 2, 4, 5, 6, 7, 3, 8);\n"
        "Н = В.РазмерТаблицыАртикулов;\n"
        "Р = В.ВыгрузитьТаблицуАртикулов(1, , );\n"
        "Р = В.ВыгрузитьТаблицуАртикулов(1, 4, 2);\n"
        "Р = В.УстановитьДатаВремя(\"сегодня\");\n"
        "Р = В.УстановитьДатаВремя('20120304050607');\n"
        "Р = В.УстановитьШтрихкод(\"x\", 1);\n"
        "В.ScalesPort = 1;\n"
        "Р = В.УдалитьВсеАртикулы();\n"
        "В.ОчиститьТаблицуАртикулов();\n");
    std::string out;
    // The exit code is 1 because some calls fail, yet the statements after them still run. Port 1
    // is set near the end, so the delete call cannot connect, while the last statement works on
    // the table in the component's memory and completes without a connection.
    EXPECT_EQ(Run({"script", script}, &out), 1) << out;
    const char* expected[] = {
        ":4: Р = В.AddItem(1, \"Рыба\", 12345, \"\", 1, 2, 4, 5, 6, 7, 3, 8) -> 0 (added to the table)",
        ":5: Н = В.РазмерТаблицыАртикулов -> 1",
        ":6: Р = В.ВыгрузитьТаблицуАртикулов(1, , ) -> 0 (the scale acknowledged)",
        ":7: Р = В.ВыгрузитьТаблицуАртикулов(1, 4, 2) -> no result (the first item is after the last",
        ":8: Р = В.УстановитьДатаВремя(\"сегодня\") -> 4 (wrong argument)",
        ":9: Р = В.УстановитьДатаВремя('20120304050607') -> 0 (the scale acknowledged)",
        "error (1006) Addin.Orvel: methSendBarCode: 22",
        ":10: Р = В.УстановитьШтрихкод(\"x\", 1) -> no result (this method never gives one)",
        "connection (1004) Addin.Orvel: Failed to connect: 127.0.0.1:1",
        ":12: Р = В.УдалитьВсеАртикулы() -> 1 (the connection failed)",
        ":13: В.ОчиститьТаблицуАртикулов() -> done",
    };
    // Each text is searched for in the whole output, so this loop does not check their order; the
    // line number inside most of the texts ties a result to its statement.
    for (const char* e : expected) EXPECT_NE(out.find(e), std::string::npos) << e << "\n" << out;
    scale->Stop();
    vscale::State s = scale->GetState();
    // The item and the clock keep the values of the calls that succeeded. The refused upload, the
    // wrong date text and the delete call that found no connection must leave no trace in the
    // scale.
    EXPECT_EQ(s.items[1].name, "Рыба");
    EXPECT_EQ(s.clock, "2012-03-04 05:06:07");
}

TEST_F(HostTest, RefusesAScriptWithUnknownNamesOrWrongArgumentsBeforeSending) {
    // Each entry is a single faulty statement with part of the message it must cause. An error
    // text that starts with a colon is a position and is compared with the script's path in front
    // of it; the others are compared as they stand.
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"К.ВыгрузитьТаблицу(10);", ":2: the component has no method ВыгрузитьТаблицу"},
        {"К.additem(1, \"a\", 1, \"\", 0, 0, 0, 0, 0, 0, 0, 0);", "did you mean AddItem?"},
        {"К.ScalesPort(1);", "no method ScalesPort; it is a property"},
        {"К.scalesport = 1;", "no property scalesport; did you mean ScalesPort?"},
        {"К.AddItem = 1;", "it is a method: call it as К.AddItem(...)"},
        {"К.ItemTableCount = 5;", ":2: ItemTableCount is read-only"},
        {"К.УстановитьНалог(1);", ":2: УстановитьНалог: argument 2 of 2 is missing and has no default value"},
        {"К.УстановитьНалог(1, , );", "УстановитьНалог takes 2 arguments, 3 given"},
        {"Р = К.ОчиститьТаблицуАртикулов();", "is a procedure and gives no value"},
        {"К = Новый(\"AddIn.VantrelOrvel.Other\");", "offers the class COrvelAddInNative, not Other"},
    };
    for (const auto& c : cases) {
        const std::string script = File("bad.txt", std::string("К.SocketLog = Истина;\n") + c.line + "\n");
        std::string out;
        EXPECT_EQ(Run({"--address", "127.0.0.1", "--port", "1", "script", script}, &out), 3) << c.line;
        EXPECT_NE(out.find(c.error[0] == ':' ? script + c.error : std::string(c.error)),
                  std::string::npos)
            << c.line << " gave:\n" << out;
        // A statement that ran is shown with an arrow and its outcome. No arrow at all means that
        // not even the correct first line was carried out.
        EXPECT_EQ(out.find(" -> "), std::string::npos) << "ran despite the error:\n" << out;
    }
}

TEST_F(HostTest, ExplainsBadInputFiles) {
    const std::string longName = std::string(60, 'a');
    const std::string csv = File("g.csv", "number,name\n1,ok\n2," + longName + "\n");
    // A table with a single item, used to ask for a start beyond its end. That case expects exit
    // code 2, the command line's fault, while the unreadable or wrong files in the other cases
    // give 3.
    File("one.csv", "number,name\n1,ok\n");
    const struct {
        std::vector<std::string> args;
        int exit;
        std::string error;
    } cases[] = {
        {{"upload", dir_ + "/none.csv"}, 3, dir_ + "/none.csv: cannot read the file: no such file or folder (error 2)"},
        {{"upload", csv}, 3, csv + ":3: field name: 60 characters"},
        {{"script", dir_ + "/none.txt"}, 3, "none.txt: cannot read the file"},
        {{"--scales", dir_ + "/none.txt", "delete-all"}, 3, "none.txt: cannot read the file"},
        {{"upload", dir_}, 3, "cannot read the file: it is a folder (error 21)"},
        {{"--first", "3", "upload", dir_ + "/one.csv"}, 2,
         "--first 3 is beyond the 1 items of"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // The options are inserted in front, so they come before the command as the program
        // expects them. The case that starts with --scales takes its addresses from a file and is
        // left as it is.
        if (args[0] != "--scales") args.insert(args.begin(), {"--address", "127.0.0.1", "--port", "1"});
        std::string out;
        EXPECT_EQ(Run(args, &out), c.exit) << out;
        EXPECT_NE(out.find(c.error), std::string::npos) << c.error << " not in:\n" << out;
    }
}

TEST_F(HostTest, SeveralScalesEachOnItsOwnAndAFailingOneStopsNoOther) {
    // The failing scales come first in the list file and the good one last, so the good one is
    // served only if the run carries on past a refusal and a time-out. One comment line and one
    // comment behind an address check that the list reader skips both.
    std::unique_ptr<vscale::VirtualScale> good(StartScale());
    std::unique_ptr<vscale::VirtualScale> refusing(StartScale(vscale::FaultMode::refuse));
    std::unique_ptr<vscale::VirtualScale> silent(StartScale(vscale::FaultMode::silent));
    const std::string g = std::to_string(good->Port()), r = std::to_string(refusing->Port()),
                      s = std::to_string(silent->Port());
    const std::string list = File("scales.txt", "# the shop\n127.0.0.1:" + r + "\n127.0.0.1:" + s +
                                                    "  # deli\n127.0.0.1:" + g + "\n");
    std::string out;
    // The short time-out keeps the wait for the silent scale to a fraction of a second. One
    // failing scale is enough for exit code 1, even though another took the whole table.
    EXPECT_EQ(Run({"--scales", list, "--timeout", "200", "upload", kExamples + "/goods.csv"}, &out), 1)
        << out;
    const std::string expected[] = {
        "[127.0.0.1:" + r + "] connection (1004) Addin.Orvel: Failed to connect: 127.0.0.1:" + r,
        "[127.0.0.1:" + s + "] error (1006) Addin.Orvel: WSARecv timeout",
        "Summary:",
        "1 of 3 scales done without a fault",
    };
    for (const std::string& e : expected) EXPECT_NE(out.find(e), std::string::npos) << e << "\n" << out;
    // Summary lines begin with two spaces and the address. The blank after the port is part of the
    // search, so that a port does not match another one that merely begins with the same digits.
    EXPECT_TRUE(HasLine(out, "  127.0.0.1:" + r + " ",
                        "1 the connection failed: Failed to connect: 127.0.0.1:" + r))
        << out;
    EXPECT_TRUE(HasLine(out, "  127.0.0.1:" + s + " ", "3 a wait timed out: WSARecv timeout")) << out;
    EXPECT_TRUE(HasLine(out, "  127.0.0.1:" + g + " ", "0 the scale acknowledged")) << out;
    good->Stop();
    EXPECT_EQ(good->GetState().items.size(), 1999u);

    // The same for a setting, and a script whose address lines give way to
    // each scale's own.
    good.reset(StartScale());
    const std::string g2 = std::to_string(good->Port());
    const std::string list2 = File("two2.txt", "127.0.0.1:" + g2 + "\n127.0.0.1:" + r + "\n");
    EXPECT_EQ(Run({"--scales", list2, "shop-name", "Лавка"}, &out), 1) << out;
    EXPECT_NE(out.find("[127.0.0.1:" + g2 + "] УстановитьНазваниеМагазина(\"Лавка\") -> 0"),
              std::string::npos)
        << out;
    // The sample script names an address and port of its own. Its settings can reach the good
    // scale only if each scale's own address replaces them, and the shop name read at the end
    // shows that they did.
    EXPECT_EQ(Run({"--scales", list2, "script", kExamples + "/store-settings.txt"}, &out), 1) << out;
    EXPECT_TRUE(HasLine(out, "  127.0.0.1:" + g2 + " ", "0 every call acknowledged")) << out;
    good->Stop();
    EXPECT_EQ(good->GetState().shopName, "Продукты у дома, ул. Садовая, 12");
}

TEST_F(HostTest, PingAsksForOneItem) {
    std::unique_ptr<vscale::VirtualScale> scale(StartScale());
    std::string out;
    EXPECT_EQ(Run({"--address", "127.0.0.1", "--port", std::to_string(scale->Port()), "ping"}, &out), 0)
        << out;
    EXPECT_NE(out.find("ЗагрузитьТаблицуАртикулов(1, 0) -> 0 (the scale acknowledged)"), std::string::npos)
        << out;
    scale->Stop();
    // The second is orvel-host's own look at the one-byte answer (a NAK is
    // one byte too).
    EXPECT_EQ(scale->GetState().itemRequests, (std::vector<int32_t>{1, 1}));
}

// A scale that acknowledges is looked at once a run, an upload's or a
// script's: one item request of orvel-host's own, item 1.
TEST_F(HostTest, AnUploadAndAScriptLookOnceEach) {
    std::unique_ptr<vscale::VirtualScale> scale(StartScale());
    const std::string port = std::to_string(scale->Port());
    std::string out;
    // Batches of 500 cut the 1999 items into four frames, and the script makes several calls. Two
    // item requests in all therefore show that the look happens once for a run and not once for
    // each frame or call.
    EXPECT_EQ(Run({"--address", "127.0.0.1", "--port", port, "--batch", "500", "upload", kExamples + "/goods.csv"}, &out), 0)
        << out;
    EXPECT_EQ(Run({"--address", "127.0.0.1", "--port", port, "script", kExamples + "/store-settings.txt"}, &out), 0)
        << out;
    scale->Stop();
    EXPECT_EQ(scale->GetState().itemRequests, (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(scale->GetState().items.size(), 1999u);
}

// An address padded with zeros reaches the scale it names: 127.0.0.010 is
// 127.0.0.10, not the 127.0.0.8 that an octal reading would give.
TEST_F(HostTest, APaddedAddressReachesTheScaleItNames) {
    // Both scales listen on the same port, so a misread address would still find a listener, and
    // the ping could appear to succeed. What proves the reading right is which of the two received
    // frames: the second must have none.
    const std::vector<std::unique_ptr<vscale::VirtualScale>> scales =
        testhost::ScalesOnOnePort({"127.0.0.10", "127.0.0.8"});
    ASSERT_EQ(scales.size(), 2u);
    std::string out;
    EXPECT_EQ(Run({"--address", "127.0.0.010", "--port", std::to_string(scales[0]->Port()), "ping"}, &out), 0)
        << out;
    for (auto& s : scales) s->Stop();
    EXPECT_EQ(scales[0]->GetState().itemRequests, (std::vector<int32_t>{1, 1}));  // the ping, orvel-host's look
    EXPECT_EQ(scales[1]->FrameCount(), 0u);
}

// ---- the diagnosing tool ------------------------------------------------

// Scales of each kind, started afresh for every case; "{good}" and the like
// in a case's arguments and lines stand for their ports, "{dir}" for the
// case's folder.
struct Scales {
    // Owns the scales under the names that the keys in braces use. They stop existing with the
    // Scales object, so a test that makes a new object for each case gives each case unused frame
    // counters.
    std::map<std::string, std::unique_ptr<vscale::VirtualScale>> byName;
    Scales() {
        // fromFrame counts from 1 and tells which frame the fault starts with. "silent2" thus
        // acknowledges one frame and leaves the second without an answer, and "closed3" takes two
        // frames properly before it closes. To add a kind, add a row here; Fill then knows its
        // key.
        const struct {
            const char* name;
            vscale::FaultMode mode;
            int fromFrame;
        } kinds[] = {
            {"good", vscale::FaultMode::none, 1},
            {"refused", vscale::FaultMode::refuse, 1},
            {"silent", vscale::FaultMode::silent, 1},
            {"silent2", vscale::FaultMode::silent, 2},
            {"closed", vscale::FaultMode::closeNoAnswer, 1},
            {"closed3", vscale::FaultMode::closeNoAnswer, 3},
            {"answerClose", vscale::FaultMode::answerClose, 1},
            {"flood", vscale::FaultMode::flood, 1},
        };
        for (const auto& k : kinds) {
            vscale::Options o;
            o.fault.mode = k.mode;
            o.fault.fromFrame = k.fromFrame;
            byName[k.name].reset(new vscale::VirtualScale(o));
            std::string error;
            // EXPECT_TRUE and not ASSERT_TRUE, because the fatal macros return from the function
            // they are in and cannot be used in a constructor.
            EXPECT_TRUE(byName[k.name]->Start(&error)) << error;
        }
    }
    std::string Fill(std::string text, const std::string& dir) const {
        for (const auto& s : byName) {
            // The closing brace belongs to the key, so {silent} does not match the beginning of
            // {silent2}. Keys that name no scale here, such as {web}, are left in the text for the
            // caller to replace.
            const std::string key = "{" + s.first + "}";
            // Each search starts at the beginning again. The loop ends because the text put in, a
            // port number, holds no brace and so cannot form a new key.
            for (size_t at; (at = text.find(key)) != std::string::npos;)
                text.replace(at, key.size(), std::to_string(s.second->Port()));
        }
        for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
        return text;
    }
};

// Each case runs orvel-host once against scales of each kind, started afresh,
// and names lines its output must and must not hold.
struct ShopCase {
    // Also becomes part of the test's name, so it must be unique in the table and consist of
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    // May hold keys in braces, as may lines and absent; ShopCaseTest fills them in once the case's
    // scales have ports.
    std::vector<std::string> args;
    int exit;
    // Each text must lie within a single line of the output. The order of the entries does not
    // matter, and two entries may be found on the same line.
    std::vector<std::string> lines;   // each on some line of the output
    std::vector<std::string> absent;  // on none
};

// Shown by its name where the test runner names a case.
void PrintTo(const ShopCase& c, std::ostream* out) { *out << c.name; }

// Where counts are expected, they follow from the 1999 sample items. Batches of 500 make four
// frames; a scale silent from its second frame has then been sent 2 frames with 1000 items and has
// acknowledged 1 frame with 500. Batches of 1000 also give four frames and not two, since one
// frame does not hold 1000 items. Of the exit codes, 1 is a failed exchange, 2 a wrong command
// line and 3 a faulty input file.
const ShopCase kShopCases[] = {
    // Counts: sent and acknowledged apart, never more than the component reported.
    {"SilentScaleCountsSentApartFromAcknowledged", {"--address", "127.0.0.1", "--port", "{silent2}", "--timeout", "300", "--batch", "500",
      "upload", kExamples + "/goods.csv"},
     1,
     {"-> 3 (a wait timed out); frames sent 2 of 4, acknowledged 1; items sent 1000 of 1999, acknowledged 500",
      "frames sent 1/4, acknowledged 1; items acknowledged 500/1999"},
     {"acknowledged 2", "acknowledged 1000"}},
    {"OneRefusedScaleStopsNoOther", {"--scales", "{dir}/two.txt", "--batch", "1000", "upload", kExamples + "/goods.csv"},
     1,
     {"[127.0.0.1:{good}] ВыгрузитьТаблицуАртикулов(1000, 1, 0) -> 0",
      "0 the scale acknowledged; frames sent 4 of 4, acknowledged 4; "
      "items sent 1999 of 1999, acknowledged 1999",
      "  127.0.0.1:{refused}", "frames sent 0 of 4, acknowledged 0; items sent 0 of 1999, acknowledged 0"},
     {}},
    // What a ping proves.
    {"PingWithLogCountsTheBytes", {"--address", "127.0.0.1", "--port", "{good}", "--log", "ping"},
     0,
     // The time it took, not the time-out: its figure is not the test's business.
     {"ping: something at 127.0.0.1:{good} accepted the connection and answered in ", " ms with 1 byte.",
      "Another TCP service there could do the same", "ticker"},
     {}},
    {"PingSaysWhatItProves", {"--address", "127.0.0.1", "--port", "{good}", "ping"}, 0, {" ms. Another"}, {"byte", "5000 ms"}},
    {"PingRefused", {"--address", "127.0.0.1", "--port", "{refused}", "ping"}, 1,
     {"ping: nothing at 127.0.0.1:{refused} accepted the connection: check the address"}, {}},
    {"PingUnanswered", {"--address", "127.0.0.1", "--port", "{silent}", "--timeout", "200", "ping"}, 1,
     {"ping: something at 127.0.0.1:{silent} accepted the connection but did not answer within 200 ms"}, {}},
    // Warnings before anything is sent.
    {"ScalesFileTwice", {"--scales", "{dir}/dup.txt", "ping"}, 0,
     {"warning: {dir}/dup.txt:2: 127.0.0.1:{good} is also on line 1"}, {}},
    {"ScriptHostName", {"script", "{dir}/host.txt"}, 1,
     {"warning: {dir}/host.txt:1: \"scale.shop\" is not a dotted IPv4 address", "-> 1 (the connection failed)"}, {}},
    {"ScriptYearBefore2000", {"script", "{dir}/date.txt"}, 0,
     {"warning: {dir}/date.txt:3: УстановитьДатаВремя, argument 1: the scale keeps the years 2000 to 2255 in one byte; "
      "1999 reaches it as 2255"}, {}},
    {"DateTimeYearBefore2000", {"--address", "127.0.0.1", "--port", "{good}", "date-time", "1999-12-31 23:59:59"}, 0,
     {"warning: date-time, argument 1: the scale keeps the years 2000 to 2255"}, {}},
    {"OptionWithoutEffect", {"--address", "127.0.0.1", "--port", "{good}", "--batch", "5", "ping"}, 0,
     {"warning: --batch has no effect on ping (it is for upload)"}, {}},
    {"ShopNameLosesCharacters", {"--address", "127.0.0.1", "--port", "{good}", "shop-name", "Кофе €5 ™"}, 0,
     {"warning: shop-name, argument 1: not in code page 866: '€' U+20AC becomes '?', '™' U+2122 becomes '?'"}, {}},
    {"CheckSeesLostCharacters", {"check", "{dir}/lost.txt"}, 0,
     {"warning: {dir}/lost.txt:1: УстановитьБегущуюСтроку, argument 1: not in code page 866: '€' U+20AC becomes '?', "
      "'™' U+2122 becomes '?'"}, {}},
    // Files as shops have them; check needs no scale.
    {"Utf16Csv", {"--address", "127.0.0.1", "--port", "{good}", "upload", "{dir}/utf16.csv"}, 3,
     {"{dir}/utf16.csv: read as UTF-16 LE", "{dir}/utf16.csv:1: unknown column \"num\""}, {}},
    {"ControlCharactersInCsv", {"check", "{dir}/ctl.csv"}, 3,
     {"{dir}/ctl.csv:2: field name: holds TAB U+0009 at character 5",
      "{dir}/ctl.csv:3: field name: holds NUL U+0000 at character 4 (the component would send the name only up to it)"},
     {}},
    {"ManyBadRows", {"check", "{dir}/bad.csv"}, 3,
     {"{dir}/bad.csv:2: field number: \"x1\" is not a whole number", "{dir}/bad.csv:26: field number: \"x25\"",
      "{dir}/bad.csv: 0 items, 25 errors, 0 warnings"},
     {"more errors"}},
    {"SampleGoodsChecked", {"check", kExamples + "/goods.csv"}, 0, {"goods.csv: read as UTF-8", "goods.csv: 1999 items, 0 errors, 0 warnings"}, {}},
    // Every fault of a script at once, with no scale and no address.
    {"EveryScriptFaultAtOnce", {"check", "{dir}/errors.txt"}, 3,
     {"{dir}/errors.txt:1: expected ';' at the end of the statement",
      "{dir}/errors.txt:2: the component has no method ВыгрузитьТаблицу",
      "{dir}/errors.txt:3: УстановитьНалог: argument 2 of 2 is missing",
      "{dir}/errors.txt:4: ItemTableCount is read-only",
      "{dir}/errors.txt:5: the component has no method F",
      "{dir}/errors.txt:6: Если ... КонецЕсли: orvel-host runs calls and assignments; run conditions and "
      "procedures in the platform",
      "{dir}/errors.txt:9: the component has no property IPAдрес; did you mean IPАдрес? (they look the same: "
      "letter 3 'A' U+0041 is Latin, the name has Cyrillic 'А' U+0410)",
      "7 errors"},
     {" -> "}},
    {"ScriptFaultsStopBeforeSending", {"--address", "127.0.0.1", "--port", "{good}", "script", "{dir}/errors.txt"}, 3,
     {"{dir}/errors.txt:2: the component has no method", "{dir}/errors.txt:6: Если"}, {" -> "}},
    // Small things.
    {"Version", {"--version"}, 0, {"orvel-host 1."}, {}},
    {"UnknownCommandNearest", {"--address", "127.0.0.1", "shopname", "x"}, 2, {"unknown command \"shopname\"; did you mean shop-name?"}, {}},
};

// What it says, warns before sending, and the files shops have.
class ShopCaseTest : public HostTest, public ::testing::WithParamInterface<ShopCase> {
  protected:
    // The input files the cases name, as templates of the scales' ports.
    void WriteFiles() {
        std::string badRows = "number,name\n";
        for (int i = 1; i <= 25; ++i) badRows += "x" + std::to_string(i) + ",a\n";
        // The files are written with their keys still in braces, because no scale has been started
        // yet. In dup.txt both lines become the same address once filled, which is what the
        // warning is about.
        File("dup.txt", "127.0.0.1:{good}\n127.0.0.1:{good}\n");
        File("two.txt", "127.0.0.1:{good}\n127.0.0.1:{refused}\n");
        File("host.txt", "К.ScalesIPAddress = \"scale.shop\";\nР = К.УстановитьНалог(1, 2);\n");
        File("date.txt", "К.ScalesIPAddress = \"127.0.0.1\";\nК.ScalesPort = {good};\n"
                         "Р = К.УстановитьДатаВремя(Дата(1999, 12, 31));\n");
        // The length is given because the text contains NUL bytes, at the first of which a string
        // made from the literal alone would end. The 8 bytes are the two of the little-endian byte
        // order mark and three letters of two bytes each.
        File("utf16.csv", std::string("\xFF\xFEn\0u\0m\0", 8));
        // Positions are counted in characters, not bytes: the tab follows four Cyrillic letters
        // and is character 5, though those letters take eight bytes in UTF-8. The NUL is added as
        // a single char, since inside the literal it would end the text there.
        File("ctl.csv", std::string("number,name\n1,\"Рыба\tсвежая\"\n2,\"Сыр") + '\0' + "\"\n");
        File("bad.csv", badRows);
        File("errors.txt",
             "К.ScalesIPAddress = \"127.0.0.1\"\n"  // 1: no ';'
             "К.ВыгрузитьТаблицу(10);\n"           // 2: no such method
             "К.УстановитьНалог(1);\n"             // 3: an argument short
             "К.ItemTableCount = 5;\n"             // 4: read-only
             "К.F(1.5);\n"                         // 5: syntax
             "Если Р = 1 Тогда\n  К.УстановитьНалог(1, 2);\nКонецЕсли;\n"  // 6
             "К.IPAдрес = \"127.0.0.1\";\n");       // 9: Latin A
        File("lost.txt", "К.УстановитьБегущуюСтроку(\"Кофе €5 ™\");\n");
    }
};

TEST_P(ShopCaseTest, SaysOnlyWhatItKnowsWarnsBeforeSendingAndTakesShopFiles) {
    const ShopCase& c = GetParam();
    WriteFiles();
    // The order of these steps matters. The templates are read while their keys are intact, then
    // the scales start and get ports, and only then are arguments and files filled in and the
    // program run.
    const std::vector<std::pair<std::string, std::string>> templates = Templates();
    Scales scales;
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(scales.Fill(a, dir_));
    // Writes to the same paths that File recorded, so TearDown still removes them. The replacement
    // works on bytes and passes NUL bytes through, so the UTF-16 file comes out unchanged.
    for (const auto& t : templates)  // the files name the scales too
        std::ofstream(t.first, std::ios::binary) << scales.Fill(t.second, dir_);
    std::string out;
    EXPECT_EQ(Run(args, &out), c.exit) << out;
    for (const std::string& l : c.lines)
        EXPECT_TRUE(HasLine(out, scales.Fill(l, dir_), "")) << "no line with\n" << scales.Fill(l, dir_) << "\nin:\n"
                                                            << out;
    // The forbidden texts are filled in as well, so a key in one of them is compared as the real
    // port and not as a text that could never appear.
    for (const std::string& l : c.absent)
        EXPECT_FALSE(HasLine(out, scales.Fill(l, dir_), "")) << "has " << l << "\n" << out;
}

// The lambda gives each instance the name of its case in place of a running number, so a single
// case can be picked with a test filter and keeps its name when the table grows.
INSTANTIATE_TEST_SUITE_P(Host, ShopCaseTest, ::testing::ValuesIn(kShopCases),
                         [](const ::testing::TestParamInfo<ShopCase>& info) { return std::string(info.param.name); });

TEST_F(HostTest, ProgressIsCurrentAndEndsWithTheCall) {
    std::unique_ptr<vscale::VirtualScale> scale(StartScale());
    std::string out;
    // With --log the component's messages and the progress lines arrive through one pipe, so their
    // order in out is the order in which they were written. That order is what this test examines.
    ASSERT_EQ(Run({"--address", "127.0.0.1", "--port", std::to_string(scale->Port()), "--log", "--batch", "1000",
                   "upload", kExamples + "/goods.csv"},
                  &out),
              0)
        << out;
    // After each acknowledgement the line counts it; nothing follows the result.
    std::vector<std::string> lines;
    for (size_t pos = 0, end; pos < out.size(); pos = end + 1) {
        end = out.find('\n', pos);
        if (end == std::string::npos) end = out.size();
        lines.push_back(out.substr(pos, end - pos));
    }
    int reads = 0;
    // One past the last index means "not found"; the assertion after the loop catches it, since
    // otherwise the search for stale progress would have no lines to look at and would pass.
    size_t result = lines.size();
    for (size_t k = 0; k < lines.size(); ++k) {
        if (lines[k].find("Read 1 bytes") != std::string::npos) {
            ++reads;
            // The message may be the last line if progress is not shown. The assertion stops the
            // test there, before the next statement would read beyond the end of the vector.
            ASSERT_LT(k + 1, lines.size());
            EXPECT_NE(lines[k + 1].find("frames sent " + std::to_string(reads) + "/4, acknowledged " +
                                        std::to_string(reads) + ";"),
                      std::string::npos)
                << lines[k + 1];
        }
        // Found on the line that gives the call's outcome; if several lines name the call, the
        // last one counts.
        if (lines[k].find("ВыгрузитьТаблицуАртикулов(") != std::string::npos) result = k;
    }
    // One read for each frame: batches of 1000 send the sample table in four frames. Without this
    // check a run that logged no reads would pass, because the comparisons in the loop would not
    // take place.
    EXPECT_EQ(reads, 4);
    ASSERT_LT(result, lines.size()) << out;
    for (size_t k = result + 1; k < lines.size(); ++k)
        EXPECT_EQ(lines[k].find("frames sent"), std::string::npos) << "stale progress: " << lines[k];
}

TEST_F(HostTest, ReadsWindows1251AndRussianColumnsIntoTheScale) {
    // "номер;наименование" and two names in Windows-1251, as Excel saves them.
    const std::string csv = File("w.csv",
        "\xED\xEE\xEC\xE5\xF0;\xED\xE0\xE8\xEC\xE5\xED\xEE\xE2\xE0\xED\xE8\xE5\r\n"
        "1;\xD0\xFB\xE1\xE0 \xB9""1\r\n2;\xA8\xEB\xEA\xE0\r\n");
    std::unique_ptr<vscale::VirtualScale> scale(StartScale());
    std::string out;
    EXPECT_EQ(Run({"--address", "127.0.0.1", "--port", std::to_string(scale->Port()), "upload", csv}, &out), 0) << out;
    EXPECT_TRUE(HasLine(out, "w.csv: not valid UTF-8: read as Windows-1251", "")) << out;
    scale->Stop();
    vscale::State s = scale->GetState();
    // The names come back as UTF-8, so these comparisons cover the conversion in both directions:
    // out of Windows-1251 when the file is read, and through the bytes sent to the scale.
    ASSERT_EQ(s.items.size(), 2u);
    EXPECT_EQ(s.items[1].name, "Рыба №1");
    EXPECT_EQ(s.items[2].name, "Ёлка");
}

TEST_F(HostTest, JsonSumsUpEveryScaleForAScheduler) {
    // The JSON is judged by a real parser, so the test is skipped, not failed, on a machine where
    // python3 does not run.
    if (system("python3 -c '' 2>/dev/null") != 0) GTEST_SKIP() << "python3 checks the JSON";
    Scales scales;
    // The scales already have their ports here, so the list is filled before it is written and no
    // template is needed.
    const std::string list = File("j.txt", scales.Fill("127.0.0.1:{good}\n127.0.0.1:{refused}\n", dir_));
    std::string out;
    // stderr is sent away because the parser must receive the JSON document and nothing else. With
    // merged streams, one message to the user would make it unreadable.
    EXPECT_EQ(Run({"--scales", list, "--json", "upload", kExamples + "/goods.csv"}, &out, kHost, true, "/dev/null"), 1);
    const std::string json = File("out.json", out);
    // Unpacking into two names fails unless the document lists exactly two scales, and it relies
    // on them being in the order of the list file. A failed assert makes python3 exit with a code
    // other than 0, which is what the last check sees; the offending part of the document is
    // printed with it.
    const std::string check = File("check.py",
        "import json, sys\n"
        "d = json.load(open(sys.argv[1]))\n"
        "assert d['command'] == 'upload' and d['exit'] == 1, d\n"
        "good, bad = d['scales']\n"
        "assert good['result'] == 0 and good['framesAcknowledged'] == 20 and good['itemsAcknowledged'] == 1999, good\n"
        "assert bad['result'] == 1 and bad['framesAcknowledged'] == 0, bad\n"
        "assert bad['lastMessage'].startswith('Failed to connect'), bad\n"
        "assert bad['meaning'] == 'the connection failed', bad\n");
    EXPECT_EQ(system(("python3 '" + check + "' '" + json + "'").c_str()), 0) << out;
}

TEST_F(HostTest, TheReadmeSnippetsRunInScriptMode) {
    std::ifstream in(kExamples + "/../README.md");
    // The parentheses around the first iterator are needed: without them the line could be read as
    // the declaration of a function and not of a string.
    const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int snippets = 0;
    // Each pass looks for the next opening fence of a bsl block, seven characters counting its
    // line break, and takes the text up to the closing fence. The next search starts inside the
    // snippet just run; its closing fence does not match, as it is not followed by bsl.
    for (size_t at = 0; (at = readme.find("```bsl\n", at)) != std::string::npos;) {
        at += 7;
        const size_t end = readme.find("```", at);
        ASSERT_NE(end, std::string::npos);
        const std::string script = File("snippet" + std::to_string(++snippets) + ".txt", readme.substr(at, end - at));
        // A scale for each snippet, so that one snippet cannot profit from what another has set.
        // Its port is given on the command line, which takes precedence over a port named in the
        // snippet.
        std::unique_ptr<vscale::VirtualScale> scale(StartScale());
        std::string out;
        EXPECT_EQ(Run({"--address", "127.0.0.1", "--port", std::to_string(scale->Port()), "script", script}, &out), 0)
            << readme.substr(at, end - at) << "\n" << out;
    }
    // Guards against a loop that ran too seldom: if the README could not be read or its fences
    // were written differently, there would be nothing to fail above.
    EXPECT_GE(snippets, 3);
}

TEST_F(HostTest, FindsItsLibraryAndSaysHowToNameAnother) {
    std::string out;
    // The last argument keeps Run from adding --library, so the program has to locate the library
    // on its own. It must show an absolute path without a parent step in it, as a person would
    // copy it.
    EXPECT_EQ(Run({"info"}, &out, kHost, false), 0) << out;
    EXPECT_TRUE(HasLine(out, "Library: /", "OrvelAddInLin64.so")) << out;
    EXPECT_EQ(out.find("/../"), std::string::npos) << out;
    // A copy of the program elsewhere finds no library beside it.
    const std::string copy = dir_ + "/orvel-host";
    ASSERT_EQ(system(("cp '" + std::string(kHost) + "' '" + copy + "'").c_str()), 0);
    // The copy was made by a command and not by File, so it is listed by hand; otherwise it would
    // remain and keep TearDown from removing the folder.
    files_.push_back(copy);
    EXPECT_EQ(Run({"info"}, &out, copy.c_str(), false), 4) << out;
    EXPECT_TRUE(HasLine(out, "no such file", "(name the library with --library PATH)")) << out;
}

TEST_F(HostTest, CtrlCDuringAnUploadReportsWhatWasAcknowledged) {
    vscale::Options o;
    o.fault.mode = vscale::FaultMode::silent;
    // With batches of 500 the table takes four frames. The first two are acknowledged and the
    // third is left hanging, which holds the upload in a wait long enough to interrupt it.
    o.fault.fromFrame = 3;
    vscale::VirtualScale scale(o);
    std::string error;
    ASSERT_TRUE(scale.Start(&error)) << error;
    int pipeFd[2];
    ASSERT_EQ(pipe(pipeFd), 0);
    const std::string port = std::to_string(scale.Port());
    // The program is started with fork and exec, not through Run, because the signal has to go to
    // the program itself and its process id is needed for that. popen would hide the id and put a
    // shell in between.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(pipeFd[1], 1);
        dup2(pipeFd[1], 2);
        close(pipeFd[0]);
        // The time-out of 20 seconds is longer than the 10 seconds the loop below allows, so the
        // wait for the third answer cannot end by itself before the interrupt.
        execl(kHost, kHost, "--library", kLibrary, "--address", "127.0.0.1", "--port", port.c_str(), "--timeout",
              "20000", "--batch", "500", "upload", (kExamples + "/goods.csv").c_str(), (char*)nullptr);
        // Reached only if execl fails. _exit leaves at once, without running the exit handlers or
        // flushing the buffers that the child has copied from the test program.
        _exit(127);
    }
    // The parent must give up its copy of the writing end. As long as it is open, read cannot
    // report end of file after the child has gone, and the loop would last until its deadline.
    close(pipeFd[1]);
    // Wait for the second acknowledgement (bounded), then interrupt.
    std::string out;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool interrupted = false;
    while (std::chrono::steady_clock::now() < until) {
        // Waiting in slices of 100 ms lets the loop look at its deadline even when the child
        // prints nothing.
        pollfd p = {pipeFd[0], POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buf[4096];
            const ssize_t n = read(pipeFd[0], buf, sizeof buf);
            // End of file means that the child has ended, normally after its report. The loop does
            // not stop at the interrupt, because the summary checked below is printed after it.
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        // The progress line shows that two frames are acknowledged, not that the third has left.
        // The inner loop waits for the scale to count it, for at most 1000 pauses of 10 ms; only
        // then is "sent 3" the right number to expect.
        if (!interrupted && out.find("frames sent 2/4, acknowledged 2") != std::string::npos) {
            // The third frame is on its way to a scale that will not answer.
            for (int k = 0; k < 1000 && scale.FrameCount() < 3; ++k) usleep(10000);
            kill(child, SIGINT);
            interrupted = true;
        }
    }
    // A child that was not interrupted might run on, so it is killed before waitpid waits for it.
    // The assertions come after that, so a failure among them does not leave a process behind.
    if (!interrupted) kill(child, SIGKILL);
    close(pipeFd[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(interrupted) << out;
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 5) << out;
    // Three frames of 500 were sent and two acknowledged: 1500 items against 1000. The advice to
    // continue follows from the acknowledged count, so it names item 1001, and the batch whose
    // fate is unknown is sent again.
    EXPECT_TRUE(HasLine(out, "  127.0.0.1:" + port + ": ",
                        "frames sent 3 of 4, acknowledged 2; items sent 1500 of 1999, acknowledged 1000"))
        << out;
    EXPECT_TRUE(HasLine(out, "to continue: orvel-host ... upload " + kExamples + "/goods.csv --first 1001", "")) << out;
}

// ---- for the shop's support person: both languages, truthful outcomes ----

// A listener that answers whatever comes with a web server's refusal.
struct WebListener : testhost::AnswerListener {
    // The two line ends at the close of this text appear as four dots in the byte display that the
    // cases expect, since CR and LF are each shown as one dot.
    WebListener() : AnswerListener("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n") {}
};
// One that answers with the byte NAK, as a device that refuses.
struct NakListener : testhost::AnswerListener {
    // One byte, just like a scale's acknowledgement. The length of the answer therefore cannot
    // tell the two apart, and the value of the byte has to be looked at.
    NakListener() : AnswerListener("\x15") {}
};

// One that answers with a short error text, shorter than the component reads.
struct ErrorTextListener : testhost::AnswerListener {
    // Seven bytes with its line end, below the 10 that the component reads, so unlike the flood of
    // a longer answer it cannot be recognised by its length.
    ErrorTextListener() : AnswerListener("ERR 7\r\n") {}
};

// Words that give a language away, for "no message of the other one leaks".
const char* const kEnglishWords[] = {"the scale", "usage:", "warning:", "error", "frames sent", "connection"};
// Some entries are stems, so that they match whatever ending the word takes. Both lists must keep
// six entries, because the loop that uses them counts to six for either one.
const char* const kRussianWords[] = {"весы", "Запуск:", "предупреждение:", "ошибк", "кадров", "соединени"};

TEST_F(HostTest, SpeaksTheUsersLanguageAndTellsWhatReallyHappened) {
    WebListener web;
    NakListener nak;
    ErrorTextListener err;
    // A listener that failed to open has port 0, and the cases would then fail for reasons that
    // have nothing to do with their texts. The listeners serve all the cases, while the virtual
    // scales are made anew for each.
    ASSERT_NE(web.port(), 0);
    ASSERT_NE(nak.port(), 0);
    ASSERT_NE(err.port(), 0);
    const std::string calls = kExamples + "/ScaleExchange-calls.txt";  // it sets SocketLog = Ложь
    // The literal is split after the byte order mark because the digits of the address would
    // otherwise be read as part of the last hexadecimal escape.
    File("bom.txt", "\xEF\xBB\xBF" "127.0.0.1:{good}\r\n");
    File("utf16.txt", "127.0.0.1:{good}\r\n");  // written as Notepad's "Unicode" for each case
    File("empty.csv", "number,name\n1,Рыба\n2,\n");
    // The values are chosen for the warnings. 40000 does not fit a signed 16-bit number and wraps
    // to 40000 - 65536 = -25536; 12.5 loses its fraction and becomes 12. Both calls are still
    // made, so the case expects exit code 0.
    File("tare.txt", "К.ScalesIPAddress = \"127.0.0.1\";\nК.ScalesPort = {good};\n"
                     "Р = К.УстановитьТару(1, 40000);\nР = К.УстановитьНалог(12.5, 2);\n");
    const struct {
        // Passed to RunIn unquoted, so it may set several variables, separated by blanks. An
        // assignment with nothing after the equals sign makes the variable empty, which the
        // language choice must treat like an unset one.
        const char* env;  // put before the program
        std::vector<std::string> args;
        // 0 is a run without a fault, 1 a failed or doubtful exchange, 2 a wrong command line and
        // 3 a faulty input file. 6 is kept for a scale that closed the connection without
        // answering, where the component itself reports 0.
        int exit;
        // The advice in these lines can be recomputed. Two acknowledged batches of 10 give "resume
        // with --first 21". After one batch of 100, 1899 items remain, and a frame of 655 starting
        // at 101 ends at 755. With --last 300 the remaining 200 fit one frame, hence --batch 200.
        // A time-out of 200 ms leads to a proposal of 400.
        std::vector<std::string> lines;
        // Mostly claims that would be untrue in the case, such as an acknowledgement from
        // something that is not a scale, or advice that does not follow from the verdict.
        std::vector<std::string> absent;
        char language;  // 'r' or 'e': no word of the other language; 0: not checked
    } cases[] = {
        // The language: --lang, else LC_ALL, LC_MESSAGES, LANG.
        {"LC_ALL=C", {"--lang", "ru", "--help"}, 0, {"Запуск: orvel-host [параметры] КОМАНДА [аргументы]",
          "6 весы закрыли соединение, не ответив"}, {}, 'r'},
        {"LC_ALL=ru_RU.UTF-8", {"--lang", "en", "--help"}, 0, {"usage: orvel-host [options] COMMAND",
          "6 the scale", "closed the connection without answering"}, {}, 'e'},
        {"LC_ALL=ru_RU.UTF-8", {"--help"}, 0, {"Коды завершения"}, {}, 'r'},
        {"LC_ALL= LC_MESSAGES=ru_RU.UTF-8 LANG=C", {"--help"}, 0, {"Коды завершения"}, {}, 'r'},
        {"LC_ALL=C LANG=ru_RU.UTF-8", {"--help"}, 0, {"Exit codes"}, {}, 'e'},
        {"LC_ALL=C", {"--lang", "de", "info"}, 2, {"--lang takes ru or en, not \"de\""}, {}, 'e'},
        // A close is no acknowledgement, in either language.
        {"LC_ALL=C", {"--address", "127.0.0.1", "--port", "{closed}", "ping"}, 6,
         {"-> 0 (the scale closed the connection without answering: it may not have taken the data)"},
         {"acknowledged", "answered in"}, 'e'},
        {"LC_ALL=ru_RU.UTF-8", {"--address", "127.0.0.1", "--port", "{closed}", "ticker", "Проверка"}, 6,
         {"-> 0 (весы закрыли соединение, не ответив: данные могли до них не дойти)"}, {"подтвердили"}, 'r'},
        {"LC_ALL=C", {"--address", "127.0.0.1", "--port", "{closed}", "--json", "tax", "1", "2"}, 6,
         {"\"closed\":true", "\"meaning\":\"the scale closed the connection without answering"},
         {"\"meaning\":\"the scale acknowledged\""}, 0},
        // Something that is not a scale.
        {"LC_ALL=C", {"--address", "127.0.0.1", "--port", "{web}", "ping"}, 1,
         {"this answer does not come from a scale: it starts like HTTP/, a text protocol",
          "48 54 54 50 2f 31 2e 31 20 34 30 30", "|HTTP/1.1 400 Bad Request..Content-Length: 0....|"},
         {"Another TCP service"}, 'e'},
        {"LC_ALL=ru_RU.UTF-8", {"--address", "127.0.0.1", "--port", "{web}", "ping"}, 1,
         {"этот ответ пришёл не от весов: он начинается как HTTP/, текстовый протокол"}, {}, 'r'},
        {"LC_ALL=C", {"--address", "127.0.0.1", "--port", "{flood}", "tax", "1", "2"}, 1,
         {"-> 0 (not answered by a scale)", "this answer does not come from a scale: it is longer than the 10 bytes the "
          "component reads", "(512 bytes read)"}, {}, 'e'},
        {"LC_ALL=C", {"--address", "127.0.0.1", "--port", "{good}", "--log", "ping"}, 0,
         {"the answer: 06  |.|", "it looks like a scale's short acknowledgement",
          "orvel-host --address 127.0.0.1 --port {good} ticker \"Test\" (it replaces the scale's running line"}, {}, 'e'},
        // A script that turns SocketLog off hides neither a close nor a foreign answer.
        {"LC_ALL=ru_RU.UTF-8", {"--address", "127.0.0.1", "--port", "{closed}", "script", calls}, 6,
         {"Компонента.SocketLog = Ложь -> присвоено",
          "ЗагрузитьТаблицуАртикулов(1, 0) -> 0 (весы закрыли соединение, не ответив: данные могли до них не дойти)"},
         {"подтвердили", "Read 0 bytes"}, 'r'},
        {"LC_ALL=C", {"--address", "127.0.0.1", "--port", "{closed}", "--json", "script", calls}, 6,
         {"\"closed\":true"}, {"\"closed\":false"}, 0},
        {"LC_ALL=ru_RU.UTF-8", {"--address", "127.0.0.1", "--port", "{web}", "script", calls}, 1,
         {"ЗагрузитьТаблицуАртикулов(1, 0) -> 0 (ответили не весы)",
          "этот ответ пришёл не от весов: он начинается как HTTP/, текстовый протокол"},
         {"подтвердили", "УстановитьНалог", "продолжите"}, 'r'},
        // One verdict, and advice that follows from it.
        {"LC_ALL=C", {"--address", "127.0.0.1", "--port", "{web}", "upload", kExamples + "/goods.csv"}, 1,
         {"this answer does not come from a scale: it starts like HTTP/", "this is not a scale: check the address and port"},
         {"resume with --first", "smaller batch", "the scale acknowledged", "one frame a connection"}, 'e'},
        {"LC_ALL=C", {"--address", "127.0.0.1", "--port", "{answerClose}", "upload", kExamples + "/goods.csv"}, 1,
         {"the scale answered the first frame and then closed the connection: it takes one frame a connection",
          "next: the scale acknowledged items up to 100; resume with --first 101",
          "cannot take the 1899 items in one upload", "--batch 655 --first 101 --last 755"},
         {"smaller batch"}, 'e'},
        {"LC_ALL=ru_RU.UTF-8", {"--address", "127.0.0.1", "--port", "{answerClose}", "--last", "300", "upload",
          kExamples + "/goods.csv"}, 1,
         {"они принимают один кадр за соединение", "с --batch 200 или больше все 200 товаров уйдут в одном кадре"},
         {"поменьше"}, 0},  // the component's own message is English
        // A NAK is no acknowledgement.
        {"LC_ALL=ru_RU.UTF-8", {"--address", "127.0.0.1", "--port", "{nak}", "ping"}, 1,
         {"ЗагрузитьТаблицуАртикулов(1, 0) -> 0 (возможно, отказ)",
          "это байт 0x15 (NAK), которым устройство отклоняет присланное: возможно, весы отклонили кадр"},
         {"подтвердили"}, 'r'},
        {"LC_ALL=C", {"--address", "127.0.0.1", "--port", "{nak}", "--log", "tax", "1", "2"}, 1,
         {"the answer: 15  |.|", "it is the byte 0x15 (NAK)"}, {"looks like a scale's short acknowledgement"}, 'e'},
        // Without --log, an upload and a script look once too, and say how.
        {"LC_ALL=C", {"--address", "127.0.0.1", "--port", "{nak}", "--last", "5", "upload", kExamples + "/goods.csv"}, 1,
         {"ВыгрузитьТаблицуАртикулов(100, 1, 5) -> 0 (maybe refused)",
          "orvel-host sent 127.0.0.1:{nak} an item request of its own (item 1; it changes nothing)",
          "the answer: 15  |.|", "it is the byte 0x15 (NAK)"},
         {"the scale acknowledged", "resume with --first"}, 'e'},
        {"LC_ALL=C", {"--address", "127.0.0.1", "--port", "{nak}", "upload", kExamples + "/goods.csv"}, 1,
         {"it is the byte 0x15 (NAK)"}, {"the scale acknowledged", "one frame a connection", "smaller batch"}, 'e'},
        {"LC_ALL=ru_RU.UTF-8", {"--address", "127.0.0.1", "--port", "{nak}", "script", calls}, 1,
         {"ЗагрузитьТаблицуАртикулов(1, 0) -> 0 (возможно, отказ)",
          "orvel-host отправил на 127.0.0.1:{nak} свой запрос товара 1 (он ничего не меняет)",
          "это байт 0x15 (NAK), которым устройство отклоняет присланное: возможно, весы отклонили кадр"},
         {"подтвердили", "УстановитьНалог"}, 'r'},
        {"LC_ALL=C", {"--address", "127.0.0.1", "--port", "{nak}", "--json", "script", kExamples + "/store-settings.txt"}, 1,
         {"maybe refused"}, {"every call acknowledged", "\"closed\":true"}, 0},
        {"LC_ALL=C", {"--address", "127.0.0.1", "--port", "{err}", "script", kExamples + "/store-settings.txt"}, 1,
         {"УстановитьНазваниеМагазина(\"Продукты у дома, ул. Садовая, 12\") -> 0 (maybe refused)",
          "it starts like an error text (ERR): the scale may have refused the frame"},
         {"УстановитьНалог", "the scale acknowledged"}, 'e'},
        // A scale's acknowledgement: the look says nothing.
        {"LC_ALL=C", {"--address", "127.0.0.1", "--port", "{good}", "upload", kExamples + "/goods.csv"}, 0,
         {"ВыгрузитьТаблицуАртикулов(100, 1, 0) -> 0 (the scale acknowledged)"}, {"item request of its own", "the answer:"}, 'e'},
        {"LC_ALL=C", {"--address", "127.0.0.1", "--port", "{good}", "script", kExamples + "/store-settings.txt"}, 0,
         {"УстановитьДатаВремя(ТекущаяДата()) -> 0 (the scale acknowledged)"}, {"item request of its own", "the answer:"}, 'e'},
        // Why a connection failed.
        {"LC_ALL=C", {"--address", "127.0.0.1", "--port", "{refused}", "ping"}, 1,
         {"127.0.0.1:{refused}: the connection was refused: a device answers at 127.0.0.1, but nothing listens on that port",
          "check the port"}, {}, 'e'},
        {"LC_ALL=ru_RU.UTF-8", {"--address", "127.0.0.1", "--port", "{refused}", "tax", "1", "2"}, 1,
         {"в соединении отказано: по адресу 127.0.0.1 есть устройство, но на этом порту никто не ждёт соединений",
          "Failed to connect: 127.0.0.1:{refused}", "не удалось соединиться с адресом и портом весов"}, {}, 0},
        // A failed upload ends with its next step.
        {"LC_ALL=C", {"--address", "127.0.0.1", "--port", "{refused}", "upload", kExamples + "/goods.csv"}, 1,
         {"127.0.0.1:{refused}: the connection was refused", "next: check the connection first: orvel-host --address "
          "127.0.0.1 --port {refused} ping"}, {}, 'e'},
        {"LC_ALL=C", {"--address", "127.0.0.1", "--port", "{closed3}", "--batch", "10", "upload", kExamples + "/goods.csv"}, 1,
         {"-> 2 (sending or receiving failed)", "next: the scale acknowledged items up to 20; resume with --first 21",
          "next: try a smaller batch, e.g. --batch"}, {}, 'e'},
        {"LC_ALL=C", {"--address", "127.0.0.1", "--port", "{silent}", "--timeout", "200", "--batch", "10", "upload",
          kExamples + "/goods.csv"}, 1, {"next: try a longer --timeout, e.g. --timeout 400"}, {}, 'e'},
        // Files as Notepad writes them; an empty name is an error.
        {"LC_ALL=C", {"--scales", "{dir}/bom.txt", "ping"}, 0, {"1 of 1 scales done without a fault"}, {"not a dotted"}, 'e'},
        {"LC_ALL=C", {"--scales", "{dir}/utf16.txt", "ping"}, 0, {"1 of 1 scales done without a fault"}, {}, 'e'},
        {"LC_ALL=C", {"check", "{dir}/empty.csv"}, 3,
         {"{dir}/empty.csv:3: field name: is empty; the scale needs a name (item number 2)", "1 item, 1 error, 0 warnings"}, {}, 'e'},
        {"LC_ALL=ru_RU.UTF-8", {"check", "{dir}/empty.csv"}, 3, {"1 товар, 1 ошибка, 0 предупреждений"}, {}, 0},
        {"LC_ALL=C", {"--address", "127.0.0.1", "--port", "{good}", "upload", "{dir}/empty.csv"}, 3,
         {"field name: is empty"}, {"ВыгрузитьТаблицуАртикулов("}, 'e'},
        // Script and command line: the same warnings for the same values.
        {"LC_ALL=C", {"--address", "127.0.0.1", "--port", "{good}", "tare", "1", "40000"}, 0,
         {"warning: tare, argument 2: 40000 is outside -32768 to 32767; the component keeps its low bits and sends -25536"}, {}, 'e'},
        {"LC_ALL=C", {"script", "{dir}/tare.txt"}, 0,
         {"warning: {dir}/tare.txt:3: УстановитьТару, argument 2: 40000 is outside -32768 to 32767; the component keeps its low bits and sends -25536",
          "warning: {dir}/tare.txt:4: УстановитьНалог, argument 1: 12.5 is not a whole number; the component drops the fraction and sends 12"}, {}, 'e'},
        {"LC_ALL=C", {"--address", "127.0.0.1", "--port", "{good}", "date-time", "04.03.2012 05:06:07"}, 0,
         {"УстановитьДатаВремя('20120304050607') -> 0 (the scale acknowledged)"}, {}, 'e'},
    };
    // Taken once, before the loop: each pass overwrites the files with ports that are valid for
    // that pass alone.
    const std::vector<std::pair<std::string, std::string>> templates = Templates();
    for (const auto& c : cases) {
        Scales scales;
        // Refers to this pass's scales and so has to be created inside the loop. Fill leaves the
        // keys of the three listeners in place, and they are replaced here; each of those keys is
        // five characters long.
        auto fill = [&](const std::string& s) {
            std::string t = scales.Fill(s, dir_);
            for (size_t at; (at = t.find("{web}")) != std::string::npos;) t.replace(at, 5, std::to_string(web.port()));
            for (size_t at; (at = t.find("{nak}")) != std::string::npos;) t.replace(at, 5, std::to_string(nak.port()));
            for (size_t at; (at = t.find("{err}")) != std::string::npos;) t.replace(at, 5, std::to_string(err.port()));
            return t;
        };
        std::vector<std::string> args;
        for (const std::string& a : c.args) args.push_back(fill(a));
        for (const auto& t : templates) {
            std::string text = fill(t.second);
            if (t.first.find("utf16.txt") != std::string::npos) {
                std::string wide = "\xFF\xFE";
                // Adding a zero byte after each byte gives UTF-16 LE only for ASCII text. That
                // holds for this file, which consists of an address, a port and a line end: the
                // digit 1 becomes 31 00.
                for (char ch : text) wide += std::string{ch, '\0'};
                text = wide;
            }
            std::ofstream(t.first, std::ios::binary) << text;
        }
        std::string out;
        // Identifies the case in a failure message by its locale and last argument, as the table
        // has no names.
        const std::string shown = std::string(c.env) + " " + (args.empty() ? "" : args.back());
        EXPECT_EQ(RunIn(c.env, args, &out), c.exit) << shown << "\n" << out;
        for (const std::string& l : c.lines)
            EXPECT_TRUE(HasLine(out, fill(l), "")) << shown << ": no line with\n" << fill(l) << "\nin:\n" << out;
        for (const std::string& l : c.absent)
            EXPECT_FALSE(HasLine(out, fill(l), "")) << shown << ": has " << l << "\n" << out;
        // Picks the words of the language that must not appear. For a case marked 0 it is a null
        // pointer, and the loop ends before its first pass.
        const char* const* leaks = c.language == 'e' ? kRussianWords : c.language == 'r' ? kEnglishWords : nullptr;
        for (size_t k = 0; leaks && k < 6; ++k)
            EXPECT_EQ(out.find(leaks[k]), std::string::npos) << shown << ": " << leaks[k] << "\n" << out;
    }
}

// Latin words a Russian run may print: what a person types or reads as a
// name (commands, option values, file formats, the CSV's English columns,
// the data lines' keywords), not English prose. Identifiers in camel case
// (SocketLog, GetClassObject) and capitals (TCP, CSV) are names too.
const char* const kLatinNames[] = {
    "orvel", "host", "vscale", "upload", "script", "ping", "check", "scan", "info", "ticker", "shop", "name",
    "tax", "tare", "goods", "group", "seller", "date", "time", "description", "fixed", "key", "item", "request",
    "delete", "all", "barcode", "now", "utf", "cp", "ru", "en", "csv", "txt", "json", "so", "none", "refuse",
    "silent", "close", "reset", "late", "flood", "answer", "shutdown", "pieces", "chatter", "listening", "on",
    "number", "value", "second", "text", "byte", "word", "Addin", "Orvel", "AddIn", "Windows", "Linux", "Ctrl",
    "Wi", "Fi", "hex", "lib", "libc", "shop", "scale",
};

// The component's own messages, as their texts begin: quoted as they are.
std::vector<std::string> ComponentMessageStarts() {
    std::vector<std::string> starts;
    for (const auto* table : {&kLinkMessages[0], &kCommandMessages[0]}) {
        // Taking the address of the first element loses the length of the array, so it is worked
        // out here from the table that the pointer belongs to. A third table would need a branch
        // of its own.
        const size_t n = table == &kLinkMessages[0] ? sizeof kLinkMessages / sizeof kLinkMessages[0]
                                                    : sizeof kCommandMessages / sizeof kCommandMessages[0];
        for (size_t k = 0; k < n; ++k) {
            std::string s;
            // The fixed text ends at the first percent sign, because what follows varies with the
            // call: a format "ab cd %d x" would yield "ab cd ". Narrowing each unit to char is
            // right for ASCII texts.
            for (const WCHAR_T* c = table[k].format; *c && *c != u'%'; ++c) s += static_cast<char>(*c);
            // Very short beginnings are dropped. EnglishWords cuts a line wherever one of these
            // texts occurs, and two or three letters would occur in ordinary words and hide the
            // rest of the line from the check.
            if (s.size() > 3) starts.push_back(s);
        }
    }
    return starts;
}

// The words of a Russian run's output that read as English: its Latin words
// that are no name, and "ms". Left out: the component's own messages,
// what the user gave (in quotes), answer bytes (between bars), options,
// paths, and the virtual scale's data lines.
std::vector<std::string> EnglishWords(const std::string& out) {
    // The lookup is exact about case, which is why the list holds both "orvel" and "Orvel". A set
    // also makes repeated entries in the list harmless.
    const std::set<std::string> names(std::begin(kLatinNames), std::end(kLatinNames));
    static const std::vector<std::string> component = ComponentMessageStarts();
    // Quoted text is matched up to the next quotation mark, so two quotations on one line leave
    // the words between them to be checked. Between bars the match runs to the last bar, because
    // the answer bytes shown there may include a bar.
    static const std::regex quoted("\"[^\"]*\"|\\|.*\\|");
    std::vector<std::string> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, 13, "listening on ") == 0 || line.compare(0, 7, "[frame ") == 0) continue;
        // What follows the source name is the component's message, so the line is cut there. The
        // loop after it does the same for messages quoted without their source; the program's own
        // words in front of the cut are still checked.
        const size_t source = line.find("Addin.Orvel: ");
        if (source != std::string::npos) line.resize(source);
        for (const std::string& c : component)
            if (line.find(c) != std::string::npos) line.resize(line.find(c));
        line = std::regex_replace(line, quoted, " ");
        std::istringstream tokens(line);
        for (std::string t; tokens >> t;) {
            // Opening brackets and apostrophes are removed so that the test for a leading dash
            // sees an option even in parentheses. A token made up of nothing else becomes empty,
            // which the next line checks before it reads the first character.
            t.erase(0, t.find_first_not_of("(['"));
            if (t.empty() || t[0] == '-' || t.find('/') != std::string::npos || t.find('\\') != std::string::npos)
                continue;
            static const std::regex word("[A-Za-z]+");
            for (auto w = std::sregex_iterator(t.begin(), t.end(), word); w != std::sregex_iterator(); ++w) {
                const std::string s = w->str();
                const bool capitals = std::all_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
                const bool camel = std::any_of(s.begin() + 1, s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
                // "Usage" is reported: it is neither all capitals nor camel case, and it is not in
                // the list. "TCP" and "SocketLog" pass, and so do single letters. Only A to Z
                // count as letters here, so Cyrillic text falls out and a mixed token is judged by
                // its Latin parts.
                if ((s.size() >= 2 && !capitals && !camel && !names.count(s)) || s == "ms") found.push_back(s);
            }
        }
    }
    return found;
}

// Every command's help, the error paths the tests above try, and the
// virtual scale's messages to a person, run in Russian: no English word.
TEST_F(HostTest, ARussianRunHasNoEnglishWord) {
    WebListener web;
    NakListener nak;
    testhost::AnswerListener busy("");  // holds a port, for the scale that cannot listen on it
    File("empty.csv", "number,name\n1,Рыба\n2,\n");
    File("utf16.csv", std::string("\xFF\xFEn\0u\0m\0", 8));
    File("two.txt", "127.0.0.1:{good}\n127.0.0.1:{refused}\n");
    File("errors.txt", "К.ScalesIPAddress = \"127.0.0.1\"\nК.ВыгрузитьТаблицу(10);\nК.УстановитьНалог(1);\n"
                       "К.ItemTableCount = 5;\nЕсли Р = 1 Тогда\nКонецЕсли;\nК.IPAдрес = \"1\";\n");
    File("host.txt", "К.ScalesIPAddress = \"scale.shop\";\nР = К.УстановитьНалог(1, 2);\n");
    const std::string goods = kExamples + "/goods.csv";
    // The runs cover messages and not outcomes, so no exit code is given. The vector is not const
    // because the loop below it adds the commands that are given wrong arguments.
    std::vector<std::vector<std::string>> runs = {
        {"--help"}, {"upload"}, {"script"}, {"check"}, {"scan"}, {"ping", "1", "2"}, {"info", "x"},
        {"--bogus", "info"}, {"--address", "127.0.0.1", "shopname", "x"}, {"--lang", "de", "info"},
        {"--address", "scale.shop", "ping"}, {"--port", "abc", "ping"}, {"--first", "5", "--last", "2", "upload", goods},
        {"--address", "127.0.0.1", "upload", "{dir}/none.csv"}, {"--address", "127.0.0.1", "upload", "{dir}"},
        {"check", "{dir}/empty.csv"}, {"check", "{dir}/utf16.csv"}, {"check", "{dir}/errors.txt"},
        {"--address", "127.0.0.1", "--port", "{refused}", "script", "{dir}/host.txt"},
        {"--library", "{dir}/missing.so", "info"}, {"--library", kNoExports, "info"}, {"--library", kNeedsFuture, "info"},
        {"--log-file", "{dir}/no/such/folder.log", "info"}, {"scan", "10.0.0"}, {"scan", "127.0.0.0/23"},
        {"--port", "{refused}", "scan", "127.0.0.1-2"},
        {"--address", "127.0.0.1", "--port", "{refused}", "ping"}, {"--address", "127.0.0.1", "--port", "{good}", "ping"},
        {"--address", "127.0.0.1", "--port", "{good}", "--log", "ping"},
        {"--address", "127.0.0.1", "--port", "{silent}", "--timeout", "200", "ping"},
        {"--address", "127.0.0.1", "--port", "{closed}", "ping"}, {"--address", "127.0.0.1", "--port", "{web}", "ping"},
        {"--address", "127.0.0.1", "--port", "{nak}", "ping"}, {"--address", "127.0.0.1", "--port", "{flood}", "tax", "1", "2"},
        {"--address", "127.0.0.1", "--port", "{refused}", "upload", goods},
        {"--address", "127.0.0.1", "--port", "{closed3}", "--batch", "10", "upload", goods},
        {"--address", "127.0.0.1", "--port", "{silent}", "--timeout", "200", "--batch", "10", "upload", goods},
        {"--address", "127.0.0.1", "--port", "{web}", "upload", goods},
        {"--scales", "{dir}/two.txt", "--batch", "1000", "upload", goods},
        {"--address", "127.0.0.1", "--port", "{good}", "tare", "1", "40000"},
        {"--address", "127.0.0.1", "--port", "{good}", "date-time", "1999-12-31 23:59:59"},
        {"--address", "127.0.0.1", "--port", "{good}", "shop-name", "Кофе €5 ™"},
        {"--address", "127.0.0.1", "--port", "{good}", "ticker", std::string(80, 'x')},
    };
    for (const char* command : {"ticker", "shop-name", "tax", "tare", "goods-group", "seller", "date-time",
                                "description", "fixed-key", "item-request", "delete-all", "barcode"})
        runs.push_back({"--address", "127.0.0.1", command, "1", "2", "3"});  // its usage line
    const std::string dead = std::to_string(busy.port());
    // These are run with the virtual scale's program. It would go on serving once started, and
    // RunIn reads until the program ends, so the one run that is meant to start properly is told
    // to exit after 50 ms of idleness.
    const std::vector<std::vector<std::string>> vscaleRuns = {
        {"--help"}, {"--bogus"}, {"--port"}, {"--port", "x"}, {"--address", "10.1.2.3"}, {"--address", "300.1.1.1"},
        {"--port", "0", "--state", "{dir}/no/such/folder.json"}, {"--port", dead, "--address", "127.0.0.1"},
        {"--port", "0", "--quiet", "--exit-after-idle-ms", "50"},
    };
    // One set of scales serves all the runs, which is enough because only the language of the
    // output is judged. Their frame counters carry on from run to run, so a kind that changes its
    // behaviour at a later frame acts by its total.
    Scales scales;
    auto fill = [&](const std::string& s) {
        std::string t = scales.Fill(s, dir_);
        for (const char* key : {"{web}", "{nak}"})
            for (size_t at; (at = t.find(key)) != std::string::npos;)
                t.replace(at, 5, std::to_string(std::string(key) == "{web}" ? web.port() : nak.port()));
        return t;
    };
    // Templates() has read all the files before the first one is rewritten, and the vector it
    // returns lives until the loop ends.
    for (const auto& t : Templates()) std::ofstream(t.first, std::ios::binary) << fill(t.second);
    auto scan = [&](const std::vector<std::string>& given, const char* program, bool library) {
        std::vector<std::string> args;
        for (const std::string& a : given) args.push_back(fill(a));
        std::string out;
        RunIn("LC_ALL=ru_RU.UTF-8", args, &out, "&1", program, library);
        // A run that printed nothing holds no English word either and would pass unnoticed, so
        // some output is required first.
        EXPECT_NE(out, "") << args.back();
        const std::vector<std::string> english = EnglishWords(out);
        // english[0] is reached only when the check fails, because GoogleTest evaluates the
        // streamed message in that case alone; for an empty vector it is not touched.
        EXPECT_TRUE(english.empty()) << program << " " << args.back() << ": " << english[0] << "\n" << out;
    };
    for (const auto& r : runs) scan(r, kHost, true);
    for (const auto& r : vscaleRuns) scan(r, kVscale, false);
}

TEST_F(HostTest, ScanFindsTheScalesOfALoopbackRangeAndTheLogFileKeepsTheRun) {
    // Two virtual scales on one port at 127.0.0.91 and .97, nothing else in .90-.99.
    const std::vector<std::unique_ptr<vscale::VirtualScale>> scales =
        testhost::ScalesOnOnePort({"127.0.0.91", "127.0.0.97"});
    ASSERT_EQ(scales.size(), 2u);
    const std::string port = std::to_string(scales[0]->Port());
    std::string out;
    // The range runs from 90 to 99 with both ends included, which is 10 addresses, of which two
    // have a scale. Finding at least one is what makes the exit code 0.
    EXPECT_EQ(RunIn("LC_ALL=C", {"--port", port, "scan", "127.0.0.90-99"}, &out), 0) << out;
    EXPECT_TRUE(HasLine(out, "127.0.0.91  accepts connections on port " + port, "")) << out;
    EXPECT_TRUE(HasLine(out, "127.0.0.97  accepts connections on port " + port, "")) << out;
    EXPECT_TRUE(HasLine(out, "2 addresses of 10 accept connections on port " + port, "")) << out;
    // The block of four that contains 90 runs from 88 to 91. Its first and last addresses are the
    // network and broadcast ones and are left out, so 89 and 90 are tried. The scale at 91 is
    // therefore not found, and a scan that finds nothing exits with 1.
    EXPECT_EQ(RunIn("LC_ALL=ru_RU.UTF-8", {"--port", port, "--json", "scan", "127.0.0.90/30"}, &out, "/dev/null"), 1) << out;
    EXPECT_NE(out.find("\"tried\":2,\"found\":[]"), std::string::npos) << out;
    // A /23 block spans 512 addresses, above the limit of 256 for one scan, so this is refused as
    // a command line error.
    EXPECT_EQ(RunIn("LC_ALL=ru_RU.UTF-8", {"--port", port, "scan", "127.0.0.0/23"}, &out), 2) << out;
    EXPECT_TRUE(HasLine(out, "scan проверяет за раз не больше 256", "")) << out;

    const std::string log = dir_ + "/support.log";
    // The program creates this file, so it is listed by hand for TearDown to remove.
    files_.push_back(log);
    EXPECT_EQ(RunIn("LC_ALL=C", {"--address", "127.0.0.91", "--port", port, "--log-file", log, "ticker", "Проверка"}, &out), 0)
        << out;
    for (auto& s : scales) s->Stop();
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The log must tell the whole run to someone who was not there: program version, command line,
    // component, call, bytes sent, result and exit code. The entries are wrapped in std::string
    // because all the elements of the list must have one type.
    for (const std::string& want : {std::string("orvel-host 1."), "--address 127.0.0.91 --port " + port + " --log-file",
                                    std::string(": extension VantrelOrvel, version 2000"),
                                    std::string("call: УстановитьБегущуюСтроку(\"Проверка\")"),
                                    std::string("message: sent (1000) Addin.Orvel: Wrote 117 bytes"),
                                    std::string("-> 0 (the scale acknowledged)"), std::string("exit code 0")})
        EXPECT_NE(text.find(want), std::string::npos) << want << " not in\n" << text;
    // The scan sent nothing: the ticker and orvel-host's look at its answer.
    EXPECT_EQ(scales[0]->FrameCount() + scales[1]->FrameCount(), 2u);
}

}  // namespace
}  // namespace host
