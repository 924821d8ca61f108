/*
 * Drives the connect panel: it fills the pop-up with extended options and channels, starts a
 * connection to the chosen entry and shows how that goes. Panel events come in as delegate calls,
 * change the active channels and the user defaults, and end in a rebuilt pop-up or a new or
 * dropped client. The titles in popupTitles_ and the active fix channels are two parallel lists
 * that must change together, because a pop-up index is turned back into a channel by position.
 * Dropping the client before showing a message is what silences late errors from it.
 */
#include "shell/ChannelConnectController.h"

#include "guikit/ZUVGUIResources.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QCoreApplication>
#include <QLineEdit>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>

void ChannelConnectControllerDelegate::channelConnectDidQuit(ChannelConnectController &) {}
void ChannelConnectControllerDelegate::channelConnectSelectExtendedOption(ChannelConnectController &,
                                                                          const std::string &, int) {}

namespace {

std::string localized(const std::string &key) { return ZUVGUIResources::localizedString(key); }

// A localised format with one integer: its "%i" (or "%d") becomes the number.
// The text is never handed to printf, so a translated text cannot misuse it.
std::string formatWithInteger(const std::string &format, long long number) {
    // The first "%i" is replaced, or the first "%d" when there is no "%i"; a text with neither
    // comes back unchanged. "retry %i" with 3 gives "retry 3".
    std::string text = format;
    size_t at = text.find("%i");
    if (at == std::string::npos) at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(number));
    return text;
}

std::string connectErrorReason(int code) {
    switch (code) {
    case ZUVNetworkClient::kConnectErrorNoStreams: return localized("!HOST_NOT_REACHABLE");
    case ZUVNetworkClient::kConnectErrorRefused: return localized("!CONNECTION_REFUSED");
    case ZUVNetworkClient::kConnectErrorTimedOut: return localized("!TIMED_OUT");
    default: return localized("!UNKNOWN_CONNECTION_ERROR");
    }
}

std::string loginNameOfCurrentUser() {
    // getpwuid gives null when the user id has no entry; the name is then empty.
    const passwd *entry = getpwuid(getuid());
    return entry && entry->pw_name ? entry->pw_name : "";
}

// Erases one entry at most: two channels may share a name, and each has a title of its own.
void eraseFirst(std::vector<std::string> &titles, const std::string &title) {
    auto it = std::find(titles.begin(), titles.end(), title);
    if (it != titles.end()) titles.erase(it);
}

} // namespace

ChannelConnectController::ChannelConnectController(zuv::UserDefaults &defaults,
                                                   ChannelConnectControllerDelegate *delegate,
                                                   const std::optional<std::vector<std::string>> &extendedOptions,
                                                   const std::optional<std::string> &initialStatus,
                                                   const std::vector<std::string> &arguments)
    : ChannelConnectBrowser(defaults) {
    setDelegate(delegate);
    popupTitles_[kPopupExtendedOptions] = extendedOptions.value_or(std::vector<std::string>());
    popupTitles_[kPopupFixChannels] = {};
    popupTitles_[kPopupBonjourChannels] = {};
    connectPanel_ = std::make_unique<ZUVConnectPanel>();
    // connectPanel_ is already assigned at this point, because the panel's events are handled by
    // methods that go through it.
    connectPanel_->setDelegate(this);
    connectPanel_->show();
    if (initialStatus) connectPanel_->setStatus(*initialStatus, kInitialStatusColor);

    if (std::find(arguments.begin(), arguments.end(), "autoconnect") != arguments.end()) {
        auto local = ZUVConnectPanelChannel::channelWithDictionaryRepresentation(
            ZUVConnectPanelChannel::localHostChannelDictionaryRepresentation());
        // The pop-up lists the channel too, so that its titles stay in step
        // with the active channels they stand for.
        insertActiveFixChannel(0, local);
        // The title goes to the front to match index 0 above. With two extended options this
        // channel is pop-up entry 2, which connectConnectPanel maps back to active channel 0.
        auto &fixTitles = popupTitles_[kPopupFixChannels];
        fixTitles.insert(fixTitles.begin(), local->name());
        updateConnectPopup();
        connectToFixChannel(local);
    }
}

