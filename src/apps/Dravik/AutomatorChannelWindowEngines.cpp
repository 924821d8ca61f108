// The channel window's engine menus in the tracks table: a track's master or
// slave engine is chosen from them, and they create, quit, delete and unbind
// engines.
#include "apps/Dravik/AutomatorChannelWindowEngines.h"
#include "apps/Dravik/AutomatorChannelWindowEngineProperties.h"
#include "apps/Dravik/AutomatorChannelWindowClients.h"

#include "server/ZUVAutomatorEngine.h"
#include "server/ZUVAutomatorTrack.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFolders.h"
#include "guikit2/ZUVGK2Alert.h"
#include "guikit2/ZUVGK2PopUpButton.h"
#include "platform/gui/ZUVTableColumns.h"

#include <QListView>
#include <QSignalBlocker>
#include <QPointer>

// Fills the master and slave engine pop-ups of the tracks table and carries out what is picked in
// them. engineMenuForChannel rebuilds a pop-up from the channel's engines and a fixed list of
// commands, marking the command items with tags; trackPerformAction reads the tag back to tell a
// command from an engine. A change goes to the track or channel first, then into the saved
// configuration, and last the engine cells are reloaded. Quitting and deleting depend on an
// alert's answer, so their work and reload sit in its callback.
AutomatorChannelWindowEngines::AutomatorChannelWindowEngines(AutomatorChannelWindowController &window)
    : window_(window) {}

namespace {

// Engine items get no value under this role, and that absence is how engineMenuTag recognises
// them.
constexpr int kTagRole = Qt::UserRole + 1;
constexpr uint64_t kCriticalAlertStyle = 2;

// Tags here are 0 or negative. A command must not take tag 1, which stands for an engine's item.
struct MenuCommand {
    int tag;
    const char *title;
};
// The template: the item standing for no engine, then the commands.
const MenuCommand kEngineMenuTemplate[] = {
    {0, "None"},
    {AutomatorChannelWindowEngines::NewEngine, "New Engine…"},
    {AutomatorChannelWindowEngines::ConfigureEngine, "Configure Engine…"},
    {AutomatorChannelWindowEngines::DeleteEngine, "Delete Engine…"},
    {AutomatorChannelWindowEngines::RemoveEngineFromTrack, "Remove from Layer"},
    {AutomatorChannelWindowEngines::QuitEngine, "Quit Engine…"},
    {AutomatorChannelWindowEngines::RemoveEngineFromRole, "Remove from All Layers"},
    {AutomatorChannelWindowEngines::EngineProperties, "Engine Properties…"},
};

// Hiding works on the row of the pop-up's list view, so a hidden item keeps its index and findData
// and findText still find it. With a view that is not a QListView nothing is hidden.
void setItemHidden(QComboBox &popup, int index, bool hidden) {
    if (auto *list = qobject_cast<QListView *>(popup.view())) list->setRowHidden(index, hidden);
}

} // namespace

QImage AutomatorChannelWindowEngines::statusIconForEngine(const ZUVAutomatorEngine *engine) {
    if (!engine) return QImage();
    // Status 4 is the one shown as OK. The menu uses the same numbers: 0 permits deleting and 4
    // permits quitting. A status not listed gives a null image, as does a null engine.
    switch (engine->status()) {
    case 0:
    case 6:
        return AutomatorChannelWindowImages::statusLight(AutomatorChannelWindowImages::LightError);
    case 1:
    case 2:
    case 3:
    case 5:
        return AutomatorChannelWindowImages::statusLight(AutomatorChannelWindowImages::LightPending);
    case 4:
        return AutomatorChannelWindowImages::statusLight(AutomatorChannelWindowImages::LightOK);
    case 7:
        return AutomatorChannelWindowImages::errorIcon();
    default: return QImage();
    }
}

int AutomatorChannelWindowEngines::engineMenuTag(const QComboBox &popup, int index) {
    const QVariant tag = popup.itemData(index, kTagRole);
    return tag.isValid() ? tag.toInt() : 1; // an engine's item
}

bool AutomatorChannelWindowEngines::engineMenuItemHidden(const QComboBox &popup, int index) {
    const auto *list = qobject_cast<const QListView *>(popup.view());
    return list && list->isRowHidden(index);
}

