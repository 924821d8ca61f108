// The channel window's new-channel sheet: a new channel from a few answers,
// or the channel bundles of a folder restored into the settings folder.
#include "apps/Dravik/AutomatorChannelWindowNewChannel.h"
#include "apps/Dravik/AutomatorChannelWindowFormat.h"

#include "server/ZUVAutomatorUser.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFolders.h"
#include "guikit2/ZUVGK2PopUpButton.h"
#include "shell/ZUVOperatorAdditions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWindow>

#include <filesystem>
#include <pwd.h>
#include <unistd.h>

// The sheet's widgets are null until buildNewChannelPanel has run, so that call has to come before
// addChannel.
AutomatorChannelWindowNewChannel::AutomatorChannelWindowNewChannel(AutomatorChannelWindowController &window)
    : window_(window) {}

namespace {

// Includes the dot because std::filesystem's extension() returns it too; the same constant builds
// new bundle names and picks the bundles to restore.
constexpr const char *kChannelExtension = ".zuvchannel";

// The logged-in account's name.
std::string userName() {
    // The account database comes first, by effective user id, then the USER variable; without
    // either the name is empty.
    if (const passwd *entry = getpwuid(geteuid()); entry && entry->pw_name) return entry->pw_name;
    const char *name = std::getenv("USER");
    return name ? name : "";
}

// The tag becomes the button's id in the group, which checkedId returns later. The first button
// starts checked, so the list must not be empty.
QButtonGroup *radioGroup(QWidget *parent, QBoxLayout *layout, const std::vector<std::pair<QString, int>> &buttons) {
    auto *group = new QButtonGroup(parent);
    for (const auto &[title, tag] : buttons) {
        auto *button = new QRadioButton(title);
        group->addButton(button, tag);
        layout->addWidget(button);
    }
    group->buttons().front()->setChecked(true);
    return group;
}

} // namespace

std::string AutomatorChannelWindowNewChannel::proposedRepository(QStandardPaths::StandardLocation location,
                                                                 const std::string &folderName) {
    // The user's folder of the kind, where the desktop has one (the home folder itself is none).
    const QString user = QStandardPaths::writableLocation(location);
    std::error_code ignored;
    // With no usable folder for movies, for example, the result is the plain name "Video", which
    // setPathOfPopup then shows as "Video (in the channel)".
    if (!user.isEmpty() && QDir(user) != QDir::home() && std::filesystem::is_directory(user.toStdString(), ignored))
        return user.toStdString();
    return folderName;
}

void AutomatorChannelWindowNewChannel::setPathOfPopup(ZUVGK2PopUpButton &popup,
                                                      const std::optional<std::string> &path) {
    popup.setPath(path ? std::optional<std::filesystem::path>(*path) : std::nullopt);
    // This property is what pathOfPopup reads back; an empty string stands for no path.
    popup.setProperty("path", path ? QString::fromStdString(*path) : QString());
    // A plain name is a folder the new channel's bundle gets.
    if (path && !path->starts_with('/') && popup.numberOfItems() > 1) {
        // Item 0 is the row's title, added when the pop-up was made, and item 1 is the path. A
        // path starting with "/" keeps the text the pop-up gave it.
        popup.itemAtIndex(1)->setText(QString("%1 (in the channel)").arg(QString::fromStdString(*path)));
        popup.selectItemAtIndex(1);
    }
}

std::optional<std::string> AutomatorChannelWindowNewChannel::pathOfPopup(const ZUVGK2PopUpButton &popup) {
    const QString path = popup.property("path").toString();
    return path.isEmpty() ? std::nullopt : std::optional<std::string>(path.toStdString());
}

