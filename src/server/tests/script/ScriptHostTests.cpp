// The custom script host and the MOS gateway launch: a real channel server
// with a started channel, the real script plug-in, and the stub gateway
// program started as the gateway's Java program.
#include "beam/testsupport/ClipMaker.h"
#include "core/tests/PlugInTestSupport.h"
#include "network/tests/support/NetworkTestSupport.h"
#include "server/tests/support/ChannelPeers.h"
#include "server/tests/support/ScriptPlugInLoader.h"
#include "server/ZUVAutomator.h"
#include "server/ZUVAutomatorChannel.h"
#include "server/ZUVAutomatorMOS.h"
#include "core/cs/ZUVCoreServices.h"
#include "core/cs/ZUVCoreServicesHost.h"
#include "model/ZUVProjectRTContainer.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using zuv::test::TempFolder;

namespace {

// The assertion sits in a helper returning void, as gtest's fatal assertions require; both
// fixtures call it first in SetUp, before a script is loaded.
void loadScriptPlugIn() { ASSERT_TRUE(servertest::loadScriptPlugIn()); }

// Serves the main run loop until the condition holds (ten seconds at most).
bool serveUntil(const std::function<bool()> &done) {
    // Stops as soon as the condition holds; otherwise 2000 passes of at most 5 ms make up the ten
    // seconds. The main run loop has to be served while waiting, because work queued on it would
    // otherwise stand still.
    for (int i = 0; i < 2000 && !done(); ++i) zuv::RunLoop::main()->run(zuv::RunLoop::DefaultMode, 0.005, true);
    // The condition is evaluated once more for the result, so it must bear being called again
    // after it has held, as the repeated read of a record file does.
    return done();
}

// Whether the process is gone (a zombie awaiting its reaper counts as gone).
bool processGone(pid_t pid) {
    // Signal 0 delivers nothing and merely tests whether the process can be reached.
    if (::kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The stat line reads like "123 (name) Z 1 ...". The name may itself hold blanks or
    // parentheses, so the search runs from the end for the last ")"; the state letter stands two
    // characters after it. An empty line, from a process that ended in between, finds no ")" and
    // gives false; a later call then sees kill fail.
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// What the stub gateway wrote: "pid", "child", "cwd" and the arguments.
struct StubRecord {
    // Zero means that the record named no such process; the stub's real ids are positive.
    pid_t pid = 0, child = 0;
    std::string cwd;
    std::vector<std::string> arguments;
};
// Gives nothing while the file cannot be opened. The stub writes under another name and renames,
// so a file that opens under this path is already complete and needs no check for missing lines.
std::optional<StubRecord> readRecord(const std::string &path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    StubRecord record;
    for (std::string line; std::getline(in, line);) {
        // Splits at the first blank alone, so a value keeps its own blanks: "arg /a b" gives the
        // key "arg" and the value "/a b".
        const size_t blank = line.find(' ');
        const std::string key = line.substr(0, blank), value = line.substr(blank + 1);
        if (key == "pid") record.pid = pid_t(std::stol(value));
        if (key == "child") record.child = pid_t(std::stol(value));
        if (key == "cwd") record.cwd = value;
        // Arguments keep their order in the file, which is the order of the stub's argv, with the
        // program's own path first.
        if (key == "arg") record.arguments.push_back(value);
    }
    return record;
}

// Splits at newlines without keeping them. A final newline adds no empty entry, while an empty
// line in the middle does: "a\n\nb\n" gives "a", "" and "b". The tests' line counts rest on this.
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) out.push_back(text.substr(start, end - start));
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

} // namespace

// ---- the MOS settings and files (no process) -------------------------------------------------------------

TEST(AutomatorMOSSettings, DefaultsAndTheBuddyHostsLines) {
    // Without an element the settings take their defaults, which make nine properties lines, at
    // indexes 0 to 8.
    const ZUVAutomatorMOS::Ptr mos = ZUVAutomatorMOS::initWithXML(nullptr);
    std::vector<std::string> text = lines(mos->propertiesText());
    ASSERT_EQ(text.size(), 9u);
    EXPECT_EQ(text[0], "mos.mosid=ZUV");
    EXPECT_EQ(text[8], "mos.showwindow=false");
    // The buddy's ports are taken from the lower and upper NCS ports, and setting the host is what
    // brings the three buddy lines. They follow the nine others, so the indexes checked before
    // stay valid and the new ones are 9 to 11.
    mos->setNcsLowerPort(2000);
    mos->setNcsUpperPort(2001);
    mos->setNcsBuddyServerHost("buddy.example");
    text = lines(mos->propertiesText());
    ASSERT_EQ(text.size(), 12u);
    EXPECT_EQ(text[9], "mos.socketbuddy=buddy.example");
    EXPECT_EQ(text[10], "mos.socketbuddyport_low=2000");
    EXPECT_EQ(text[11], "mos.socketbuddyport_high=2001");
}

// An element that leaves out a port reads it as 0, whereas left out names and templates get their
// default text. Encoding then writes those values out, so the element grows once and stays the
// same from there on.
TEST(AutomatorMOSSettings, AnElementWithOnlyTheIDAndTheElementsRoundTrip) {
    const ZUVAutomatorMOS::Ptr mos = ZUVAutomatorMOS::initWithXML(zuv::parseXML("<mos><mosID>M</mosID></mos>"));
    EXPECT_EQ(mos->mosPort(), 0u);
    EXPECT_EQ(mos->mosLowerPort(), 0u);
    EXPECT_EQ(mos->ncsUpperPort(), 0u);
    EXPECT_TRUE(mos->internalServer());
    EXPECT_EQ(mos->mosIP(), "localhost");
    EXPECT_EQ(mos->videoNameTemplate(), "{itemSlug}");
    EXPECT_EQ(mos->cgNameTemplate(), "{cgid}");
    EXPECT_EQ(mos->ncsHost(), "");
    const std::string element = mos->encodeToXML()->XMLString();
    // A search with rfind from position 0 can match at the very start alone, so this checks the
    // beginning of the text and leaves later elements open.
    EXPECT_EQ(element.rfind("<mos><mosID>M</mosID><mosIP>localhost</mosIP><mosLowerPort>0</mosLowerPort>", 0), 0u);
    // Parsing what was encoded and encoding it again must give the same text, which shows that
    // reading and writing agree on each element written.
    EXPECT_EQ(ZUVAutomatorMOS::initWithXML(zuv::parseXML(element))->encodeToXML()->XMLString(), element);
}

// The properties file is read by lines, so a newline inside a value would begin a setting of its
// own. The count staying at nine shows that the newline was written as a backslash and an n.
TEST(AutomatorMOSSettings, NoSettingAddsAPropertiesLine) {
    const ZUVAutomatorMOS::Ptr mos = ZUVAutomatorMOS::initWithXML(nullptr);
    mos->setMosID("a\nmos.showwindow=true");
    mos->setNcsHost(" host\\");
    const std::vector<std::string> text = lines(mos->propertiesText());
    ASSERT_EQ(text.size(), 9u);
    EXPECT_EQ(text[0], "mos.mosid=a\\nmos.showwindow=true");
    // A leading blank is escaped because a properties reader skips blanks before a value, and a
    // closing backslash is doubled because a single one would join the next line to this one.
    EXPECT_EQ(text[2], "mos.socketclient01=\\ host\\\\");
}

TEST(AutomatorMOSSettings, TheArgumentsAndTheEndpointAddress) {
    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    const ZUVAutomatorMOS::Ptr mos = ZUVAutomatorMOS::initWithXML(nullptr);
    // With no address in the user defaults the endpoint is on 127.0.0.1. This comparison has to
    // come before the default is set below.
    EXPECT_EQ(mos->gatewayArguments("/x/MOS"),
              (std::vector<std::string>{"/usr/bin/java", "-Xmx2048m", "-jar", "/x/MOS/Nesmor.jar",
                                        "endpoint=http://127.0.0.1:8096/MosService?wsdl", "workingdir=/x/MOS"}));
    // The address is looked up when the arguments are built, so the change reaches the settings
    // object that already exists.
    defaults.set(ZUVAutomatorMOS::kEndpointAddressKey, zuv::Value("0.0.0.0"));
    mos->setResetServer(true);
    const std::vector<std::string> arguments = mos->gatewayArguments("/x/MOS");
    EXPECT_EQ(arguments[4], "endpoint=http://0.0.0.0:8096/MosService?wsdl");
    EXPECT_EQ(arguments.back(), "cleartables=true");
    // the command file names the same, each argument quoted for the shell
    const std::string command = mos->commandText("/x/it's");
    // Inside single quotes the shell has no escape, so a quote in the folder's name closes the
    // text, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    EXPECT_EQ(command.rfind("#!/bin/bash\ncd '/x/it'\\''s'\n'/usr/bin/java' '-Xmx2048m' '-jar'", 0), 0u);
    EXPECT_EQ(command.back(), '\'');
    // The defaults are shared by the whole process; a value left behind would change the endpoint
    // that the launch tests expect.
    defaults.remove(ZUVAutomatorMOS::kEndpointAddressKey);
}

// ---- the gateway launch -----------------------------------------------------------------------------------

class AutomatorMOSLaunch : public ::testing::Test {
  protected:
    // Builds a folder the launch accepts: the script with its start function, and an archive and
    // folder that others cannot write to. The modes are set explicitly so that the umask of the
    // test run does not decide the outcome. The archive's content does not matter, as the stub
    // never opens it.
    void SetUp() override {
        loadScriptPlugIn();
        fs::create_directories(mosFolder());
        fs::permissions(mosFolder(), fs::perms(0755));
        writeScript("function mosStart(ip, port, id, ncs, one, verbose, video, cg) { return 0; }");
        ASSERT_TRUE(zuv::test::writeFile(mosFolder() + "/Nesmor.jar", "PK"));
        ::chmod((mosFolder() + "/Nesmor.jar").c_str(), 0644);
        // Puts the stub in the place of the Java program, so it receives the same arguments that
        // Java would.
        zuv::UserDefaults::standard().set(ZUVAutomatorMOS::kJavaPathKey, zuv::Value(std::string(ZUV_MOS_STUB_GATEWAY)));
        // The stub finds its record file through this variable, which it inherits from the test
        // process; without it the stub exits with 2 and writes nothing.
        setenv("ZUV_MOS_STUB_RECORD", record().c_str(), 1);
    }
    // Stops the gateway while its folder still exists. Stopping is repeatable, so tests that have
    // already stopped it need no special case.
    void TearDown() override {
        mos->stop();
        zuv::UserDefaults::standard().remove(ZUVAutomatorMOS::kJavaPathKey);
    }
    std::string mosFolder() const { return folder.file("MOS"); }
    std::string record() const { return folder.file("stub.record"); }
    void writeScript(const std::string &text) { ASSERT_TRUE(zuv::test::writeFile(mosFolder() + "/zuvMOS.js", text)); }
    // Starts and waits for the stub's record.
    StubRecord startAndRead() {
        // A record left by an earlier start would be found at once and report processes that are
        // already gone, so it is removed before the new start.
        fs::remove(record());
        EXPECT_TRUE(mos->startInFolder(mosFolder()));
        std::optional<StubRecord> read;
        EXPECT_TRUE(serveUntil([&] { return (read = readRecord(record())).has_value(); }));
        // When the wait runs out, an empty record is returned and the failed expectation above
        // tells why the later comparisons fail.
        return read.value_or(StubRecord{});
    }

