/*
 * Fills and drives the player's control strip: timecode, playing and next names, sync point,
 * warnings, channel popup and the Now and Next buttons. awakeFromNib registers the controller for
 * project events and creates the channel browser; from then on zuvProjectEventOccured refreshes
 * the labels and button states from the project and its playing contexts. Two contexts are kept
 * apart: context_ follows the selected track and feeds the names and times, while videoContext_ is
 * fixed when a channel connects and decides whether Next is allowed. User actions go the other
 * way, into the project's schedule time, the network client or the channel browser.
 */
#include "apps/Borvel/PlayerControlController.h"

#include "apps/Borvel/PlayerViews.h"
#include "views/ProjectTimelineHorizontalView.h"
#include "guikit/ZUVButton.h"
#include "core/cs/ZUVCSLog.h"
#include "guikit2/ZUVGK2Alert.h"
#include "guikit/ZUVGUIKitPopUpButton.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectTrack.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

using TC = ZUVProjectTimecode;

bool engineOnline(const ZUVProjectClient &project) {
    return (project.flags() & ZUVProjectClientFlagLive) != 0;
}

// A null node, or one that is no ZUVProjectPlay, fails the cast and counts as no live input, so
// callers may pass event nodes unchecked.
bool isLiveInput(const ZUVProjectNode::Ptr &node) {
    const auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(node);
    return play && play->resourceType() == ZUVProjectResourceLiveInput;
}

// A missing node or a node without a start attribute counts as unlocked. updateNextButton relies
// on this, since either the playing or the next node may be absent.
bool lockedForStart(const ZUVProjectNode::Ptr &node) {
    if (!node) return false;
    const ZUVProjectAttribute::Ptr start = node->attributeForKey(zuvNodeStartKey);
    return start && node->isLockedForAttribute(*start);
}

// The time from the schedule time to the node's start (time of day); zero
// without a node or once it has started.
TC timeUntil(const ZUVProjectNode::Ptr &node, const TC &schedule) {
    if (!node || !node->startTime()) return TC();
    const double seconds = node->startTime()->secondsSinceMidnight() - schedule.secondsSinceMidnight();
    // compareToTimecode is positive when its argument is the later time, so a result of 0 or more
    // means the schedule has reached the start. The test of seconds also keeps a negative count
    // from the display. Start 10:00:30 with schedule 10:00:00 gives 30 seconds; with schedule
    // 10:00:30 it gives zero.
    if (node->startTime()->compareToTimecode(schedule) >= 0 || seconds <= 0) return TC();
    TC time;
    time.setSecondsSinceMidnight(seconds);
    return time;
}

// The callers pass alignment 0 for the left column, 1 for the right column and 2 for the sync
// point label in the middle. The size is only a starting value; sizeControls fits the column
// labels to the window later.
ZUVTextLabel *makeLabel(QWidget *parent, const char *name, const QString &text, unsigned alignment = 0) {
    auto *label = new ZUVTextLabel(parent);
    label->setObjectName(name);
    label->setLabel(text);
    label->setAlignment(alignment);
    label->setLineBreak(2);
    label->resize(200, 17);
    return label;
}

} // namespace

