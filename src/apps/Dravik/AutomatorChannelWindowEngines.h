// The engine menus of the channel window's Tracks tab: each track's master and slave
// engine chosen, made, configured, removed or quit, and a graphic track's infinite graphic.
#pragma once

#include "apps/Dravik/AutomatorChannelWindowController.h"

#include <QImage>
#include <QObject>

class QComboBox;
class ZUVGK2PopUpButton;

class AutomatorChannelWindowEngines : public QObject {
    Q_OBJECT
  public:
    explicit AutomatorChannelWindowEngines(AutomatorChannelWindowController &window);
    using Engine = ZUVAutomator::Engine;

    // ---- the engine menus of the tracks table ----
    // The commands of an engine menu, by their tags.
    enum EngineCommand {
        NewEngine = -1,
        ConfigureEngine = -2,
        DeleteEngine = -3,
        RemoveEngineFromTrack = -4,
        QuitEngine = -5,
        RemoveEngineFromRole = -6,
        EngineProperties = -7
    };
    static QImage statusIconForEngine(const ZUVAutomatorEngine *engine);
    // Fills the popup: the item for no engine, the channel's engines from index 1
    // (those serving the other role hidden), then the commands the engine allows.
    void engineMenuForChannel(ZUVAutomatorChannel &channel, const Engine &engine, QComboBox &popup,
                              bool isMaster);
    // An item's command tag; 1 for an engine's item, 0 for the item standing for no engine.
    static int engineMenuTag(const QComboBox &popup, int index);
    static bool engineMenuItemHidden(const QComboBox &popup, int index);
    // Runs the popup's chosen item on its track's engine in the role.
    void trackPerformAction(QComboBox *popup, bool master);
    // A graphic track's infinite graphic from the pop-up's chooser; none when it is cancelled.
    void channelSelectInfiniteGraphic(ZUVGK2PopUpButton *sender);
    // The engine cells of every row: a change of one track's engines changes what the other rows offer.
    void reloadTrackEngineCells();

  private:
    AutomatorChannelWindowController &window_;
};
