// The channel window's workflows tab: the outline of the selected channel's
// workflows with the daemons' workflows under them, adding project files,
// remote workflows and the standard failover and REST workflows, the sheet
// that edits a workflow's input ports, the output ports of every workflow and
// the channel's workflow server port.
#include "AutomatorChannelWindowController.h"

#include "ZUVAutomatorWorkflow.h"
#include "ZUVCSLog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDoubleValidator>
#include <QFileDialog>
#include <QFormLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QThread>
#include <QVBoxLayout>

#include <cassert>

namespace {

QString qs(const std::string &text) { return QString::fromStdString(text); }

// The server's reports come on the main thread.
void assertMainThread() { assert(QThread::currentThread() == qApp->thread()); }

int tagOf(const QObject *sender) { return sender ? sender->property("tag").toInt() : 0; }

enum AddSegment { AddProjectFile = 0, AddRemote = 1, AddStandard = 2 };
enum StandardKind { FailOverKind = 1, RESTKind = 2 };

QTableWidget *portsTable(const QString &name) {
    auto *table = new QTableWidget(0, 2);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels({"Port", "Value"});
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->setSelectionMode(QAbstractItemView::NoSelection);
    return table;
}

} // namespace

// ---- building ----

QWidget *AutomatorChannelWindowController::buildWorkflowsPanel() {
    WorkflowsPanel &w = workflows_;
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(workflowsOutline_, 2);
    auto *row = new QHBoxLayout;
    w.add = new ZUVGK2SegmentedControl;
    w.add->setObjectName("workflowsAdd");
    w.add->setSegmentCount(3);
    const char *labels[] = {"Add Project", "Add Remote", "Standard"};
    for (int segment = 0; segment < 3; ++segment) {
        w.add->setLabel(labels[segment], segment);
        w.add->setWidth(90, segment);
    }
    w.add->setTargetAction({this, "addWorkflow"});
    row->addWidget(w.add);
    row->addStretch();
    w.serverEnabled = new QCheckBox("Workflow server on port");
    w.serverEnabled->setObjectName("workflowServerEnabled");
    connect(w.serverEnabled, &QCheckBox::clicked, this, [this] { enableWorkflowServer(); });
    row->addWidget(w.serverEnabled);
    w.serverPort = new QLineEdit;
    w.serverPort->setObjectName("workflowServerPort");
    w.serverPort->setValidator(new QIntValidator(0, 65535, w.serverPort));
    w.serverPort->setMaximumWidth(70);
    connect(w.serverPort, &QLineEdit::editingFinished, this, [this] { updateWorkflowPort(); });
    row->addWidget(w.serverPort);
    w.verboseLogging = new QCheckBox("Verbose logging");
    w.verboseLogging->setObjectName("workflowVerboseLogging");
    connect(w.verboseLogging, &QCheckBox::clicked, this, [this] { enableWorkflowVerboseLogging(); });
    row->addWidget(w.verboseLogging);
    layout->addLayout(row);
    layout->addWidget(new QLabel("Output ports"));
    w.outputPortsTable = portsTable("workflowOutputPortsTable");
    layout->addWidget(w.outputPortsTable, 1);
    buildWorkflowSheets();
    return page;
}

