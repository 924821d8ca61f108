/*
 * Fills the inspector panel with rows for one of three pages: the selected schedule nodes, the
 * infinite graphics, or the workflow projects run by daemons. Project events, tab clicks and
 * daemon results change the node lists or the mode, and updatedInspectedNodes then drops the whole
 * page and builds it anew. The tense worked out by setTense is handed to each row and decides
 * whether the buttons can be used. Views and defaults have to be in place before awakeFromNib,
 * which restores the saved workflows and builds the first page. Daemon callbacks are posted to the
 * main loop before they touch any of this state.
 */
#include "views/InspectorController.h"

#include "views/PlayoutPreviewView.h"
#include "platform/base/RunLoop.h"
#include "guikit/ZUVButton.h"
#include "platform/composition/ZUVCompositionFile.h"
#include "guikit/ZUVInspectorView.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/workflow/ZUVNKOmdalDaemonSpawner.h"
#include "network/ZUVProjectClient.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectMetadata.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectTrack.h"
#include "guikit/ZUVTitleView.h"
#include "platform/base/ZUVUserDefaults.h"
#include "model/ZUVWorkflowReader.h"
#include "platform/base/ZUVXMLDocument.h"

#include <QApplication>
#include <QFileDialog>

#include <algorithm>
#include <fstream>

namespace {

// Shared by saveState and awakeFromNib; a changed key would leave workflows saved earlier unread.
constexpr const char *kInspectorStateKey = "inspectorState";
// Project events the inspector follows: focus, playout time, playback, nodes, attributes, tracks, channel.
constexpr uint32_t kInspectorEventCategories = 635;

// Keys that are offered together under one group title. With multiple false, the keys appear only
// while exactly one node is selected.
struct KeyRow {
    const char *group;
    std::vector<const char *> keys;
    bool multiple;
};

// Rows placed above the Shuffle Playlist button, which is why the table is split in two.
// Neighbouring rows may repeat a title to switch the multiple setting midway: addGroup continues
// the current group as long as the title stays the same, so row order matters.
const std::vector<KeyRow> &standardRowsBeforeVideo() {
    static const std::vector<KeyRow> rows{
        {"Standard Attributes", {"zuvName", "zuvStart", "zuvInPoint", "zuvOutPoint"}, false},
        {"Standard Attributes", {"zuvDuration"}, true},
        {"Standard Attributes", {"zuvScheduledDuration", "zuvActualDuration"}, false},
        {"Standard Attributes",
         {"zuvInfiniteLength", "zuvColor", "zuvContainerLoop", "zuvContainerType", "zuvContainerAutoDuration",
          "zuvLiveFolderType", "zuvContainerLocked", "zuvAllowResync"},
         true},
    };
    return rows;
}

// Rows placed after the Shuffle Playlist button. Both "Audio" rows have to stay next to each
// other, or a second group with that title would be opened.
const std::vector<KeyRow> &standardRowsFromVideo() {
    static const std::vector<KeyRow> rows{
        {"Video",
         {"zuvFadeIn", "zuvFadeOut", "zuvTransparentFade", "zuvFieldOrder", "zuvInvertFields",
          "zuv4to3in16to9Conversion", "zuv4to3in4to3Conversion", "zuv16to9in4to3Conversion",
          "zuv16to9in16to9Conversion"},
         true},
        {"Slow Motion", {"zuvPlaybackSpeed", "zuvPlaybackDeinterlace"}, true},
        {"Audio", {"zuvAudioTracks"}, false},
        {"Audio", {"zuvAudioFade", "zuvVolume", "zuvLiveVolume"}, true},
        {"Control", {"zuvTrack", "zuvNextAction", "zuvStartEvent", "zuvEndEvent", "zuvPlayLoop"}, true},
        {"Default Video Track", {"zuvEnableDefaultVTrack", "zuvDefaultVTrack"}, false},
        {"Default Graphic Track", {"zuvEnableDefaultGTrack", "zuvDefaultGTrack"}, false},
        {"Default Video Next Action", {"zuvEnableDefaultVNextAction", "zuvDefaultVNextAction"}, false},
        {"Default Graphic Next Action", {"zuvEnableDefaultGNextAction", "zuvDefaultGNextAction"}, false},
    };
    return rows;
}

// Null for a null node and for nodes that aren't plays, so callers can test the result alone. The
// pointer owns nothing and is good only while the caller's node lives.
ZUVProjectPlay *asPlay(const ZUVProjectNode::Ptr &node) {
    return node && node->type() == ZUVProjectNodeTypePlay ? dynamic_cast<ZUVProjectPlay *>(node.get()) : nullptr;
}

bool isVideoTrackPlay(const ZUVProjectNode::Ptr &node) {
    const auto *play = asPlay(node);
    return play && play->isResourceVideoTrack();
}

// One key per track, shared by a container and its plays: a track identifier "v1" gives
// "zuvInfiniteTrackv1". addInfiniteLayerControls relies on this to look up the container's setting
// for a play.
std::string infiniteKey(const ZUVProjectNodePlayingContext &context) {
    return "zuvInfiniteTrack" + context.trackIdentifier();
}

} // namespace

InspectorWindow::~InspectorWindow() = default;

// Returns an empty string when the dialog is cancelled, which statusButtonAction takes as "add
// nothing".
std::string InspectorWindow::chooseWorkflowProject() {
    QFileDialog panel(nullptr, QStringLiteral("Choose Workflow Project"));
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Open"));
    // Our daemon reads "omp" projects besides the "ocp" ones.
    panel.setNameFilters({QStringLiteral("Workflow Projects (*.ocp *.omp)"), QStringLiteral("All Files (*)")});
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return {};
    return panel.selectedFiles().front().toStdString();
}

