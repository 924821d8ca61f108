// The now/next strip at the top of Borvel's player window: the large
// timecode, the names and times of what plays now and next on the followed
// track, the audio tracks playing, the schedule warnings, the day's sync
// point, the engine's status, a chooser of the configured channels and the
// Now and Next buttons. The channel chooser logs in with the user and
// password of the first login (kept in memory only) and hands the new
// connection to the player window, which stays open. Main thread only.
#pragma once

#include "network/ChannelConnectBrowser.h"
#include "shell/CommonControlController.h"
#include "network/ZUVProjectClient.h"
#include "guikit/ZUVTimecodeView.h"

#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class PlayerEngineStatus;
class PlayerMainArea;
class PlayerSyncPointLabel;
class ProjectTimelineHorizontalView;
class QTimer;
class ZUVButton;
class ZUVPopUpButton;
class ZUVTextLabel;
namespace zuv {
class UserDefaults;
}

class PlayerControlController : public CommonControlController,
                                public ChannelConnectBrowserDelegate,
                                public ZUVTimecodeViewDelegate,
                                public ZUVProjectEventObserver {
    Q_OBJECT
  public:
    static constexpr uint32_t kEventCategories = 2942;
    static constexpr double kNextCoolDown = 2.0;
    static constexpr const char *kNoWarnings = "No warnings < 4h";

    // Builds the strip in the parent (its labels, display, buttons, chooser).
    explicit PlayerControlController(QWidget *parent, zuv::UserDefaults &defaults);
    ~PlayerControlController() override;

    // The project client and the timeline of the player window; where a new
    // connection goes when the user switches channels.
    void setProject(ZUVProjectClient::Ptr project) { project_ = std::move(project); }
    void setTimelineView(ProjectTimelineHorizontalView *timeline) { timelineView_ = timeline; }
    using NetClientReceiver = std::function<void(const ZUVNetworkClient::Ptr &)>;
    void setNetClientReceiver(NetClientReceiver receiver) { netClientReceiver_ = std::move(receiver); }
    // The browser of the fixed channels (registers with the event bus too).
    void awakeFromNib();

    // ---- actions ----
    Q_INVOKABLE void now(QObject *sender = nullptr);
    Q_INVOKABLE void next(QObject *sender = nullptr);
    void updateNextButton();
    Q_INVOKABLE void selectChannel(QObject *sender = nullptr);
    void timecodeViewModeChanged(ZUVTimecodeView *view) override;

    // ---- displays ----
    void updateTimecode();
    bool updateLiveEvent();
    void updatePlayingNames(bool names, bool times);
    // Places the controls for the strip's width.
    void sizeControls();

    ChannelConnectBrowser *channelBrowser() const { return channelBrowser_.get(); }
    const std::optional<std::string> &currentChannel() const { return currentChannel_; }
    const ZUVProjectNodePlayingContext::Ptr &context() const { return context_; }
    const ZUVProjectNode::Ptr &syncPointNode() const { return syncPointNode_; }
    const ZUVProjectNode::Ptr &liveEventNode() const { return liveEventNode_; }
    bool wantsUpdatedPlaylist() const { return wantsUpdatedPlaylist_; }

    // ---- the strip's parts ----
    PlayerMainArea *contentView() const { return contentView_; }
    ZUVTimecodeView *timecodeView() const { return timecodeView_; }
    ZUVTextLabel *elapsedTimeTitle = nullptr, *elapsedTimeLabel = nullptr, *playingNameTitle = nullptr,
                 *playingNameLabel = nullptr, *remainingTimeTitle = nullptr, *remainingTimeLabel = nullptr,
                 *nextNameTitle = nullptr, *nextNameLabel = nullptr, *audioTracksLabel = nullptr,
                 *warningsLabel = nullptr, *syncPointMidLabel = nullptr;
    PlayerSyncPointLabel *syncPointLeftLabel = nullptr, *syncPointRightLabel = nullptr;
    ZUVPopUpButton *channelNamePopup = nullptr;
    ZUVButton *nowButton = nullptr, *nextButton = nullptr;
    PlayerEngineStatus *bufferView = nullptr;

    // ---- the channel browser ----
    void channelConnectBrowserConnectToNetClient(ChannelConnectBrowser &browser,
                                                 const ZUVNetworkClient::Ptr &client) override;
    void channelConnectBrowserNotAuthorized(ChannelConnectBrowser &browser) override;
    void channelConnectBrowserNotRegistered(ChannelConnectBrowser &browser) override;
    void channelConnectBrowserConnectError(ChannelConnectBrowser &browser) override;
    void channelConnectBrowserWrongFormat(ChannelConnectBrowser &, bool) override {}
    // The failure shown as a sheet on the strip's window; the pop-up goes back to the channel.
    void channelBrowserDidNotConnect(const QString &title, const QString &text);

    void zuvProjectEventOccured(const ZUVProjectEvent &event) override;

  private:
    void channelConnected(const std::string &name);
    void syncPointChanged(const ZUVProjectNode::Ptr &node);
    void setLabel(ZUVTextLabel *label, const std::string &text, std::optional<unsigned> colour = std::nullopt);

    zuv::UserDefaults &defaults_;
    ZUVProjectClient::Ptr project_;
    ProjectTimelineHorizontalView *timelineView_ = nullptr;
    NetClientReceiver netClientReceiver_;
    PlayerMainArea *contentView_ = nullptr;
    ZUVTimecodeView *timecodeView_ = nullptr;
    std::unique_ptr<ChannelConnectBrowser> channelBrowser_;
    std::shared_ptr<ZUVProjectEventObserver> registration_;
    QTimer *nextTimer_ = nullptr;
    ZUVProjectNode::Ptr syncPointNode_, liveEventNode_;
    ZUVProjectNodePlayingContext::Ptr context_, videoContext_;
    std::optional<std::string> currentChannel_;
    bool wantsUpdatedPlaylist_ = false;
};
