// The channel window's workflows tab on Qt's offscreen platform, with the real
// workflow daemon on loopback: the value fields of the configuration sheet,
// a project that asks for its configuration when it loads, the output ports
// of removed workflows, the REST standard workflow switched on and off, the
// standard controls coming back without a report, and the workflow server.
#include "apps/Dravik/AutomatorChannelWindowController.h"
#include "apps/Dravik/AutomatorChannelWindowWorkflows.h"
#include "apps/Dravik/windowtests/ChannelWindowBundles.h"
#include "server/tests/support/LoopbackSockets.h"
#include "server/ZUVAutomatorWorkflow.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/workflow/ZUVNKServer.h"
#include "platform/base/ZUVSystemLog.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

using servertest::httpGet;
using zuv::guitest::runEventsUntil;

namespace {

constexpr double kDaemonWait = 30.0; // a loaded machine under the sanitizers starts programs slowly

// A project whose one workflow has inputs of the kinds a sheet edits and an output.
constexpr const char *kProject = R"({"workflows": [
  {"name": "Main",
   "inputs": [{"name": "enabled", "valueType": 0, "value": false}, {"name": "count", "valueType": 2, "value": 7},
              {"name": "ratio", "valueType": 4, "value": 0.5}, {"name": "label", "valueType": 5, "value": "x"}],
   "outputs": [{"name": "lastGap", "valueType": 5, "value": "none"}]}]})";

// Sends press and release straight to the control at the centre of the segment's rectangle, so its
// handlers have run by the time this returns and no event loop is needed. The release carries
// NoButton as its held buttons, which is how Qt reports the state after the last button goes up.
void click(ZUVGK2SegmentedControl &control, int segment) {
    const QPointF at = control.rectForSegment(segment, QRectF(control.rect())).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, control.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&control, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, control.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(&control, &release);
}

// The daemon's own value of the workflow's input.
zuv::Value daemonValue(const ZUVAutomatorWorkflow::Ptr &workflow, const std::string &workflowName,
                       const std::string &portName) {
    // Asks the daemon itself over loopback instead of reading the window's workflow object, so a
    // match shows that an edit really arrived there.
    const std::optional<zuv::Value> description =
        zuv::nk::sendRequest("127.0.0.1", workflow->port(), zuv::Value::Dictionary{{"op", "describe"}});
    const zuv::Value *list = description ? description->find("workflows") : nullptr;
    // No reply, or one without a list under "workflows", becomes an empty array, so the loop is
    // skipped and the function falls through to the marker.
    for (const zuv::Value &entry : list && list->array() ? *list->array() : zuv::Value::Array{})
        if (entry.find("name")->toString() == workflowName)
            for (const zuv::Value &port : *entry.find("inputs")->array())
                if (port.find("name")->toString() == portName) return *port.find("value");
    // The marker is a string and so matches none of the booleans or integers the tests poll for; a
    // poll simply goes on until the port answers or the time is up.
    return zuv::Value("<missing>");
}