// Builds the controls with placeholder texts and leaves them unplaced; sizeControls positions them
// once awakeFromNib or a window resize calls it. No project is needed here, because the handlers
// that use one check for it first.
PlayerControlController::PlayerControlController(QWidget *parent, zuv::UserDefaults &defaults)
    : CommonControlController(nullptr), defaults_(defaults) {
    contentView_ = new PlayerMainArea(parent);
    contentView_->setObjectName("playerControl");
    // The common status area (connection, buffer, temperature) sits in the strip.
    engineStatus()->setParent(contentView_);
    timecodeView_ = new ZUVTimecodeView(contentView_);
    timecodeView_->setObjectName("timecodeView");
    timecodeView_->setActiveModes(0x3F);
    timecodeView_->setMode(ZUVTimecodeView::CurrentTime);
    timecodeView_->setDelegate(this);
    elapsedTimeTitle = makeLabel(contentView_, "elapsedTimeTitle", tr("Elapsed"));
    elapsedTimeLabel = makeLabel(contentView_, "elapsedTimeLabel", "00:00:00:00");
    playingNameTitle = makeLabel(contentView_, "playingNameTitle", tr("Playing"));
    playingNameLabel = makeLabel(contentView_, "playingNameLabel", QString());
    audioTracksLabel = makeLabel(contentView_, "audioTracksLabel", QString());
    remainingTimeTitle = makeLabel(contentView_, "remainingTimeTitle", tr("Remaining"), 1);
    remainingTimeLabel = makeLabel(contentView_, "remainingTimeLabel", "00:00:00:00", 1);
    nextNameTitle = makeLabel(contentView_, "nextNameTitle", tr("Next"), 1);
    nextNameLabel = makeLabel(contentView_, "nextNameLabel", QString(), 1);
    warningsLabel = makeLabel(contentView_, "warningsLabel", kNoWarnings, 1);
    // The same colour as the handler for ZUVProjectEventScheduleWarning sets when a warning is
    // withdrawn, so the label looks alike before the first warning and after the last.
    warningsLabel->setTextColor(4);
    syncPointLeftLabel = new PlayerSyncPointLabel(contentView_);
    syncPointLeftLabel->setObjectName("syncPointLeftLabel");
    syncPointMidLabel = makeLabel(contentView_, "syncPointMidLabel", QString(), 2);
    syncPointRightLabel = new PlayerSyncPointLabel(contentView_);
    syncPointRightLabel->setObjectName("syncPointRightLabel");
    syncPointRightLabel->setAlignment(1);
    // sizeControls only moves the three sync point labels and reads their widths to set them side
    // by side, so their widths are decided here.
    for (ZUVTextLabel *label : {static_cast<ZUVTextLabel *>(syncPointLeftLabel), static_cast<ZUVTextLabel *>(syncPointRightLabel)})
        label->resize(120, 17);
    syncPointMidLabel->resize(260, 17);
    channelNamePopup = new ZUVPopUpButton(contentView_);
    channelNamePopup->setObjectName("channelNamePopup");
    channelNamePopup->resize(150, 22);
    // Target and action are wired by method name as text. Whoever renames selectChannel, now or
    // next must change the string here too, as the compiler cannot notice a mismatch.
    channelNamePopup->setTarget(this);
    channelNamePopup->setAction("selectChannel");
    nowButton = new ZUVButton(contentView_);
    nowButton->setObjectName("nowButton");
    nowButton->setLabel(tr("Now"));
    nowButton->resize(90, 28);
    nextButton = new ZUVButton(contentView_);
    nextButton->setObjectName("nextButton");
    nextButton->setLabel(tr("Next"));
    nextButton->resize(90, 28);
    nowButton->setTarget(this);
    nowButton->setAction("now");
    nextButton->setTarget(this);
    nextButton->setAction("next");
    bufferView = new PlayerEngineStatus(contentView_);
    bufferView->setObjectName("bufferView");
    nextTimer_ = new QTimer(this);
    // Single shot: one press of Next leads to one later check of the button. Starting the timer
    // again while it runs restarts the wait instead of adding a second timeout.
    nextTimer_->setSingleShot(true);
    connect(nextTimer_, &QTimer::timeout, this, [this] { updateNextButton(); });
}

// Both the event registry and the channel browser hold a bare way back to this object, so each is
// cut off before the members go away. Otherwise a late event or connection result would call into
// a destroyed controller.
PlayerControlController::~PlayerControlController() {
    if (registration_) ZUVProjectEvent::deregisterForEvents(this);
    if (channelBrowser_) {
        channelBrowser_->setDelegate(nullptr);
        channelBrowser_->setNetClient(nullptr);
    }
}

// Must run after construction and before the strip can react to anything, as events and channel
// results arrive only through what is set up here.
void PlayerControlController::awakeFromNib() {
    if (!registration_) {
        // The aliasing constructor with an empty owner gives a pointer to this object that owns
        // nothing: releasing it never deletes the controller, and its use count is zero. It still
        // tests as true because the stored pointer is set, which is what the guard above and the
        // destructor depend on.
        registration_ = std::shared_ptr<ZUVProjectEventObserver>(std::shared_ptr<void>(), this);
        ZUVProjectEvent::registerForEvents(registration_, kEventCategories);
    }
    syncPointLeftLabel->setProject(project_);
    syncPointRightLabel->setProject(project_);
    channelBrowser_ = std::make_unique<ChannelConnectBrowser>(defaults_);
    channelBrowser_->setDelegate(this);
    channelBrowser_->synchronizeFixChannelsFromUserDefaultsToConnectPanel();
    // The popup gets its titles in the order of activeFixChannels, and selectChannel uses the
    // popup index directly as an index into that list. Sorting, filtering or adding a heading on
    // one side only would connect to the wrong channel.
    QStringList names;
    for (const ZUVConnectPanelChannel::Ptr &channel : channelBrowser_->activeFixChannels())
        names << QString::fromStdString(channel->name());
    channelNamePopup->addItemsWithTitles(names);
    // Index -1 shows no selection until a channel has connected.
    channelNamePopup->selectItemAtIndex(-1);
    sizeControls();
}

