// orvel-host against the real component: loading the library, the memory
// the host hands out, and the program itself run against virtual scales on
// 127.0.0.1.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tools/host/host.h"
#include "tools/vscale/vscale.h"

namespace host {
namespace {

const char kHost[] = ORVEL_HOST_BINARY;
const char kLibrary[] = ORVEL_LIBRARY;
const char kNoExports[] = ORVEL_NO_EXPORTS_LIBRARY;
const std::string kExamples = ORVEL_EXAMPLES;

// A folder of its own for each test's files.
class HostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orvel-host-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        for (const std::string& f : files_) unlink(f.c_str());
        rmdir(dir_.c_str());
    }
    std::string File(const std::string& name, const std::string& text) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        files_.push_back(path);
        return path;
    }
    // Runs orvel-host with the arguments; its stdout and stderr together.
    int Run(const std::vector<std::string>& args, std::string* output) {
        std::string cmd = std::string("'") + kHost + "' --library '" + kLibrary + "'";
        for (const std::string& a : args) cmd += " '" + a + "'";
        cmd += " 2>&1 </dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return -1;
        output->clear();
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) output->append(buf, n);
        const int status = pclose(p);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string dir_;
    std::vector<std::string> files_;
};

// A line of the output that holds both texts, in this order.
bool HasLine(const std::string& out, const std::string& a, const std::string& b) {
    size_t pos = 0;
    while (pos < out.size()) {
        size_t end = out.find('\n', pos);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(pos, end - pos);
        const size_t at = line.find(a);
        if (at != std::string::npos && line.find(b, at + a.size()) != std::string::npos) return true;
        pos = end + 1;
    }
    return false;
}

vscale::VirtualScale* StartScale(vscale::FaultMode mode = vscale::FaultMode::none) {
    vscale::Options o;
    o.fault.mode = mode;
    auto* s = new vscale::VirtualScale(o);
    std::string error;
    EXPECT_TRUE(s->Start(&error)) << error;
    return s;
}

// ---- the library --------------------------------------------------------

TEST_F(HostTest, TellsWhyALibraryCannotBeUsed) {
    const std::string notLibrary = File("goods.csv", "number,name\n1,a\n");
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {dir_ + "/missing.so", "no such file"},
        {notLibrary, "cannot load the component library " + notLibrary + ": "},
        {kNoExports, "is not a component library: it lacks the export(s) GetClassObject DestroyObject"},
    };
    for (const auto& c : cases) {
        Library lib;
        std::string error;
        EXPECT_FALSE(lib.Open(c.path, &error)) << c.path;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.path << " gave: " << error;
        std::string out;
        EXPECT_EQ(Run({"--library", c.path, "info"}, &out), 4) << out;  // a later --library wins
    }
}

TEST_F(HostTest, CallsByEitherNameAndFreesAllItIsHanded) {
    Library lib;
    std::string error;
    ASSERT_TRUE(lib.Open(kLibrary, &error)) << error;
    EXPECT_EQ(lib.ClassNames(), "COrvelAddInNative");
    std::vector<Diagnostic> seen;
    Connection conn([&](const Diagnostic& d) { seen.push_back(d); });
    MemoryManager mem;
    {
        Component c(lib, &conn, &mem);
        ASSERT_TRUE(c.Create("C", &error)) << error;
        EXPECT_EQ(c.ExtensionName(), "VantrelOrvel");
        EXPECT_EQ(c.Version(), 2000);

        MethodInfo en, ru;
        ASSERT_TRUE(c.FindMethod("AddItem", &en));
        ASSERT_TRUE(c.FindMethod("ДобавитьАртикул", &ru));
        EXPECT_EQ(en.index, ru.index);
        EXPECT_EQ(en.params, 12);
        EXPECT_FALSE(c.FindMethod("additem", &en));
        EXPECT_EQ(c.SuggestMethod("additem"), "AddItem");

        PropInfo addr, port;
        ASSERT_TRUE(c.FindProp("IPАдрес", &addr));
        ASSERT_TRUE(c.FindProp("ScalesPort", &port));
        std::unique_ptr<vscale::VirtualScale> scale(StartScale());
        Value v;
        v.kind = Value::kText;
        v.text = u"127.0.0.1";
        EXPECT_TRUE(c.SetProperty(addr, v));
        Value back;
        ASSERT_TRUE(c.GetProperty(addr, &back));
        EXPECT_EQ(back.text, u"127.0.0.1");
        v = Value();
        v.kind = Value::kNumber;
        v.number = scale->Port();
        EXPECT_TRUE(c.SetProperty(port, v));

        // An omitted argument without a default, or one too many, is refused
        // before any call.
        MethodInfo upload, tax;
        ASSERT_TRUE(c.FindMethod("ВыгрузитьТаблицуАртикулов", &upload));
        ASSERT_TRUE(c.FindMethod("УстановитьНалог", &tax));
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
        ASSERT_TRUE(r.hasValue);
        EXPECT_EQ(r.value.number, 0);
        scale->Stop();
        EXPECT_EQ(scale->FrameCount(), 0u);

        c.Describe();
        MethodInfo clear;
        ASSERT_TRUE(c.FindMethod("ОчиститьТаблицуАртикулов", &clear));
        EXPECT_TRUE(c.Call(clear, {}).procedure);
    }
    EXPECT_EQ(mem.Outstanding(), 0);
}

// ---- the program --------------------------------------------------------