void AutomatorChannelWindowNewChannel::buildNewChannelPanel() {
    NewChannelPanel &p = newChannel_;
    p.panel = new QDialog(&window_);
    p.panel->setObjectName("newChannelPanel");
    auto *layout = new QVBoxLayout(p.panel);
    auto *modes = new QHBoxLayout;
    // The ids are the modes that updateNewChannelStatus and newChannelDone test. Create comes
    // first and so is the default.
    p.mode = radioGroup(p.panel, modes, {{"Create a new channel", 1}, {"Restore channels from a folder", 0}});
    layout->addLayout(modes);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    auto *kinds = new QHBoxLayout;
    p.type = radioGroup(p.panel, kinds, {{"Playout", 0}, {"Live", 1}});
    form->addRow("Kind:", kinds);
    p.name = new QLineEdit;
    form->addRow("Name:", p.name);
    p.format = new QComboBox;
    for (const QString &title : AutomatorChannelWindowFormat::formatMenuTitles(true))
        if (!title.isEmpty()) p.format->addItem(title);
    // When the list lacks this title, setCurrentText on a list that cannot be edited changes
    // nothing, and the first format stays chosen.
    p.format->setCurrentText("HD 1080i25");
    form->addRow("Format:", p.format);
    p.localMode = new QCheckBox("The engine runs on this computer");
    form->addRow("Local mode:", p.localMode);
    p.masterIP = new QLineEdit;
    form->addRow("Engine host:", p.masterIP);
    p.masterPort = new QLineEdit;
    form->addRow("Engine port:", p.masterPort);
    auto *devices = new QHBoxLayout;
    p.device = radioGroup(p.panel, devices, {{"Video output 1", 0}, {"Video output 2", 1}});
    form->addRow("Output device:", devices);
    // Builds one labelled folder row. The references it captures are used only while this method
    // runs; the menu handler below lives longer and so captures by value.
    const auto pathRow = [&](const QString &title, const char *name, const std::optional<std::string> &path,
                             bool folder) {
        auto *popup = new ZUVGK2PopUpButton;
        popup->setObjectName(name);
        popup->addItemWithTitle(title);
        setPathOfPopup(*popup, path);
        QPointer<ZUVGK2PopUpButton> chooser(popup);
        // Queued, so the handler runs from the event loop after the menu's signal has been dealt
        // with. The pop-up may be gone by then, hence the guarded pointer.
        connect(popup->itemMenu(), &QMenu::triggered, this, [chooser, folder] {
            if (!chooser) return;
            // The chooser starts from the current choice: a full path such as "/media/clips" is
            // used as it is, a plain name such as "Video" starts in the home folder, and no path
            // starts in the documents folder.
            const std::optional<std::string> base = pathOfPopup(*chooser);
            const auto chosen = chooser->selectPathFromBasePath(
                base && base->starts_with('/') ? *base
                : base                         ? zuv::folders::homeFolder()
                                               : zuv::folders::expandTildeInPath("~/Documents"),
                folder, {});
            // After a cancelled choice the old path is set once more, so the pop-up shows it again
            // instead of the menu item just clicked.
            if (chosen) setPathOfPopup(*chooser, chosen->string());
            else setPathOfPopup(*chooser, pathOfPopup(*chooser));
        }, Qt::QueuedConnection);
        form->addRow(title + ":", popup);
        return popup;
    };
    p.video = pathRow("Video", "newChannelVideoRepository", proposedRepository(QStandardPaths::MoviesLocation, "Video"),
                      true);
    p.graphic = pathRow("Graphics", "newChannelGraphicRepository",
                        proposedRepository(QStandardPaths::PicturesLocation, "Graphics"), true);
    p.playlist = pathRow("Playlists", "newChannelPlaylistRepository",
                         window_.safeFolderURL("~/Documents/Playlists"), true);
    p.audio = pathRow("Audio", "newChannelAudioRepository", proposedRepository(QStandardPaths::MusicLocation, "Audio"),
                      true);
    p.workflow = pathRow("Workflows", "newChannelWorkflowRepository",
                         window_.safeFolderURL("~/Documents/Workflows"), true);
    p.restore = pathRow("Restore from", "newChannelRestore", zuv::folders::expandTildeInPath("~/Documents"), true);
    // The second callback passes code 0, which newChannelPanelDidEnd takes as a cancel: it hides
    // the sheet and creates nothing.
    window_.addSheetButtons(
        *p.panel, *layout, [this](QObject *button) { newChannelDone(button); },
        [this] { newChannelPanelDidEnd(0); });
    // Both signals come from user clicks, not from changes made in code, so code that sets these
    // buttons has to call updateNewChannelStatus itself.
    connect(p.mode, &QButtonGroup::idClicked, this, [this] { newChannelSelectMode(); });
    connect(p.localMode, &QCheckBox::clicked, this, [this] { newChannelSelectMode(); });
}

