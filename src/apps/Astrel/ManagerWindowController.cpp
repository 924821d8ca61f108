#include "ManagerWindowController.h"

#include "ZUVFolders.h"
#include "ZUVFileIO.h"
#include "ZUVGK2Additions.h"
#include "ZUVGK2Alert.h"
#include "ZUVProjectEvent.h"
#include "ZUVProjectMetadata.h"
#include "ZUVProjectRTContainer.h"
#include "ZUVProjectRTNode.h"
#include "ZUVUserDefaults.h"
#include "ZUVXMLDocument.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPalette>

#include <algorithm>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace {

void collectIds(const ZUVProjectNode &node, std::set<std::string> &ids) {
    if (!node.uid().empty()) ids.insert(node.uid());
    for (const ZUVProjectNode::Ptr &child : node.childNodes()) collectIds(*child, ids);
}

// The show document of a file: its root read as a live container, or none.
std::shared_ptr<ZUVProjectRTContainer> readShowDocument(const std::string &path) {
    const std::optional<std::string> bytes = zuv::readFileBytes(path);
    if (!bytes) return nullptr;
    const zuv::XMLNodePtr root = zuv::parseXML(*bytes);
    if (!root) return nullptr;
    return std::dynamic_pointer_cast<ZUVProjectRTContainer>(ZUVProjectNode::nodeFromXML(*root));
}

QString documentsFolder() {
    return QString::fromStdString(zuv::folders::homeFolder() + "/Documents");
}

} // namespace

class ManagerWindowController::EventObserver : public ZUVProjectEventObserver {
  public:
    explicit EventObserver(ManagerWindowController *owner) : owner_(owner) {}
    void zuvProjectEventOccured(const ZUVProjectEvent &event) override {
        if (!owner_) return;
        if (event.type() == ZUVProjectEventChannelConnected) owner_->channelConnected(event.string().value_or(""));
        else if (event.type() == ZUVProjectEventChannelDisconnected) owner_->channelDisconnected();
    }
    QPointer<ManagerWindowController> owner_;
};

ManagerWindowController::ManagerWindowController() : CommonWindowController(new QMainWindow) {
    observer_ = std::make_shared<EventObserver>(this);
    ZUVProjectEvent::registerForEvents(observer_, kEventCategories);
    const std::string metadata = zuv::folders::mapLibraryPath(kMetadataPath);
    struct stat info;
    if (::stat(metadata.c_str(), &info) == 0)
        if (auto sets = ZUVProjectMetadata::metdadataFromContentsOfFile(metadata))
            projectClient()->setMetadata(std::move(*sets));
    buildWindow();
    buildMenus();
    awakeFromNib();
    const std::optional<zuv::Value> recent = zuv::UserDefaults::standard().object("recentItems");
    if (recent && recent->array())
        for (const zuv::Value &item : *recent->array())
            if (item.isString() && recentItems_.size() < kMaximumRecentItems) recentItems_.push_back(item.toString());
    populateRecentItems();
    updatedPreferencesDidShowPreview(false);
    setDocumentPath(std::nullopt);
}

ManagerWindowController::~ManagerWindowController() {
    if (observer_) ZUVProjectEvent::deregisterForEvents(observer_.get());
}

ManagerWindowController *ManagerWindowController::sharedManagerWindowController() {
    return dynamic_cast<ManagerWindowController *>(sharedWindowController());
}

const std::vector<std::pair<std::string, QColor>> &ManagerWindowController::paneColours() {
    static const std::vector<std::pair<std::string, QColor>> colours{
        {"library", QColor(0x2f, 0x4f, 0x6f)},   {"preview", QColor(0x20, 0x20, 0x20)},
        {"live", QColor(0x5a, 0x1e, 0x1e)},      {"inspector", QColor(0x3c, 0x5a, 0x3c)},
        {"timeline", QColor(0x50, 0x46, 0x28)},  {"workbench", QColor(0x46, 0x32, 0x5a)},
        {"controlBar", QColor(0x64, 0x64, 0x64)}};
    return colours;
}

QWidget *ManagerWindowController::pane(const std::string &name) const {
    return window() ? window()->findChild<QWidget *>(QString::fromStdString(name)) : nullptr;
}