// Without a colour the label keeps the one it has. Texts that can appear in several colours, such
// as warnings and the sync point gap, therefore pass theirs on every change.
void PlayerControlController::setLabel(ZUVTextLabel *label, const std::string &text, std::optional<unsigned> colour) {
    label->setLabel(QString::fromStdString(text));
    if (colour) label->setTextColor(*colour);
}

// ---- actions ----------------------------------------------------------------------------------------

void PlayerControlController::now(QObject *) {
    if (!project_) return;
    project_->setInspectedNodes({});
    ZUVProjectEvent::sendTrackSelectedEvent("v0", true);
    ZUVProjectEvent::sendTrackSelectedEvent("v0", false);
    if (engineOnline(*project_)) {
        project_->setScheduleTime(*project_->playoutTime(), true);
        project_->setFlags(project_->flags() | ZUVProjectClientFlagFollowPlayout);
        ZUVProjectEvent::sendScheduleTimeIsSyncedEvent(true);
    } else {
        project_->setScheduleTime(*TC::now(), true);
    }
    project_->requestWarnings();
}

// Sends one text command to the channel. While playout time is blocked, the press releases the
// block; otherwise it asks for the next track on v0. Without a client nothing is sent, yet the
// button still goes through its pause.
void PlayerControlController::next(QObject *) {
    const ZUVNetworkClient::Ptr client = project_ ? project_->netClient() : nullptr;
    const char *message = project_ && project_->blockTimecode() ? "unblockTime" : "nexttrack reschedule v0";
    if (client) {
        client->writeString(message);
        ZUVCSLog("Next: \"%s\" sent to the channel", message);
    }
    // Disabled at once so that a double click cannot skip two items. After kNextCoolDown seconds,
    // converted to milliseconds for the timer, updateNextButton decides afresh from the current
    // nodes.
    nextButton->setEnabled(false);
    nextTimer_->start(int(kNextCoolDown * 1000));
}

// Next needs at least one of the playing and the following node, and neither may have a locked
// start. For example, a playing node without a successor allows it, but an unlocked playing node
// before a locked one does not.
void PlayerControlController::updateNextButton() {
    if (!videoContext_) return;
    const ZUVProjectNode::Ptr node = videoContext_->node();
    const ZUVProjectNode::Ptr nextNode = videoContext_->nextNode();
    nextButton->setEnabled((node || nextNode) && !lockedForStart(node) && !lockedForStart(nextNode));
}

void PlayerControlController::selectChannel(QObject *) {
    const long long index = channelNamePopup->indexOfSelectedItem();
    // The index is -1 when nothing is selected; testing for that first keeps the cast to size_t
    // from turning it into a huge number.
    if (!channelBrowser_ || index < 0 || size_t(index) >= channelBrowser_->activeFixChannels().size()) return;
    // Selection, focus and a blocked playout time belong to the channel being left, so they are
    // cleared before the new connection is begun. The event tells other observers of the release,
    // and is sent only if there was a block.
    if (project_) {
        project_->setInspectedNodes({});
        project_->setFocusNode(nullptr);
        if (project_->blockTimecode()) {
            project_->setBlockTimecode(nullptr);
            ZUVProjectEvent::sendPlayoutTimeBlockedEvent(false);
        }
    }
    channelBrowser_->connectToFixChannel(channelBrowser_->activeFixChannels()[size_t(index)]);
}

// Redraws at once, so the new mode does not show the old mode's value until the next schedule time
// event.
void PlayerControlController::timecodeViewModeChanged(ZUVTimecodeView *) {
    updateTimecode();
}

// ---- the channel browser -------------------------------------------------------------------

void PlayerControlController::channelConnectBrowserConnectToNetClient(ChannelConnectBrowser &browser,
                                                                      const ZUVNetworkClient::Ptr &client) {
    // The client now belongs to the player window.
    browser.setNetClient(nullptr);
    if (netClientReceiver_) netClientReceiver_(client);
}

