// ChannelConnectController: the channel login with the connect panel. The
// panel's pop-up offers the application's extended options, then the active
// configured channels, then the channels found as services; connecting shows
// its progress and the reason of every failed attempt in the status line, and
// a refusal resets the panel and shakes it. Edits of the channel list go to
// the user defaults at once. Everything runs on the main thread.
#pragma once

#include "network/ChannelConnectBrowser.h"
#include "shell/ZUVConnectPanel.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ChannelConnectController;

class ZUV_EXPORT ChannelConnectControllerDelegate : public ChannelConnectBrowserDelegate {
  public:
    // The panel's quit button.
    virtual void channelConnectDidQuit(ChannelConnectController &controller);
    // An extended option was chosen in the pop-up and connect pressed.
    virtual void channelConnectSelectExtendedOption(ChannelConnectController &controller, const std::string &title,
                                                    int index);
};

class ZUV_EXPORT ChannelConnectController : public ChannelConnectBrowser, public ZUVConnectPanelDelegate {
  public:
    // The pop-up's three title lists.
    static constexpr const char *kPopupExtendedOptions = "popupExtendedOptions";
    static constexpr const char *kPopupFixChannels = "popupFixChannels";
    static constexpr const char *kPopupBonjourChannels = "popupBonjourChannels";
    // The status colour of the initial status.
    static constexpr int kInitialStatusColor = 5;

    // Shows the panel (with the initial status, when given); with "autoconnect"
    // among the arguments it connects to the local channel at once.
    ChannelConnectController(zuv::UserDefaults &defaults, ChannelConnectControllerDelegate *delegate,
                             const std::optional<std::vector<std::string>> &extendedOptions = std::nullopt,
                             const std::optional<std::string> &initialStatus = std::nullopt,
                             const std::vector<std::string> &arguments = processArguments());
    ~ChannelConnectController() override;

    // The process's arguments (the program itself left out).
    static std::vector<std::string> processArguments();

    void setDelegate(ChannelConnectControllerDelegate *delegate);
    ChannelConnectControllerDelegate *delegate() const { return delegate_; }
    ZUVConnectPanel &connectPanel() const { return *connectPanel_; }
    const std::vector<std::string> &popupTitles(const std::string &list) const { return popupTitles_.at(list); }

    void updateConnectPopup();
    void synchronizeFixChannelsFromConnectPanelToUserDefaults();
    // Drops the current client and lets the panel show the message.
    void resetGUIWithMessage(const std::string &message);

    // ---- the browser ----
    ChannelList synchronizeFixChannelsFromUserDefaultsToConnectPanel() override;
    void addFixChannel(const ZUVConnectPanelChannel::Ptr &channel) override;
    void removeFixChannel(const ZUVConnectPanelChannel::Ptr &channel) override;
    void setNetClient(ZUVNetworkClient::Ptr client) override;
    void connectToFixChannel(const ZUVConnectPanelChannel::Ptr &channel) override;
    void notAuthorized() override;
    void notRegistered() override;
    void wrongFormatBorvel() override;
    void wrongFormatAstrel() override;
    void networkClientConnectError(const ClientPtr &client, int code, bool willRetry) override;

    // ---- the panel ----
    void configureConnectPanel(ZUVConnectPanel &panel) override;
    void connectConnectPanel(ZUVConnectPanel &panel) override;
    void cancelConnectPanel(ZUVConnectPanel &panel) override;
    void quitConnectPanel(ZUVConnectPanel &panel) override;
    void connectPanelDidChangeConnectPopUpSelection(ZUVConnectPanel &panel) override;
    void connectPanelWillShowSettings(ZUVConnectPanel &panel) override;
    void connectPanelDidAddFixChannel(ZUVConnectPanel &panel, const ZUVConnectPanelChannel::Ptr &channel) override;
    void connectPanelDidRemoveFixChannel(ZUVConnectPanel &panel, const ZUVConnectPanelChannel::Ptr &channel) override;
    void connectPanelDidChangePropertyOfChannel(ZUVConnectPanel &panel, int property,
                                                const ZUVConnectPanelChannel::Ptr &channel,
                                                const zuv::Value &oldValue) override;

  private:
    void refuseWithMessage(const std::string &key);
    void removeActiveFixChannel(const ZUVConnectPanelChannel::Ptr &channel, const std::string &title);

    ChannelConnectControllerDelegate *delegate_ = nullptr;
    std::unique_ptr<ZUVConnectPanel> connectPanel_;
    std::map<std::string, std::vector<std::string>> popupTitles_;
};