ChannelConnectController::~ChannelConnectController() {
    // The base version is enough here: our own adds something just for a new client, not for null.
    // The panel outlives this body as a member, so it is then told to forget the controller.
    ChannelConnectBrowser::setNetClient(nullptr);
    connectPanel_->setDelegate(nullptr);
}

std::vector<std::string> ChannelConnectController::processArguments() {
    std::vector<std::string> arguments;
    const QStringList all = QCoreApplication::arguments();
    // Starts at 1 to leave out the program's name.
    for (qsizetype i = 1; i < all.size(); ++i) arguments.push_back(all[i].toStdString());
    return arguments;
}

void ChannelConnectController::setDelegate(ChannelConnectControllerDelegate *delegate) {
    // The pointer is held here and in the base class; both are set together so that they name the
    // same delegate.
    delegate_ = delegate;
    ChannelConnectBrowser::setDelegate(delegate);
}

// ---- the pop-up and the channel lists -------------------------------------------------------

void ChannelConnectController::updateConnectPopup() {
    ZUVPopUpButton *popup = connectPanel_->connectPopup();
    if (!popup) return;
    // Read before the entries are removed. The selection is restored by title, since an index may
    // mean another entry once the lists have changed.
    const std::optional<QString> selected = popup->titleOfSelectedItem();
    popup->removeAllItems();
    QStringList titles;
    // connectConnectPanel relies on this order: options first, then fix channels. Another order
    // would make it connect to the wrong entry.
    for (const char *list : {kPopupExtendedOptions, kPopupFixChannels, kPopupBonjourChannels})
        for (const std::string &title : popupTitles_[list]) titles.push_back(QString::fromStdString(title));
    popup->addItemsWithTitles(titles);
    if (selected) popup->selectItemWithTitle(*selected);
    // With nothing selected there is nothing to connect to, so the pop-up and the connect button
    // are both disabled.
    const bool any = popup->indexOfSelectedItem() >= 0;
    popup->setEnabled(any);
    connectPanel_->connectButton()->setEnabled(any);
}

void ChannelConnectController::synchronizeFixChannelsFromConnectPanelToUserDefaults() {
    zuv::Value::Array list;
    // The panel's list replaces the stored one as a whole; nothing is merged with what the
    // defaults held.
    for (const auto &channel : connectPanel_->fixChannels()) list.push_back(channel->dictionaryRepresentation());
    defaults_.set(kFixChannelsKey, zuv::Value(std::move(list)));
    defaults_.synchronize();
}

ChannelConnectBrowser::ChannelList ChannelConnectController::synchronizeFixChannelsFromUserDefaultsToConnectPanel() {
    ChannelList all = ChannelConnectBrowser::synchronizeFixChannelsFromUserDefaultsToConnectPanel();
    connectPanel_->setFixChannels(all);
    return all;
}

void ChannelConnectController::addFixChannel(const ZUVConnectPanelChannel::Ptr &channel) {
    if (!channel) return;
    ChannelConnectBrowser::addFixChannel(channel);
    popupTitles_[kPopupFixChannels].push_back(channel->name());
    updateConnectPopup();
}

void ChannelConnectController::removeFixChannel(const ZUVConnectPanelChannel::Ptr &channel) {
    // Uses the channel's present name as the title to erase. After a rename the pop-up still has
    // the old one, so that case calls removeActiveFixChannel directly.
    if (channel) removeActiveFixChannel(channel, channel->name());
}

