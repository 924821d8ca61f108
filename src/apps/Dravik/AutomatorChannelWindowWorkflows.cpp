// The channel window's workflows tab: the outline of the selected channel's
// workflows with the daemons' workflows under them, adding project files,
// remote workflows and the standard failover and REST workflows, the sheet
// that edits a workflow's input ports, the output ports of every workflow and
// the channel's workflow server port.
#include "apps/Dravik/AutomatorChannelWindowWorkflows.h"

#include "server/ZUVAutomatorWorkflow.h"
#include "core/cs/ZUVCSLog.h"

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

AutomatorChannelWindowWorkflows::AutomatorChannelWindowWorkflows(AutomatorChannelWindowController &window)
    : window_(window) {}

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

QWidget *AutomatorChannelWindowWorkflows::buildWorkflowsPanel() {
    WorkflowsPanel &w = workflows_;
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(&window_.workflowsOutline(), 2);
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

void AutomatorChannelWindowWorkflows::buildWorkflowSheets() {
    WorkflowsPanel &w = workflows_;
    auto sheet = [this](const char *name) {
        auto *panel = new QDialog(&window_);
        panel->setObjectName(name);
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
    window_.addSheetButtons(
        *w.remotePanel, *remote, [this](QObject *button) { addRemoteWorkflow(button); },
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
    connect(w.standardOk, &QPushButton::clicked, this,
            [this] { finshedStandardWorkflow(workflows_.standardOk); });
    standard->addWidget(w.standardOk, 0, Qt::AlignRight);
    connect(w.standardPanel, &QDialog::rejected, this, [this] {
        if (workflows_.standardPanel->result() != 1) standardWorkflowSheetDidEnd(0);
    });
    standardWorkflowTimer_ = new QTimer(&window_);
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
    window_.addSheetButtons(
        *w.configurePanel, *configure, [this](QObject *button) { configuredWorkflow(button); },
        [this] { configureWorkflowSheetDidEnd(0); });
}

// ---- the outline ----

void AutomatorChannelWindowWorkflows::reloadWorkflowsOutline() {
    outlineWorkflows_ = window_.selectedChannel() ? window_.selectedChannel()->channelWorkflows().workflows()
                                                  : std::vector<ZUVAutomatorWorkflow::Ptr>();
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
    window_.workflowsOutline().reloadData();
}

void AutomatorChannelWindowWorkflows::configureWorkflow(const void *item) {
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

void AutomatorChannelWindowWorkflows::addWorkflow(QObject *sender) {
    auto *control = qobject_cast<ZUVGK2SegmentedControl *>(sender);
    if (!control) return;
    const int segment = control->selectedSegment();
    if (segment >= 0) control->setSelected(false, segment); // the control acts as buttons
    if (!window_.selectedChannel()) return;
    switch (segment) {
    case AddProjectFile: {
        QFileDialog panel(window_.windowForModalSheet(), "Choose Workflow Project");
        panel.setFileMode(QFileDialog::ExistingFile);
        panel.setLabelText(QFileDialog::Accept, "Open");
        panel.setNameFilters({"Workflow projects (*.ocp)", "All files (*)"});
        if (window_.runPanel(panel) != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
        window_.selectedChannel()->channelWorkflows().addWorkflowWithFile(
            panel.selectedFiles().first().toStdString(), std::nullopt, kProjectFileWorkflowFlags);
        reloadWorkflowsOutline();
        return;
    }
    case AddRemote:
        window_.beginSheet(*workflows_.remotePanel);
        return;
    case AddStandard:
        enableStandardWorkflowControls(true);
        window_.beginSheet(*workflows_.standardPanel);
        return;
    default: return;
    }
}

void AutomatorChannelWindowWorkflows::addRemoteWorkflow(QObject *sender) {
    addRemoteWorkflowSheetDidEnd(tagOf(sender));
}

void AutomatorChannelWindowWorkflows::addRemoteWorkflowSheetDidEnd(int64_t returnCode) {
    workflows_.remotePanel->setResult(1);
    workflows_.remotePanel->hide();
    if (returnCode != 1 || !window_.selectedChannel()) return;
    window_.selectedChannel()->channelWorkflows().addWorkflowWithRemoteHost(
        workflows_.remoteHost->text().toStdString(), workflows_.remotePort->text().toInt(),
        kRemoteWorkflowFlags);
    reloadWorkflowsOutline();
}

void AutomatorChannelWindowWorkflows::finshedStandardWorkflow(QObject *sender) {
    standardWorkflowSheetDidEnd(tagOf(sender));
}

void AutomatorChannelWindowWorkflows::standardWorkflowSheetDidEnd(int64_t) {
    workflows_.standardPanel->setResult(1);
    workflows_.standardPanel->hide();
}

void AutomatorChannelWindowWorkflows::enableStandardWorkflow(QObject *sender) {
    enableStandardWorkflowControls(false);
    workflows_.standardProgress->setRange(0, 0); // busy
    standardWorkflowTimer_->start(standardWorkflowTimeoutMs);
    if (!window_.selectedChannel()) return;
    const int tag = tagOf(sender);
    if (tag != FailOverKind && tag != RESTKind) return; // the controls stay disabled until the time-out
    const bool current = tag == RESTKind ? window_.selectedChannel()->restEnabled()
                                         : window_.selectedChannel()->failoverEnabled();
    window_.selectedChannel()->channelWorkflows().enableStandardWorkflow(tag, !current);
}

void AutomatorChannelWindowWorkflows::configureStandardWorkflow(QObject *sender) {
    (void)tagOf(sender);
}

void AutomatorChannelWindowWorkflows::enableStandardWorkflowControls(bool flag) {
    enableStandardWorkflow_ = flag;
    if (flag) standardWorkflowTimer_->stop();
    updateWorkflowStatus();
}

// ---- the channel's workflow server ----

void AutomatorChannelWindowWorkflows::enableWorkflowServer() {
    if (!window_.selectedChannel()) return;
    window_.selectedChannel()->setWorkflowPort(
        window_.selectedChannel()->workflowPort() ? 0 : window_.automator().nextAvailableChannelPort());
    updateWorkflowStatus();
}

void AutomatorChannelWindowWorkflows::updateWorkflowPort() {
    if (!window_.selectedChannel()) return;
    window_.selectedChannel()->setWorkflowPort(workflows_.serverPort->text().toInt());
    updateWorkflowStatus();
}

void AutomatorChannelWindowWorkflows::enableWorkflowVerboseLogging() {
    if (window_.selectedChannel())
        window_.selectedChannel()->setVerboseWorkflowLogging(workflows_.verboseLogging->isChecked());
}

void AutomatorChannelWindowWorkflows::updateWorkflowStatus() {
    const WorkflowsPanel &w = workflows_;
    const bool unlocked = window_.authorized(), channel = unlocked && window_.selectedChannel() != nullptr;
    w.add->setEnabled(unlocked);
    for (int segment = 0; segment < 3; ++segment)
        w.add->setEnabled(channel, segment);
    window_.workflowsOutline().setEnabled(unlocked);
    w.enableFailover->setEnabled(channel && enableStandardWorkflow_);
    w.enableREST->setEnabled(channel && enableStandardWorkflow_);
    w.standardOk->setEnabled(unlocked && enableStandardWorkflow_);
    w.serverEnabled->setEnabled(channel);
    w.verboseLogging->setEnabled(channel);
    w.serverPort->setEnabled(channel && window_.selectedChannel()->workflowPort() != 0);
    if (!window_.selectedChannel()) return;
    w.enableFailover->setChecked(window_.selectedChannel()->failoverEnabled());
    w.enableREST->setChecked(window_.selectedChannel()->restEnabled());
    w.serverEnabled->setChecked(window_.selectedChannel()->workflowPort() != 0);
    w.serverPort->setText(QString::number(window_.selectedChannel()->workflowPort()));
    w.verboseLogging->setChecked(window_.selectedChannel()->verboseWorkflowLogging());
}

// ---- port values ----

void AutomatorChannelWindowWorkflows::setWorkflowCell(QLineEdit &field, const ZUVNKWorkflowPort &port) {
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

zuv::Value AutomatorChannelWindowWorkflows::workflowPortValueFromText(int valueType, const QString &text) {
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

void AutomatorChannelWindowWorkflows::fillWorkflowPortsTable(
    QTableWidget &table, const std::vector<ZUVAutomatorWorkflow::PortPtr> &ports, bool editable) {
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

void AutomatorChannelWindowWorkflows::setWorkflowPort(QWidget *sender) {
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

void AutomatorChannelWindowWorkflows::configureWorkflowProject(
    const ZUVAutomatorWorkflow::WorkflowPtr &workflow, const ZUVAutomatorWorkflow::Ptr &project) {
    if (!workflow || !project) return;
    configureWorkflow_ = workflow;
    configureWorkflowProject_ = project;
    workflowFilteredPorts_ = ZUVAutomatorWorkflow::filteredInputPortsForWorkflow(workflow);
    fillWorkflowPortsTable(*workflows_.ports, workflowFilteredPorts_, true);
    window_.beginSheet(*workflows_.configurePanel);
}

void AutomatorChannelWindowWorkflows::configuredWorkflow(QObject *sender) {
    configureWorkflowSheetDidEnd(tagOf(sender));
}

void AutomatorChannelWindowWorkflows::configureWorkflowSheetDidEnd(int64_t) {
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

void AutomatorChannelWindowWorkflows::reloadWorkflowOutputPorts() {
    fillWorkflowPortsTable(*workflows_.outputPortsTable, workflowOutputPorts_, false);
}

void AutomatorChannelWindowWorkflows::workflowLoaded(const Channel &channel, const Workflow &workflow) {
    assertMainThread();
    if (channel != window_.selectedChannel() || !workflow) return;
    if (window_.settingsTabs().currentWidget() &&
        window_.settingsTabs().currentWidget()->property("identifier") == "workflows") {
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

void AutomatorChannelWindowWorkflows::workflowRemoved(const Channel &channel, const Workflow &workflow) {
    assertMainThread();
    if (channel != window_.selectedChannel() || !workflow) return;
    if (!window_.settingsTabs().currentWidget() ||
        window_.settingsTabs().currentWidget()->property("identifier") != "workflows")
        return;
    reloadWorkflowsOutline();
    enableStandardWorkflowControls(true);
    workflows_.standardProgress->setRange(0, 1);
    for (const ZUVAutomatorWorkflow::PortPtr &port : workflow->allOutputPorts())
        std::erase(workflowOutputPorts_, port);
    reloadWorkflowOutputPorts();
}

void AutomatorChannelWindowWorkflows::reloadWorkflows() {
    reloadWorkflowsOutline();
    // The output ports of every workflow of the channel.
    workflowOutputPorts_.clear();
    for (const ZUVAutomatorWorkflow::Ptr &workflow : outlineWorkflows_) {
        const std::vector<ZUVAutomatorWorkflow::PortPtr> ports = workflow->allOutputPorts();
        workflowOutputPorts_.insert(workflowOutputPorts_.end(), ports.begin(), ports.end());
    }
    reloadWorkflowOutputPorts();
}

// ---- the workflows outline ----

int AutomatorChannelWindowWorkflows::outlineViewNumberOfChildrenOfItem(const AutomatorOutline &,
                                                                       const void *item) const {
    if (!item) return int(outlineWorkflows_.size());
    for (size_t i = 0; i < outlineWorkflows_.size(); ++i)
        if (outlineWorkflows_[i].get() == item) return int(outlineChildren_[i].size());
    return 0;
}

const void *AutomatorChannelWindowWorkflows::outlineViewChildOfItem(const AutomatorOutline &, int index,
                                                                    const void *item) const {
    if (index < 0) return nullptr;
    if (!item)
        return size_t(index) < outlineWorkflows_.size() ? outlineWorkflows_[size_t(index)].get() : nullptr;
    for (size_t i = 0; i < outlineWorkflows_.size(); ++i)
        if (outlineWorkflows_[i].get() == item)
            return size_t(index) < outlineChildren_[i].size() ? outlineChildren_[i][size_t(index)].get()
                                                              : nullptr;
    return nullptr;
}

bool AutomatorChannelWindowWorkflows::outlineViewIsItemExpandable(const AutomatorOutline &outline,
                                                                  const void *item) const {
    return item && outlineViewNumberOfChildrenOfItem(outline, item) > 0;
}

QWidget *AutomatorChannelWindowWorkflows::outlineViewViewForTableColumn(AutomatorOutline &outline,
                                                                        const QString &identifier,
                                                                        const void *item) {
    auto *cell = new AutomatorTablePopupCellView(identifier);
    const bool enabled = outline.isEnabled();
    const auto top = std::find_if(outlineWorkflows_.begin(), outlineWorkflows_.end(),
                                  [item](const ZUVAutomatorWorkflow::Ptr &w) { return w.get() == item; });
    if (item && top == outlineWorkflows_.end()) {
        // A workflow of a daemon: its name, and the button that configures its inputs.
        const auto *child = static_cast<const ZUVNKWorkflow *>(item);
        if (identifier == "project") {
            cell->setText(qs(child->name()));
        } else if (identifier == "connection") {
            QPushButton *button = cell->button();
            button->setText("Configure");
            button->setEnabled(enabled);
            connect(button, &QPushButton::clicked, this, [this, item] { configureWorkflow(item); });
        }
        return cell;
    }
    const auto *workflow = static_cast<const ZUVAutomatorWorkflow *>(item);
    if (!workflow) return cell;
    if (identifier == "project") {
        cell->setText(qs(workflow->name()));
        cell->textField()->setEnabled(enabled);
    } else if (identifier == "connection") {
        const int32_t port = workflow->port();
        cell->textField()->setEnabled(enabled);
        QPushButton *button = cell->button();
        button->setEnabled(enabled && port > 0 && workflow->editable());
        if (workflow->isRunning()) {
            cell->setText(QString("Connected and running on port %1").arg(port));
            cell->setImage(AutomatorChannelWindowImages::statusLight(AutomatorChannelWindowImages::LightOK));
            button->setIcon(QApplication::style()->standardIcon(QStyle::SP_MediaStop));
        } else if (port > 0) {
            cell->setText(QString("Connected on port %1").arg(port));
            cell->setImage(
                AutomatorChannelWindowImages::statusLight(AutomatorChannelWindowImages::LightPending));
            button->setIcon(QApplication::style()->standardIcon(QStyle::SP_MediaPlay));
        }
        connect(button, &QPushButton::clicked, this, [this, item] { configureWorkflow(item); });
        if (port <= 0) {
            cell->setText("Not connected, file not found?");
            cell->setImage(
                AutomatorChannelWindowImages::statusLight(AutomatorChannelWindowImages::LightError));
        }
    }
    return cell;
}

std::vector<ZUVAutomatorWorkflow::Ptr> AutomatorChannelWindowWorkflows::selectedChannelWorkflows() const {
    std::vector<ZUVAutomatorWorkflow::Ptr> selected;
    for (int row : window_.workflowsOutline().selectedTopLevelRows())
        if (size_t(row) < outlineWorkflows_.size()) selected.push_back(outlineWorkflows_[size_t(row)]);
    return selected;
}

void AutomatorChannelWindowWorkflows::deleteItemsInOutlineView(AutomatorOutline &outline) {
    // Only top-level rows (the channel's workflows) count; child rows alone delete nothing.
    const std::vector<int> rows = outline.selectedTopLevelRows();
    if (!window_.authorized() || rows.empty() || &outline != &window_.workflowsOutline()) return;
    for (const ZUVAutomatorWorkflow::Ptr &workflow : selectedChannelWorkflows())
        if (!workflow->deletable()) {
            window_.showAlertSheet("Cannot remove workflow", "Ok", QString(),
                                   QString("You cannot remove the workflow %1").arg(qs(workflow->name())), 2,
                                   nullptr);
            return;
        }
    if (QWidget *focus = window_.focusWidget()) focus->clearFocus();
    window_.showAlertSheet(
        rows.size() > 1 ? "Remove workflows from channel" : "Remove workflow from channel", "Cancel",
        "Remove", "This action is immediate and cannot be undone. Are you really, really sure?", 2,
        [this](int64_t code) {
            const std::vector<int> selected = window_.workflowsOutline().selectedTopLevelRows();
            if (code != 0 || !window_.selectedChannel() || selected.empty()) return;
            window_.selectedChannel()->channelWorkflows().removeWorkflowsAtIndexes(
                std::vector<size_t>(selected.begin(), selected.end()));
            reloadWorkflowsOutline();
        });
}