void AutomatorChannelWindowEngines::engineMenuForChannel(ZUVAutomatorChannel &channel, const Engine &engine,
                                                         QComboBox &popup, bool isMaster) {
    // Clearing, inserting and selecting would otherwise emit index changes, as if an item had been
    // picked while the menu is being filled.
    const QSignalBlocker quiet(&popup);
    popup.clear();
    for (const MenuCommand &command : kEngineMenuTemplate) {
        popup.addItem(command.title);
        popup.setItemData(popup.count() - 1, command.tag, kTagRole);
    }
    // The engines in channel order from index 1, with their status icons.
    const std::vector<ZUVAutomatorEngine::Ptr> engines = channel.engines();
    // Inserting pushes the commands down: with two engines, "None" stays at 0, the engines take 1
    // and 2, and "New Engine…" moves from 1 to 3.
    for (size_t i = 0; i < engines.size(); ++i)
        popup.insertItem(int(i) + 1, QIcon(QPixmap::fromImage(statusIconForEngine(engines[i].get()))),
                         QString::fromStdString(engines[i]->name()));
    // An engine serving the other role on some track is not offered.
    for (size_t i = 0; i < engines.size(); ++i)
        setItemHidden(popup, int(i) + 1,
                      isMaster ? channel.engineRoles().isSlaveEngine(*engines[i])
                               : channel.engineRoles().isMasterEngine(*engines[i]));
    // Command positions depend on how many engines were inserted, so they are looked up by tag and
    // not by their place in the template.
    const auto commandIndex = [&](int tag) { return popup.findData(tag, kTagRole); };
    if (engine) {
        // The bound engine is found by its name. findText gives -1 when no item has it, and max
        // turns that into 0, the item for no engine.
        popup.setCurrentIndex(std::max(0, popup.findText(QString::fromStdString(engine->name()))));
        setItemHidden(popup, commandIndex(DeleteEngine), engine->status() != 0);
        setItemHidden(popup, commandIndex(QuitEngine), engine->status() != 4);
        setItemHidden(popup, commandIndex(EngineProperties), !engine->hasProperties());
    } else {
        // Without a bound engine there is nothing for the other commands to act on; of the
        // commands, "New Engine…" alone stays visible.
        popup.setCurrentIndex(0);
        for (int tag : {ConfigureEngine, DeleteEngine, RemoveEngineFromTrack, QuitEngine, RemoveEngineFromRole,
                        EngineProperties})
            setItemHidden(popup, commandIndex(tag), true);
    }
}

void AutomatorChannelWindowEngines::reloadTrackEngineCells() {
    const std::set<int> columns = zuv::gui::indexSetForColumns(window_.tracksTable(), {"master", "slave"});
    std::vector<int> rows;
    for (int row = 0; row < window_.tracksTable().numberOfRows(); ++row)
        rows.push_back(row);
    // Columns are resolved from their identifiers on every call, so the reload does not depend on
    // the order in which the table shows them.
    window_.tracksTable().reloadDataForRowIndexes(rows, std::vector<int>(columns.begin(), columns.end()));
}