// Holds the folders, automator and window of one test. Each test calls open() itself instead of
// relying on SetUp, because one of them has to add its own elements to the channel's configuration
// before the automator is created.
class ChannelWindowWorkflowsTest : public ::testing::Test {
  protected:
    // A channel "Flows" with a workflow port of its own (the server's next channel port is a fixed number
    // other tests may hold), its window unlocked in expert mode showing the workflows tab.
    void open(const std::string &more = "") {
        // Set before the automator is constructed, so that whatever it reads from the environment
        // while starting finds the value.
        setenv("ZUV_AUDIO_DEVICES", "virtual", 1);
        ASSERT_TRUE(dravikwindowtest::writeChannelBundle(
            roots, "Flows", "<workflowPort>" + std::to_string(servertest::freeLoopbackPort()) + "</workflowPort>" + more));
        projectFile = folder.file("Project.ocp");
        ASSERT_TRUE(zuv::test::writeFile(projectFile, kProject));
        automator = std::make_unique<ZUVAutomator>(dravikwindowtest::settingsFolder(roots));
        window = std::make_unique<AutomatorChannelWindowController>(*automator);
        window->administratorRight = [] { return true; };
        // Replaces the modal file dialog, which would otherwise wait for a user. It records the
        // title for the test to check, picks the project file and reports acceptance.
        window->runOpenPanel = [this](QFileDialog &panel) {
            panelTitles.push_back(panel.windowTitle());
            panel.selectFile(QString::fromStdString(projectFile));
            return int(QDialog::Accepted);
        };
        window->show();
        // Unlocking takes two steps: segment 0 has to leave the window authorized before segment 1
        // is clicked, and that second click raises a question that must be answered with "Yes".
        click(window->toolbarAuthorize(), 0);
        ASSERT_TRUE(runEventsUntil([&] { return window->authorized(); }));
        click(window->toolbarAuthorize(), 1);
        ASSERT_TRUE(zuv::guitest::answerWindowWithLabel("Expert user", "Yes", window.get()));
        showTab("workflows");
        flows = automator->channels().at(0);
    }
    // Finds the tab by its "identifier" property, so neither its position nor its title matters.
    // An unknown identifier leaves the current tab as it is.
    void showTab(const QString &identifier) {
        QTabWidget &tabs = window->settingsTabs();
        for (int i = 0; i < tabs.count(); ++i)
            if (tabs.widget(i)->property("identifier") == identifier) tabs.setCurrentIndex(i);
    }
    // Sheets and questions still open are hidden first. The window goes before the automator
    // because it was constructed with a reference to it, and the null check covers an open() that
    // stopped before creating the automator.
    void TearDown() override {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget != window.get() && widget->isVisible()) widget->hide();
        window.reset();
        if (automator) automator->cleanUp();
        automator.reset();
    }
    // Waits for the state to leave Loading and not for Loaded itself, so a load that ends in
    // another state fails at once instead of using up the 30 seconds.
    bool loaded(const ZUVAutomatorWorkflow::Ptr &workflow) {
        return runEventsUntil([&] { return workflow->state() != ZUVAutomatorWorkflow::State::Loading; }, kDaemonWait) &&
               workflow->state() == ZUVAutomatorWorkflow::State::Loaded;
    }
    const AutomatorChannelWindowWorkflows::WorkflowsPanel &panel() const {
        return window->workflowsTab().workflowsPanel();
    }
    // The value field of the port's row in the configuration sheet.
    QLineEdit *portField(const std::string &name) const {
        // A port's index in the filtered list is also its table row, with the value field in
        // column 1. A name that isn't listed gives null.
        const std::vector<ZUVAutomatorWorkflow::PortPtr> &ports =
            window->workflowsTab().workflowFilteredPorts();
        for (size_t row = 0; row < ports.size(); ++row)
            if (ports[row]->name() == name) return qobject_cast<QLineEdit *>(panel().ports->cellWidget(int(row), 1));
        return nullptr;
    }
    // Imitates a user finishing an edit. QLineEdit::setText clears the modified flag and emits no
    // editingFinished, so the flag is set after the text and the signal is emitted by hand.
    void type(QLineEdit &field, const QString &text) {
        field.setText(text);
        field.setModified(true);
        emit field.editingFinished();
    }

    // The temporary folders are declared before the automator and the window, so they are
    // destroyed after them and the files outlive their users.
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    std::string projectFile;
    std::vector<QString> panelTitles;
    std::unique_ptr<ZUVAutomator> automator;
    std::unique_ptr<AutomatorChannelWindowController> window;
    // Set as the last step of open(); the tests use it to look at the channel's own state next to
    // what the window shows.
    ZUVAutomator::Channel flows;
};

} // namespace

// Checks both directions of the conversion without a window or daemon: a port's value to the
// field's text, and typed text back to a value of the port's type.
TEST(ChannelWindowWorkflowPorts, ValuesAreShownAndReadBackByTheirType) {
    struct Case {
        int valueType;
        zuv::Value value;
        QString shown;
        QString typed;
        zuv::Value read;
    };
    // Types 0 and 12 read true from exactly "YES"; lower case, "TRUE" or a trailing space all give
    // false. Text that is no number gives 0 for type 3, type 5 keeps "YES" as a string, and type 9
    // shows "N/A" and reads back as an empty string whatever was typed.
    const Case cases[] = {
        {0, zuv::Value(true), "YES", "YES", zuv::Value(true)},
        {0, zuv::Value(true), "YES", "yes", zuv::Value(false)},
        {0, zuv::Value(false), "NO", "TRUE", zuv::Value(false)},
        {12, zuv::Value(true), "YES", "YES ", zuv::Value(false)},
        {2, zuv::Value(int64_t(42)), "42", "17", zuv::Value(int64_t(17))},
        {3, zuv::Value(int64_t(-3)), "-3", "x", zuv::Value(int64_t(0))},
        {4, zuv::Value(2.5), "2.5", "0.25", zuv::Value(0.25)},
        {5, zuv::Value("hello"), "hello", "YES", zuv::Value("YES")},
        {9, zuv::Value("daemon's own"), "N/A", "anything", zuv::Value(std::string())},
    };
    for (const Case &c : cases) {
        ZUVNKWorkflowPort port("p", 0, c.valueType, c.value);
        QLineEdit field;
        AutomatorChannelWindowWorkflows::setWorkflowCell(field, port);
        EXPECT_EQ(field.text(), c.shown) << c.valueType;
        // Reads c.typed and not the field's text, so the two halves of a case are independent: 42
        // is shown as "42" while "17" is read as 17.
        const zuv::Value read =
            AutomatorChannelWindowWorkflows::workflowPortValueFromText(c.valueType, c.typed);
        EXPECT_EQ(read, c.read) << c.valueType << " " << c.typed.toStdString();
    }
}