void AutomatorChannelWindowNewChannel::addChannel() {
    NewChannelPanel &p = newChannel_;
    // The name and local mode are reset here; the mode, kind, format and paths keep what was last
    // chosen.
    p.name->clear();
    p.localMode->setChecked(true);
    // setChecked does not emit clicked, so the enabled state, host and port are brought up to date
    // by hand.
    updateNewChannelStatus();
    window_.beginSheet(*p.panel);
}

void AutomatorChannelWindowNewChannel::newChannelSelectMode() {
    updateNewChannelStatus();
}

// Derives the enabled state from the two switches. The host and port can be edited only when a
// channel is created and its engine runs elsewhere; the restore folder only when nothing is
// created.
void AutomatorChannelWindowNewChannel::updateNewChannelStatus() {
    NewChannelPanel &p = newChannel_;
    const bool create = p.mode->checkedId() == 1, local = p.localMode->isChecked();
    for (QAbstractButton *button : p.type->buttons())
        button->setEnabled(create);
    for (QWidget *control : std::initializer_list<QWidget *>{p.name, p.format, p.localMode, p.video, p.graphic})
        control->setEnabled(create);
    p.masterIP->setEnabled(create && !local);
    p.masterPort->setEnabled(create && !local);
    // Overwrites whatever was typed, with a port asked for anew each time. When local mode is
    // switched off, the text stays as a starting point for editing.
    if (local) {
        p.masterIP->setText("localhost");
        p.masterPort->setText(QString::number(window_.automator().nextAvailableClientPort()));
    }
    p.restore->setEnabled(!create);
}

void AutomatorChannelWindowNewChannel::newChannelDone(QObject *sender) {
    NewChannelPanel &p = newChannel_;
    const int tag = sender ? sender->property("tag").toInt() : 0;
    // Restore mode and the other buttons skip the name checks, as no new name is used there.
    if (tag == 1 && p.mode->checkedId() == 1) {
        const QString name = p.name->text();
        // Returning through this leaves the sheet open with its input, because neither setResult
        // nor newChannelPanelDidEnd is reached. Once the alert is answered, the name field gets
        // the focus.
        const auto refuse = [&](const QString &message, const QString &text) {
            QPointer<AutomatorChannelWindowNewChannel> self(this);
            window_.showAlertSheet(message, "Ok", QString(), text, 0, [self](int64_t) {
                if (self) self->newChannel_.name->setFocus(); // newChannelNameAlertDidEnd
            });
        };
        if (name.isEmpty()) return refuse("No channel name", "Please enter a valid name for the new channel.");
        // The name becomes the bundle's folder name in the settings folder.
        if (name.contains('/') || name == "." || name == "..")
            return refuse("Invalid channel name", "A channel name cannot contain \"/\". Please enter a different name.");
        // The comparison is exact, so names that differ only in case or in spaces count as
        // different.
        for (const ZUVAutomator::Channel &channel : window_.automator().channels())
            if (channel->name() == name.toStdString())
                return refuse("Channel name already exists",
                              QString("A channel with the name \"%1\" is already defined. Please enter a different name.")
                                  .arg(name));
    }
    p.panel->setResult(1); // ended by a button
    newChannelPanelDidEnd(tag);
}