InspectorController::InspectorController(QObject *parent) : QObject(parent) {}

// alive_ goes first, so that a daemon block still waiting on the main loop finds its weak pointer
// expired and does nothing. The registration owns nothing and wouldn't end by itself, hence the
// explicit deregistration. The tab view's delegate is cleared only if it is still this controller,
// so a successor's delegate survives.
InspectorController::~InspectorController() {
    alive_.reset();
    zuv::RunLoop::main()->cancelPerforms(this);
    if (registration_) ZUVProjectEvent::deregisterForEvents(this);
    if (tabView_ && tabView_->delegate() == this) tabView_->setDelegate(nullptr);
    items_.clear();
}

// Doesn't build a page; that waits for awakeFromNib or the next event. The title, status button
// and tab views may be null, as their uses are guarded, and without an inspector view
// updatedInspectedNodes returns at once.
void InspectorController::setViews(ZUVInspectorView *inspectorView, ZUVTitleView *titleView, ZUVButton *statusButton,
                                   ZUVTabView *tabView) {
    inspectorView_ = inspectorView;
    titleView_ = titleView;
    statusButton_ = statusButton;
    tabView_ = tabView;
    if (statusButton_) {
        statusButton_->setTarget(this);
        statusButton_->setAction("statusButtonAction");
        // shown and enabled only while the page offers its action
        setStatusButtonEnabled(statusButtonEnabled_ && buttonsEnabled_);
    }
    if (tabView_) tabView_->setDelegate(this);
}

void InspectorController::setPreviewView(PlayoutPreviewView *preview) { previewView_ = preview; }

void InspectorController::awakeFromNib() {
    if (previewView_) previewView_->setDisplaysNode(true);
    // The aliasing constructor with an empty owner gives a pointer that tests true but deletes
    // nothing. That makes it usable as the "already registered" mark here and in the destructor
    // without the controller keeping itself alive.
    if (!registration_) {
        // Held by the bus only as a registration: the inspector's owner keeps it alive.
        registration_ = std::shared_ptr<ZUVProjectEventObserver>(std::shared_ptr<void>(), this);
        ZUVProjectEvent::registerForEvents(registration_, kInspectorEventCategories);
    }
    // Missing state, or a value that isn't data, leaves the workflow list as it is. Text that
    // can't be parsed is logged and skipped, and the page is still built below.
    if (defaults_) {
        if (const auto state = defaults_->object(kInspectorStateKey); state && state->data()) {
            const auto &bytes = *state->data();
            std::string error;
            const auto document = zuv::parseXML(std::string_view(reinterpret_cast<const char *>(bytes.data()),
                                                                  bytes.size()),
                                                 &error);
            if (!document) {
                ZUVCSLog("Could not parse inspector state data with error %s", error.c_str());
            } else {
                for (const auto &element : document->elementsForName("node")) {
                    // Elements that decode to some other kind of node, or to none, are passed
                    // over; the remaining workflows are still restored.
                    auto workflow = std::dynamic_pointer_cast<ZUVProjectWorkflow>(ZUVProjectNode::nodeFromXML(*element));
                    if (!workflow) continue;
                    workflowNodes_.push_back(workflow);
                    startWorkflow(workflow, false);
                }
            }
        }
    }
    updatedInspectedNodes();
}

// Asks the spawner for a daemon and returns without waiting for it. With readPorts true the
// workflow's ports are read through the connected client, for a project just added; with false the
// values already on the workflow are sent to the daemon, for a restored one. A workflow without a
// resource file is left alone.
void InspectorController::startWorkflow(const ZUVProjectWorkflow::Ptr &workflow, bool readPorts) {
    const auto file = workflow->resourceFile();
    if (!file) return;
    // The daemon's client reports on its own thread; the workflow and the page are the main thread's.
    std::weak_ptr<ZUVProjectWorkflow> weak = workflow;
    // Holding alive_ weakly keeps a late callback from using a destroyed controller. The workflow
    // is held weakly as well, so a pending start doesn't prolong its life.
    std::weak_ptr<bool> alive = alive_;
    // Passing this to performAsync ties the block to the controller, so the destructor's
    // cancelPerforms can drop it. The alive check covers a block that is run in spite of that.
    auto onMain = [this, alive](std::function<void()> block) {
        zuv::RunLoop::main()->performAsync([alive, block = std::move(block)] {
            if (alive.lock()) block();
        }, zuv::RunLoop::CommonModes, this);
    };
    auto client = ZUVNKOmdalDaemonSpawner::sharedSpawner().spawnConnectedDaemonWithProject(
        *file, zuv::Value(),
        [this, weak, readPorts, onMain](const ZUVNKOmdalDaemonSpawner::ClientPtr &connected) {
            onMain([this, weak, readPorts, connected] {
                const auto workflow = weak.lock();
                // Ignores a connection that no longer belongs to the workflow, for instance after
                // it was given another client. The comparison needs the setClient at the end of
                // this method to have run, which posting the block to the main loop allows for.
                if (!workflow || !connected || workflow->client() != connected) return;
                if (readPorts) {
                    // A project added here: its ports are those the daemon reads from it.
                    auto reader = ZUVWorkflowReader::readerWithFile(*workflow->resourceFile(), nullptr);
                    reader->setClient(connected);
                    reader->setAttributesForNode(*workflow, "e");
                } else {
                    // A restored workflow: the daemon takes the values kept with it.
                    for (const auto &port : workflow->attributesWithFlagMask(ZUVProjectAttributeFlagWorkflowInput,
                                                                             ZUVProjectAttributeFlagWorkflowInput))
                        workflow->setAttributeOnWorkflow(*port, workflow->keyForAttribute(port.get()));
                }
                // Started only after the ports have been read or their values sent, so the project
                // doesn't begin to run ahead of them.
                connected->startProject([] {});
                if (mode_ == Workflows) updatedInspectedNodes();
            });
        },
        [this, weak, onMain, file = *file](const std::string &reason) {
            // The file name is captured by value, so the failure can be logged even when the
            // workflow itself is already gone.
            onMain([this, weak, file, reason] {
                ZUVCSLog("Could not start the workflow daemon for %s: %s", file.c_str(), reason.c_str());
                const auto workflow = weak.lock();
                if (!workflow) return;
                // A project the daemon cannot run is not kept.
                std::erase(workflowNodes_, workflow);
                if (mode_ == Workflows) updatedInspectedNodes();
            });
        });
    workflow->setClient(client);
}

