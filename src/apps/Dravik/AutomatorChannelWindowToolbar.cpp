// The toolbar's channel commands (a new channel, an offline copy of the
// selected one), its new-layer pop-up and its playlists control.
#include "apps/Dravik/AutomatorChannelWindowToolbar.h"
#include "apps/Dravik/AutomatorChannelWindowNewChannel.h"
#include "apps/Dravik/AutomatorChannelWindowPlaylists.h"

#include <QComboBox>
#include <QStandardItemModel>
#include <QToolBar>

#include <filesystem>

AutomatorChannelWindowToolbar::AutomatorChannelWindowToolbar(AutomatorChannelWindowController &window)
    : window_(window) {}

namespace {

constexpr int kChannelsTag = 0, kNewLayerTag = 1;

} // namespace

void AutomatorChannelWindowToolbar::buildToolbarCommands(QToolBar &toolbar) {
    toolbarChannels_ = new ZUVGK2SegmentedControl;
    toolbarChannels_->setObjectName("toolbarChannels");
    toolbarChannels_->setProperty("tag", kChannelsTag);
    toolbarChannels_->setSegmentCount(2);
    toolbarChannels_->setLabel("New", 0);
    toolbarChannels_->setLabel("Offline Copy", 1);
    toolbarChannels_->setWidth(48, 0);
    toolbarChannels_->setWidth(90, 1);
    toolbarChannels_->setTargetAction({&window_, "onToolbarButton"});
    toolbar.insertWidget(toolbar.actions().value(0), toolbarChannels_);

    channelNewLayer_ = new QComboBox;
    channelNewLayer_->setObjectName("channelNewLayer");
    channelNewLayer_->setProperty("tag", kNewLayerTag);
    for (const char *title : {"New Layer", "Video", "Graphic", "Event", "Audio"})
        channelNewLayer_->addItem(title);
    connect(channelNewLayer_, &QComboBox::activated, this,
            [this] { window_.onToolbarButton(channelNewLayer_); });
    toolbar.insertWidget(toolbar.actions().value(1), channelNewLayer_);

    toolbarPlaylists_ = new ZUVGK2SegmentedControl;
    toolbarPlaylists_->setObjectName("toolbarPlaylists");
    toolbarPlaylists_->setSegmentCount(2);
    toolbarPlaylists_->setLabel("Import", 0);
    toolbarPlaylists_->setLabel("Export", 1);
    toolbarPlaylists_->setWidth(60, 0);
    toolbarPlaylists_->setWidth(60, 1);
    toolbarPlaylists_->setTargetAction({&window_.playlistsSheets(), "importExportPlaylist"});
    toolbar.addWidget(toolbarPlaylists_);
}

bool AutomatorChannelWindowToolbar::onToolbarCommand(QObject *sender) {
    if (sender == toolbarChannels_) {
        const int segment = toolbarChannels_->selectedSegment();
        toolbarChannels_->setSelected(false, segment); // momentary
        if (segment == 0) window_.newChannelSheet().addChannel();
        if (segment == 1) addOfflineCopyOfSelectedChannel();
        return true;
    }
    if (sender != channelNewLayer_) return false;
    const int item = channelNewLayer_->currentIndex();
    channelNewLayer_->setCurrentIndex(0);
    ZUVAutomatorChannel *channel = window_.selectedChannel().get();
    if (!channel) return true;
    switch (item) {
    case 1: channel->addVideoTrack(); break;
    case 2: channel->addGraphicTrack(); break;
    case 3: channel->addEventTrack(); break;
    case 4: channel->addAudioTrack(); break;
    default: break; // the title
    }
    channel->saveConfig();
    window_.tracksTable().reloadData();
    updateTrackStatus();
    return true;
}

ZUVAutomator::Channel AutomatorChannelWindowToolbar::addOfflineCopyOfSelectedChannel() {
    if (!window_.selectedChannel()) return nullptr;
    std::filesystem::path path = window_.selectedChannel()->path();
    path.replace_extension();
    path += " (offline).zuvchannel";
    ZUVAutomator::Channel copy = window_.selectedChannel()->offlineChannelAtPath(path.string());
    if (!copy) return nullptr;
    window_.startChannel(copy);
    window_.automator().addChannel(copy);
    return copy;
}

void AutomatorChannelWindowToolbar::updateTrackStatus() {
    for (int item = 1; item <= 4; ++item)
        if (auto *model = qobject_cast<QStandardItemModel *>(channelNewLayer_->model()))
            if (QStandardItem *entry = model->item(item)) entry->setEnabled(true);
    channelNewLayer_->setEnabled(window_.authorized() && window_.selectedChannel());
    toolbarChannels_->setEnabled(window_.authorized(), 0);
    toolbarChannels_->setEnabled(window_.authorized() && window_.selectedChannel(), 1);
}