TEST_F(HostTest, UploadsTheSampleTable) {
    std::unique_ptr<vscale::VirtualScale> scale(StartScale());
    std::string out;
    EXPECT_EQ(Run({"--address", "127.0.0.1", "--port", std::to_string(scale->Port()), "upload",
                   kExamples + "/goods.csv"},
                  &out),
              0)
        << out;
    EXPECT_NE(out.find("ВыгрузитьТаблицуАртикулов(100, 1, 0) -> 0 (the scale acknowledged)"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("frames 20/20 acknowledged, items sent 1999/1999"), std::string::npos) << out;
    EXPECT_EQ(out.find("Wrote"), std::string::npos);  // counted, not shown without --log
    scale->Stop();
    vscale::State s = scale->GetState();
    ASSERT_EQ(s.items.size(), 1999u);
    EXPECT_EQ(s.items[1].name, "Сливы");
    EXPECT_EQ(s.items[200].name, "Колбаса сырокопчёная Брауншвейгская высший сорт, в/у, 300 г");
    EXPECT_EQ(s.items[1000].name, "Салат \"Сельдь под шубой\" домашний, кулинария, весовой, 1 кг");
}

TEST_F(HostTest, SendsTheSampleStoreSettingsAndARangeOfTheTable) {
    std::unique_ptr<vscale::VirtualScale> scale(StartScale());
    const std::string port = std::to_string(scale->Port());
    std::string out;
    EXPECT_EQ(Run({"--address", "127.0.0.1", "--port", port, "script",
                   kExamples + "/store-settings.txt"},
                  &out),
              0)
        << out;
    EXPECT_NE(out.find("ScalesPort = 3001 -> kept " + port + " from the command line"), std::string::npos)
        << out;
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
    EXPECT_FALSE(s.clock.empty());
    ASSERT_EQ(s.items.size(), 20u);
    EXPECT_EQ(s.items.begin()->first, 11);
    EXPECT_EQ(s.items.rbegin()->first, 30);
}

TEST_F(HostTest, ScriptShowsEachResultAndStopsOnNothingTheScaleDoes) {
    std::unique_ptr<vscale::VirtualScale> scale(StartScale());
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
    for (const char* e : expected) EXPECT_NE(out.find(e), std::string::npos) << e << "\n" << out;
    scale->Stop();
    vscale::State s = scale->GetState();
    EXPECT_EQ(s.items[1].name, "Рыба");
    EXPECT_EQ(s.clock, "2012-03-04 05:06:07");
}

TEST_F(HostTest, RefusesAScriptWithUnknownNamesOrWrongArgumentsBeforeSending) {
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
        EXPECT_EQ(out.find(" -> "), std::string::npos) << "ran despite the error:\n" << out;
    }
}

TEST_F(HostTest, ExplainsBadInputFiles) {
    const std::string longName = std::string(60, 'a');
    const std::string csv = File("g.csv", "number,name\n1,ok\n2," + longName + "\n");
    File("one.csv", "number,name\n1,ok\n");
    const struct {
        std::vector<std::string> args;
        int exit;
        std::string error;
    } cases[] = {
        {{"upload", dir_ + "/none.csv"}, 3, dir_ + "/none.csv: cannot read the file: No such file"},
        {{"upload", csv}, 3, csv + ":3: field name: 60 characters"},
        {{"script", dir_ + "/none.txt"}, 3, "none.txt: cannot read the file"},
        {{"--scales", dir_ + "/none.txt", "delete-all"}, 3, "none.txt: cannot read the file"},
        {{"upload", dir_}, 3, "cannot read the file: Is a directory"},
        {{"--first", "3", "upload", dir_ + "/one.csv"}, 2,
         "--first 3 is beyond the 1 items of"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        if (args[0] != "--scales") args.insert(args.begin(), {"--address", "127.0.0.1", "--port", "1"});
        std::string out;
        EXPECT_EQ(Run(args, &out), c.exit) << out;
        EXPECT_NE(out.find(c.error), std::string::npos) << c.error << " not in:\n" << out;
    }
}

TEST_F(HostTest, SeveralScalesEachOnItsOwnAndAFailingOneStopsNoOther) {
    std::unique_ptr<vscale::VirtualScale> good(StartScale());
    std::unique_ptr<vscale::VirtualScale> refusing(StartScale(vscale::FaultMode::refuse));
    std::unique_ptr<vscale::VirtualScale> silent(StartScale(vscale::FaultMode::silent));
    const std::string g = std::to_string(good->Port()), r = std::to_string(refusing->Port()),
                      s = std::to_string(silent->Port());
    const std::string list = File("scales.txt", "# the shop\n127.0.0.1:" + r + "\n127.0.0.1:" + s +
                                                    "  # deli\n127.0.0.1:" + g + "\n");
    std::string out;
    EXPECT_EQ(Run({"--scales", list, "--timeout", "200", "upload", kExamples + "/goods.csv"}, &out), 1)
        << out;
    const std::string expected[] = {
        "[127.0.0.1:" + r + "] connection (1004) Addin.Orvel: Failed to connect: 127.0.0.1:" + r,
        "[127.0.0.1:" + s + "] error (1006) Addin.Orvel: WSARecv timeout",
        "Summary:",
        "1 of 3 scales done without a fault",
    };
    for (const std::string& e : expected) EXPECT_NE(out.find(e), std::string::npos) << e << "\n" << out;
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
    EXPECT_EQ(scale->GetState().itemRequests, std::vector<int32_t>{1});
}

}  // namespace
}  // namespace host