// Replaces the saved state with the current list. An empty list is written too, as a bare root
// element, so workflows that were dropped don't return at the next start.
void InspectorController::saveState() {
    if (!defaults_) return;
    auto root = zuv::XMLNode::element("workflows");
    for (const auto &workflow : workflowNodes_) root->addChild(workflow->encodeToXML());
    const std::string text = zuv::XMLDocumentString(*root);
    defaults_->set(kInspectorStateKey, zuv::Value(zuv::Value::Data(text.begin(), text.end())));
}

// False means the file couldn't be opened or read as a project, and the list is unchanged. True
// means only that the workflow was accepted: if its daemon fails to start later, startWorkflow's
// failure block takes it off the list again.
bool InspectorController::addWorkflowProject(const std::string &path) {
    if (!std::ifstream(path)) return false;
    auto reader = ZUVWorkflowReader::readerWithFile(path, nullptr);
    if (!reader) return false;
    auto workflow = ZUVProjectWorkflow::create();
    if (!reader->setAttributesForNode(*workflow, "e")) return false;
    workflowNodes_.push_back(workflow);
    if (const auto &client = reader->client()) {
        // A process with a shared daemon client runs the project there.
        workflow->setClient(client);
        client->startProject([] {});
    } else {
        // Otherwise the suite's daemon is started for it, and its ports come once it runs.
        startWorkflow(workflow, true);
    }
    if (mode_ == Workflows) updatedInspectedNodes();
    return true;
}

// ---- building the pages ------------------------------------------------------------------------------

void InspectorController::addGroup(ZUVInspectorGroup *&group, const QString &name) {
    if (group && group->title() == name) return;
    if (group) inspectorView_->sizeGroupToFitControls(group);
    group = inspectorView_->addGroupWithTitle(name);
}

// Adds the row without testing flags or selection; the overload that takes only a key does that.
// items_ owns the new item, so the returned pointer is good until the next rebuild clears the
// list. The group is opened here, and thus a group whose keys are all refused never shows an empty
// title.
InspectorItem *InspectorController::addAttributeKey(const std::string &key, const ZUVProjectAttribute::Ptr &attribute,
                                                    ZUVInspectorGroup *&group, const QString &name,
                                                    const NodeList &nodes) {
    addGroup(group, name);
    items_.push_back(std::make_unique<InspectorItem>(nodes, attribute, key, project_, resources_));
    InspectorItem *item = items_.back().get();
    item->addToInspectorView(inspectorView_, group, tense_);
    return item;
}

// Adds the row only if every selected node has the key and none hides it; with several nodes, a
// read-only attribute on one of them is enough to drop the row. Example: with two plays selected,
// "zuvName" is refused because its row is for single selection, while "zuvDuration" appears if
// both have it writable. The attribute shown is that of the last node.
void InspectorController::addAttributeKey(const std::string &key, ZUVInspectorGroup *&group, const QString &name,
                                          bool multiSelectAllowed) {
    if (scheduleNodes_.empty() || (!multiSelectAllowed && scheduleNodes_.size() != 1)) return;
    ZUVProjectAttribute::Ptr shown;
    for (const auto &node : scheduleNodes_) {
        shown = node->attributeForKey(key);
        if (!shown || (shown->flags() & ZUVProjectAttributeFlagHidden)) return;
        if (scheduleNodes_.size() > 1 && (shown->flags() & ZUVProjectAttributeFlagReadOnly)) return;
    }
    addAttributeKey(key, shown, group, name, scheduleNodes_);
}

// The action is the name of one of this class's action methods and is looked up as text, so
// renaming a method means changing the string too. buttonsEnabled_ has to be current, which is why
// updatedScheduleNodes calls setTense before it adds rows.
ZUVButton *InspectorController::addButtonRow(ZUVInspectorGroup *&group, const QString &groupName,
                                             const QString &label, const QString &buttonLabel, const char *action) {
    addGroup(group, groupName);
    ZUVButton *button = nullptr;
    inspectorView_->addButtonToGroup(group, label, buttonLabel, nullptr, button);
    button->setTarget(this);
    button->setAction(action);
    button->setEnabled(buttonsEnabled_);
    return button;
}

