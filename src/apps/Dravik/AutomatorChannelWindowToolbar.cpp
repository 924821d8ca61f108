// The toolbar's channel commands (a new channel, an offline copy of the
// selected one), its new-layer pop-up and its playlists control.
#include "AutomatorChannelWindowController.h"
#include "AutomatorChannelWindowNewChannel.h"
#include "AutomatorChannelWindowPlaylists.h"

#include <QComboBox>
#include <QStandardItemModel>
#include <QToolBar>

#include <filesystem>

namespace {

constexpr int kChannelsTag = 0, kNewLayerTag = 1;

} // namespace

void AutomatorChannelWindowController::buildToolbarCommands(QToolBar &toolbar) {
    toolbarChannels_ = new ZUVGK2SegmentedControl;
    toolbarChannels_->setObjectName("toolbarChannels");
    toolbarChannels_->setProperty("tag", kChannelsTag);
    toolbarChannels_->setSegmentCount(2);
    toolbarChannels_->setLabel("New", 0);
    toolbarChannels_->setLabel("Offline Copy", 1);
    toolbarChannels_->setWidth(48, 0);
    toolbarChannels_->setWidth(90, 1);
    toolbarChannels_->setTargetAction({this, "onToolbarButton"});
    toolbar.insertWidget(toolbar.actions().value(0), toolbarChannels_);

    channelNewLayer_ = new QComboBox;
    channelNewLayer_->setObjectName("channelNewLayer");
    channelNewLayer_->setProperty("tag", kNewLayerTag);
    for (const char *title : {"New Layer", "Video", "Graphic", "Event", "Audio"})
        channelNewLayer_->addItem(title);
    connect(channelNewLayer_, &QComboBox::activated, this, [this] { onToolbarButton(channelNewLayer_); });
    toolbar.insertWidget(toolbar.actions().value(1), channelNewLayer_);

    toolbarPlaylists_ = new ZUVGK2SegmentedControl;
    toolbarPlaylists_->setObjectName("toolbarPlaylists");
    toolbarPlaylists_->setSegmentCount(2);
    toolbarPlaylists_->setLabel("Import", 0);
    toolbarPlaylists_->setLabel("Export", 1);
    toolbarPlaylists_->setWidth(60, 0);
    toolbarPlaylists_->setWidth(60, 1);
    toolbarPlaylists_->setTargetAction({playlists_.get(), "importExportPlaylist"});
    toolbar.addWidget(toolbarPlaylists_);
}

bool AutomatorChannelWindowController::onToolbarCommand(QObject *sender) {
    if (sender == toolbarChannels_) {
        const int segment = toolbarChannels_->selectedSegment();
        toolbarChannels_->setSelected(false, segment); // momentary
        if (segment == 0) newChannelSheet_->addChannel();
        if (segment == 1) addOfflineCopyOfSelectedChannel();
        return true;
    }
    if (sender != channelNewLayer_) return false;
    const int item = channelNewLayer_->currentIndex();
    channelNewLayer_->setCurrentIndex(0);
    ZUVAutomatorChannel *channel = selectedChannel_.get();
    if (!channel) return true;
    switch (item) {
    case 1: channel->addVideoTrack(); break;
    case 2: channel->addGraphicTrack(); break;
    case 3: channel->addEventTrack(); break;
    case 4: channel->addAudioTrack(); break;
    default: break; // the title
    }
    channel->saveConfig();
    tracksTable_->reloadData();
    updateTrackStatus();
    return true;
}

ZUVAutomator::Channel AutomatorChannelWindowController::addOfflineCopyOfSelectedChannel() {
    if (!selectedChannel_) return nullptr;
    std::filesystem::path path = selectedChannel_->path();
    path.replace_extension();
    path += " (offline).zuvchannel";
    ZUVAutomator::Channel copy = selectedChannel_->offlineChannelAtPath(path.string());
    if (!copy) return nullptr;
    startChannel(copy);
    automator_.addChannel(copy);
    return copy;
}

void AutomatorChannelWindowController::updateTrackStatus() {
    for (int item = 1; item <= 4; ++item)
        if (auto *model = qobject_cast<QStandardItemModel *>(channelNewLayer_->model()))
            if (QStandardItem *entry = model->item(item)) entry->setEnabled(true);
    channelNewLayer_->setEnabled(authorized_ && selectedChannel_);
    toolbarChannels_->setEnabled(authorized_, 0);
    toolbarChannels_->setEnabled(authorized_ && selectedChannel_, 1);
}