// Takes the channel off the active list and its title off the pop-up. A
// channel that was not active has no title there, though another channel may
// have the same name: then the pop-up stays as it is.
void ChannelConnectController::removeActiveFixChannel(const ZUVConnectPanelChannel::Ptr &channel,
                                                      const std::string &title) {
    const ChannelList &active = activeFixChannels();
    // Compares pointers, not names, and must come before the removal below, which takes the
    // channel off this list.
    if (std::find(active.begin(), active.end(), channel) == active.end()) return;
    ChannelConnectBrowser::removeFixChannel(channel);
    eraseFirst(popupTitles_[kPopupFixChannels], title);
    updateConnectPopup();
}

// ---- the client -------------------------------------------------------------------------------

void ChannelConnectController::setNetClient(ZUVNetworkClient::Ptr client) {
    // Worked out before the move below empties the pointer. Setting the same client again, or
    // null, leaves user and password as they are; a new client gets what the panel's fields hold
    // at this moment.
    const bool newClient = client && client != netClient();
    ChannelConnectBrowser::setNetClient(std::move(client));
    if (newClient) {
        setUser(connectPanel_->userField()->text().toStdString());
        setPassword(connectPanel_->passwordField()->text().toStdString());
    }
}

void ChannelConnectController::connectToFixChannel(const ZUVConnectPanelChannel::Ptr &channel) {
    // Set before connecting, so that a message shown during the connect call is not overwritten by
    // this one.
    connectPanel_->setStatus(localized("!CONNECTING"));
    ChannelConnectBrowser::connectToFixChannel(channel);
}

void ChannelConnectController::resetGUIWithMessage(const std::string &message) {
    // The client goes first: a late error from it then fails the comparison in
    // networkClientConnectError and cannot replace the message.
    setNetClient(nullptr);
    connectPanel_->resetGUIWithMessage(message);
}

// Takes a localisation key, whereas resetGUIWithMessage shows its text as given.
void ChannelConnectController::refuseWithMessage(const std::string &key) {
    resetGUIWithMessage(localized(key));
    connectPanel_->shake();
}

void ChannelConnectController::notAuthorized() { refuseWithMessage("!USER_NOT_AUTHORIZED"); }
void ChannelConnectController::notRegistered() { refuseWithMessage("!UI_NOT_AUTHORIZED"); }
void ChannelConnectController::wrongFormatBorvel() { refuseWithMessage("!WRONG_FORMAT_BORVEL"); }
void ChannelConnectController::wrongFormatAstrel() { refuseWithMessage("!WRONG_FORMAT_ASTREL"); }

void ChannelConnectController::networkClientConnectError(const ClientPtr &client, int code, bool willRetry) {
    if (client != netClient()) return; // a dropped client's last attempt
    const std::string reason = connectErrorReason(code);
    if (willRetry) {
        // The client is kept while it retries. The count shown is one higher than the attempts so
        // far: 0 attempts shows 1.
        connectPanel_->setStatus(reason + formatWithInteger(localized("!CONNECTION_RETRY"), client->retryAttempts() + 1));
        return;
    }
    resetGUIWithMessage(reason);
    connectPanel_->setOtherButtonType(ZUVConnectPanel::kQuitButton);
}

// ---- the panel's events -------------------------------------------------------------------------

void ChannelConnectController::configureConnectPanel(ZUVConnectPanel &panel) {
    // The channels are loaded before the pop-up is rebuilt, and both come before the stored title
    // is selected, which needs its entry to be there.
    synchronizeFixChannelsFromUserDefaultsToConnectPanel();
    updateConnectPopup();
    std::string user = defaults_.string(kLastUserKey);
    if (user.empty()) user = loginNameOfCurrentUser();
    panel.userField()->setText(QString::fromStdString(user));
    if (std::optional<zuv::Value> channelName = defaults_.object(kChannelNameKey)) {
        panel.connectPopup()->selectItemWithTitle(QString::fromStdString(channelName->toString()));
    }
}