TEST_F(ChannelWindowWorkflowsTest, AProjectIsConfiguredWhenItLoadsAndThenStartedOnceWithoutTheFlag) {
    open();
    click(*panel().add, 0);
    EXPECT_EQ(panelTitles, std::vector<QString>{"Choose Workflow Project"});
    ASSERT_EQ(flows->channelWorkflows().workflows().size(), 1u);
    const ZUVAutomatorWorkflow::Ptr workflow = flows->channelWorkflows().workflows()[0];
    // The bit of value 2 is the one that asks for configuration: 0x2DE is 734, and clearing that
    // bit when the sheet ends leaves 732.
    EXPECT_EQ(workflow->flags(), 0x2DEu);
    EXPECT_FALSE(panel().add->isSelected(0)) << "the control acts as buttons";
    ASSERT_TRUE(loaded(workflow));
    ASSERT_TRUE(runEventsUntil([&] { return panel().configurePanel->isVisible(); }));
    EXPECT_EQ(window->workflowsTab().configureWorkflowProject(), workflow);
    ASSERT_EQ(panel().ports->rowCount(), 4);
    EXPECT_EQ(portField("count")->text(), "7");
    EXPECT_EQ(portField("ratio")->text(), "0.5");

    // Any text but "YES" sends false to the daemon.
    QLineEdit &enabled = *portField("enabled");
    EXPECT_EQ(enabled.text(), "NO");
    for (const char *text : {"yes", "Yes", "1", "", "YES!"}) {
        // Every round first brings the daemon to true and waits for it. The port starts as false,
        // so without this step the check for false could pass before the text under test had any
        // effect.
        type(enabled, "YES");
        ASSERT_TRUE(runEventsUntil([&] { return daemonValue(workflow, "Main", "enabled") == zuv::Value(true); }))
            << text;
        type(enabled, text);
        EXPECT_TRUE(runEventsUntil([&] { return daemonValue(workflow, "Main", "enabled") == zuv::Value(false); }))
            << text;
    }
    // An edit still open when the sheet ends is sent.
    QLineEdit &count = *portField("count");
    // Unlike type(), this emits no editingFinished, and QPushButton::click() moves no focus by
    // itself. The 12 therefore has to be picked up by the ending of the sheet.
    count.setText("12");
    count.setModified(true);
    count.setFocus();
    QPushButton *ok = nullptr;
    for (QPushButton *button : panel().configurePanel->findChildren<QPushButton *>())
        if (button->text() == "OK") ok = button;
    ASSERT_TRUE(ok);
    ok->click();
    EXPECT_FALSE(panel().configurePanel->isVisible());
    EXPECT_FALSE(window->workflowsTab().configureWorkflowProject());
    EXPECT_EQ(workflow->flags(), 0x2DEu & ~2u);
    // The sheet is gone as soon as click() returns, but the value travels to the daemon, so this
    // is polled while the checks above are immediate.
    EXPECT_TRUE(runEventsUntil([&] { return daemonValue(workflow, "Main", "count") == zuv::Value(int64_t(12)); }));
    ASSERT_TRUE(runEventsUntil([&] { return workflow->isRunning(); }, kDaemonWait));
    // Started once: no second sheet, and the outline shows it running.
    EXPECT_FALSE(runEventsUntil([&] { return panel().configurePanel->isVisible(); }, 0.5));
    // 732 is 0x2DE without the bit of value 2, so a later load from this file doesn't ask for the
    // configuration again.
    EXPECT_TRUE(zuv::test::readFile(flows->path() + "/config.xml").find("flags=\"732\"") != std::string::npos)
        << "the configuration is saved without the flag";
}

