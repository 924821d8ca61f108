// The operator client's main window controller. Created with new when a
// channel is joined; it deletes itself when its window ends.
//
// The window holds the panes of the operator's views (timeline, workbench,
// the local preview and the channel's output, library, inspector and control
// bar), shown as placeholders until their views come. The controller keeps
// the show documents: the live show of the channel can be started afresh,
// saved to and opened from an XML file, reverted, and reached again through
// the recent-documents menu; the window title names the document and the
// channel. Every change of the live show is a request to the channel server.
#pragma once

#include "CommonWindowController.h"
#include "ManagerTimeline.h"

#include <QColor>
#include <QPointer>
#include <optional>
#include <string>
#include <vector>

class ManagerWindowController : public CommonWindowController {
    Q_OBJECT
  public:
    // Menu tags: the recent-documents item (its submenu's last item, the
    // command that clears the list, stays), the hidden-layers item and the
    // first tag of the hidden-layers items.
    static constexpr int64_t kRecentDocumentsTag = 1050;
    static constexpr int64_t kHiddenLayersTag = 1060;
    static constexpr int64_t kHiddenLayerBaseTag = 2100;
    static constexpr size_t kMaximumRecentItems = 10;
    // The channel's metadata sets, read when the file exists.
    static constexpr const char *kMetadataPath = "/Library/Application Support/Quorvane/Astrel/metadata.xml";
    // The event categories the window handles: focus and inspection, schedule
    // time, node tree, attributes, window and channel.
    static constexpr uint32_t kEventCategories = 0x335;

    ManagerWindowController();
    ~ManagerWindowController() override;
    // The shared instance when it is a manager window controller.
    static ManagerWindowController *sharedManagerWindowController();

    // The placeholder panes by name ("timeline", "workbench", "preview",
    // "live", "library", "inspector", "controlBar") and their colours.
    QWidget *pane(const std::string &name) const;
    static const std::vector<std::pair<std::string, QColor>> &paneColours();
    // The live schedule's timeline, in the timeline pane; half an hour across at first.
    ManagerTimeline *timeline() const { return timeline_; }
    static constexpr double kTimelineZoom = 96;

    // The window's state, kept in the defaults under "windowState" at quit.
    zuv::Value::Dictionary saveWindowState() const override;
    void restoreWindowState(const zuv::Value::Dictionary &state) override;
    void applicationWillTerminate() override;

    // The inherited step, then the live show request (the most recent
    // document's show when loadMostRecent is set).
    void networkClientIsReady(const ClientPtr &client) override;
    bool loadMostRecent() const { return loadMostRecent_; }
    void setLoadMostRecent(bool load) { loadMostRecent_ = load; }
    const std::optional<std::string> &connectedChannel() const { return connectedChannel_; }

    // ---- show documents ----
    // With confirmation and a show that is not empty, the operator is asked
    // first ("Cancel" answers false). Then the live show is emptied.
    bool newDocumentWithConfirmation(bool confirmation, const std::string &actionMessage);
    void newDocument();
    void newFolder();
    void openDocument();
    // The show of the file replaces the live show after the operator's
    // confirmation; false when the file is no show document or the operator cancelled.
    bool openDocumentWithPath(const std::string &path, const std::string &actionMessage = "Open Show");
    void revertDocumentToSaved();
    // False (after the operator is told) while items are on air.
    bool validateSave();
    void saveDocument();
    void saveDocumentAs();

    const std::optional<std::string> &documentPath() const { return documentPath_; }
    void setDocumentPath(const std::optional<std::string> &path);
    void updateWindowTitle();

    const std::vector<std::string> &recentItems() const { return recentItems_; }
    void updateRecentItemsWithFile(const std::string &path);
    void populateRecentItems();
    void clearRecentDocuments();

    // ---- events of the channel ----
    void channelConnected(const std::string &name);
    void channelDisconnected();

  private:
    class EventObserver;
    void buildWindow();
    void buildMenus();
    void buildTimeline(QWidget *pane);

    std::shared_ptr<EventObserver> observer_;
    QPointer<ManagerTimeline> timeline_;
    std::optional<std::string> documentPath_;
    std::optional<std::string> connectedChannel_;
    bool loadMostRecent_ = false;
    std::vector<std::string> recentItems_;
};