void ManagerWindowController::buildWindow() {
    QMainWindow *w = window();
    w->resize(1024, 700);
    auto *content = new QWidget;
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    std::map<std::string, QWidget *> panes;
    for (const auto &[name, colour] : paneColours()) {
        auto *pane = new QWidget;
        pane->setObjectName(QString::fromStdString(name));
        pane->setAutoFillBackground(true);
        QPalette palette = pane->palette();
        palette.setColor(QPalette::Window, colour);
        pane->setPalette(palette);
        panes[name] = pane;
    }
    // The library on the left, the two previews over the timeline and the
    // workbench in the middle, the inspector on the right, the control bar under the previews.
    grid->addWidget(panes["library"], 0, 0, 4, 1);
    grid->addWidget(panes["preview"], 0, 1);
    grid->addWidget(panes["live"], 0, 2);
    grid->addWidget(panes["controlBar"], 1, 1, 1, 2);
    grid->addWidget(panes["timeline"], 2, 1, 1, 2);
    grid->addWidget(panes["workbench"], 3, 1, 1, 2);
    grid->addWidget(panes["inspector"], 0, 3, 4, 1);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(2, 3);
    grid->setColumnStretch(3, 2);
    grid->setRowStretch(0, 4);
    grid->setRowStretch(1, 0);
    panes["controlBar"]->setFixedHeight(28);
    grid->setRowStretch(2, 2);
    grid->setRowStretch(3, 3);
    w->setCentralWidget(content);
    buildTimeline(panes["timeline"]);
}

void ManagerWindowController::buildTimeline(QWidget *pane) {
    auto *timeline = new ManagerTimeline;
    timeline->setObjectName("managerTimeline");
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(timeline);
    timeline->setProject(projectClient());
    timeline->awakeFromNib();
    timeline->setZoom(kTimelineZoom);
    // The thumbnail's button of a live row plays, cues or skips through the key responder.
    timeline->titles()->setLiveNodeClick([this](const ZUVProjectNode::Ptr &node, Qt::KeyboardModifiers modifiers) {
        if (!keysResponder()) return;
        uint32_t flags = 0;
        if (modifiers & Qt::ShiftModifier) flags |= kPlayoutModifierShift;
        if (modifiers & Qt::AltModifier) flags |= kPlayoutModifierOption;
        if (modifiers & Qt::MetaModifier) flags |= kPlayoutModifierControl;
        if (modifiers & Qt::ControlModifier) flags |= kPlayoutModifierCommand;
        keysResponder()->clickedMultiSelectionNode(node, flags);
    });
    timeline_ = timeline;
}

void ManagerWindowController::buildMenus() {
    QMenuBar *bar = window()->menuBar();
    auto add = [this](QMenu *menu, const QString &title, void (ManagerWindowController::*action)(),
                      QKeySequence shortcut = QKeySequence()) {
        QAction *item = menu->addAction(title);
        item->setShortcut(shortcut);
        connect(item, &QAction::triggered, this, [this, action] { (this->*action)(); });
        return item;
    };
    QMenu *file = bar->addMenu(tr("File"));
    add(file, tr("New Show"), &ManagerWindowController::newDocument, QKeySequence::New);
    add(file, tr("New Folder"), &ManagerWindowController::newFolder);
    add(file, tr("Open Show…"), &ManagerWindowController::openDocument, QKeySequence::Open);
    QMenu *recent = file->addMenu(tr("Open Recent"));
    zuv::gk2::setTag(*recent->menuAction(), kRecentDocumentsTag);
    add(recent, tr("Clear Menu"), &ManagerWindowController::clearRecentDocuments);
    file->addSeparator();
    add(file, tr("Save"), &ManagerWindowController::saveDocument, QKeySequence::Save);
    add(file, tr("Save As…"), &ManagerWindowController::saveDocumentAs, QKeySequence::SaveAs);
    add(file, tr("Revert To Saved"), &ManagerWindowController::revertDocumentToSaved);

    QMenu *view = bar->addMenu(tr("Window"));
    QMenu *layers = view->addMenu(tr("Hidden Layers"));
    zuv::gk2::setTag(*layers->menuAction(), kHiddenLayersTag);
    connect(layers, &QMenu::aboutToShow, this, [this] { updateHiddenLayersMenu(kHiddenLayersTag, kHiddenLayerBaseTag); });
    view->addSeparator();
    add(view, tr("Save Layout Preset…"), &ManagerWindowController::saveWindowLayout);
    add(view, tr("Choose Layout Preset…"), &ManagerWindowController::restoreWindowLayout);
    add(view, tr("Reset Window Layout"), &ManagerWindowController::resetWindowLayout);
}

zuv::Value::Dictionary ManagerWindowController::saveWindowState() const {
    zuv::Value::Dictionary state;
    if (QMainWindow *w = window()) {
        const QRect frame = w->geometry();
        state["frame"] = std::to_string(frame.x()) + " " + std::to_string(frame.y()) + " " +
                         std::to_string(frame.width()) + " " + std::to_string(frame.height());
    }
    return state;
}