void PlayerControlController::channelConnectBrowserNotAuthorized(ChannelConnectBrowser &) {
    channelBrowserDidNotConnect("Not Authorized",
                                "Sorry, you are not authorized for this channel!\n\nTo view this channel you must add "
                                "the current user to the channel's user list in dravik, or log out of borvel and log "
                                "in with another user.");
}

void PlayerControlController::channelConnectBrowserNotRegistered(ChannelConnectBrowser &) {
    channelBrowserDidNotConnect("Interface Not Registered",
                                "Sorry, borvel on this system is not registered for this channel!\n\nTo view this "
                                "channel you must add the IP addess of this system to the list of borvel interfaces "
                                "in dravik.");
}

void PlayerControlController::channelConnectBrowserConnectError(ChannelConnectBrowser &) {
    channelBrowserDidNotConnect("Connection Error",
                                "Sorry, could not connect to this channel!\n\nPlease check the IP address and port, "
                                "and ensure that dravik is running on the relevant system.");
}

// Shared end of the three failure callbacks: tells the user, drops the browser's client and puts
// the popup back.
void PlayerControlController::channelBrowserDidNotConnect(const QString &title, const QString &text) {
    auto alert = ZUVGK2Alert::alertWithMessageText(title, "Ok", QString(), QString(), text, std::string(), 1);
    alert->beginSheetModalForWindow(contentView_->window(), [](int64_t) {});
    if (channelBrowser_) channelBrowser_->setNetClient(nullptr);
    // The user's choice has already changed the popup, so it is set back to the channel last
    // reported as connected. If A is connected and B fails, A is shown again; with none connected
    // the selection is emptied.
    if (currentChannel_) channelNamePopup->selectItemWithTitle(QString::fromStdString(*currentChannel_));
    else channelNamePopup->selectItemAtIndex(-1);
}

// ---- displays ---------------------------------------------------------------------------------------

void PlayerControlController::updateTimecode() {
    if (!project_ || !project_->scheduleTime()) return;
    const TC &schedule = *project_->scheduleTime();
    TC value = schedule;
    // Hidden first on each pass, so that only the branch below that finds a difference shows it,
    // and a change of mode cannot leave it behind.
    timecodeView_->setShowOtherModeLabel(false);
    switch (timecodeView_->mode()) {
    case ZUVTimecodeView::CurrentTime:
    case ZUVTimecodeView::MasterTime:
        if (engineOnline(*project_) && project_->playoutTime()) {
            // A positive order means the schedule lies after the playout time: playout 10:00:00
            // with schedule 10:05:00 is marked EditFuture, schedule 09:55:00 EditPast, and equal
            // times show no mark.
            const int order = project_->playoutTime()->compareToTimecode(schedule);
            if (order != 0) {
                timecodeView_->setOtherModeLabel(order > 0 ? ZUVTimecodeView::EditFuture : ZUVTimecodeView::EditPast);
                timecodeView_->setShowOtherModeLabel(true);
            }
        }
        break;
    case ZUVTimecodeView::NextSyncPointIn: value = timeUntil(syncPointNode_, schedule); break;
    case ZUVTimecodeView::NextLiveEventIn: value = timeUntil(liveEventNode_, schedule); break;
    default: break;
    }
    timecodeView_->setHoursMinutesSecondsFrames(value.hours(), value.minutes(), value.seconds(), value.frames());
}