void AutomatorChannelWindowEngines::trackPerformAction(QComboBox *popup, bool master) {
    const ZUVAutomatorTrack::Ptr track = popup ? window_.trackForSender(popup) : nullptr;
    const ZUVAutomator::Channel channel = window_.selectedChannel();
    if (!track || !channel || !window_.authorized()) return;
    // This is the engine bound before the choice, not the item just picked. The commands below act
    // on it, and it can be null.
    const Engine engine = channel->engineWithUID(master ? track->masterUID() : track->slaveUID());
    // Writes to the role whose menu was used and leaves the track's other role alone. A null
    // engine clears the binding.
    const auto setEngine = [&](const ZUVAutomatorTrack::Ptr &onTrack, const Engine &to) {
        const std::optional<std::string> uid = to ? std::optional<std::string>(to->uid()) : std::nullopt;
        if (master)
            onTrack->setMasterUID(uid);
        else
            onTrack->setSlaveUID(uid);
    };
    const int tag = engineMenuTag(*popup, popup->currentIndex());
    // The alert callbacks may run after this object is gone; the guarded pointer is then null and
    // they do nothing.
    QPointer<AutomatorChannelWindowEngines> self(this);
    switch (tag) {
    case EngineProperties:
        window_.enginePropertiesSheet().showPropertiesForEngine(engine);
        break;
    case ConfigureEngine:
        if (engine) window_.clientsTab().configureClient(engine);
        break;
    case RemoveEngineFromRole:
        if (!engine) break;
        // Tracks that use the engine in the other role keep it there. The configuration is saved
        // once, after the whole loop.
        for (const ZUVAutomatorTrack::Ptr &each : channel->tracks())
            if ((master ? each->masterUID() : each->slaveUID()) == engine->uid()) setEngine(each, nullptr);
        channel->saveConfig();
        reloadTrackEngineCells();
        return;
    case QuitEngine:
        if (!engine) break;
        window_.showAlertSheet(
            "Quit engine", "Cancel", "Quit",
            "This will quit the engine and interrupt your playout. Unless you have \"Stay Alive\" active "
            "for this engine, you must manually re-start the engine to resume playout.\n\nAre you sure?",
            kCriticalAlertStyle, [self, engine](int64_t code) {
                // Code 0 is the answer that acts. On other answers the cells are still reloaded,
                // because the pop-up was left on the command item.
                if (!self) return;
                if (code == 0) engine->quitWithRestart(false);
                self->reloadTrackEngineCells();
            });
        return;
    case RemoveEngineFromTrack:
        setEngine(track, nullptr);
        channel->saveConfig();
        break;
    case DeleteEngine:
        if (!engine) break;
        window_.showAlertSheet(
            "Delete engine", "Cancel", "Delete",
            "This will completely remove this engine from this channel on all layers immediately and "
            "cannot be undone.\n\nAre you sure?",
            kCriticalAlertStyle, [self, channel, engine](int64_t code) {
                if (!self) return;
                if (code == 0) {
                    // Removal comes before saving, so that the stored configuration no longer
                    // holds the engine.
                    channel->removeClient(engine);
                    channel->saveConfig();
                    self->window_.reloadChannelRow(channel.get(), {"statustext"});
                }
                self->reloadTrackEngineCells();
            });
        return;
    case NewEngine: {
        // The new engine joins the channel only when its sheet is applied.
        const ZUVAutomatorEngine::Ptr created = ZUVAutomatorEngine::initWithHostName(
            "localhost", uint32_t(window_.automator().nextAvailableClientPort()), "New engine", 0);
        // The track and role of the menu travel with the new engine, since nothing is bound to the
        // track here.
        window_.clientsTab().configureClient(
            created, AutomatorChannelWindowClients::NewEngineArguments{track, master});
        break;
    }
    default: {
        // Picking "None" leaves the binding as it is; RemoveEngineFromTrack is the command that
        // clears it.
        if (tag != 1) break; // the item standing for no engine
        const std::string name = popup->currentText().toStdString();
        // An engine's item carries just its name, so the name is matched against the channel's
        // engines and the first match is bound.
        for (const ZUVAutomatorEngine::Ptr &candidate : channel->engines())
            if (candidate->name() == name) {
                setEngine(track, candidate);
                channel->saveConfig();
                break;
            }
    }
    }
    // A binding changes what every row's other menu offers: all rows reload.
    reloadTrackEngineCells();
}

void AutomatorChannelWindowEngines::channelSelectInfiniteGraphic(ZUVGK2PopUpButton *sender) {
    const ZUVAutomatorTrack::Ptr track = sender ? window_.trackForSender(sender) : nullptr;
    const ZUVAutomator::Channel channel = window_.selectedChannel();
    if (!track || !channel || !window_.authorized()) return;
    const std::optional<std::filesystem::path> chosen =
        sender->selectPathFromBasePath(zuv::folders::expandTildeInPath("~/Documents"), false,
                                       {"composition", "jscomposition", "qtz", "jpg", "png"});
    // Cancelled: the track has no infinite graphic (and so no auto-hide colour) any more.
    channel->trackHasInfiniteGraphic(track, chosen ? std::optional<std::string>(chosen->string()) : std::nullopt);
    channel->saveConfig();
    // Unlike an engine binding, this choice does not alter what other rows offer, so the sender's
    // row alone is reloaded. The colour cell goes with it because clearing the graphic affects the
    // auto-hide colour.
    const int row = window_.tracksTable().rowForView(sender);
    const std::set<int> columns = zuv::gui::indexSetForColumns(window_.tracksTable(), {"infinite", "color"});
    window_.tracksTable().reloadDataForRowIndexes({row}, std::vector<int>(columns.begin(), columns.end()));
}