// Runs the same removal twice, first with the tracks tab in front and then with the workflows tab.
// The list is emptied at once in the second case; in the first it keeps its one row until the
// channel is selected again.
TEST_F(ChannelWindowWorkflowsTest, OutputPortsOfARemovedWorkflowStayListedWhileAnotherTabIsShown) {
    open();
    for (const bool workflowsShown : {false, true}) {
        SCOPED_TRACE(workflowsShown);
        showTab("workflows");
        // Added directly to the channel with flags 0, so the bit that asks for configuration is
        // not set and no sheet comes between loading and removal.
        const ZUVAutomatorWorkflow::Ptr workflow =
            flows->channelWorkflows().addWorkflowWithFile(projectFile, std::nullopt, 0);
        ASSERT_TRUE(loaded(workflow));
        ASSERT_EQ(window->workflowsTab().workflowOutputPorts().size(), 1u);
        ASSERT_EQ(panel().outputPortsTable->rowCount(), 1);
        EXPECT_EQ(panel().outputPortsTable->item(0, 0)->text(), "lastGap");
        EXPECT_EQ(qobject_cast<QLineEdit *>(panel().outputPortsTable->cellWidget(0, 1))->text(), "none");
        if (!workflowsShown) showTab("tracks");
        flows->channelWorkflows().removeWorkflowsAtIndexes({0});
        EXPECT_EQ(window->workflowsTab().workflowOutputPorts().size(), workflowsShown ? 0u : 1u);
        EXPECT_EQ(panel().outputPortsTable->rowCount(), workflowsShown ? 0 : 1);
        // Selecting the same channel again rebuilds the list. Both rounds thus end with no
        // workflow and no rows, which the second round needs for its count of exactly one.
        window->selectChannel(flows, true);
        EXPECT_TRUE(window->workflowsTab().workflowOutputPorts().empty())
            << "until the channel is selected again";
        EXPECT_EQ(panel().outputPortsTable->rowCount(), 0);
    }
}

TEST_F(ChannelWindowWorkflowsTest, RESTIsSwitchedOnConfiguredAnsweredAndSwitchedOff) {
    open();
    click(*panel().add, 2);
    ASSERT_TRUE(panel().standardPanel->isVisible());
    EXPECT_TRUE(panel().enableREST->isEnabled());
    EXPECT_FALSE(panel().enableREST->isChecked());

    // No events are processed between this click and the checks below, so they see the controls
    // locked while the workflow is still loading.
    panel().enableREST->click();
    EXPECT_FALSE(window->workflowsTab().standardWorkflowControlsEnabled());
    EXPECT_FALSE(panel().enableREST->isEnabled());
    EXPECT_FALSE(panel().enableFailover->isEnabled());
    EXPECT_FALSE(panel().standardOk->isEnabled());
    EXPECT_EQ(panel().standardProgress->maximum(), 0) << "busy";
    ASSERT_EQ(flows->channelWorkflows().workflows().size(), 1u);
    const ZUVAutomatorWorkflow::Ptr rest = flows->channelWorkflows().workflows()[0];
    ASSERT_TRUE(loaded(rest));
    // The load report brings the controls back; the workflow asks for its configuration.
    EXPECT_TRUE(window->workflowsTab().standardWorkflowControlsEnabled());
    EXPECT_TRUE(panel().enableREST->isEnabled());
    EXPECT_TRUE(panel().enableREST->isChecked());
    // A maximum of 1 ends the busy display, which QProgressBar shows while minimum and maximum are
    // both 0.
    EXPECT_EQ(panel().standardProgress->maximum(), 1);
    EXPECT_EQ(window->workflowsOutline().outlineModel().rowCount(), 1);
    ASSERT_TRUE(panel().configurePanel->isVisible());
    const int httpPort = servertest::freeLoopbackPort();
    ASSERT_TRUE(portField("httpPort"));
    // The port has to be entered before the sheet ends, since the workflow runs after that and the
    // request below goes to this port.
    type(*portField("httpPort"), QString::number(httpPort));
    window->workflowsTab().configuredWorkflow(nullptr); // the sheet's Cancel ends it the same way
    ASSERT_TRUE(runEventsUntil([&] { return rest->isRunning(); }, kDaemonWait));
    EXPECT_EQ(httpGet(httpPort, "/channels"), (std::pair<std::string, std::string>{"HTTP/1.1 200 OK", "[\"Flows\"]"}));

    // Switching off needs no wait before the controls are checked: the removal is reported within
    // the click, whereas switching on has to wait for a load.
    panel().enableREST->click();
    EXPECT_FALSE(flows->restEnabled());
    EXPECT_TRUE(flows->channelWorkflows().workflows().empty());
    EXPECT_TRUE(window->workflowsTab().standardWorkflowControlsEnabled()) << "the removal report";
    EXPECT_FALSE(panel().enableREST->isChecked());
    EXPECT_EQ(window->workflowsOutline().outlineModel().rowCount(), 0);
    // The workflow leaves the channel's list at once, but its HTTP port may still answer for a
    // while, so the refusal is polled for.
    EXPECT_TRUE(runEventsUntil([&] { return httpGet(httpPort, "/channels").first == "no connection"; }, kDaemonWait));
    panel().standardOk->click();
    EXPECT_FALSE(panel().standardPanel->isVisible());
}