// Finds the first live input on track v0 that starts after the project's state time, and returns
// true only if that differs from the remembered node, so callers can skip a redraw. Without a
// project or schedule time the search finds nothing and a remembered node is dropped.
bool PlayerControlController::updateLiveEvent() {
    ZUVProjectNode::Ptr found;
    if (project_ && project_->scheduleTime()) {
        const TC::Ptr state = project_->stateTime();
        TC date = *project_->scheduleTime();
        // The loaded days from the schedule's day on, none requested.
        for (int day = 0; day < 8 && !found; ++day, date.addDays(1)) {
            const ZUVProjectNode::Ptr dayNode = project_->dayNodeForDate(date, false);
            if (!dayNode) continue;
            for (const ZUVProjectNode::Ptr &playlist : dayNode->childNodes()) {
                const TC::Ptr end = playlist->endTime();
                // Skips a whole playlist that ended before the state time, without walking its
                // plays. Without a state time this and the two tests below are passed over, and
                // the first live input with a start time wins.
                if (state && end && end->compareToTimecode(*state) > 0) continue;
                const auto container = std::dynamic_pointer_cast<ZUVProjectContainer>(playlist);
                const auto track = container ? container->trackWithIdentifier("v0") : nullptr;
                if (!track) continue;
                for (const ZUVProjectNode::Ptr &play : track->childNodes()) {
                    if (!isLiveInput(play) || !play->startTime()) continue;
                    const TC::Ptr playEnd = play->endTime();
                    if (state && playEnd && playEnd->compareToTimecode(*state) > 0) continue;
                    // A live input that starts exactly at the state time, or is already running,
                    // is no longer a coming one: with state time 12:00:00, a start of 12:00:00 is
                    // skipped and 12:00:01 is taken.
                    if (state && play->startTime()->compareToTimecode(*state) >= 0) continue;
                    found = play;
                    break;
                }
                if (found) break;
            }
        }
    }
    if (found == liveEventNode_) return false;
    liveEventNode_ = found;
    return true;
}

// The two switches let schedule time events refresh only the times, which change far more often
// than the names. Without a context the labels stay as they are.
void PlayerControlController::updatePlayingNames(bool names, bool times) {
    if (!context_) return;
    if (names) {
        setLabel(playingNameLabel, context_->nodeName());
        setLabel(nextNameLabel, context_->nextNodeName());
    }
    if (times) {
        setLabel(elapsedTimeLabel, context_->elapsedTime() ? context_->elapsedTime()->description() : std::string());
        setLabel(remainingTimeLabel, context_->remainingTimeText());
    }
}

// Lays out the strip from the current window size. The order matters: the timecode view is sized
// first because the column widths and the popup depend on it, and the buffer bar is placed before
// the sync point label that sits on top of it.
void PlayerControlController::sizeControls() {
    QWidget *view = contentView_;
    const int w = view->width(), h = view->height();
    const QRect bounds(0, 0, w, h);
    const QSizeF natural = timecodeView_->naturalSize();
    timecodeView_->resize(int(std::ceil(natural.width())), int(std::ceil(natural.height())));
    timecodeView_->move((w - timecodeView_->width()) / 2 + 1, 24);
    const int tcRight = timecodeView_->x() + timecodeView_->width();
    // Under the labels: the sync point, then the buffer bar, then the buttons.
    const int buttonsTop = h - nowButton->height() - 6;
    bufferView->move((w - bufferView->width()) / 2, buttonsTop - bufferView->height() - 6);
    syncPointMidLabel->move((w - syncPointMidLabel->width()) / 2, bufferView->y() - syncPointMidLabel->height() - 4);
    // Half the space beside the timecode view less a gap of 8: a strip 1000 wide with a timecode
    // 300 wide leaves 342 for each column.
    const int labelWidth = int(std::floor((w - timecodeView_->width()) / 2.0)) - 8;
    int y = 24;
    for (ZUVTextLabel *label : {elapsedTimeTitle, elapsedTimeLabel, playingNameTitle, playingNameLabel, audioTracksLabel}) {
        // sizeControl deals with the horizontal fit, the last argument telling left column from
        // right. Its x is kept and only the row is set, giving rows at 24, 44, 64, 84 and 104.
        sizeControl(*label, bounds, labelWidth, true);
        label->move(label->x(), y);
        y += 20;
    }
    y = 24;
    for (ZUVTextLabel *label : {remainingTimeTitle, remainingTimeLabel, nextNameTitle, nextNameLabel, warningsLabel}) {
        sizeControl(*label, bounds, labelWidth, false);
        label->move(label->x(), y);
        y += 20;
    }
    const int row = syncPointMidLabel->y();
    syncPointLeftLabel->move(std::max(0, syncPointMidLabel->x() - syncPointLeftLabel->width() - 8), row);
    syncPointRightLabel->move(std::min(w - syncPointRightLabel->width(), syncPointMidLabel->x() + syncPointMidLabel->width() + 8), row);
    channelNamePopup->move(std::max(0, timecodeView_->x() - channelNamePopup->width() - 12), 0);
    engineStatus()->move(std::min(std::max(0, w - engineStatus()->width()), tcRight + 12), 0);
    const int centre = w / 2;
    const int bottom = h - nowButton->height() - 6;
    // The buttons stay within 361 points of the centre, or at the edges of a narrow strip. At
    // width 1000, Next ends at 861 and starts at 771, and Now starts at 139; at width 600, Next
    // ends at 600 and Now starts at 0.
    nextButton->move(std::min(centre + 361, w) - nextButton->width(), bottom);
    nowButton->move(std::max(0, centre - 361), bottom);
    if (timelineView_) {
        // Lines the timeline's focus point up with the middle of the Now button. The two are in
        // different widgets, so the point goes through window coordinates; it must be taken after
        // the button has been moved.
        const QPoint focus = nowButton->mapTo(nowButton->window(), nowButton->rect().center());
        timelineView_->setFocusPoint(timelineView_->mapFrom(timelineView_->window(), focus).x());
    }
}