void AutomatorChannelWindowNewChannel::newChannelPanelDidEnd(int64_t returnCode) {
    NewChannelPanel &p = newChannel_;
    p.panel->hide();
    // Any code but 1 is a cancel.
    if (returnCode != 1) return;
    if (p.mode->checkedId() != 1) return restoreChannelsFromPath(pathOfPopup(*p.restore));

    ZUVAutomatorChannel::NewChannelAttributes attributes;
    // Kept for the end of the method, where it picks the client application to start.
    const int32_t kind = p.type->checkedId();
    attributes.channelType = kind;
    attributes.format = p.format->currentText().toStdString();
    // A plain name is passed on as it stands and a full path as a full path; a pop-up without a
    // path leaves the attribute empty.
    attributes.videoRepository = pathOfPopup(*p.video);
    attributes.graphicRepository = pathOfPopup(*p.graphic);
    attributes.playlistRepository = pathOfPopup(*p.playlist);
    attributes.audioRepository = pathOfPopup(*p.audio);
    attributes.workflowRepository = pathOfPopup(*p.workflow);
    attributes.defaultUser = ZUVAutomatorUser::initWithName(userName());
    attributes.defaultUser->setRights(1);
    // Without a host, the host, port and device all stay at their defaults. In local mode the host
    // is "localhost", so all three are set. A port text that is not a number becomes 0.
    if (!p.masterIP->text().isEmpty()) {
        attributes.masterIP = p.masterIP->text().toStdString();
        attributes.masterPort = p.masterPort->text().toInt();
        attributes.masterDevice = p.device->checkedId();
    }
    const std::string name = p.name->text().toStdString();
    std::string error;
    // The name "News" gives the folder "News.zuvchannel" inside the settings folder. The name
    // checks in newChannelDone keep the path from leading elsewhere, so this must not be reached
    // in create mode without them.
    const std::optional<std::string> bundle = ZUVAutomatorChannel::createNewChannelAtPath(
        (std::filesystem::path(window_.automator().path()) / (name + kChannelExtension)).string(), attributes,
        &error);
    if (!bundle) {
        ZUVCSLogLevel(kZUVLogError, "Cannot create the channel %s: %s", name.c_str(), error.c_str());
        window_.showAlertSheet("Channel error", "Ok", QString(),
                               QString("The channel \"%1\" could not be created: %2")
                                   .arg(p.name->text(), QString::fromStdString(error)),
                               2, nullptr);
        return;
    }
    // Takes the bundle's folder name, such as "News.zuvchannel", not the full path that
    // createNewChannelAtPath returned.
    const ZUVAutomator::Channel channel = window_.automator().addChannelAtPath(
        std::filesystem::path(*bundle).filename().string(), nullptr, nullptr, nullptr);
    if (!channel) return;
    // The server gave the channel its port: stored now, the port stays the one the channel's row shows.
    channel->saveConfig();
    window_.startChannel(channel);
    window_.reloadChannelsSelectingChannel(channel);
    // With the engine on another host no application is started on this computer.
    if (!p.localMode->isChecked()) return;
    std::string startError;
    // A negative result is a failure. It is logged and nothing more: the channel exists by now and
    // stays, and the client below is still tried.
    if (zuv::startApplicationWithName("Cendro", {}, &startError) < 0)
        ZUVCSLogLevel(kZUVLogError, "Cannot start Cendro: %s", startError.c_str());
    // Kind 1 is live and 0 is playout; any other id, such as the -1 of a group with nothing
    // checked, starts no client.
    const char *client = kind == 1 ? "Astrel" : kind == 0 ? "Borvel" : nullptr;
    if (client && zuv::startApplicationWithName(client, {"autoconnect"}, &startError) < 0)
        ZUVCSLogLevel(kZUVLogError, "Cannot start %s: %s", client, startError.c_str());
}

void AutomatorChannelWindowNewChannel::restoreChannelsFromPath(const std::optional<std::string> &path) {
    namespace fs = std::filesystem;
    if (!path) return;
    std::error_code ignored;
    // A folder that cannot be listed counts as empty: nothing is copied, but the channels already
    // here are still loaded and started below.
    for (const std::string &entry : zuv::folders::listFolder(*path).value_or(std::vector<std::string>())) {
        // The entry keeps its name, so "News.zuvchannel" is skipped when the settings folder has
        // that name already. symlink_status looks at a link itself, so a link to a folder is no
        // directory here, and even a dangling link at the target counts as a name in use.
        const fs::path source = fs::path(*path) / entry,
                       target = fs::path(window_.automator().path()) / entry;
        // Plain folders only: never through a symbolic link, never over a name already there.
        if (source.extension() != kChannelExtension || !fs::is_directory(fs::symlink_status(source, ignored)) ||
            fs::exists(fs::symlink_status(target, ignored)))
            continue;
        // One error code per entry: a failed copy is logged and the loop goes on with the next
        // bundle. Symbolic links inside a bundle are left out.
        std::error_code error;
        fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::skip_symlinks, error);
        if (error) ZUVCSLog("Error copying channel %s: %s", entry.c_str(), error.message().c_str());
    }
    // Loading comes after all the copying, so that the restored bundles are found.
    window_.automator().load();
    for (const ZUVAutomator::Channel &channel : window_.automator().channels())
        channel->start();
    // The table has to show the new rows before the first one can be selected.
    window_.channelTable().reloadData();
    window_.selectFirstChannel();
}