// Picks the attributes whose flags, cut down to mask, equal value exactly, so bits in mask but not
// in value have to be clear. Mask 26 with value 2 accepts flags 2 and 6 but refuses 10 and 18.
// Sorting by category puts equal categories side by side, as addGroup needs; the stable sort keeps
// the node's own order within a category.
std::vector<std::pair<std::string, ZUVProjectAttribute::Ptr>>
InspectorController::sortedAttributes(const ZUVProjectNode &node, uint32_t mask, uint32_t value) const {
    std::vector<std::pair<std::string, ZUVProjectAttribute::Ptr>> found;
    for (const auto &[key, attribute] : node.attributes())
        if ((attribute->flags() & mask) == value) found.emplace_back(key, attribute);
    std::stable_sort(found.begin(), found.end(),
                     [](const auto &a, const auto &b) { return a.second->sortByCategory(*b.second) < 0; });
    return found;
}

// Rebuilds the page for the current mode. The items and the shuffle button pointer are dropped
// together with the groups they belong to, so nothing from the old page is used again. The status
// button counts as disabled during the build, since setTense runs inside it, and gets its real
// state at the end.
void InspectorController::updatedInspectedNodes() {
    if (!inspectorView_) return;
    items_.clear();
    inspectorView_->removeAllGroups();
    shufflePlaylistButton_ = nullptr;
    statusButtonEnabled_ = false;
    title_ = QStringLiteral("Inspector");
    ZUVInspectorGroup *group = nullptr;
    bool statusEnabled = false;
    if (mode_ == ScheduleNodes)
        updatedScheduleNodes(group, statusEnabled, title_);
    else if (mode_ == InfiniteGraphics)
        updatedInfiniteGraphicNodes(group, statusEnabled, title_);
    else
        updatedWorkflowNodes(group, statusEnabled, title_);
    statusButtonEnabled_ = statusEnabled;
    // A null group means that no row was added, so there is nothing to size or to focus.
    if (group) {
        inspectorView_->sizeGroupToFitControls(group);
        inspectorView_->updateKeyViewsAndSelectFirstControl(false);
    }
    inspectorView_->sizeToFit();
    if (titleView_) titleView_->setLabel(title_);
    setStatusButtonEnabled(statusButtonEnabled_ && buttonsEnabled_);
}

// Builds the page in a fixed order, since the groups appear as they are first used. Keys that need
// one node, the status action, the ports and the metadata are skipped for a multiple selection.
// With no selection the page stays empty and the status button hidden.
void InspectorController::updatedScheduleNodes(ZUVInspectorGroup *&group, bool &statusEnabled, QString &title) {
    shufflePlaylistButton_ = nullptr;
    setTense();
    if (scheduleNodes_.empty()) return;
    for (const auto &row : standardRowsBeforeVideo())
        for (const char *key : row.keys) addAttributeKey(key, group, row.group, row.multiple);
    const ZUVProjectNode::Ptr single = singleNode();
    if (single && single->classType() == ZUVProjectNodeClassContainer) {
        shufflePlaylistButton_ =
            addButtonRow(group, QStringLiteral("Standard Attributes"), QString(), QStringLiteral("Shuffle Playlist"),
                         "shufflePlaylist");
    }
    for (const auto &row : standardRowsFromVideo())
        for (const char *key : row.keys) addAttributeKey(key, group, row.group, row.multiple);
    addInfiniteLayerControls(group);

    if (single) {
        for (const char *key : {"zuvEMIP", "zuvEMPort", "zuvEMType", "zuvEMCapturePreset", "zuvEMDestinationPreset",
                                "zuvEMNamingConvention"})
            addAttributeKey(key, group, QStringLiteral("emvar"), false);
        // These attributes are found by flag rather than by key, and they continue the group of
        // the fixed keys above because the title is the same.
        for (const auto &attribute : single->attributesWithFlagMask(ZUVProjectAttributeFlagGroup100,
                                                                    ZUVProjectAttributeFlagGroup100))
            addAttributeKey(single->keyForAttribute(attribute.get()), attribute, group, QStringLiteral("emvar"),
                            scheduleNodes_);

        // The label has to match the branch that statusButtonAction takes for the same kind of
        // node: a composition play reads "Revert All Input Ports" here and ends in
        // revertAllInputPorts there. A kind without a label leaves the button hidden.
        QString status;
        if (const auto *play = asPlay(single)) {
            if (play->resourceType() == ZUVProjectResourceMovie) status = QStringLiteral("Split Clip");
            else if (play->resourceType() == ZUVProjectResourceComposition)
                status = QStringLiteral("Revert All Input Ports");
        } else if (single->classType() == ZUVProjectNodeClassContainer) {
            status = QStringLiteral("Save Playlist As...");
        } else if (single->classType() == ZUVProjectNodeClassRTContainer) {
            status = QStringLiteral("Reset To Preset");
        }
        if (!status.isEmpty()) {
            if (statusButton_) statusButton_->setLabel(status);
            statusEnabled = true;
        }

        // A sync point is offered only for a play on a video track whose enclosing container has
        // an integer loop attribute of 1. Any other loop value, a missing attribute or a missing
        // container leaves the group out.
        if (isVideoTrackPlay(single)) {
            const auto container = single->enclosingNodeOfType(ZUVProjectNodeTypeContainer);
            const auto loop = container ? container->attributeForKey(zuvNodeContainerLoopKey) : nullptr;
            if (loop && loop->type() == ZUVProjectAttributeTypeInteger && loop->integerValue() == 1) {
                if (single->attributeForKey(zuvNodeSyncPointKey)) {
                    addButtonRow(group, QStringLiteral("Sync Point"), QStringLiteral("Sync Point"),
                                 QStringLiteral("Remove"), "removeSyncPoint");
                    addAttributeKey(zuvNodeSyncPointKey, group, QStringLiteral("Sync Point"), false);
                } else {
                    addButtonRow(group, QStringLiteral("Sync Point"), QStringLiteral("Sync Point"),
                                 QStringLiteral("Add"), "addSyncPoint");
                }
            }
        }

        // Tests bits 2, 8 and 16 together: an attribute with flags 2 is listed here, one with 18
        // goes to the custom interface below, and one with 10 to neither. Attributes without a
        // category are gathered under "Input Ports".
        for (const auto &[key, attribute] : sortedAttributes(*single, 26, 2))
            addAttributeKey(key, attribute, group,
                            QString::fromStdString(attribute->category().value_or("Input Ports")), scheduleNodes_);
        const auto custom = sortedAttributes(*single, 26, 18);
        if (!custom.empty()) {
            addButtonRow(group, QStringLiteral("Custom Interface"), QStringLiteral("Controls"), QStringLiteral("Open"),
                         "openCustomInterface");
            for (const auto &[key, attribute] : custom)
                addAttributeKey(key, attribute, group, QStringLiteral("Custom Interface"), scheduleNodes_);
        }
        // The save button appears once at least one metadata row isn't read-only; with read-only
        // rows alone there would be nothing to save.
        bool editableMetadata = false;
        for (const auto &[key, attribute] : sortedAttributes(*single, 0x20, 0x20)) {
            addAttributeKey(key, attribute, group, QStringLiteral("Metadata"), scheduleNodes_);
            editableMetadata = editableMetadata || !(attribute->flags() & ZUVProjectAttributeFlagReadOnly);
        }
        if (editableMetadata)
            addButtonRow(group, QStringLiteral("Metadata"), QString(), QStringLiteral("Save Metadata"), "saveMetadata");
        title += QStringLiteral(" - ") + QString::fromStdString(single->name().value_or(""));
    } else {
        title += QStringLiteral(" - Multiple Items");
    }
    // The first call found no items, since the page had just been cleared; this one passes the
    // tense to the rows built above through their setTense.
    setTense();
}