void AutomatorChannelWindowController::buildWorkflowSheets() {
    WorkflowsPanel &w = workflows_;
    auto sheet = [this](const char *name) {
        auto *panel = new QDialog(this);
        panel->setObjectName(name);
        panel->setWindowModality(Qt::WindowModal);
        return panel;
    };
    // The remote workflow: a daemon's host and port.
    w.remotePanel = sheet("workflowRemotePanel");
    auto *remote = new QVBoxLayout(w.remotePanel);
    auto *form = new QFormLayout;
    w.remoteHost = new QLineEdit;
    w.remoteHost->setObjectName("workflowRemoteHost");
    w.remotePort = new QLineEdit;
    w.remotePort->setObjectName("workflowRemotePort");
    w.remotePort->setValidator(new QIntValidator(0, 65535, w.remotePort));
    form->addRow("Host:", w.remoteHost);
    form->addRow("Port:", w.remotePort);
    remote->addLayout(form);
    addSheetButtons(*w.remotePanel, *remote, [this](QObject *button) { addRemoteWorkflow(button); },
                    [this] { addRemoteWorkflowSheetDidEnd(0); });

    // The standard workflows: each box switches its workflow at once.
    w.standardPanel = sheet("workflowStandardPanel");
    auto *standard = new QVBoxLayout(w.standardPanel);
    w.enableFailover = new QCheckBox("Failover control");
    w.enableFailover->setObjectName("workflowEnableFailover");
    w.enableFailover->setProperty("tag", FailOverKind);
    w.enableREST = new QCheckBox("REST interface");
    w.enableREST->setObjectName("workflowEnableREST");
    w.enableREST->setProperty("tag", RESTKind);
    for (QCheckBox *box : {w.enableFailover, w.enableREST}) {
        connect(box, &QCheckBox::clicked, this, [this, box] { enableStandardWorkflow(box); });
        standard->addWidget(box);
    }
    w.standardProgress = new QProgressBar;
    w.standardProgress->setObjectName("workflowStandardProgress");
    w.standardProgress->setRange(0, 1);
    w.standardProgress->setTextVisible(false);
    standard->addWidget(w.standardProgress);
    w.standardOk = new QPushButton("Done");
    w.standardOk->setObjectName("workflowStandardOk");
    w.standardOk->setProperty("tag", 1);
    connect(w.standardOk, &QPushButton::clicked, this, [this] { finshedStandardWorkflow(workflows_.standardOk); });
    standard->addWidget(w.standardOk, 0, Qt::AlignRight);
    connect(w.standardPanel, &QDialog::rejected, this, [this] {
        if (workflows_.standardPanel->result() != 1) standardWorkflowSheetDidEnd(0);
    });
    standardWorkflowTimer_ = new QTimer(this);
    standardWorkflowTimer_->setSingleShot(true);
    connect(standardWorkflowTimer_, &QTimer::timeout, this, [this] {
        if (enableStandardWorkflow_) return;
        ZUVCSLogLevel(kZUVLogWarning,
                      "No report of the standard workflow's load or removal within %d seconds: its controls "
                      "are enabled again",
                      standardWorkflowTimeoutMs / 1000);
        enableStandardWorkflowControls(true);
        workflows_.standardProgress->setRange(0, 1);
    });

    // The configuration of a workflow's input ports.
    w.configurePanel = sheet("workflowConfigurePanel");
    auto *configure = new QVBoxLayout(w.configurePanel);
    w.ports = portsTable("workflowPorts");
    w.ports->setMinimumSize(360, 200);
    configure->addWidget(w.ports);
    addSheetButtons(*w.configurePanel, *configure, [this](QObject *button) { configuredWorkflow(button); },
                    [this] { configureWorkflowSheetDidEnd(0); });
}

// ---- the outline ----

void AutomatorChannelWindowController::reloadWorkflowsOutline() {
    outlineWorkflows_ =
        selectedChannel_ ? selectedChannel_->workflows() : std::vector<ZUVAutomatorWorkflow::Ptr>();
    // Under each workflow, its daemon's workflows as the daemon has loaded them.
    outlineChildren_.assign(outlineWorkflows_.size(), {});
    for (size_t i = 0; i < outlineWorkflows_.size(); ++i) {
        const std::shared_ptr<ZUVNKDURNIXClient> &client = outlineWorkflows_[i]->client();
        if (!client || outlineWorkflows_[i]->state() != ZUVAutomatorWorkflow::State::Loaded) continue;
        for (int index = 0;; ++index) {
            ZUVAutomatorWorkflow::WorkflowPtr child = client->workflowWithIndex(index);
            if (!child) break;
            outlineChildren_[i].push_back(std::move(child));
        }
    }
    workflowsOutline_->reloadData();
}