void ManagerWindowController::restoreWindowState(const zuv::Value::Dictionary &state) {
    const auto frame = state.find("frame");
    if (frame == state.end() || !frame->second.isString() || !window()) return;
    std::istringstream in(frame->second.toString());
    int x, y, width, height;
    if (in >> x >> y >> width >> height && width > 0 && height > 0) window()->setGeometry(x, y, width, height);
}

void ManagerWindowController::applicationWillTerminate() {
    zuv::Value::Array items;
    for (const std::string &path : recentItems_) items.emplace_back(path);
    zuv::UserDefaults::standard().set("recentItems", zuv::Value(std::move(items)));
    CommonWindowController::applicationWillTerminate();
}

void ManagerWindowController::networkClientIsReady(const ClientPtr &client) {
    CommonWindowController::networkClientIsReady(client);
    std::shared_ptr<ZUVProjectRTContainer> container;
    if (loadMostRecent_ && !recentItems_.empty()) {
        container = readShowDocument(recentItems_.front());
        if (container) setDocumentPath(recentItems_.front());
    }
    if (projectClient()) projectClient()->requestRealTimeContainer(container);
}

void ManagerWindowController::channelConnected(const std::string &name) {
    connectedChannel_ = name;
    updateWindowTitle();
    restoreDefaultWindowState();
    updateHiddenLayersMenu(kHiddenLayersTag, kHiddenLayerBaseTag);
}

void ManagerWindowController::channelDisconnected() {
    connectedChannel_.reset();
    updateWindowTitle();
}

// ---- show documents --------------------------------------------------------------------------------------

bool ManagerWindowController::newDocumentWithConfirmation(bool confirmation, const std::string &actionMessage) {
    const ZUVProjectClient::Ptr &project = projectClient();
    const auto live = project ? project->realTimeContainer() : nullptr;
    const ZUVProjectNode::Ptr contents = live ? live->contentsContainer() : nullptr;
    const ZUVProjectNode::Ptr schedule = live ? live->scheduleContainer() : nullptr;
    const size_t items = (contents ? contents->childNodeCount() : 0) + (schedule ? schedule->childNodeCount() : 0);
    if (confirmation && items > 0) {
        auto alert = ZUVGK2Alert::alertWithMessageText(
            QString::fromStdString(actionMessage), "Ok", "Cancel", QString(),
            "This action will replace the current show, losing any changes in the process. Are you sure?",
            "replaceShow", 2);
        if (alert->runModal() == 0) return false;
    }
    if (schedule) project->requestDeleteNodes(schedule->childNodes());
    if (contents) project->requestDeleteNodes(contents->childNodes());
    return true;
}

void ManagerWindowController::newDocument() {
    if (!newDocumentWithConfirmation(true, "New Show")) return;
    newFolder();
    setDocumentPath(std::nullopt);
}

void ManagerWindowController::newFolder() {
    const ZUVProjectClient::Ptr &project = projectClient();
    const auto live = project ? project->realTimeContainer() : nullptr;
    if (!live || !live->contentsContainer()) return;
    project->requestInsertNode(ZUVProjectRTContainer::realTimeFolder(), live->contentsContainer(), nullptr, false,
                               false);
}

void ManagerWindowController::openDocument() {
    QFileDialog panel(window(), tr("Open Show"), documentsFolder());
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setLabelText(QFileDialog::Accept, tr("Open"));
    panel.setNameFilter("*.xml");
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
    openDocumentWithPath(panel.selectedFiles().first().toStdString(), "Open Show");
}

bool ManagerWindowController::openDocumentWithPath(const std::string &path, const std::string &actionMessage) {
    const std::shared_ptr<ZUVProjectRTContainer> document = readShowDocument(path);
    if (!document) return false;
    const ZUVProjectClient::Ptr project = projectClient();
    const auto live = project ? project->realTimeContainer() : nullptr;
    if (!live || !live->contentsContainer() || !live->scheduleContainer()) return false;
    if (!newDocumentWithConfirmation(true, actionMessage)) return false;

    const ZUVProjectNode::Ptr contents = document->contentsContainer();
    const ZUVProjectNode::Ptr schedule = document->scheduleContainer();
    if (contents) {
        project->updateRealtimeMetadata({contents}, true);
        std::set<std::string> ids;
        collectIds(*contents, ids);
        const ZUVProjectClient::NodeList items = contents->childNodes();
        for (const ZUVProjectNode::Ptr &item : items) item->remove();
        if (!items.empty()) project->requestInsertNodes(items, live->contentsContainer(), nullptr, false, false);
        if (schedule) {
            ZUVProjectClient::NodeList entries;
            for (const ZUVProjectNode::Ptr &entry : schedule->childNodes()) {
                const auto *scheduled = dynamic_cast<const ZUVProjectRTNode *>(entry.get());
                if (scheduled && ids.count(scheduled->referenceNode())) entries.push_back(entry);
            }
            for (const ZUVProjectNode::Ptr &entry : entries) entry->remove();
            if (!entries.empty())
                project->requestInsertNodes(entries, live->scheduleContainer(), nullptr, false, false);
        }
    }
    setDocumentPath(path);
    return true;
}