// ---- events -----------------------------------------------------------------------------------------

void PlayerControlController::channelConnected(const std::string &name) {
    if (!project_) return;
    const auto &contexts = project_->playingContext();
    context_ = contexts.empty() ? nullptr : contexts.front();
    videoContext_ = nullptr;
    // The first context whose track identifier begins with 'v' controls the Next button. context_
    // may be the same one at first, but later follows the track selection.
    for (const ZUVProjectNodePlayingContext::Ptr &context : contexts)
        if (!context->trackIdentifier().empty() && context->trackIdentifier()[0] == 'v') {
            videoContext_ = context;
            break;
        }
    currentChannel_ = name;
    channelNamePopup->selectItemWithTitle(QString::fromStdString(name));
    // The cast cuts off the fraction, so 29.97 becomes 29 and 59.94 becomes 59, while whole rates
    // such as 25 or 30 do not match.
    const uint32_t rate = uint32_t(TC::realFramesPerSecond());
    if (rate == 23 || rate == 29 || rate == 59) timecodeView_->setDropFrameTimecode(true);
    // The playlist may not be playing yet, so the inspection of it is left to the first
    // ZUVProjectEventNodePlaying that finds a node.
    wantsUpdatedPlaylist_ = true;
}

void PlayerControlController::syncPointChanged(const ZUVProjectNode::Ptr &node) {
    syncPointNode_ = node;
    if (!node) {
        for (ZUVTextLabel *label : {static_cast<ZUVTextLabel *>(syncPointLeftLabel), syncPointMidLabel,
                                    static_cast<ZUVTextLabel *>(syncPointRightLabel)})
            setLabel(label, std::string());
    } else {
        const ZUVProjectAttribute::Ptr attribute = node->attributeForKey(zuvNodeSyncPointKey);
        const TC::Ptr sync = attribute ? attribute->timecodeValue() : nullptr;
        const TC::Ptr start = node->startTime();
        if (sync && start) {
            setLabel(syncPointLeftLabel, sync->description());
            setLabel(syncPointMidLabel, "Sync Point: " + sync->descriptionWithCalendarFormat("%d %B %Y"));
            // Only the size of the gap is used; the comparisons below choose the word. Sync point
            // 10:00:00 with a start of 09:59:30 gives "Add" and 30 seconds, as the schedule is too
            // short; a start of 10:00:30 gives "Delete" and 30 seconds. An exact hit shows a zero
            // gap in colour 0.
            const double difference = sync->differenceInSecondsTo(*start);
            TC gap;
            gap.setSecondsSinceMidnight(std::fabs(difference));
            if (*sync == *start) setLabel(syncPointRightLabel, gap.description(), 0);
            else if (start->compareToTimecode(*sync) > 0) setLabel(syncPointRightLabel, "Add " + gap.description(), 5);
            else setLabel(syncPointRightLabel, "Delete " + gap.description(), 5);
        }
    }
    if (timecodeView_->mode() == ZUVTimecodeView::NextSyncPointIn) updateTimecode();
}