// Works in two passes. The first gives each container and video track play the switch it lacks for
// an infinite track, because addAttributeKey refuses a key that one of the nodes doesn't have. The
// second adds the rows in reverse order of the playing contexts.
void InspectorController::addInfiniteLayerControls(ZUVInspectorGroup *&group) {
    if (!project_) return;
    const auto &contexts = project_->playingContext();
    for (const auto &context : contexts) {
        if (!context->infinite()) continue;
        const std::string key = infiniteKey(*context);
        NodeList collected;
        ZUVProjectAttribute::Ptr first;
        for (const auto &node : scheduleNodes_) {
            const bool container = node->type() == ZUVProjectNodeTypeContainer;
            if (!(container || isVideoTrackPlay(node)) || node->attributeForKey(key)) continue;
            bool value = false;
            uint32_t flags = 4;
            // A play starts with its container's setting: if that is true, the new switch is true
            // with flags 5. In other cases, and for containers themselves, it is false with flags
            // 4.
            if (!container)
                if (const auto enclosing = node->enclosingNodeOfType(ZUVProjectNodeTypeContainer))
                    if (const auto setting = enclosing->attributeForKey(key)) {
                        value = setting->boolValue();
                        flags = value ? 5 : 4;
                    }
            auto attribute = ZUVProjectAttribute::boolAttribute(value, flags);
            node->setAttribute(attribute, key);
            if (!first) first = attribute;
            collected.push_back(node);
        }
        // One request per track covers the nodes that were just given the switch. Nodes that had
        // it already are left out, so a later rebuild with the same selection sends nothing.
        if (!collected.empty()) project_->requestChangedAttribute(*first, key, collected, false);
    }
    for (auto it = contexts.rbegin(); it != contexts.rend(); ++it)
        if ((*it)->infinite()) addAttributeKey(infiniteKey(**it), group, QStringLiteral("Infinite Layer Control"), true);
}

// Each row carries a single node and has this controller as delegate, so edits arrive in
// inspectorItem, which sends them on by track.
void InspectorController::updatedInfiniteGraphicNodes(ZUVInspectorGroup *&group, bool &, QString &) {
    for (const auto &node : infiniteGraphicNodes_) {
        const QString name = QString::fromStdString(node->name().value_or(""));
        for (const auto &[key, attribute] : sortedAttributes(*node, 26, 2))
            addAttributeKey(key, attribute, group, name, {node})->setDelegate(this);
    }
}

void InspectorController::updatedWorkflowNodes(ZUVInspectorGroup *&group, bool &statusEnabled, QString &) {
    int i = 1;
    for (const auto &workflow : workflowNodes_) {
        // The running number keeps two workflows with the same name apart; without it addGroup
        // would merge them into one group. The name is inserted last so that a percent sequence in
        // it isn't taken for a placeholder.
        const QString name = QStringLiteral("#%1: %2").arg(i++).arg(QString::fromStdString(workflow->name().value_or("")));
        // Of bits 128 and 8, the first has to be set and the second clear: flags 128 are listed,
        // flags 136 are not.
        for (const auto &[key, attribute] : sortedAttributes(*workflow, 136, 128))
            addAttributeKey(key, attribute, group, name, {workflow})->setDelegate(this);
    }
    if (statusButton_) statusButton_->setLabel(QStringLiteral("Add workflow"));
    statusEnabled = true;
}

