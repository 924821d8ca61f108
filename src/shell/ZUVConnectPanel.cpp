/*
 * Runs a log-in panel with two pages, one to connect and one to manage a list of channels, and
 * leaves the decisions to a delegate. windowDidLoad wires the loaded widgets to the panel, which
 * serves as the target of the buttons, the source of the table's cells and the delegate of the
 * window. Edits in the table go through setObjectValue, which checks them, changes the channel,
 * restarts its probe and tells the delegate. Probes live in connectionCheckers_, at most one for a
 * channel, and probeAnswered takes a probe out before it shows the result. connnect locks the
 * controls and resetGUIWithMessage gives them back, so the two have to be used as a pair.
 */
#include "shell/ZUVConnectPanel.h"

#include "guikit/ZUVCheckbox.h"
#include "guikit/ZUVGUIResources.h"
#include "guikit/ZUVKitPanelWindow.h"
#include "platform/gui/ZUVKeyboardFocus.h"
#include "platform/gui/ZUVWindowAdditions.h"
#include "guikit/ZUVWindowAnimation.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>
#include <mutex>

ZUVConnectPanelDelegate::~ZUVConnectPanelDelegate() = default;
void ZUVConnectPanelDelegate::configureConnectPanel(ZUVConnectPanel &) {}
void ZUVConnectPanelDelegate::connectConnectPanel(ZUVConnectPanel &) {}
void ZUVConnectPanelDelegate::cancelConnectPanel(ZUVConnectPanel &) {}
void ZUVConnectPanelDelegate::quitConnectPanel(ZUVConnectPanel &) {}
void ZUVConnectPanelDelegate::connectPanelDidChangeConnectPopUpSelection(ZUVConnectPanel &) {}
void ZUVConnectPanelDelegate::connectPanelWillShowSettings(ZUVConnectPanel &) {}
void ZUVConnectPanelDelegate::connectPanelDidAddFixChannel(ZUVConnectPanel &, const ZUVConnectPanelChannel::Ptr &) {}
void ZUVConnectPanelDelegate::connectPanelDidRemoveFixChannel(ZUVConnectPanel &, const ZUVConnectPanelChannel::Ptr &) {}
void ZUVConnectPanelDelegate::connectPanelDidChangePropertyOfChannel(ZUVConnectPanel &, int,
                                                                     const ZUVConnectPanelChannel::Ptr &,
                                                                     const zuv::Value &) {}

namespace {

// The list's columns; the delegate's property numbers follow their order.
const char *const kColumnIdentifiers[] = {"active", "name", "hostName", "port", "status"};
// Runs parallel to kColumnIdentifiers: the constructor reads both arrays with one index, so an
// entry added to one needs its partner at the same place in the other.
const char *const kColumnTitles[] = {"Active", "Name", "Host", "Port", "Status"};

QString localized(const char *key) { return QString::fromStdString(ZUVGUIResources::localizedString(key)); }

// The status column's text of a channel status.
QString channelStatusText(int32_t status) {
    // A channel that is not being probed, or has a status not listed here, shows an empty cell.
    switch (status) {
    case ZUVConnectPanelChannel::kStatusConnecting: return localized("!CONNECTING");
    case ZUVConnectPanelChannel::kStatusConnected: return localized("!CONNECTED");
    case ZUVConnectPanelChannel::kStatusNotConnected: return localized("!NOT_CONNECTED");
    case ZUVConnectPanelChannel::kStatusTimeout: return localized("!TIMEOUT");
    default: return QString();
    }
}

// The channel list's model: the active column is a check box, whose state
// the data source keeps as a boolean.
class ChannelListModel : public zuv::gui::TableDataSourceModel {
  public:
    using TableDataSourceModel::TableDataSourceModel;

