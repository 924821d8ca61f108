// The channel window's repository folders: a folder chosen for a new or an
// existing entry is confirmed first and restarts the channel's engines so that
// they take it; a typed path changes the entry quietly. None of these saves:
// the list is written with the channel's next save.
#include "apps/Dravik/AutomatorChannelWindowRepositories.h"

#include "server/ZUVAutomatorRepository.h"

#include <QComboBox>
#include <QFileDialog>
#include <QPointer>

namespace {

QString qs(const std::string &text) {
    return QString::fromStdString(text);
}

} // namespace

AutomatorChannelWindowRepositories::AutomatorChannelWindowRepositories(
    AutomatorChannelWindowController &window)
    : window_(window) {}

// The result of runPanel decides: a cancelled panel and one accepted with nothing selected both
// give nullopt, so callers have a single "no folder" case to test.
std::optional<std::string> AutomatorChannelWindowRepositories::chooseRepository(const std::string &folder) {
    QFileDialog panel(&window_);
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setWindowTitle("Choose Folder");
    panel.setLabelText(QFileDialog::Accept, "Choose");
    panel.setFileMode(QFileDialog::Directory);
    // ShowDirsOnly has an effect only in the Directory file mode, so this option and the mode
    // above belong together.
    panel.setOption(QFileDialog::ShowDirsOnly);
    panel.setDirectory(QString::fromStdString(folder));
    if (window_.runPanel(panel) != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
    return panel.selectedFiles().front().toStdString();
}

// The selected channel is taken before the sheet is shown and kept in the callback, so selecting
// another channel meanwhile does not redirect the restart. The change is moved into the callback
// too, so it must own or guard whatever it uses.
void AutomatorChannelWindowRepositories::updateRepositoryWithBlock(std::function<void()> change) {
    const ZUVAutomator::Channel channel = window_.selectedChannel();
    window_.showAlertSheet(
        "Change Repository Folder", "Cancel", "Change",
        "After changing the repository folder, all engines and interfaces connected to this channel "
        "will be restarted in order to receive the update.\n\nDo you want to change the repository "
        "folder?",
        2, [channel, change = std::move(change)](int64_t code) {
            // Only code 0 goes on; with another code the change is dropped and nothing is touched.
            if (code != 0) return;
            change();
            // The change has to come first, so that the new folder is in place when the channel is
            // told to take it. With no channel selected the change still runs, but nothing is
            // notified.
            if (channel) channel->updatedRepositoryFolder();
        });
}

QComboBox *AutomatorChannelWindowRepositories::repositoryAddPopup(const std::function<void(int type)> &add) {
    auto *popup = new QComboBox;
    // The tag -1 lies outside the type numbers, which start at 0, so the handler can tell this
    // caption from a type.
    popup->addItem("Add…", -1);
    const auto &names = ZUVAutomatorRepository::typeNames();
    // A name's position in typeNames is its type number: the third name is tagged 2, and choosing
    // it calls add(2).
    for (size_t type = 0; type < names.size(); ++type)
        popup->addItem(QString::fromStdString(names[type]), int(type));
    // The activated signal comes from the user's choice and not from setCurrentIndex, so putting
    // the caption back does not run this handler again. The tag is read before that reset, since
    // afterwards it would be -1.
    connect(popup, &QComboBox::activated, this, [popup, add] {
        const int type = popup->currentData().toInt();
        popup->setCurrentIndex(0);
        if (type >= 0) add(type);
    });
    return popup;
}

void AutomatorChannelWindowRepositories::channelAddRepository(int type) {
    const ZUVAutomator::Channel channel = window_.selectedChannel();
    if (!channel) return;
    // A type without a default path starts the panel with an empty folder string.
    const std::optional<std::string> folder =
        chooseRepository(ZUVAutomatorRepository::defaultPathForType(type).value_or(""));
    if (!folder) return;
    // The pointer turns null if this object is destroyed before the answer. The repository is
    // still added to the captured channel then; only the table refresh is skipped, as it is when
    // another channel has been selected.
    QPointer<AutomatorChannelWindowRepositories> self(this);
    updateRepositoryWithBlock([self, channel, type, folder = *folder] {
        channel->addRepository(ZUVAutomatorRepository::repositoryWithType(type, folder));
        if (self && self->window_.selectedChannel() == channel)
            self->window_.channelRepositoryTable().reloadData();
    });
}

void AutomatorChannelWindowRepositories::channelChooseRepository(QWidget *sender) {
    const int row = window_.channelRepositoryTable().rowForView(sender);
    // The row is checked against the list as well as for being negative, because it comes from the
    // table and is about to index the channel's repositories.
    if (row < 0 || !window_.selectedChannel() ||
        size_t(row) >= window_.selectedChannel()->repositories().size())
        return;
    const ZUVAutomatorRepository::Ptr repository = window_.selectedChannel()->repositories()[size_t(row)];
    const std::optional<std::string> folder = chooseRepository(repository->path());
    if (!folder) return;
    QPointer<AutomatorChannelWindowRepositories> self(this);
    const ZUVAutomator::Channel channel = window_.selectedChannel();
    // The repository itself is captured, not its row. After the answer its row is looked up again
    // by identity, so the right cell is redrawn even if the list has changed, and none if the
    // entry has gone.
    updateRepositoryWithBlock([self, channel, repository, folder = *folder] {
        repository->setPath(folder);
        if (!self || self->window_.selectedChannel() != channel) return;
        const auto &list = channel->repositories();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == repository)
                self->window_.channelRepositoryTable().reloadDataForRowIndexes(
                    {int(i)}, {self->window_.channelRepositoryTable().columnWithIdentifier("name")});
    });
}

void AutomatorChannelWindowRepositories::channelSetRepository(QWidget *sender, const QString &text) {
    const int row = window_.channelRepositoryTable().rowForView(sender);
    if (row < 0 || !window_.selectedChannel() ||
        size_t(row) >= window_.selectedChannel()->repositories().size())
        return;
    // The text is stored as typed, with no check that the folder exists, and the table is not
    // reloaded.
    window_.selectedChannel()->repositories()[size_t(row)]->setPath(text.toStdString());
}

// Fills one cell by its column identifier; a cell of another column is left as it is. The set
// callback receives the cell and choose receives its button, so either can be traced back to a row
// with rowForView.
void AutomatorChannelWindowRepositories::fillRepositoryCell(
    AutomatorTablePopupCellView &cell, const ZUVAutomatorRepository::Ptr &repository, bool enabled,
    const std::function<void(QWidget *, const QString &)> &set,
    const std::function<void(QWidget *)> &choose) {
    if (cell.identifier() == "name") {
        cell.setText(qs(repository->path()));
        cell.textField()->setEnabled(enabled);
        cell.setEditable(true);
        connect(&cell, &AutomatorTablePopupCellView::textEdited, this,
                [set, view = &cell](const QString &text) { set(view, text); });
        cell.button()->setText("…");
        cell.button()->setEnabled(enabled);
        connect(cell.button(), &QAbstractButton::clicked, this,
                [choose, button = cell.button()] { choose(button); });
    } else if (cell.identifier() == "type") {
        const auto &names = ZUVAutomatorRepository::typeNames();
        // A type outside the known names shows an empty text instead of indexing past the list:
        // with three names, both -1 and 3 give an empty cell.
        const int32_t type = repository->type();
        cell.setText(type >= 0 && size_t(type) < names.size() ? qs(names[size_t(type)]) : QString());
    }
}