void PlayerControlController::zuvProjectEventOccured(const ZUVProjectEvent &event) {
    if (!project_) return;
    // The event's string means something different for each type: a track identifier, the key of a
    // changed attribute, the text of a warning or the name of a channel. Read it according to the
    // case, not the variable's name.
    const std::optional<std::string> &track = event.string();
    switch (event.type()) {
    case ZUVProjectEventScheduleTimeChanged:
    case ZUVProjectEventScheduleDayChanged:
        updatePlayingNames(false, true);
        updateTimecode();
        break;
    case ZUVProjectEventScheduleTimeSynced:
        timecodeView_->setDisplayColor(2);
        // Now has nothing to do while the schedule follows along; the event for the lost sync
        // enables it again.
        nowButton->setEnabled(false);
        break;
    case ZUVProjectEventScheduleTimeNotSynced:
        nowButton->setEnabled(true);
        timecodeView_->setDisplayColor(engineOnline(*project_) ? 0 : 3);
        break;
    case ZUVProjectEventNodePlaying:
        // Done once per connection: the flag set by channelConnected is cleared only when a node
        // was found, so an early event without one leaves the request standing for the next.
        if (wantsUpdatedPlaylist_ && !project_->playingContext().empty())
            if (const ZUVProjectNode::Ptr playlist = project_->playingContext().back()->node()) {
                project_->setInspectedNodes({playlist});
                wantsUpdatedPlaylist_ = false;
            }
        updatePlayingNames(true, true);
        updateNextButton();
        // A started live input is no longer the coming one, so starting and finishing share the
        // search for the next.
        [[fallthrough]];
    case ZUVProjectEventNodeFinished:
        if (track == "v0" && isLiveInput(event.node())) updateLiveEvent();
        break;
    case ZUVProjectEventNodeIsOver:
    case ZUVProjectEventNodeIsNotOver:
        if (context_ && event.node() && event.node() == context_->node())
            setLabel(remainingTimeTitle, event.type() == ZUVProjectEventNodeIsOver ? "Over" : "Remaining");
        break;
    case ZUVProjectEventNodeInserted:
    case ZUVProjectEventNodeDeleted:
        // A single insertion or deletion matters only if it is a live input. The events that end a
        // group of changes skip this test and always search again, once for the whole group.
        if (!isLiveInput(event.node())) break;
        [[fallthrough]];
    case ZUVProjectEventMultiNodeInsertingEnds:
    case ZUVProjectEventMultiNodeDeletingEnds:
        if (updateLiveEvent() && timecodeView_->mode() == ZUVTimecodeView::NextLiveEventIn) updateTimecode();
        break;
    case ZUVProjectEventAttributeChanged:
        if (!videoContext_ || !event.attribute() || !event.node()) break;
        // Status 0 on the next node switches the button off directly, without asking
        // updateNextButton, which looks only at nodes and locks.
        if (track == zuvNodePlayStatusKey && event.node() == videoContext_->nextNode() &&
            event.attribute()->integerValue() == 0)
            nextButton->setEnabled(false);
        else if (track == zuvNodeContainerLockedKey) {
            // The lock is reported for the container, whereas the button depends on the nodes
            // inside it. So the playing and next nodes are traced up to their container, and locks
            // on other containers cause no update.
            for (const ZUVProjectNode::Ptr &node : {videoContext_->node(), videoContext_->nextNode()})
                if (node && node->enclosingNodeOfType(ZUVProjectNodeTypeContainer) == event.node()) {
                    updateNextButton();
                    break;
                }
        }
        break;
    case ZUVProjectEventTrackSelectedEnds:
        // Only context_ changes here. Names and times then describe the selected track, while Next
        // still goes by videoContext_. A track without a context leaves context_ null and the
        // labels unchanged.
        if (track) context_ = project_->playingContextForTrack(*track);
        audioTracksLabel->setVisible(track && ZUVProjectNode::trackWithAudio(*track));
        updatePlayingNames(true, true);
        break;
    case ZUVProjectEventMainWindowResized: sizeControls(); break;
    case ZUVProjectEventAudioTracksPlaying:
        setLabel(audioTracksLabel, std::to_string(event.integerValue()) + " Audio Tracks");
        break;
    case ZUVProjectEventScheduleWarning:
        if (track && !track->empty()) setLabel(warningsLabel, *track, 5);
        else setLabel(warningsLabel, kNoWarnings, 4);
        break;
    case ZUVProjectEventChannelConnected: channelConnected(track.value_or(std::string())); break;
    case ZUVProjectEventChannelDisconnected:
        // Forgetting the name means that a later failed connection leaves the popup empty instead
        // of going back to the lost channel.
        currentChannel_.reset();
        connectedLabel()->setTextColor(2);
        channelNamePopup->selectItemAtIndex(-1);
        break;
    case ZUVProjectEventSyncPointChanged: syncPointChanged(event.node()); break;
    case ZUVProjectEventSyncPointReferenceTimecodeChanged: project_->updateSyncPointNode(event.node()); break;
    default: break;
    }
}