void ManagerWindowController::revertDocumentToSaved() {
    if (documentPath_) openDocumentWithPath(*documentPath_, "Revert To Saved Show");
}

bool ManagerWindowController::validateSave() {
    const ZUVProjectClient::Ptr &project = projectClient();
    const auto live = project ? project->realTimeContainer() : nullptr;
    if (!live || !live->scheduleContainer()) return true;
    const ZUVProjectNode::Ptr contents = live->contentsContainer();
    for (const ZUVProjectNode::Ptr &entry : live->scheduleContainer()->childNodes()) {
        const auto *scheduled = dynamic_cast<const ZUVProjectRTNode *>(entry.get());
        if (!scheduled || !contents) continue;
        const ZUVProjectNode::Ptr item = contents->findNodeWithId(scheduled->referenceNode());
        if (!item) continue;
        const ZUVLiveNodeStatus status = live->statusForScheduledNode(scheduled, *item);
        if (status == 3 || status == 4) {
            auto alert = ZUVGK2Alert::alertWithMessageText(
                "You cannot current save this show", "Ok", QString(), QString(),
                "There are currently items on air. Please ensure that all items are off air, then save again.",
                std::string(), 0);
            alert->runModal();
            return false;
        }
    }
    return true;
}

void ManagerWindowController::saveDocument() {
    if (!validateSave()) return;
    if (!documentPath_) {
        saveDocumentAs();
        return;
    }
    const ZUVProjectClient::Ptr &project = projectClient();
    const auto live = project ? project->realTimeContainer() : nullptr;
    if (!live) return;
    // Through a temporary file: a failed save leaves the earlier document as it was.
    if (!project->saveNode(*live, *documentPath_)) return;
    updateRecentItemsWithFile(*documentPath_);
}

void ManagerWindowController::saveDocumentAs() {
    if (!validateSave()) return;
    QFileDialog panel(window(), tr("Save Show As..."), documentsFolder());
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setLabelText(QFileDialog::Accept, tr("Save"));
    panel.setNameFilter("*.xml");
    panel.setDefaultSuffix("xml");
    panel.selectFile("New Show");
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
    setDocumentPath(panel.selectedFiles().first().toStdString());
    saveDocument();
}

void ManagerWindowController::setDocumentPath(const std::optional<std::string> &path) {
    documentPath_ = path;
    if (path) {
        if (window()) window()->setWindowFilePath(QString::fromStdString(*path));
        updateRecentItemsWithFile(*path);
    }
    updateWindowTitle();
}

void ManagerWindowController::updateWindowTitle() {
    QString name = documentPath_ ? QFileInfo(QString::fromStdString(*documentPath_)).completeBaseName()
                                 : QStringLiteral("Untitled");
    if (connectedChannel_) name = QString("%1 [%2]").arg(name, QString::fromStdString(*connectedChannel_));
    if (window()) window()->setWindowTitle(name);
}

void ManagerWindowController::updateRecentItemsWithFile(const std::string &path) {
    std::erase(recentItems_, path);
    recentItems_.insert(recentItems_.begin(), path);
    if (recentItems_.size() > kMaximumRecentItems) recentItems_.resize(kMaximumRecentItems);
    populateRecentItems();
}

void ManagerWindowController::populateRecentItems() {
    QMenu *menu = menuWithTag(kRecentDocumentsTag);
    if (!menu) return;
    while (menu->actions().size() > 1) {
        QAction *first = menu->actions().first();
        menu->removeAction(first);
        if (first->parent() == menu) delete first;
    }
    if (recentItems_.empty()) return;
    QAction *last = menu->actions().isEmpty() ? nullptr : menu->actions().first();
    for (const std::string &path : recentItems_) {
        auto *item = new QAction(QString::fromStdString(path), menu);
        connect(item, &QAction::triggered, this, [this, path] { openDocumentWithPath(path, "Open Show"); });
        menu->insertAction(last, item);
    }
    menu->insertSeparator(last);
}

void ManagerWindowController::clearRecentDocuments() {
    recentItems_.clear();
    populateRecentItems();
}