void ChannelConnectController::connectConnectPanel(ZUVConnectPanel &panel) {
    // Turns the pop-up index back into an entry. With two options and three active channels, index
    // 1 is the second option, index 3 is the second channel, and index 5 matches neither, so
    // nothing is connected. The same holds for -1, no selection.
    const int index = int(panel.connectPopup()->indexOfSelectedItem());
    const std::vector<std::string> &options = popupTitles_[kPopupExtendedOptions];
    const int optionCount = int(options.size());
    if (index >= 0 && index < optionCount) {
        if (delegate_) delegate_->channelConnectSelectExtendedOption(*this, options[size_t(index)], index);
    } else if (index >= optionCount && size_t(index - optionCount) < activeFixChannels().size()) {
        // Held while connecting: a reset inside the connect may change the list.
        ZUVConnectPanelChannel::Ptr channel = activeFixChannels()[size_t(index - optionCount)];
        connectToFixChannel(channel);
    }
    panel.setOtherButtonType(ZUVConnectPanel::kCancelButton);
    // The user name is stored on connecting, not while typing; configureConnectPanel offers it
    // again.
    defaults_.set(kLastUserKey, zuv::Value(panel.userField()->text().toStdString()));
    defaults_.synchronize();
}

void ChannelConnectController::cancelConnectPanel(ZUVConnectPanel &panel) {
    resetGUIWithMessage("Cancelled,");
    panel.setOtherButtonType(ZUVConnectPanel::kQuitButton);
}

void ChannelConnectController::quitConnectPanel(ZUVConnectPanel &) {
    // The client is dropped before the delegate hears of the quit, and nothing of this object is
    // used after that call.
    setNetClient(nullptr);
    if (delegate_) delegate_->channelConnectDidQuit(*this);
}

void ChannelConnectController::connectPanelDidChangeConnectPopUpSelection(ZUVConnectPanel &panel) {
    // Choosing another entry gives up the connection to the previous one, along with its status
    // text.
    setNetClient(nullptr);
    panel.setStatus("");
    // The title is stored, not the index, and configureConnectPanel selects by it. No selection
    // stores an empty string.
    defaults_.set(kChannelNameKey, zuv::Value(panel.connectPopup()->titleOfSelectedItem().value_or(QString()).toStdString()));
    defaults_.synchronize();
}

void ChannelConnectController::connectPanelWillShowSettings(ZUVConnectPanel &panel) {
    setNetClient(nullptr);
    panel.setStatus("");
}

void ChannelConnectController::connectPanelDidAddFixChannel(ZUVConnectPanel &,
                                                            const ZUVConnectPanelChannel::Ptr &channel) {
    // An inactive channel is saved as well, but gets no pop-up entry until it is made active.
    synchronizeFixChannelsFromConnectPanelToUserDefaults();
    if (channel->isActive()) addFixChannel(channel);
}

void ChannelConnectController::connectPanelDidRemoveFixChannel(ZUVConnectPanel &,
                                                               const ZUVConnectPanelChannel::Ptr &channel) {
    synchronizeFixChannelsFromConnectPanelToUserDefaults();
    // For an inactive channel this changes nothing, as removeActiveFixChannel finds it missing
    // from the active list.
    removeFixChannel(channel);
}

void ChannelConnectController::connectPanelDidChangePropertyOfChannel(ZUVConnectPanel &, int property,
                                                                       const ZUVConnectPanelChannel::Ptr &channel,
                                                                       const zuv::Value &oldValue) {
    // A renamed channel is taken out under its old name and added again under the new one, which
    // moves its title to the end: renaming A to C in A, B gives B, C. An inactive channel has no
    // title to change.
    if (property == kPropertyName && channel->isActive()) {
        removeActiveFixChannel(channel, oldValue.toString());
        addFixChannel(channel);
    } else if (property == kPropertyActive) {
        if (channel->isActive()) addFixChannel(channel);
        else removeFixChannel(channel);
    }
    // Runs for every property, including those that do not touch the pop-up, so each edit reaches
    // the defaults.
    synchronizeFixChannelsFromConnectPanelToUserDefaults();
}