    // Members are destroyed in reverse order, so the settings object goes before the folder that
    // it was started in.
    zuv::test::TempRoots roots;
    TempFolder folder;
    ZUVAutomatorMOS::Ptr mos = ZUVAutomatorMOS::initWithXML(nullptr);
};

TEST_F(AutomatorMOSLaunch, TheGatewayGetsItsArgumentsAndFolderAndEndsWithItsChild) {
    mos->setResetServer(true);
    const std::string cwd = fs::current_path().string();
    const StubRecord first = startAndRead();
    EXPECT_TRUE(mos->isRunning());
    EXPECT_EQ(first.pid, mos->gatewayProcess());
    // The child that the stub forks inherits this group, which lets one signal to the group reach
    // both; the check after the stop looks at both processes.
    EXPECT_EQ(getpgid(first.pid), first.pid); // a process group of its own
    // The stub reports its folder with getcwd, which resolves symbolic links, so the expected path
    // is resolved as well.
    EXPECT_EQ(first.cwd, fs::canonical(mosFolder()).string());
    EXPECT_EQ(first.arguments,
              (std::vector<std::string>{ZUV_MOS_STUB_GATEWAY, "-Xmx2048m", "-jar", mosFolder() + "/Nesmor.jar",
                                        "endpoint=http://127.0.0.1:8096/MosService?wsdl",
                                        "workingdir=" + mosFolder(), "cleartables=true"}));
    // The folder change must happen in the new process alone, since the working directory belongs
    // to the whole test process.
    EXPECT_EQ(fs::current_path().string(), cwd);
    EXPECT_EQ(lines(zuv::test::readFile(mosFolder() + "/mosservice.properties")).size(), 9u);
    EXPECT_NE(zuv::test::readFile(mosFolder() + "/mos.command").find("'cleartables=true'"), std::string::npos);
    // a second start while running changes nothing
    EXPECT_TRUE(mos->startInFolder(mosFolder()));
    EXPECT_EQ(mos->gatewayProcess(), first.pid);
    mos->stop();
    EXPECT_FALSE(mos->isRunning());
    // The end is waited for, as the processes may outlive the return of stop by a moment.
    EXPECT_TRUE(serveUntil([&] { return processGone(first.pid) && processGone(first.child); }));

    // the tables are cleared once
    const StubRecord second = startAndRead();
    // The first start used up the reset setting, so the working folder is now the last argument
    // and no "cleartables=true" follows it.
    EXPECT_EQ(second.arguments.back(), "workingdir=" + mosFolder());
    mos->stop();
    EXPECT_TRUE(serveUntil([&] { return processGone(second.pid) && processGone(second.child); }));
    mos->stop(); // stopping again changes nothing
}

// Running here means that the script has started: there is no gateway process, its id stays 0, and
// neither the properties nor the command file is written.
TEST_F(AutomatorMOSLaunch, WithoutTheInternalServerOnlyTheScriptStarts) {
    mos->setInternalServer(false);
    EXPECT_TRUE(mos->startInFolder(mosFolder()));
    EXPECT_TRUE(mos->isRunning());
    EXPECT_EQ(mos->gatewayProcess(), 0);
    EXPECT_FALSE(fs::exists(mosFolder() + "/mosservice.properties"));
    EXPECT_FALSE(fs::exists(mosFolder() + "/mos.command"));
    EXPECT_FALSE(fs::exists(record()));
    ASSERT_TRUE(mos->javaScript());
}

TEST_F(AutomatorMOSLaunch, ArchivesOthersCouldChangeAreNotStarted) {
    // The archive is tried first and then its folder. The mode is put back at the end of each
    // round, so the second refusal is due to the folder alone.
    for (const std::string &path : {mosFolder() + "/Nesmor.jar", mosFolder()}) {
        ::chmod(path.c_str(), 0777);
        EXPECT_FALSE(mos->startInFolder(mosFolder())) << path;
        EXPECT_FALSE(mos->isRunning());
        EXPECT_FALSE(fs::exists(mosFolder() + "/mos.command"));
        ::chmod(path.c_str(), path == mosFolder() ? 0755 : 0644);
    }
    // Looked at after both rounds: no record means that no stub got as far as writing one.
    EXPECT_FALSE(fs::exists(record()));
}

TEST_F(AutomatorMOSLaunch, AFailingScriptEndsTheGatewayItStarted) {
    // Two ways to fail: a script without the start function, and one whose start function throws.
    // Both must make the start fail as a whole.
    for (const char *script : {"function other() {}", "function mosStart() { throw new Error('no'); }"}) {
        writeScript(script);
        // Without this the second round could read the record of the first and check the wrong
        // processes.
        fs::remove(record());
        EXPECT_FALSE(mos->startInFolder(mosFolder())) << script;
        EXPECT_FALSE(mos->isRunning());
        // the stub may have got as far as its record: whatever it started is gone
        if (const std::optional<StubRecord> stub = readRecord(record())) {
            EXPECT_TRUE(serveUntil([&] { return processGone(stub->pid) && processGone(stub->child); }));
        }
    }
}

// ---- the custom script of a channel ---------------------------------------------------------------------------

class ChannelCustomScript : public ::testing::Test {
  protected:
    void SetUp() override {
        loadScriptPlugIn();
        fs::create_directories(folder.file("C.zuvchannel/Schedule"));
    }
    // The channel is empty when opening failed before it was created, so it is checked first.
    void TearDown() override {
        if (channel) channel->cleanUp();
    }
    // A started channel of the server whose custom script is the text (and more settings).
    void openWithScript(const std::string &text, const std::string &settings = "") {
        // The script and the configuration must be on disk before the channel is created, because
        // the configuration names the script's path. The further settings are put into the XML as
        // they are and have to be well formed.
        ASSERT_TRUE(zuv::test::writeFile(folder.file("scripts/custom.js"), text));
        ASSERT_TRUE(zuv::test::writeFile(folder.file("C.zuvchannel/config.xml"),
                                         "<channel><format>HD 1080i50</format><customScript>" + folder.file("scripts/custom.js") +
                                             "</customScript>" + settings + "</channel>"));
        channel = ZUVAutomatorChannel::initWithPath(folder.file("C.zuvchannel"), &automator, nullptr, nullptr, nullptr);
        ASSERT_TRUE(channel);
        // Port 0 lets the system choose a free port, so tests do not collide; a client asks the
        // channel's network service for the real one.
        channel->setPort(0);
        ASSERT_TRUE(channel->start());
        automator.addChannel(channel);
        ASSERT_TRUE(channel->scripts().javaScript());
    }
    std::string result() {
        return channel->scripts().javaScript()->callStringFunction("result", "").value_or("<none>");
    }
    // Runs further text in the context of the script already loaded, so a function defined here
    // joins the script's existing globals.
    void evaluate(const std::string &text) {
        ZUVPlugInEntry *instance =
            ZUVJavaScript_getInstance(channel->scripts().javaScript()->javaScriptContext());
        ZUVJavaScriptValue value = 0;
        ASSERT_EQ(ZUVJavaScript_evaluateScript2(instance, text.data(), uint32_t(text.size()), "more.js", 1, &value),
                  ZUVPLUGIN_NOERR);
    }