// ---- tense and status ----------------------------------------------------------------------------

ZUVProjectNode::Ptr InspectorController::singleNode() const {
    return scheduleNodes_.size() == 1 ? scheduleNodes_.front() : nullptr;
}

// Results are 1 for not yet played, 0 for playing and -1 for over. Take start 1000, end 1500 and
// no block timecode: playout 900 gives 1, 1200 gives 0 and 1500 gives -1. If the node is locked
// for updates, 900 gives 0 instead. A block timecode of 800 gives 1 in each of these cases, as the
// start lies at or after it. No selection or several nodes also give 1.
void InspectorController::setTense() {
    int tense = 1;
    const ZUVProjectNode::Ptr node = scheduleNodes_.empty() ? nullptr : scheduleNodes_.front();
    if (scheduleNodes_.size() == 1 && project_) {
        const auto playout = project_->playoutTime();
        const auto start = node->startTime();
        const auto block = project_->blockTimecode();
        if (project_->realTimeContainer()) {
            // Queued live items stay editable.
            tense = 1;
        } else if (block && start && start->ticks() >= block->ticks()) {
            tense = 1;
        } else if (!node->isLockedForUpdates() && playout && start && playout->ticks() < start->ticks()) {
            tense = 1;
        } else {
            // Without a playout time or an end time the node counts as over, which disables the
            // buttons.
            const auto end = node->endTime();
            tense = playout && end && playout->ticks() < end->ticks() ? 0 : -1;
        }
    }
    tense_ = tense;
    if (previewView_) previewView_->setTense(tense);
    for (const auto &item : items_) item->setTense(tense);
    // Needs both a tense of 1 and a first selected node that isn't flagged as locked. With nothing
    // selected there is no lock to consider.
    buttonsEnabled_ = tense == 1 && !(node && (node->flags() & ZUVProjectNodeFlagLocked));
    if (shufflePlaylistButton_) shufflePlaylistButton_->setEnabled(buttonsEnabled_);
    setStatusButtonEnabled(buttonsEnabled_ && statusButtonEnabled_);
}

// Enabled and visible always change together, so an action that can't be used is hidden rather
// than greyed out.
void InspectorController::setStatusButtonEnabled(bool enabled) {
    if (!statusButton_) return;
    statusButton_->setEnabled(enabled);
    statusButton_->setHidden(!enabled);
}

// Null when the attribute has no row on the current page, which is normal for hidden or unlisted
// keys; the event code checks for it.
InspectorItem *InspectorController::itemForAttributeWithKey(std::string_view key) const {
    for (const auto &item : items_)
        if (item->key() == key) return item.get();
    return nullptr;
}

// ---- events --------------------------------------------------------------------------------------

bool InspectorController::isInspected(const ZUVProjectNode::Ptr &node) const {
    return node && std::find(scheduleNodes_.begin(), scheduleNodes_.end(), node) != scheduleNodes_.end();
}

void InspectorController::selectTab(int tag) {
    if (tabView_) tabView_->selectButtonWithTag(uint64_t(tag));
    // The tab bar reports the selection back; without one the page changes here.
    if (mode_ != tag) {
        mode_ = tag;
        updatedInspectedNodes();
    }
}

// Two flags carry work from one event to a later one. updateTense_ holds the tense back until the
// next playout time, so that setTense compares with a fresh one. updateItems_ is set by the sync
// point actions and turns the next attribute change into a full rebuild. The check after the
// switch settles the tense at once when the project isn't live.
void InspectorController::zuvProjectEventOccured(const ZUVProjectEvent &event) {
    switch (event.type()) {
    case ZUVProjectEventInspectedNodesChanged: {
        scheduleNodes_.clear();
        if (event.array())
            for (const auto &entry : *event.array())
                if (const auto *node = std::any_cast<ZUVProjectNode::Ptr>(&entry)) scheduleNodes_.push_back(*node);
        if (event.node()) scheduleNodes_.push_back(event.node());
        updatedInspectedNodes();
        // A new selection brings the schedule page to the front; clearing the selection leaves the
        // user on the page they are on.
        if (!scheduleNodes_.empty() && mode_ != ScheduleNodes) selectTab(ScheduleNodes);
        break;
    }
    case ZUVProjectEventPlayoutTimeChanged:
        // The mark is dropped even without a single node, because setTense gives 1 then whatever
        // the playout time is.
        if (updateTense_ && scheduleNodes_.size() == 1) setTense();
        updateTense_ = false;
        break;
    case ZUVProjectEventNodePlaying:
    case ZUVProjectEventMultiNodeInsertingEnds:
    case ZUVProjectEventMultiNodeDeletingEnds:
        updateTense_ = true;
        break;
    case ZUVProjectEventAttributeChanged:
    case ZUVProjectEventAttributeFlagsChanged:
    case ZUVProjectEventAttributeRemoved: {
        if (!isInspected(event.node())) break;
        // A removal names its key in the event's string; for the other two events the key is
        // looked up on the node by its attribute.
        const std::string key = event.type() == ZUVProjectEventAttributeRemoved
                                    ? event.string().value_or("")
                                    : event.node()->keyForAttribute(event.attribute().get());
        if (event.type() == ZUVProjectEventAttributeFlagsChanged) {
            if (auto *item = itemForAttributeWithKey(key)) item->attributeFlagsChanged();
            break;
        }
        // Adding or removing a sync point changes which rows and buttons exist, so updating one
        // item wouldn't do. The flag is used up here by the first change or removal on an
        // inspected node; flag changes left the case above and don't consume it.
        if (updateItems_) {
            updateItems_ = false;
            updatedInspectedNodes();
            break;
        }
        // These keys bear on the tense. A removed start time counts as well, while play status and
        // container lock matter only when they change.
        if (key == zuvNodeStartKey ||
            (event.type() == ZUVProjectEventAttributeChanged &&
             (key == zuvNodePlayStatusKey || key == zuvNodeContainerLockedKey)))
            updateTense_ = true;
        if (event.type() == ZUVProjectEventAttributeChanged)
            if (auto *item = itemForAttributeWithKey(key)) item->attributeChanged();
        break;
    }
    case ZUVProjectEventTrackSelectedEnds: {
        // An unknown track, a missing name or no project gives no context and therefore leads to
        // the schedule page.
        const auto context = project_ && event.string() ? project_->playingContextForTrack(*event.string()) : nullptr;
        const bool infiniteGraphic = context && context->infinite();
        if (infiniteGraphic && mode_ != InfiniteGraphics) selectTab(InfiniteGraphics);
        else if (!infiniteGraphic && mode_ != ScheduleNodes) selectTab(ScheduleNodes);
        break;
    }
    case ZUVProjectEventChannelConnected:
        rebuildInfiniteGraphics();
        break;
    case ZUVProjectEventChannelDisconnected:
        infiniteGraphicNodes_.clear();
        if (mode_ == InfiniteGraphics) updatedInspectedNodes();
        break;
    default:
        break;
    }
    // Until extended heartbeats arrive, tense updates do not wait for the playout time.
    if (updateTense_ && project_ && !(project_->flags() & ZUVProjectClientFlagLive)) {
        setTense();
        updateTense_ = false;
    }
}

