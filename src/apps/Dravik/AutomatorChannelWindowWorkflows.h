// The channel window's Workflows tab and its sheets: the selected channel's workflows in
// an outline (of which it is the delegate) with the daemon's workflows under each, the
// remote and standard workflows added by sheets, and the configuration sheet of a
// workflow's ports.
#pragma once

#include "apps/Dravik/AutomatorChannelWindowController.h"

#include "server/ZUVAutomatorWorkflow.h"

#include <QObject>

#include <vector>

class QCheckBox;
class QDialog;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;
class QWidget;
class ZUVGK2SegmentedControl;
class ZUVNKWorkflowPort;

class AutomatorChannelWindowWorkflows : public QObject, public AutomatorOutlineDelegate {
    Q_OBJECT
  public:
    explicit AutomatorChannelWindowWorkflows(AutomatorChannelWindowController &window);
    using Channel = ZUVAutomator::Channel;
    using Workflow = ZUVAutomator::Workflow;

    // ---- the workflows panel ----
    // The flag words of a workflow added from a project file and of a remote one.
    static constexpr uint32_t kProjectFileWorkflowFlags = 0x2DE, kRemoteWorkflowFlags = 0x15C;
    struct WorkflowsPanel {
        ZUVGK2SegmentedControl *add = nullptr; // 0 project file, 1 remote workflow, 2 standard workflows
        QDialog *remotePanel = nullptr, *standardPanel = nullptr, *configurePanel = nullptr;
        QLineEdit *remoteHost = nullptr, *remotePort = nullptr, *serverPort = nullptr;
        QCheckBox *enableFailover = nullptr, *enableREST = nullptr, *serverEnabled = nullptr,
                  *verboseLogging = nullptr;
        QPushButton *standardOk = nullptr;
        QProgressBar *standardProgress = nullptr;
        // Rows: the port's name, then its value in a text field.
        QTableWidget *ports = nullptr, *outputPortsTable = nullptr;
    };
    const WorkflowsPanel &workflowsPanel() const { return workflows_; }
    // How long a standard workflow's switch waits for the server's report before its controls come back.
    int standardWorkflowTimeoutMs = 30000;
    bool standardWorkflowControlsEnabled() const { return enableStandardWorkflow_; }
    const std::vector<ZUVAutomatorWorkflow::PortPtr> &workflowOutputPorts() const {
        return workflowOutputPorts_;
    }
    const ZUVAutomatorWorkflow::WorkflowPtr &configureWorkflowItem() const { return configureWorkflow_; }
    const ZUVAutomatorWorkflow::Ptr &configureWorkflowProject() const { return configureWorkflowProject_; }
    const std::vector<ZUVAutomatorWorkflow::PortPtr> &workflowFilteredPorts() const {
        return workflowFilteredPorts_;
    }
    Q_INVOKABLE void addWorkflow(QObject *sender);
    Q_INVOKABLE void addRemoteWorkflow(QObject *sender);
    void addRemoteWorkflowSheetDidEnd(int64_t returnCode);
    Q_INVOKABLE void finshedStandardWorkflow(QObject *sender);
    void standardWorkflowSheetDidEnd(int64_t returnCode);
    // The failover (tag 1) and REST (tag 2) check boxes.
    void enableStandardWorkflow(QObject *sender);
    void configureStandardWorkflow(QObject *sender);
    void enableStandardWorkflowControls(bool flag);
    void enableWorkflowServer();
    void updateWorkflowPort();
    void enableWorkflowVerboseLogging();
    // An outline item's button: a channel's workflow starts or stops, a daemon's workflow is configured.
    void configureWorkflow(const void *item);
    void configureWorkflowProject(const ZUVAutomatorWorkflow::WorkflowPtr &workflow,
                                  const ZUVAutomatorWorkflow::Ptr &project);
    Q_INVOKABLE void configuredWorkflow(QObject *sender);
    void configureWorkflowSheetDidEnd(int64_t returnCode);
    // A value field of the configuration sheet's ports table.
    void setWorkflowPort(QWidget *sender);
    static void setWorkflowCell(QLineEdit &field, const ZUVNKWorkflowPort &port);
    // The value a port of the type takes from the text.
    static zuv::Value workflowPortValueFromText(int valueType, const QString &text);
    void updateWorkflowStatus();
    // The server's reports of a workflow of a channel loaded and removed.
    void workflowLoaded(const Channel &channel, const Workflow &workflow);
    void workflowRemoved(const Channel &channel, const Workflow &workflow);
    int outlineViewNumberOfChildrenOfItem(const AutomatorOutline &outline, const void *item) const override;
    const void *outlineViewChildOfItem(const AutomatorOutline &outline, int index,
                                       const void *item) const override;
    bool outlineViewIsItemExpandable(const AutomatorOutline &outline, const void *item) const override;
    QWidget *outlineViewViewForTableColumn(AutomatorOutline &outline, const QString &identifier,
                                           const void *item) override;
    void deleteItemsInOutlineView(AutomatorOutline &outline) override;
    QWidget *buildWorkflowsPanel();
    // The outline and the output ports of the selected channel's workflows shown anew.
    void reloadWorkflows();
    void buildWorkflowSheets();
    void reloadWorkflowsOutline();
    void reloadWorkflowOutputPorts();

  private:
    AutomatorChannelWindowController &window_;
    std::vector<ZUVAutomatorWorkflow::Ptr> selectedChannelWorkflows() const;
    void fillWorkflowPortsTable(QTableWidget &table, const std::vector<ZUVAutomatorWorkflow::PortPtr> &ports,
                                bool editable);
    WorkflowsPanel workflows_;
    bool enableStandardWorkflow_ = true;
    QTimer *standardWorkflowTimer_ = nullptr;
    std::vector<ZUVAutomatorWorkflow::PortPtr> workflowOutputPorts_, workflowFilteredPorts_;
    ZUVAutomatorWorkflow::WorkflowPtr configureWorkflow_;
    ZUVAutomatorWorkflow::Ptr configureWorkflowProject_;
    // The daemon workflows the outline shows under each of the channel's workflows.
    std::vector<std::vector<ZUVAutomatorWorkflow::WorkflowPtr>> outlineChildren_;
    // The workflows the outline shows, kept while it shows them.
    std::vector<ZUVAutomatorWorkflow::Ptr> outlineWorkflows_;
};