    // Goes by the column's identifier and not its number, so the check box follows the column if
    // the order changes. An invalid index is no active column.
    bool isActiveColumn(const QModelIndex &index) const {
        const zuv::gui::TableColumn *column = index.isValid() ? tableColumn(index.column()) : nullptr;
        return column && column->identifier() == "active";
    }
    QVariant data(const QModelIndex &index, int role) const override {
        // The check state is not stored apart: it is worked out from the boolean the data source
        // gives as the display value.
        if (role == Qt::CheckStateRole && isActiveColumn(index))
            return TableDataSourceModel::data(index, Qt::DisplayRole).toBool() ? Qt::Checked : Qt::Unchecked;
        return TableDataSourceModel::data(index, role);
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override {
        // The way back: the new check state becomes a plain boolean and goes on as an ordinary
        // edit, so the data source never sees a Qt::CheckState.
        if (role == Qt::CheckStateRole && isActiveColumn(index))
            return TableDataSourceModel::setData(index, value.toInt() == Qt::Checked, Qt::EditRole);
        return TableDataSourceModel::setData(index, value, role);
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override {
        Qt::ItemFlags flags = TableDataSourceModel::flags(index);
        // Without the editable flag a double click opens no text editor over the box. Qt's item
        // delegates toggle a box only where the item is user-checkable.
        if (isActiveColumn(index)) flags = (flags & ~Qt::ItemIsEditable) | Qt::ItemIsUserCheckable;
        return flags;
    }
};

// The active column's check box; a cell the data source makes transparent draws nothing.
class ActiveCell : public ZUVCheckboxCell {
  public:
    using ZUVCheckboxCell::ZUVCheckboxCell;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        // The option is const and the data source may alter it, so the work is done on a copy.
        QStyleOptionViewItem cell(option);
        if (!prepare(cell, index)) return;
        ZUVCheckboxCell::paint(painter, cell, index);
    }
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override {
        QStyleOptionViewItem cell(option);
        // The same test as in paint: a box that is not drawn, as in the add row, cannot be toggled
        // by a click or key either.
        if (!prepare(cell, index)) return false;
        return ZUVCheckboxCell::editorEvent(event, model, cell, index);
    }

  private:
    static bool prepare(QStyleOptionViewItem &cell, const QModelIndex &index) {
        // The indicator is switched on first and willDisplayCell may take it away again. What is
        // left of the flag tells whether the cell has a box. With a model of another kind the box
        // stays.
        cell.features |= QStyleOptionViewItem::HasCheckIndicator;
        if (const auto *model = qobject_cast<const zuv::gui::TableColumnsModel *>(index.model()))
            model->willDisplayCell(cell, index);
        return cell.features & QStyleOptionViewItem::HasCheckIndicator;
    }
};

} // namespace

// ---- the window ---------------------------------------------------------------------------------

ZUVConnectPanelWindowDelegate::~ZUVConnectPanelWindowDelegate() = default;

// Escape goes to the delegate and no further. Other keys, and Escape without a delegate, get the
// base window's handling.
void ZUVConnectPanelWindow::keyPressEvent(QKeyEvent *event) {
    if (event->key() != Qt::Key_Escape || !delegate_) return ZUVWindow::keyPressEvent(event);
    event->accept();
    delegate_->windowEscapeButtonPressed(this);
}

void ZUVConnectPanelWindow::closeEvent(QCloseEvent *event) {
    // An ignored close event leaves the window open. The panel as delegate refuses each time, so
    // the window closes this way only once it has no delegate.
    if (delegate_ && !delegate_->windowShouldClose(this)) return event->ignore();
    ZUVWindow::closeEvent(event);
}

// ---- the panel ----------------------------------------------------------------------------------

void ZUVConnectPanel::registerInterfaceClasses() {
    // The registry is shared by the whole process while each panel's constructor comes through
    // here, so the classes are registered by the first panel alone.
    static std::once_flag once;
    std::call_once(once, [] {
        auto &registry = zuv::gui::ClassRegistry::shared();
        registry.registerClass(
            "ZUVConnectPanelWindow", [](const zuv::gui::Coder &c) { return new ZUVConnectPanelWindow(c); },
            {{"delegate", [](QObject *self, QObject *destination) {
                  // The delegate interface is reached from a QObject by dynamic_cast. A
                  // destination that does not implement it gives null, and the window is then left
                  // without a delegate.
                  if (auto *window = qobject_cast<ZUVConnectPanelWindow *>(self))
                      window->setDelegate(dynamic_cast<ZUVConnectPanelWindowDelegate *>(destination));
              }}});
        // The panel's two pages (a page holder and its pages; the first page shows).
        registry.registerClass("ZUVConnectPanelTabView", [](const zuv::gui::Coder &c) {
            // The stack is made without its pages; windowDidLoad puts them in once the outlets are
            // set.
            auto *tabs = new QStackedWidget;
            zuv::gui::decodeViewKeys(*tabs, c);
            return tabs;
        });
        registry.registerClass("ZUVConnectPanelTabViewItem", [](const zuv::gui::Coder &c) {
            auto *page = new QWidget;
            zuv::gui::decodeViewKeys(*page, c);
            return page;
        });
        registry.registerClass("ZUVTextLabel", [](const zuv::gui::Coder &c) { return new ZUVTextLabel(c); });
        registry.registerClass("ZUVButton", [](const zuv::gui::Coder &c) { return new ZUVButton(c); });
        registry.registerClass("ZUVPopUpButton", [](const zuv::gui::Coder &c) { return new ZUVPopUpButton(c); });
        registry.registerClass("ZUVTextField", [](const zuv::gui::Coder &c) { return new ZUVTextField(c); });
        registry.registerClass("ZUVSecureTextField",
                               [](const zuv::gui::Coder &c) { return new ZUVSecureTextField(c); });
        registry.registerClass("ZUVScrollView", [](const zuv::gui::Coder &c) { return new ZUVScrollView(c); });
        registry.registerClass("ZUVTableView", [](const zuv::gui::Coder &c) { return new ZUVTableView(c); });
    });
}

ZUVConnectPanel::ZUVConnectPanel() : ZUVBaseWindowController("ConnectPanel", ZUVKitPanelWindow::kitBundle()) {
    registerInterfaceClasses();
    // The model and its columns are made with the panel, before there is a table, so that the
    // channel list can be set and reloaded earlier than the window is loaded.
    fixChannelsModel_ = new ChannelListModel(*this, this);
    for (size_t i = 0; i < std::size(kColumnIdentifiers); ++i) {
        auto column = std::make_shared<zuv::gui::TableColumn>(kColumnIdentifiers[i]);
        column->setTitle(tr(kColumnTitles[i]));
        // All but the last column, the status, can be edited. The active column counts as editable
        // here too, but ChannelListModel drops the flag from its cells and offers the check box
        // instead.
        column->setEditable(i + 1 < std::size(kColumnIdentifiers));
        fixChannelsModel_->addTableColumn(column);
    }
}

// Every probe ends with the panel: a late answer reaches nobody.
ZUVConnectPanel::~ZUVConnectPanel() {
    // The probes hold a pointer to this panel as their listener, so they are stopped while it is
    // still whole.
    cancelAllConnectionCheckers();
    // A window that outlives the panel must not pass Escape or a close on to it, so its delegate
    // pointer is cleared.
    if (auto *window = qobject_cast<ZUVConnectPanelWindow *>(isWindowLoaded() ? this->window() : nullptr))
        window->setDelegate(nullptr);
}

void ZUVConnectPanel::declare(zuv::gui::InterfaceOwner &owner) {
    ZUVBaseWindowController::declare(owner);
    // Makes a setter for one outlet. An object of another class is stored as null, and a QPointer
    // turns null when its widget is destroyed, which is why the code tests an outlet before using
    // it. The setters hold references to the panel's fields and are good only as long as the panel
    // lives.
    auto outlet = [&owner]<class T>(const char *name, QPointer<T> &field) {
        owner.outlets[name] = [&field](QObject *object) { field = qobject_cast<T *>(object); };
    };
    outlet("tabView", tabView_);
    outlet("connectTab", connectTab_);
    outlet("settingsTab", settingsTab_);
    outlet("connectPopup", connectPopup_);
    outlet("connectButton", connectButton_);
    outlet("otherButton", otherButton_);
    outlet("statusText", statusText_);
    outlet("userField", userField_);
    outlet("passwordField", passwordField_);
    outlet("settingsButton", settingsButton_);
    outlet("closeSettingsButton", closeSettingsButton_);
    outlet("fixChannelsScrollView", fixChannelsScrollView_);
    outlet("fixChannelsTable", fixChannelsTable_);
    // These names are matched as text with the ones given to setAction in windowDidLoad and with
    // the methods, so the spelling "connnect" has to be the same in all places.
    owner.actions = {"connnect", "otherButtonClicked", "connectPopupSelectionChanged", "showSettings",
                     "closeSettings"};
}

void ZUVConnectPanel::windowDidLoad() {
    // Adding a page to the stack makes the stack its parent. The connect page is chosen by hand so
    // that the panel opens on it whichever page is current.
    if (tabView_) {
        for (QWidget *page : {connectTab_.data(), settingsTab_.data()})
            if (page) tabView_->addWidget(page);
        if (connectTab_) tabView_->setCurrentWidget(connectTab_);
    }
    if (fixChannelsTable_) {
        // The table is the scroll view's document; it scrolls its rows with the kit's scroller.
        if (fixChannelsScrollView_) fixChannelsScrollView_->setWidget(fixChannelsTable_);
        fixChannelsTable_->setVerticalScrollBar(new ZUVScroller(Qt::Vertical));
        // Columns wider together than the panel are reached by scrolling sideways.
        fixChannelsTable_->setHorizontalScrollBar(new ZUVScroller(Qt::Horizontal));
        fixChannelsTable_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        fixChannelsTable_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        // The model comes before the sizing below: the header has no sections to resize until the
        // table has its columns.
        fixChannelsTable_->setModel(fixChannelsModel_);
        fixChannelsTable_->setDelegate(this);
        fixChannelsTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
        // A single click only selects a row, which leaves the selection free for deleting. Editing
        // takes a double click or the platform's edit key.
        fixChannelsTable_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
        fixChannelsTable_->setItemDelegateForColumn(fixChannelsModel_->columnWithIdentifier("active"),
                                                    new ActiveCell(fixChannelsTable_));
        // Each column keeps the width that shows its texts whole; the header's
        // empty end shows the header bitmap.
        fixChannelsTable_->horizontalHeader()->setStretchLastSection(false);
        sizeColumnsToFit();
    }
    // Actions go to the panel by name, as the file would connect them.
    const std::pair<ZUVButton *, const char *> buttons[] = {{connectButton_, "connnect"},
                                                            {otherButton_, "otherButtonClicked"},
                                                            {settingsButton_, "showSettings"},
                                                            {closeSettingsButton_, "closeSettings"}};
    // A button missing from the loaded interface is passed over, and its action can then be
    // reached only from code.
    for (const auto &[button, action] : buttons)
        if (button) {
            button->setTarget(this);
            button->setAction(action);
        }
    if (connectPopup_) {
        connectPopup_->setTarget(this);
        connectPopup_->setAction("connectPopupSelectionChanged");
    }
    // The keyboard's way through the connect page: the log-in first, then the
    // other buttons; Return connects and the user field has the focus.
    QWidget *previous = nullptr;
    // A missing control drops out of the chain without breaking it: the one before it is joined to
    // the next that exists.
    for (QWidget *stop : std::initializer_list<QWidget *>{userField_, passwordField_, connectPopup_, connectButton_,
                                                          otherButton_, settingsButton_}) {
        if (!stop) continue;
        if (previous) QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
    if (userField_) userField_->setFocus(Qt::OtherFocusReason);
    if (QWidget *w = window()) zuv::gui::setDefaultButton(*w, connectButton_);
    // No real type is -1, so the call that follows cannot return early and the newly loaded button
    // gets its label even if the type was already set to quit.
    otherButtonType_ = -1;
    setOtherButtonType(kQuitButton);
    // The delegate is called once the widgets are wired and have their first state, so what it
    // sets here is not overwritten by the steps above.
    if (delegate_) delegate_->configureConnectPanel(*this);
    if (QWidget *w = window()) zuv::gui::centerInScreen(*w);
}

void ZUVConnectPanel::show() {
    QWidget *w = window();
    if (!w) return;
    // A title given to the panel wins over the standard one.
    w->setWindowTitle(title_.isEmpty() ? localized("!CONNECT_TO_CHANNEL") : title_);
    w->show();
    w->raise();
    w->activateWindow();
}

// ---- status -----------------------------------------------------------------------------------

void ZUVConnectPanel::setStatus(const std::string &text) { setStatus(text, 0); }

void ZUVConnectPanel::setStatus(const std::string &text, int color) {
    const QString qtext = QString::fromStdString(text);
    // The colour is kept because resetGUIWithMessage reports a new text with the colour used last.
    statusColor_ = color;
    if (statusText_) {
        statusText_->setLabel(qtext);
        statusText_->setTextColor(unsigned(color));
    }
    // Listeners hear of the status even when the interface has no status label.
    emit statusChanged(qtext, color);
}

std::string ZUVConnectPanel::status() const {
    // The label may be absent, or have no text set; both read as an empty status.
    return statusText_ && statusText_->label() ? statusText_->label()->toStdString() : std::string();
}

// ---- buttons ----------------------------------------------------------------------------------

void ZUVConnectPanel::setOtherButtonType(int type) {
    if (type == otherButtonType_) return;
    otherButtonType_ = type;
    // Any type other than kCancelButton is treated as quit, here and in otherButtonClicked.
    if (otherButton_) otherButton_->setLabel(localized(type == kCancelButton ? "!CANCEL" : "!QUIT"));
}

// Locks the connect page for the time of the attempt. The other button stays usable, so the user
// can still get out.
void ZUVConnectPanel::connnect(QObject *) {
    // Ends any editing in the fields.
    if (QWidget *w = window()) w->setFocus();
    if (connectButton_) connectButton_->setEnabled(false);
    setStatus("");
    if (connectPopup_) connectPopup_->setEnabled(false);
    if (settingsButton_) settingsButton_->setEnabled(false);
    if (userField_) userField_->setEnabled(false);
    if (passwordField_) passwordField_->setEnabled(false);
    // Comes last because the delegate may fail at once and call resetGUIWithMessage. Were the
    // controls disabled after that call, the panel would stay locked.
    if (delegate_) delegate_->connectConnectPanel(*this);
}

void ZUVConnectPanel::otherButtonClicked(QObject *) {
    if (!delegate_) return;
    if (otherButtonType_ == kCancelButton) delegate_->cancelConnectPanel(*this);
    else delegate_->quitConnectPanel(*this);
}

void ZUVConnectPanel::connectPopupSelectionChanged(QObject *) {
    if (delegate_) delegate_->connectPanelDidChangeConnectPopUpSelection(*this);
}

// Undoes the lock set by connnect and shows why the attempt ended. The log-in fields and the
// settings button come back in any case.
void ZUVConnectPanel::resetGUIWithMessage(const std::string &message) {
    // Nothing to connect to: the pop-up and the connect button stay off.
    const bool selected = connectPopup_ && connectPopup_->indexOfSelectedItem() >= 0;
    if (connectButton_) connectButton_->setEnabled(selected);
    if (connectPopup_) connectPopup_->setEnabled(selected);
    // The label is set directly and not through setStatus, which would put the colour back to 0.
    if (statusText_) statusText_->setLabel(QString::fromStdString(message));
    emit statusChanged(QString::fromStdString(message), statusColor_);
    if (settingsButton_) settingsButton_->setEnabled(true);
    if (userField_) userField_->setEnabled(true);
    if (passwordField_) passwordField_->setEnabled(true);
    // With no attempt running there is nothing to cancel, so the button goes back to quit.
    setOtherButtonType(kQuitButton);
}

void ZUVConnectPanel::shake() { ZUVWindowAnimation::shakeWindow(window()); }

// ---- the channel list -------------------------------------------------------------------------

void ZUVConnectPanel::setFixChannels(ChannelList channels) {
    fixChannels_ = std::move(channels);
    reloadChannels();
}

// To be called after a change to the list as a whole: the sizing also moves the add row's span,
// which depends on the number of channels.
void ZUVConnectPanel::reloadChannels() {
    fixChannelsModel_->reloadData();
    sizeColumnsToFit();
}

// Gives each column the largest of its header's width and its cells' widths, then makes room for
// the hint in the add row. It does nothing until the table is loaded.
void ZUVConnectPanel::sizeColumnsToFit() {
    if (!fixChannelsTable_) return;
    QHeaderView *header = fixChannelsTable_->horizontalHeader();
    // A text cell's text sits inside the style's margin on either side; a
    // small gap keeps it clear of the next column's text.
    constexpr int columnGap = 8;
    const int textMargin = fixChannelsTable_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr,
                                                                    fixChannelsTable_) + 1;
    const QFontMetrics metrics(fixChannelsTable_->font());
    // With a text margin of 3, a text 40 wide needs 40 + 6 + 8 = 54.
    const auto cellWidth = [&](const QString &text) {
        return metrics.horizontalAdvance(text) + 2 * textMargin + columnGap;
    };
    const auto &columns = fixChannelsModel_->tableColumns();
    const int count = int(columns.size()), channelRows = int(fixChannels_.size());
    std::vector<int> widths(size_t(count), 0);
    for (int i = 0; i < count; ++i) {
        const zuv::gui::TableColumn &column = *columns[size_t(i)];
        int &width = widths[size_t(i)];
        if (const auto *title = dynamic_cast<const ZUVTableHeaderCell *>(column.headerCell().get()))
            width = int(std::ceil(title->widthToFitTitle()));
        // The size hint is asked for through the base class because QTableView declares its own
        // override protected.
        if (column.identifier() == "active") {
            // A check box: as wide as Qt draws it.
            width = std::max(width, static_cast<const QAbstractItemView &>(*fixChannelsTable_).sizeHintForColumn(i));
            // Skips the text measuring below, which would otherwise reserve room for the boolean
            // written out as a word.
            continue;
        }
        // Runs over the channels only. The add row's hint is left out here, as it would widen the
        // name column by its full length.
        for (int row = 0; row < channelRows; ++row)
            width = std::max(width, cellWidth(objectValue(column, row).toString()));
        // Every status the probes may bring, so that the column keeps its width as they answer.
        if (column.identifier() == "status")
            for (int32_t status = ZUVConnectPanelChannel::kStatusConnecting;
                 status <= ZUVConnectPanelChannel::kStatusTimeout; ++status)
                width = std::max(width, cellWidth(channelStatusText(status)));
    }
    // The add row's hint runs on over the row's empty cells after the name;
    // the name column grows only when even they leave it too little room.
    const int name = fixChannelsModel_->columnWithIdentifier("name");
    // The old span stays at its row number when channels come or go. Left in place, it would cover
    // the cells of a real channel.
    fixChannelsTable_->clearSpans();
    if (name >= 0) {
        // With five columns and the name second, the span covers four cells. A span of a single
        // cell is no span to Qt, hence the test.
        if (name + 1 < count) fixChannelsTable_->setSpan(channelRows, name, 1, count - name);
        int room = 0;
        for (int i = name; i < count; ++i) room += widths[size_t(i)];
        const int hint = cellWidth(objectValue(*columns[size_t(name)], channelRows).toString());
        // If the columns from the name on are 60, 80, 40 and 70 wide, the room is 250. A hint of
        // 280 widens the name column by 30 to 90, and one of 240 changes nothing.
        if (hint > room) widths[size_t(name)] += hint - room;
    }
    for (int i = 0; i < count; ++i) {
        // The width is set on both sides, in the column object and in the header's section, so the
        // two agree.
        columns[size_t(i)]->setWidth(widths[size_t(i)]);
        header->resizeSection(i, widths[size_t(i)]);
    }
}

// Names are compared exactly, so two that differ only in case count as different.
bool ZUVConnectPanel::channelWithNameExists(const std::string &name) const {
    return std::any_of(fixChannels_.begin(), fixChannels_.end(), [&](const auto &c) { return c->name() == name; });
}

// Host and port together mark a connection; the same host may appear again with another port. The
// port is taken in 64 bits so that typed numbers can be compared before they are narrowed.
bool ZUVConnectPanel::channelWithHostNameExists(const std::string &hostName, int64_t port) const {
    return std::any_of(fixChannels_.begin(), fixChannels_.end(),
                       [&](const auto &c) { return int64_t(c->port()) == port && c->hostName() == hostName; });
}

// Looks for the same object and not for equal values. -1 means that the channel is not, or no
// longer, in the list.
int ZUVConnectPanel::rowOfChannel(const ZUVConnectPanelChannel *channel) const {
    for (size_t row = 0; row < fixChannels_.size(); ++row)
        if (fixChannels_[row].get() == channel) return int(row);
    return -1;
}

bool ZUVConnectPanel::isShowingSettings() const {
    return tabView_ && settingsTab_ && tabView_->currentWidget() == settingsTab_;
}

// Changes the page, title, default button and focus inside one flip animation. Nothing turns when
// the window, the stack or the page is missing. The block handed over refers to this call's
// locals, so it is valid only while the call runs.
void ZUVConnectPanel::turnToPage(QWidget *page, int options, const char *titleKey) {
    QWidget *w = window();
    if (!w || !tabView_ || !page) return;
    // Each page has its default button and its first control.
    const bool toList = page == settingsTab_;
    ZUVWindowAnimation::runTransitionWithWindow(w, zuv::gui::WindowTransitionEffect::FlipType, options,
                                                kTransitionDuration, [&] {
                                                    tabView_->setCurrentWidget(page);
                                                    w->setWindowTitle(localized(titleKey));
                                                    zuv::gui::setDefaultButton(
                                                        *w, toList ? closeSettingsButton_ : connectButton_);
                                                    QWidget *first = toList ? static_cast<QWidget *>(fixChannelsTable_)
                                                                            : userField_;
                                                    if (first) first->setFocus(Qt::OtherFocusReason);
                                                });
}

void ZUVConnectPanel::showSettings() {
    // The delegate goes first so that it can still hand over a fresh list with setFixChannels; the
    // reload and the probes below then work on that list.
    if (delegate_) delegate_->connectPanelWillShowSettings(*this);
    setStatus("");
    reloadChannels();
    // Started before the page turns, so the channels already have the connecting status when the
    // list comes into view.
    checkConnectionToAllChannels();
    turnToPage(settingsTab_, zuv::gui::WindowTransitionEffect::FlipLeft, "!MANAGE_CHANNEL_CONNECTIONS");
}

void ZUVConnectPanel::closeSettings() {
    // Channels typed in but never completed go; the delegate never knew them.
    std::erase_if(fixChannels_, [](const auto &channel) { return channel->isNew(); });
    // Also ends the probes of the channels just dropped, which would otherwise be kept alive by
    // their entries in connectionCheckers_.
    cancelAllConnectionCheckers();
    reloadChannels();
    turnToPage(connectTab_, zuv::gui::WindowTransitionEffect::FlipRight, "!CONNECT_TO_CHANNEL");
}

void ZUVConnectPanel::showSettings(QObject *) { showSettings(); }
void ZUVConnectPanel::closeSettings(QObject *) { closeSettings(); }

// Escape steps back one level: from the channel list to the connect page, and from there it acts
// like the other button.
void ZUVConnectPanel::windowEscapeButtonPressed(QWidget *) {
    if (isShowingSettings()) closeSettings();
    else otherButtonClicked(nullptr);
}

// The window never closes by itself. Closing it counts as a click on the other button, and the
// delegate decides what follows.
bool ZUVConnectPanel::windowShouldClose(QWidget *) {
    otherButtonClicked(nullptr);
    return false;
}

void ZUVConnectPanel::updateStatusOfChannel(const ZUVConnectPanelChannel::Ptr &channel) {
    const int row = rowOfChannel(channel.get());
    // An answer may arrive for a channel that setFixChannels has meanwhile taken off the list; it
    // has no cell to redraw.
    if (row < 0) return;
    const QModelIndex index = fixChannelsModel_->index(row, fixChannelsModel_->columnWithIdentifier("status"));
    // Redraws the one cell. A full reload is not needed, as sizeColumnsToFit has already made the
    // column wide enough for the status texts.
    emit fixChannelsModel_->dataChanged(index, index);
}

// ---- the list's rows ----

int ZUVConnectPanel::numberOfRows() const { return int(fixChannels_.size()) + 1; }

// Rows 0 to size - 1 are channels, and the row after them is the add row, which has a hint in its
// name cell and nothing elsewhere. With three channels, row 3 is the add row.
QVariant ZUVConnectPanel::objectValue(const zuv::gui::TableColumn &column, int row) const {
    const QString &id = column.identifier();
    if (row < 0) return {};
    if (size_t(row) >= fixChannels_.size()) return id == "name" ? QVariant(localized("!DOUBLE_CLICK_ADD_CHANNEL")) : QVariant();
    const ZUVConnectPanelChannel &channel = *fixChannels_[size_t(row)];
    if (id == "active") return channel.isActive();
    if (id == "name") return QString::fromStdString(channel.name());
    if (id == "hostName") return QString::fromStdString(channel.hostName());
    // A channel just typed in has port 0 and shows "0" until a port is entered.
    if (id == "port") return uint(channel.port());
    if (id == "status") return channelStatusText(channel.status());
    return {};
}

// Both flags are set or cleared outright, since the option passed in may carry either state.
void ZUVConnectPanel::willDisplayCell(QStyleOptionViewItem &cell, const zuv::gui::TableColumn &column, int row) const {
    const bool addRow = row < 0 || size_t(row) >= fixChannels_.size();
    // The add row takes input in its name cell only, and its active cell shows nothing.
    if (!addRow || column.identifier() == "name") cell.state |= QStyle::State_Enabled;
    else cell.state &= ~QStyle::State_Enabled;
    if (column.identifier() != "active") return;
    if (addRow) cell.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    else cell.features |= QStyleOptionViewItem::HasCheckIndicator;
}

void ZUVConnectPanel::addTypedChannel(const std::string &typed) {
    // If "Studio" and "Studio 2" are taken, the loop ends at "Studio 3". The number is added to
    // the typed text each time, so suffixes do not pile up.
    std::string name = typed;
    // A taken name gets the first free number after a blank.
    for (int n = 2; channelWithNameExists(name); ++n) name = typed + " " + std::to_string(n);
    // The channel starts active, with no host and port 0. Marked as new, it stays unknown to the
    // delegate until setObjectValue finds it complete.
    auto channel = ZUVConnectPanelChannel::create(name, "", 0, true);
    channel->setIsNew(true);
    // In above the add row, whose editor typed the name and closes as the edit ends.
    fixChannelsModel_->insertDataSourceRows(int(fixChannels_.size()), 1, [&] { fixChannels_.push_back(channel); });
    // The add row has moved down by one, so its span has to be laid out again.
    sizeColumnsToFit();
}

// Takes one edited cell. Each branch checks the value before it touches the channel, so a refused
// edit returns false and leaves everything as it was. An accepted one is followed by the sizing,
// the probe and the message to the delegate, in that order.
bool ZUVConnectPanel::setObjectValue(const QVariant &value, const zuv::gui::TableColumn &column, int row) {
    const QString &id = column.identifier();
    if (row < 0) return false;
    if (size_t(row) >= fixChannels_.size()) {
        // Typing in the add row makes a channel unless the text is empty. The result is false even
        // so, because the add row itself took no value; the model has announced the new row on its
        // own.
        if (id == "name" && !value.toString().isEmpty()) addTypedChannel(value.toString().toStdString());
        return false;
    }
    // A copy of the pointer, so the channel stays alive if the delegate replaces the list during
    // the calls below.
    const ZUVConnectPanelChannel::Ptr channel = fixChannels_[size_t(row)];
    const std::string text = value.toString().toStdString();
    zuv::Value oldValue;
    int property = 0;
    if (id == "active") {
        oldValue = zuv::Value(channel->isActive());
        property = ZUVConnectPanelDelegate::kPropertyActive;
        channel->setActive(value.toBool());
    } else if (id == "name") {
        // The search includes this channel itself, so ending an edit with the name unchanged is
        // refused too and the delegate hears nothing.
        if (text.empty() || channelWithNameExists(text)) return false;
        oldValue = zuv::Value(channel->name());
        property = ZUVConnectPanelDelegate::kPropertyName;
        channel->setName(text);
    } else if (id == "hostName") {
        // Also refuses the host the channel already has, which spares a needless new probe.
        if (text.empty() || channelWithHostNameExists(text, channel->port())) return false;
        oldValue = zuv::Value(channel->hostName());
        property = ZUVConnectPanelDelegate::kPropertyHostName;
        channel->setHostName(text);
    } else if (id == "port") {
        bool ok = false;
        // Blanks around the number are accepted: " 9000 " gives 9000. The range is checked on the
        // wide value, since 70000 cast to 16 bits would turn into port 4464.
        const qlonglong port = value.toString().trimmed().toLongLong(&ok);
        // The channel keeps a 16-bit port: one above 65535 is refused like one below 1.
        if (!ok || port < 1 || port > 0xFFFF || channelWithHostNameExists(channel->hostName(), port)) return false;
        oldValue = zuv::Value(int64_t(channel->port()));
        property = ZUVConnectPanelDelegate::kPropertyPort;
        channel->setPort(uint16_t(port));
    } else {
        return false;
    }
    // The columns widen to show the new text whole (a typed channel's port column fits only "0" before).
    sizeColumnsToFit();
    // Only the host and the port decide where a probe goes, so a new name or active state leaves a
    // running one alone.
    if (property == ZUVConnectPanelDelegate::kPropertyHostName || property == ZUVConnectPanelDelegate::kPropertyPort) {
        cancelCheckConnectionToChannel(channel);
        if (channel->channelInfoComplete()) checkConnectionToChannel(channel);
    }
    // The delegate learns of a typed channel once, as an addition, when its details are complete.
    // Edits before that are not reported, and later ones come as property changes with the old
    // value.
    if (!channel->isNew()) {
        if (delegate_) delegate_->connectPanelDidChangePropertyOfChannel(*this, property, channel, oldValue);
    } else if (channel->channelInfoComplete()) {
        // Cleared before the call, so an edit the delegate makes from inside it is reported as a
        // change and not as a second addition.
        channel->setIsNew(false);
        if (delegate_) delegate_->connectPanelDidAddFixChannel(*this, channel);
    }
    return true;
}

void ZUVConnectPanel::deleteItemsInTableView(QAbstractItemView &table) {
    std::vector<int> rows;
    // The add row can be selected like the others but is no channel, so it is left out.
    for (const QModelIndex &index : table.selectionModel()->selectedRows())
        if (size_t(index.row()) < fixChannels_.size()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    // The selected rows are numbers in the list as it was. With A, B, C and rows 1 and 2 selected,
    // B and C are found in the copy; in the shrinking list row 2 would be past the end once B is
    // gone.
    const ChannelList before = fixChannels_;
    for (int row : rows) {
        const ZUVConnectPanelChannel::Ptr channel = before[size_t(row)];
        cancelCheckConnectionToChannel(channel);
        std::erase(fixChannels_, channel);
        // A channel still marked as new was never announced to the delegate, so its removal is not
        // either.
        if (!channel->isNew() && delegate_) delegate_->connectPanelDidRemoveFixChannel(*this, channel);
    }
    reloadChannels();
}

// ---- the probes ----

void ZUVConnectPanel::checkConnectionToChannel(const ZUVConnectPanelChannel::Ptr &channel) {
    // Keeps to one probe for a channel; an earlier one is stopped and replaced.
    cancelCheckConnectionToChannel(channel);
    auto checker = std::make_unique<ZUVConnectionChecker>(channel->hostName(), channel->port(), this);
    // The reference stays good when the pointer moves into the list, because the checker itself
    // does not move.
    ZUVConnectionChecker &started = *checker;
    connectionCheckers_.push_back({std::move(checker), channel});
    channel->setStatus(ZUVConnectPanelChannel::kStatusConnecting);
    // Started last: the entry is already in the list, so even an early answer is found, and the
    // connecting status cannot overwrite its result.
    started.startCheckingWithTimeout(checkTimeout_);
}

void ZUVConnectPanel::checkConnectionToAllChannels() {
    // The loop runs over a copy, so a change to the list while the probes start does not upset it.
    for (const ZUVConnectPanelChannel::Ptr &channel : ChannelList(fixChannels_)) checkConnectionToChannel(channel);
}

// The checker still belongs to connectionCheckers_. The pointer is good only until the probe
// answers or is cancelled; null means that none is running.
ZUVConnectionChecker *ZUVConnectPanel::connectionCheckerForChannel(const ZUVConnectPanelChannel::Ptr &channel) const {
    for (const ConnectionCheck &check : connectionCheckers_)
        if (check.channel == channel) return check.checker.get();
    return nullptr;
}

void ZUVConnectPanel::cancelCheckConnectionToChannel(const ZUVConnectPanelChannel::Ptr &channel) {
    const auto found = std::find_if(connectionCheckers_.begin(), connectionCheckers_.end(),
                                    [&](const ConnectionCheck &check) { return check.channel == channel; });
    // Without a running probe the channel keeps its status, so the result of a finished one stays
    // on show.
    if (found == connectionCheckers_.end()) return;
    found->checker->stopChecking();
    // Frees the checker, so it is stopped first.
    connectionCheckers_.erase(found);
    channel->setStatus(ZUVConnectPanelChannel::kStatusNone);
}

void ZUVConnectPanel::cancelAllConnectionCheckers() {
    // The channels keep the statuses shown.
    const std::vector<ConnectionCheck> stopped = std::move(connectionCheckers_);
    // A vector that was moved from has no guaranteed content. Emptied before the checkers are
    // stopped, it makes probeAnswered ignore any answer that stopping might bring.
    connectionCheckers_.clear();
    for (const ConnectionCheck &check : stopped) check.checker->stopChecking();
}

// The one place where a result reaches a channel, for answers and timeouts alike.
void ZUVConnectPanel::probeAnswered(ZUVConnectionChecker &checker, int32_t status) {
    const auto found = std::find_if(connectionCheckers_.begin(), connectionCheckers_.end(),
                                    [&](const ConnectionCheck &check) { return check.checker.get() == &checker; });
    // A probe dropped meanwhile answers nobody.
    if (found == connectionCheckers_.end()) return;
    // Copied out of the entry, which is gone after the erase.
    const ZUVConnectPanelChannel::Ptr channel = found->channel;
    // The checker is freed here, from its own answer.
    connectionCheckers_.erase(found);
    // The checker no longer exists from here on, so only the channel may be used.
    channel->setStatus(status);
    updateStatusOfChannel(channel);
}

void ZUVConnectPanel::connectionCheckerCanConnect(ZUVConnectionChecker &checker, bool canConnect) {
    probeAnswered(checker, canConnect ? ZUVConnectPanelChannel::kStatusConnected
                                      : ZUVConnectPanelChannel::kStatusNotConnected);
}

// A timeout gets its own status, so the list tells a host that did not answer in time from one
// that could not be connected to.
void ZUVConnectPanel::connectionCheckerTimedOut(ZUVConnectionChecker &checker) {
    probeAnswered(checker, ZUVConnectPanelChannel::kStatusTimeout);
}