// Loads each infinite graphic from its file into a node of its own. Contexts without a graphic,
// and files that can't be read, are skipped, so the list may be shorter than the number of
// infinite tracks.
void InspectorController::rebuildInfiniteGraphics() {
    infiniteGraphicNodes_.clear();
    if (!project_) return;
    for (const auto &context : project_->playingContext()) {
        if (!context->infinite() || !context->infiniteGraphic()) continue;
        auto reader = project_->readerForFile(*context->infiniteGraphic(), nullptr);
        if (!reader) continue;
        auto node = ZUVProject::nodeWithReader(reader.get(), std::string("g"));
        if (!node) continue;
        // inspectorItem reads this attribute back to tell the project which track an edit is meant
        // for.
        node->setAttribute(ZUVProjectAttribute::stringAttribute(context->trackIdentifier(), 0), zuvNodeTrackKey);
        node->setName(node->name().value_or("") + " on " + context->name());
        infiniteGraphicNodes_.push_back(node);
    }
    if (tabView_) tabView_->hideButtonWithTag(InfiniteGraphics, infiniteGraphicNodes_.empty());
    // With no graphics left the tab has just been hidden, so the page moves to the schedule, and
    // selectTab takes care of the rebuild.
    if (mode_ == InfiniteGraphics) {
        if (infiniteGraphicNodes_.empty()) selectTab(ScheduleNodes);
        else updatedInspectedNodes();
    }
}

// The button's tag is used directly as the mode, so the tags set on the tab bar have to equal the
// mode values.
void InspectorController::tabView(ZUVTabView *, ZUVTabButton *selectedTabButton) {
    if (!selectedTabButton) return;
    mode_ = int(selectedTabButton->tag());
    updatedInspectedNodes();
}

// Handles edits from the workflow and infinite graphic pages, whose rows are built with exactly
// one node, so the front one is the node edited. The value is copied, which keeps the node's
// attribute separate from the row's. For a graphic the change is also requested from the project
// by track; without a project or track only the local node changes.
void InspectorController::inspectorItem(InspectorItem *item, const ZUVProjectAttribute &changed, const NodeList &nodes,
                                        bool) {
    if (nodes.empty()) return;
    if (mode_ == Workflows) {
        nodes.front()->setAttribute(changed.copy(), item->key());
    } else if (mode_ == InfiniteGraphics) {
        nodes.front()->setAttribute(changed.copy(), item->key());
        const auto track = nodes.front()->attributeForKey(zuvNodeTrackKey);
        if (project_ && track)
            project_->requestChangedAttributeInfiniteGraphicOnTrack(changed, item->key(),
                                                                    track->stringValue().value_or(""));
    }
}

// ---- actions -------------------------------------------------------------------------------------

void InspectorController::statusButtonAction(QObject *) {
    if (mode_ == Workflows) {
        const std::string path = window_ ? window_->chooseWorkflowProject() : InspectorWindow().chooseWorkflowProject();
        if (!path.empty()) addWorkflowProject(path);
        return;
    }
    if (mode_ != ScheduleNodes || !project_ || project_->inspectedNodes().size() != 1) return;
    const ZUVProjectNode::Ptr node = project_->inspectedNodes().front();
    if (const auto *play = asPlay(node)) {
        if (play->resourceType() == ZUVProjectResourceMovie) {
            // At the local preview's current time; without a preview that can split, nothing is sent.
            if (previewView_ && previewView_->canSplit())
                if (const auto at = previewView_->elapsedTime()) project_->requestSplitNode(node, *at);
        } else if (play->resourceType() == ZUVProjectResourceComposition) {
            revertAllInputPorts(node);
        }
    } else if (node->classType() == ZUVProjectNodeClassContainer) {
        if (window_) window_->savePlaylistAs(node);
    } else if (node->classType() == ZUVProjectNodeClassRTContainer) {
        if (auto live = std::dynamic_pointer_cast<ZUVProjectRTContainer>(node)) live->resetAllNodesToPreset();
    }
}