TEST_F(ChannelWindowWorkflowsTest, StandardControlsComeBackAfterTheTimeOutWithoutAReport) {
    // REST on in the configuration but no workflow of it: switching it off removes nothing, so no report comes.
    open("<restEnabled>T</restEnabled>");
    const std::string log = folder.file("log");
    // Catches the system log in a file of the test's own, so that the message of the time-out can
    // be looked for at the end.
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    zuv::systemlog::addOutput(fd, false);
    // Shortened before the click that starts the wait; 200 ms stays far below the 10 seconds
    // allowed for the controls to return.
    window->workflowsTab().standardWorkflowTimeoutMs = 200;
    click(*panel().add, 2);
    ASSERT_TRUE(panel().enableREST->isChecked());
    panel().enableREST->click();
    EXPECT_FALSE(flows->restEnabled());
    EXPECT_FALSE(panel().enableREST->isEnabled());
    EXPECT_TRUE(runEventsUntil([&] { return window->workflowsTab().standardWorkflowControlsEnabled(); }, 10));
    EXPECT_TRUE(panel().enableREST->isEnabled());
    EXPECT_EQ(panel().standardProgress->maximum(), 1);
    // The output is removed before its descriptor is closed, as later log lines would otherwise be
    // written to a closed or reused descriptor.
    zuv::systemlog::removeOutput(fd);
    ::close(fd);
    // Tells the two ways back apart: the controls look the same after a report, and this message
    // shows that the time-out released them.
    EXPECT_NE(zuv::test::readFile(log).find("No report of the standard workflow"), std::string::npos);
}

TEST_F(ChannelWindowWorkflowsTest, TheWorkflowServerTakesTheNextFreePortAndOffDisablesTheField) {
    open();
    // open() gave the channel a port, so it is first set to 0, which means off. The change
    // bypasses the window, hence the explicit update of the tab.
    flows->setWorkflowPort(0);
    window->workflowsTab().updateWorkflowStatus();
    EXPECT_FALSE(panel().serverEnabled->isChecked());
    EXPECT_FALSE(panel().serverPort->isEnabled());
    // Asked for before the click, because afterwards the channel itself holds that port and the
    // answer could be another one.
    const int32_t next = automator->nextAvailableChannelPort();
    panel().serverEnabled->click();
    EXPECT_EQ(flows->workflowPort(), next);
    EXPECT_TRUE(panel().serverEnabled->isChecked());
    EXPECT_TRUE(panel().serverPort->isEnabled());
    EXPECT_EQ(panel().serverPort->text(), QString::number(flows->workflowPort()));
    const int port = servertest::freeLoopbackPort();
    panel().serverPort->setText(QString::number(port));
    // setText emits no editingFinished, and it is this signal that makes the tab pass the new port
    // to the channel.
    emit panel().serverPort->editingFinished();
    EXPECT_EQ(flows->workflowPort(), port);
    panel().serverEnabled->click();
    EXPECT_EQ(flows->workflowPort(), 0);
    EXPECT_FALSE(panel().serverPort->isEnabled());
    // Clicked while the server is off, so verbose logging can be switched without a workflow port.
    panel().verboseLogging->click();
    EXPECT_TRUE(flows->verboseWorkflowLogging());
}