    zuv::test::TempRoots roots;
    TempFolder folder;
    ZUVAutomator automator;
    ZUVAutomatorChannel::Ptr channel;
};

TEST_F(ChannelCustomScript, TheLiveFolderIsMadeForTheScheduleNode) {
    // Compared after the opening, since loading a script must not move the working directory of
    // the process.
    const std::string cwd = fs::current_path().string();
    openWithScript("var id = realtimeScheduleNode(); function result() { return String(id); }");
    EXPECT_EQ(fs::current_path().string(), cwd);
    std::string live;
    // The project is read on the channel's own thread. The closing true makes the call wait, which
    // the captured reference needs: the text is read right after.
    channel->performOnScheduleThread(ZUVAutomatorChannel::WorkItem::ScheduleRequest, [&] {
        if (const auto container = channel->project()->realTimeContainer()) live = container->scheduleContainer()->uid();
    }, true);
    ASSERT_FALSE(live.empty());
    EXPECT_EQ(result(), live);
}

TEST_F(ChannelCustomScript, NoStatusWithoutTheFunctionEvenWhenEnabled) {
    // The script switches the messages on by itself while it is loading; the next line checks that
    // this reached the channel's setting.
    openWithScript("var calls = 0; enableEngineStatusMessages(true); function result() { return String(calls); }");
    EXPECT_TRUE(channel->status().sendEngineStatusToScript());
    channel->status().sendStatus({"first", nullptr, true});
    // The wait makes sure that the first status was handled, and the function looked up, before
    // the function is defined. Without it the lookup could come later and find the function.
    channel->scripts().javaScript()->waitForEngineStatus();
    // defined after the first status: the script had none when it was looked up
    evaluate("function engineStatusMessage(s) { calls++; }");
    channel->status().sendStatus({"second", nullptr, true});
    channel->scripts().javaScript()->waitForEngineStatus();
    EXPECT_EQ(result(), "0");
}

// The function counts an overlap when it is entered while an earlier call is still inside, and
// makes a request halfway through to give another call the chance to enter. The expected text is
// "0:s0,s1," and so on up to s99, which proves order and completeness at once.
TEST_F(ChannelCustomScript, StatusCallsArriveOneAtATimeInOrder) {
    openWithScript("var seen = [], inside = 0, overlaps = 0;"
                   "function engineStatusMessage(s) { if (inside++) overlaps++; seen.push(s); dayNodeAtTimecode('15.12.2026 10:00:00:00'); inside--; }"
                   "function result() { return overlaps + ':' + seen.join(','); }");
    channel->status().setSendEngineStatusToScript(true);
    std::string expected = "0:";
    for (int i = 0; i < 100; ++i) {
        channel->status().sendStatus({"s" + std::to_string(i), nullptr, true});
        expected += (i ? "," : "") + std::string("s") + std::to_string(i);
    }
    channel->scripts().javaScript()->waitForEngineStatus();
    EXPECT_EQ(result(), expected);
}

// The custom script runs on the server's threads: a call that runs away is ended at the custom
// limit (a setting, here given as an argument) and the next status still reaches the script.
TEST_F(ChannelCustomScript, AStatusCallThatRunsAwayIsEndedAtTheCustomLimitAndTheNextArrives) {
    struct Arguments {
        // The limit is in place before the script is loaded, and the destructor takes it back even
        // when an assertion leaves the test early.
        Arguments() { zuv::UserDefaults::standard().setArguments({"-" ZUVJAVASCRIPT_CUSTOM_TIME_LIMIT_KEY, "300"}); }
        ~Arguments() { zuv::UserDefaults::standard().setArguments({}); }
    } arguments;
    openWithScript("var seen = [];"
                   "function engineStatusMessage(s) { if (s == 'stuck') for (;;) {} seen.push(s); }"
                   "function result() { return seen.join(','); }");
    channel->status().setSendEngineStatusToScript(true);
    const auto before = std::chrono::steady_clock::now();
    channel->status().sendStatus({"stuck", nullptr, true});
    channel->status().sendStatus({"after", nullptr, true});
    channel->scripts().javaScript()->waitForEngineStatus();
    const auto took = std::chrono::steady_clock::now() - before;
    // The call cannot end before its limit, so less than 300 ms would mean that it was cut short
    // or never ran.
    EXPECT_GE(took, std::chrono::milliseconds(300));
    // The limit counts real time: the runaway ends at it, and the next status follows within a frame.
    EXPECT_LT(took, std::chrono::milliseconds(300 + 40) + zuv::test::kSanitizerMargin);
    // The runaway call is ended inside its loop, before it reaches the push, so "stuck" is missing
    // from the list.
    EXPECT_EQ(result(), "after");
}

// A request of the script is its own work, carried out on the channel thread while the call
// waits: a script that loops on requests is ended at its limit in real time, also when the
// channel thread is busy with other work as the limit comes, and the channel answers a client
// at once afterwards, with no heap of the script's requests before it.
TEST_F(ChannelCustomScript, AScriptThatLoopsOnRequestsIsEndedAtItsLimitAndTheChannelGoesOnServing) {
    constexpr std::chrono::milliseconds kLimit{500}, kMargin{40};
    struct Arguments {
        Arguments() { zuv::UserDefaults::standard().setArguments({"-" ZUVJAVASCRIPT_CUSTOM_TIME_LIMIT_KEY, "500"}); }
        ~Arguments() { zuv::UserDefaults::standard().setArguments({}); }
    } arguments;
    zuv::test::LogCapture log;
    openWithScript("var sent = 0; function flood() { for (;;) { executeRequest('<requestWarnings />'); sent++; } }"
                   "function result() { return String(sent); }",
                   "<users><user><uid>U1</uid><name>anna</name><rights>1</rights></user></users>");
    servertest::RawClient client(channel->netService()->port(), "borvel");
    client.send("user anna");
    // The greeting is read before the loop, because a later ask takes the next message that
    // arrives for its answer.
    ASSERT_TRUE(client.waitFor("channelConnected"));
    // Without and with other work that holds the channel thread from before the limit to after it.
    for (const std::chrono::milliseconds busy : {std::chrono::milliseconds(0), std::chrono::milliseconds(400)}) {
        SCOPED_TRACE("the channel thread busy for " + std::to_string(busy.count()) + " ms");
        const auto before = std::chrono::steady_clock::now();
        // When the other work let the channel thread go.
        auto free = std::make_shared<std::promise<std::chrono::steady_clock::time_point>>();
        // With no other work the promise is kept at once. Otherwise the work is queued at 500 -
        // 400 / 4 = 400 ms and holds the channel thread until about 800 ms, so the limit at 500 ms
        // falls inside it. The promise is shared because the queued work may run on after this
        // thread has ended.
        std::thread other([&, free] {
            if (busy.count() == 0) return free->set_value(before);
            std::this_thread::sleep_until(before + kLimit - busy / 4);
            channel->performOnScheduleThread(ZUVAutomatorChannel::WorkItem::ScheduleRequest, [busy, free] {
                std::this_thread::sleep_for(busy);
                free->set_value(std::chrono::steady_clock::now());
            });
        });
        const std::optional<ZUVErr> status =
            channel->scripts().javaScript()->callFunction("flood", nullptr, 0);
        const auto ended = std::chrono::steady_clock::now();
        // Joined before the assertion below, which may leave the test: destroying a thread that is
        // still joinable would end the process.
        other.join();
        // Waits until the other work has really finished, since the join above covers its queuing
        // and not its run.
        const auto freed = free->get_future().get();
        ASSERT_TRUE(status);
        EXPECT_NE(*status, ZUVPLUGIN_NOERR);
        EXPECT_GE(ended - before, kLimit);
        EXPECT_LE(ended - before, kLimit + kMargin + zuv::test::kSanitizerMargin);
        EXPECT_EQ(client.ask("requestFormat"), "retRequestFormat HD 1080i25");
        // Counted from the later of the two ends, as the channel can answer no sooner than both
        // the script and the other work have let go of its thread.
        EXPECT_LE(std::chrono::steady_clock::now() - std::max(ended, freed),
                  kMargin + zuv::test::kSanitizerMargin);
    }
    // One message for each of the two rounds.
    EXPECT_EQ(log.count("custom.js:1: Script ran longer than 500 ms"), 2u) << log.text();
    // At least one request came back before the limit, so the loop really was exchanging requests
    // and not stuck in its first one.
    EXPECT_GT(std::stoi(result()), 0);
}

TEST_F(ChannelCustomScript, AScriptLoadedOnTheMainThreadGetsItsPlay) {
    zuv::beam::test::ClipSpec spec;
    // A tiny picture without sound keeps the making of the clip short; the test needs its
    // description, not its content.
    spec.width = 64;
    spec.height = 36;
    spec.audioStreams = 0;
    spec.container = "mov";
    std::string error;
    ASSERT_TRUE(zuv::beam::test::makeClip(folder.file("clip.mov"), spec, &error)) << error;
    // The play is asked for while the script's top level runs, so the answer must come during the
    // loading itself, before the opening returns.
    openWithScript("var play = playNodeXMLFromPath('" + folder.file("clip.mov") +
                   "', 'v'); function result() { return String(play); }");
    const zuv::XMLNodePtr play = zuv::parseXML(result());
    ASSERT_TRUE(play) << result();
    EXPECT_NE(result().find("clip.mov"), std::string::npos);
}

// The content returned is the script's text around the path and not the "<playlist/>" in the file,
// which shows that the script's function replaced the plain reading.
TEST_F(ChannelCustomScript, TheScriptsLoadFileFeedsTheWatchFolder) {
    openWithScript("function loadFile(path) { return '<from>' + path + '</from>'; }");
    EXPECT_TRUE(channel->scripts().hasJavaScriptLoadFile());
    ASSERT_TRUE(zuv::test::writeFile(folder.file("drop.xml"), "<playlist/>"));
    std::optional<std::string> content;
    channel->performOnScheduleThread(ZUVAutomatorChannel::WorkItem::ScheduleRequest,
                                     [&] { content = channel->loadWatchFolderFile(folder.file("drop.xml")); }, true);
    EXPECT_EQ(content.value_or(""), "<from>" + folder.file("drop.xml") + "</from>");
}

TEST_F(ChannelCustomScript, StoppingWhileStatusCallsAreQueuedDropsThem) {
    openWithScript("var calls = 0; function engineStatusMessage(s) { calls++; nodeXMLWithId(s); }"
                   "function result() { return String(calls); }");
    channel->status().setSendEngineStatusToScript(true);
    // Each of the 20 rounds queues 50 status calls without waiting for them and replaces the
    // script at once, so the replacement can meet calls that are waiting or under way. The
    // requests inside the calls add the case of a script waiting on the channel.
    for (int round = 0; round < 20; ++round) {
        // the channel thread relays while the main thread stops and starts the script
        channel->performOnScheduleThread(ZUVAutomatorChannel::WorkItem::ScheduleRequest, [this] {
            for (int i = 0; i < 50; ++i)
                channel->status().sendStatus({"s" + std::to_string(i), nullptr, true});
        });
        channel->scripts().startCustomScript();
        ASSERT_TRUE(channel->scripts().javaScript());
    }
    // the last script hears what reached it after it was loaded, and still answers
    channel->scripts().readForScript([] { return std::nullopt; });
    channel->scripts().javaScript()->waitForEngineStatus();
    // How many calls the last script counted depends on timing, so the test asks for an answer and
    // not for a number.
    EXPECT_NE(result(), "<none>");
}