// The node has to be a play, which statusButtonAction has checked. Reads the composition's values
// and requests each input port back to them; if the file can't be opened it beeps and sends
// nothing.
void InspectorController::revertAllInputPorts(const ZUVProjectNode::Ptr &node) {
    const auto *play = asPlay(node);
    std::string path = play->resourceFile().value_or("");
    const auto dot = path.rfind('.');
    // A composition may be a folder with the real file inside: "/a/Title.composition" becomes
    // "/a/Title.composition/Composition.qtz". The extension is compared without regard to case,
    // and other paths are used unchanged.
    if (dot != std::string::npos && QString::fromStdString(path.substr(dot + 1)).toLower() == "composition")
        path += "/Composition.qtz";
    const auto composition = zuv::CompositionFile::compositionWithFile(path);
    if (!composition) {
        QApplication::beep();
        return;
    }
    for (const auto &attribute : node->attributesWithFlagMask(ZUVProjectAttributeFlagInput,
                                                               ZUVProjectAttributeFlagInput)) {
        const std::string key = node->keyForAttribute(attribute.get());
        const zuv::Value value = composition->valueForInputKey(key);
        // The work is done on a copy, so the node keeps its present value and the change reaches
        // the project as a request.
        auto copy = attribute->copy();
        switch (copy->type()) {
        case ZUVProjectAttributeTypeString:
            copy->setStringValue(value.toString());
            break;
        case ZUVProjectAttributeTypeDouble:
            copy->setDoubleValue(value.toReal());
            break;
        case ZUVProjectAttributeTypeBool:
            copy->setBoolValue(value.toBool());
            break;
        case ZUVProjectAttributeTypeIndex:
            copy->setIndexValue(uint32_t(value.toInteger()));
            break;
        case ZUVProjectAttributeTypeColor:
            // Missing colour parts count as 0 and a missing alpha as 1: a dictionary with only red
            // 1 gives opaque red. If the value isn't a dictionary, the copy keeps the current
            // colour and is still sent.
            if (value.isDictionary()) {
                auto part = [&](const char *name) {
                    const auto *p = value.find(name);
                    return p ? float(p->toReal()) : 0.0f;
                };
                const auto *alpha = value.find("alpha");
                copy->setColorValue(zuv::Color::rgb(part("red"), part("green"), part("blue"),
                                                    alpha ? float(alpha->toReal()) : 1.0f));
            }
            break;
        default:
            break;
        }
        project_->requestChangedAttribute(*copy, key, {node}, false);
    }
}

// Only the track "v0" is shuffled, on the local container, and the update request then passes the
// node to the project. Does nothing unless a single container is selected.
void InspectorController::shufflePlaylist(QObject *) {
    const auto node = singleNode();
    auto container = std::dynamic_pointer_cast<ZUVProjectContainer>(node);
    if (!container || !project_) return;
    if (auto track = std::dynamic_pointer_cast<ZUVProjectVideoTrack>(container->trackWithIdentifier("v0")))
        track->shuffle();
    project_->requestUpdateNodes({node});
}

void InspectorController::addSyncPoint(QObject *) {
    const auto node = singleNode();
    if (!node || !project_ || !node->startTime()) return;
    // Set before the request, so the flag is already there if the change event comes back during
    // the call. The checks above return first, so that a request never sent leaves no flag behind.
    updateItems_ = true;
    // A timecode of its own, filled from the start time, so the sync point doesn't share an object
    // with the node's start.
    auto start = ZUVProjectTimecode::create();
    start->takeValues(*node->startTime());
    project_->requestChangedAttribute(*ZUVProjectAttribute::timecodeAttribute(start, 0), zuvNodeSyncPointKey,
                                      scheduleNodes_, false);
}

void InspectorController::removeSyncPoint(QObject *) {
    const auto node = singleNode();
    if (!node || !project_) return;
    updateItems_ = true;
    project_->requestRemoveAttributeWithKey(zuvNodeSyncPointKey, node);
}

// Starts from the metadata already in the file and replaces only the editable fields the node has
// an attribute for, so the rest is written back as read. A null or non-play node ends at the play
// check, and a file whose metadata can't be read isn't written.
void InspectorController::saveMetadata(QObject *) {
    const auto node = singleNode();
    const auto *play = asPlay(node);
    if (!play || !project_) return;
    const auto file = play->resourceFile();
    if (!file) return;
    auto document = ZUVProject::readMetadataForFile(*file, false);
    if (!document) return;
    for (const auto &control : project_->metadata()) {
        if (!control->editable()) continue;
        if (const auto attribute = node->attributeForKey(ZUVProjectMetadata::keyForLabel(control->label())))
            control->setAttributeInDocument(*attribute, *document);
    }
    ZUVProject::writeMetadata(*document, *file);
}

// Needs both a single selected node and a window to show the interface in; otherwise the click has
// no effect.
void InspectorController::openCustomInterface(QObject *) {
    if (const auto node = singleNode(); node && window_) window_->showCustomInterfaceForNode(node);
}