void AutomatorChannelWindowController::configureWorkflow(const void *item) {
    for (size_t i = 0; i < outlineWorkflows_.size(); ++i) {
        if (outlineWorkflows_[i].get() == item) {
            const ZUVAutomatorWorkflow::Ptr workflow = outlineWorkflows_[i];
            if (workflow->isRunning())
                workflow->stop();
            else
                workflow->start();
            return;
        }
        for (const ZUVAutomatorWorkflow::WorkflowPtr &child : outlineChildren_[i])
            if (child.get() == item) return configureWorkflowProject(child, outlineWorkflows_[i]);
    }
}

// ---- adding workflows ----

void AutomatorChannelWindowController::addWorkflow(QObject *sender) {
    auto *control = qobject_cast<ZUVGK2SegmentedControl *>(sender);
    if (!control) return;
    const int segment = control->selectedSegment();
    if (segment >= 0) control->setSelected(false, segment); // the control acts as buttons
    if (!selectedChannel_) return;
    switch (segment) {
    case AddProjectFile: {
        QFileDialog panel(windowForModalSheet(), "Choose Workflow Project");
        panel.setFileMode(QFileDialog::ExistingFile);
        panel.setLabelText(QFileDialog::Accept, "Open");
        panel.setNameFilters({"Workflow projects (*.ocp)", "All files (*)"});
        if (runPanel(panel) != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
        selectedChannel_->addWorkflowWithFile(panel.selectedFiles().first().toStdString(), std::nullopt,
                                              kProjectFileWorkflowFlags);
        reloadWorkflowsOutline();
        return;
    }
    case AddRemote: beginSheet(*workflows_.remotePanel); return;
    case AddStandard:
        enableStandardWorkflowControls(true);
        beginSheet(*workflows_.standardPanel);
        return;
    default: return;
    }
}

void AutomatorChannelWindowController::addRemoteWorkflow(QObject *sender) {
    addRemoteWorkflowSheetDidEnd(tagOf(sender));
}

void AutomatorChannelWindowController::addRemoteWorkflowSheetDidEnd(int64_t returnCode) {
    workflows_.remotePanel->setResult(1);
    workflows_.remotePanel->hide();
    if (returnCode != 1 || !selectedChannel_) return;
    selectedChannel_->addWorkflowWithRemoteHost(workflows_.remoteHost->text().toStdString(),
                                                workflows_.remotePort->text().toInt(), kRemoteWorkflowFlags);
    reloadWorkflowsOutline();
}

void AutomatorChannelWindowController::finshedStandardWorkflow(QObject *sender) {
    standardWorkflowSheetDidEnd(tagOf(sender));
}

void AutomatorChannelWindowController::standardWorkflowSheetDidEnd(int64_t) {
    workflows_.standardPanel->setResult(1);
    workflows_.standardPanel->hide();
}

void AutomatorChannelWindowController::enableStandardWorkflow(QObject *sender) {
    enableStandardWorkflowControls(false);
    workflows_.standardProgress->setRange(0, 0); // busy
    standardWorkflowTimer_->start(standardWorkflowTimeoutMs);
    if (!selectedChannel_) return;
    const int tag = tagOf(sender);
    if (tag != FailOverKind && tag != RESTKind) return; // the controls stay disabled until the time-out
    const bool current = tag == RESTKind ? selectedChannel_->restEnabled() : selectedChannel_->failoverEnabled();
    selectedChannel_->enableStandardWorkflow(tag, !current);
}

void AutomatorChannelWindowController::configureStandardWorkflow(QObject *sender) { (void)tagOf(sender); }

void AutomatorChannelWindowController::enableStandardWorkflowControls(bool flag) {
    enableStandardWorkflow_ = flag;
    if (flag) standardWorkflowTimer_->stop();
    updateWorkflowStatus();
}

// ---- the channel's workflow server ----

void AutomatorChannelWindowController::enableWorkflowServer() {
    if (!selectedChannel_) return;
    selectedChannel_->setWorkflowPort(selectedChannel_->workflowPort() ? 0 : automator_.nextAvailableChannelPort());
    updateWorkflowStatus();
}

void AutomatorChannelWindowController::updateWorkflowPort() {
    if (!selectedChannel_) return;
    selectedChannel_->setWorkflowPort(workflows_.serverPort->text().toInt());
    updateWorkflowStatus();
}

void AutomatorChannelWindowController::enableWorkflowVerboseLogging() {
    if (selectedChannel_) selectedChannel_->setVerboseWorkflowLogging(workflows_.verboseLogging->isChecked());
}

void AutomatorChannelWindowController::updateWorkflowStatus() {
    const WorkflowsPanel &w = workflows_;
    const bool unlocked = authorized_, channel = unlocked && selectedChannel_ != nullptr;
    w.add->setEnabled(unlocked);
    for (int segment = 0; segment < 3; ++segment)
        w.add->setEnabled(channel, segment);
    workflowsOutline_->setEnabled(unlocked);
    w.enableFailover->setEnabled(channel && enableStandardWorkflow_);
    w.enableREST->setEnabled(channel && enableStandardWorkflow_);
    w.standardOk->setEnabled(unlocked && enableStandardWorkflow_);
    w.serverEnabled->setEnabled(channel);
    w.verboseLogging->setEnabled(channel);
    w.serverPort->setEnabled(channel && selectedChannel_->workflowPort() != 0);
    if (!selectedChannel_) return;
    w.enableFailover->setChecked(selectedChannel_->failoverEnabled());
    w.enableREST->setChecked(selectedChannel_->restEnabled());
    w.serverEnabled->setChecked(selectedChannel_->workflowPort() != 0);
    w.serverPort->setText(QString::number(selectedChannel_->workflowPort()));
    w.verboseLogging->setChecked(selectedChannel_->verboseWorkflowLogging());
}

// ---- port values ----

void AutomatorChannelWindowController::setWorkflowCell(QLineEdit &field, const ZUVNKWorkflowPort &port) {
    field.setValidator(nullptr);
    switch (port.valueType()) {
    case 0:
    case 12: field.setText(port.boolValue() ? "YES" : "NO"); break;
    case 1:
    case 2:
    case 3:
        field.setText(QString::number(port.intValue()));
        field.setValidator(new QIntValidator(&field));
        break;
    case 4:
        field.setText(QString::number(port.doubleValue()));
        field.setValidator(new QDoubleValidator(&field));
        break;
    case 5: field.setText(qs(port.stringValue())); break;
    default: field.setText("N/A");
    }
    field.setModified(false);
}

zuv::Value AutomatorChannelWindowController::workflowPortValueFromText(int valueType, const QString &text) {
    switch (valueType) {
    case 0:
    case 12: return zuv::Value(text == "YES");
    case 1:
    case 2:
    case 3: return zuv::Value(int64_t(text.toInt()));
    case 4: return zuv::Value(text.toDouble());
    case 5: return zuv::Value(text.toStdString());
    default: return zuv::Value(std::string());
    }
}

void AutomatorChannelWindowController::fillWorkflowPortsTable(QTableWidget &table,
                                                              const std::vector<ZUVAutomatorWorkflow::PortPtr> &ports,
                                                              bool editable) {
    table.setRowCount(0);
    table.setRowCount(int(ports.size()));
    for (size_t row = 0; row < ports.size(); ++row) {
        auto *name = new QTableWidgetItem(qs(ports[row]->name()));
        name->setFlags(Qt::ItemIsEnabled);
        table.setItem(int(row), 0, name);
        auto *value = new QLineEdit;
        value->setObjectName("value");
        value->setFrame(false);
        value->setReadOnly(!editable);
        setWorkflowCell(*value, *ports[row]);
        if (editable)
            connect(value, &QLineEdit::editingFinished, this, [this, value] {
                if (value->isModified()) setWorkflowPort(value);
            });
        table.setCellWidget(int(row), 1, value);
    }
}

void AutomatorChannelWindowController::setWorkflowPort(QWidget *sender) {
    auto *field = qobject_cast<QLineEdit *>(sender);
    if (!field || !configureWorkflow_ || !configureWorkflowProject_) return;
    int row = -1;
    for (int candidate = 0; candidate < workflows_.ports->rowCount(); ++candidate)
        if (workflows_.ports->cellWidget(candidate, 1) == field) row = candidate;
    if (row < 0 || size_t(row) >= workflowFilteredPorts_.size()) return;
    field->setModified(false);
    const ZUVAutomatorWorkflow::PortPtr &port = workflowFilteredPorts_[size_t(row)];
    if (const std::shared_ptr<ZUVNKDURNIXClient> &client = configureWorkflowProject_->client())
        client->setWorkflow(configureWorkflow_, port, workflowPortValueFromText(port->valueType(), field->text()));
}

// ---- the configuration sheet ----

void AutomatorChannelWindowController::configureWorkflowProject(const ZUVAutomatorWorkflow::WorkflowPtr &workflow,
                                                                const ZUVAutomatorWorkflow::Ptr &project) {
    if (!workflow || !project) return;
    configureWorkflow_ = workflow;
    configureWorkflowProject_ = project;
    workflowFilteredPorts_ = ZUVAutomatorWorkflow::filteredInputPortsForWorkflow(workflow);
    fillWorkflowPortsTable(*workflows_.ports, workflowFilteredPorts_, true);
    beginSheet(*workflows_.configurePanel);
}

void AutomatorChannelWindowController::configuredWorkflow(QObject *sender) {
    configureWorkflowSheetDidEnd(tagOf(sender));
}

void AutomatorChannelWindowController::configureWorkflowSheetDidEnd(int64_t) {
    // An edit still open is committed first.
    if (auto *field = qobject_cast<QLineEdit *>(workflows_.configurePanel->focusWidget())) {
        const QSignalBlocker quiet(field);
        field->clearFocus();
        if (field->isModified()) setWorkflowPort(field);
    }
    workflows_.configurePanel->setResult(1);
    workflows_.configurePanel->hide();
    const ZUVAutomatorWorkflow::Ptr project = std::move(configureWorkflowProject_);
    if (project && project->configureOnStart()) {
        project->setFlags(project->flags() & ~uint32_t(ZUVAutomatorWorkflow::ConfigureOnStart));
        project->start();
    }
    configureWorkflowProject_.reset();
    configureWorkflow_.reset();
    workflowFilteredPorts_.clear();
    workflows_.ports->setRowCount(0);
    if (project && project->channel()) project->channel()->saveConfig();
}

// ---- output ports and the server's reports ----

void AutomatorChannelWindowController::reloadWorkflowOutputPorts() {
    fillWorkflowPortsTable(*workflows_.outputPortsTable, workflowOutputPorts_, false);
}

void AutomatorChannelWindowController::automatorChannelWorkflowLoaded(ZUVAutomator &, const Channel &channel,
                                                                      const Workflow &workflow) {
    assertMainThread();
    if (channel != selectedChannel_ || !workflow) return;
    if (tabs_->currentWidget() && tabs_->currentWidget()->property("identifier") == "workflows") {
        reloadWorkflowsOutline();
        enableStandardWorkflowControls(true);
        workflows_.standardProgress->setRange(0, 1);
    }
    const std::vector<ZUVAutomatorWorkflow::PortPtr> ports = workflow->allOutputPorts();
    if (!ports.empty()) {
        workflowOutputPorts_.insert(workflowOutputPorts_.end(), ports.begin(), ports.end());
        reloadWorkflowOutputPorts();
    }
    if (workflow->configureOnStart() && workflow->client())
        configureWorkflowProject(workflow->client()->workflowWithIndex(0), workflow);
}

void AutomatorChannelWindowController::automatorChannelWorkflowRemoved(ZUVAutomator &, const Channel &channel,
                                                                       const Workflow &workflow) {
    assertMainThread();
    if (channel != selectedChannel_ || !workflow) return;
    if (!tabs_->currentWidget() || tabs_->currentWidget()->property("identifier") != "workflows") return;
    reloadWorkflowsOutline();
    enableStandardWorkflowControls(true);
    workflows_.standardProgress->setRange(0, 1);
    for (const ZUVAutomatorWorkflow::PortPtr &port : workflow->allOutputPorts())
        std::erase(workflowOutputPorts_, port);
    reloadWorkflowOutputPorts();
}
