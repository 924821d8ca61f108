#include "ZUVConnectPanel.h"

#include "ZUVGUIResources.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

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
const char *const kColumnTitles[] = {"Active", "Name", "Host", "Port", "Status"};

QString localized(const char *key) { return QString::fromStdString(ZUVGUIResources::localizedString(key)); }

// The status column's text of a channel status.
QString statusText(int32_t status) {
    switch (status) {
    case ZUVConnectPanelChannel::kStatusConnecting: return localized("!CONNECTING");
    case ZUVConnectPanelChannel::kStatusConnected: return localized("!CONNECTED");
    case ZUVConnectPanelChannel::kStatusNotConnected: return localized("!NOT_CONNECTED");
    case ZUVConnectPanelChannel::kStatusTimeout: return localized("!TIMEOUT");
    default: return QString();
    }
}

constexpr int kShakeMilliseconds = 400;
constexpr int kShakeSwings = 3;
constexpr double kShakeAmplitude = 12;

} // namespace

ZUVConnectPanel::ZUVConnectPanel() {
    setWindowTitle(tr("Connect"));

    connectPopup_ = new QComboBox;
    userField_ = new QLineEdit;
    passwordField_ = new QLineEdit;
    passwordField_->setEchoMode(QLineEdit::Password);
    statusLabel_ = new QLabel;
    statusLabel_->setWordWrap(true);
    connectButton_ = new QPushButton(tr("Connect"));
    connectButton_->setDefault(true);
    otherButton_ = new QPushButton;
    settingsButton_ = new QPushButton(tr("Channels\u2026"));

    fixChannelsModel_ = new zuv::gui::TableDataSourceModel(*this, this);
    for (size_t i = 0; i < std::size(kColumnIdentifiers); ++i) {
        auto column = std::make_shared<zuv::gui::TableColumn>(kColumnIdentifiers[i]);
        column->setTitle(tr(kColumnTitles[i]));
        column->setEditable(i + 1 < std::size(kColumnIdentifiers));
        fixChannelsModel_->addTableColumn(column);
    }
    fixChannelsTable_ = new ZUVTableView;
    fixChannelsTable_->setModel(fixChannelsModel_);
    fixChannelsTable_->setDelegate(this);
    fixChannelsTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    fixChannelsTable_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    closeSettingsButton_ = new QPushButton(tr("Done"));
    channelEditor_ = new QWidget;
    auto *editorLayout = new QVBoxLayout(channelEditor_);
    editorLayout->addWidget(fixChannelsTable_);
    auto *editorButtons = new QHBoxLayout;
    editorButtons->addStretch();
    editorButtons->addWidget(closeSettingsButton_);
    editorLayout->addLayout(editorButtons);
    channelEditor_->hide();

    auto *form = new QFormLayout;
    form->addRow(tr("Channel:"), connectPopup_);
    form->addRow(tr("User:"), userField_);
    form->addRow(tr("Password:"), passwordField_);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(settingsButton_);
    buttons->addStretch();
    buttons->addWidget(otherButton_);
    buttons->addWidget(connectButton_);
    connectPage_ = new QWidget;
    auto *connectLayout = new QVBoxLayout(connectPage_);
    connectLayout->setContentsMargins(0, 0, 0, 0);
    connectLayout->addLayout(form);
    connectLayout->addWidget(statusLabel_);
    connectLayout->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(connectPage_);
    layout->addWidget(channelEditor_);

    shakeAnimation_ = new QVariantAnimation(this);
    shakeAnimation_->setStartValue(0.0);
    shakeAnimation_->setEndValue(1.0);
    shakeAnimation_->setDuration(kShakeMilliseconds);

    QObject::connect(connectButton_, &QPushButton::clicked, this, [this] { connectClicked(); });
    QObject::connect(otherButton_, &QPushButton::clicked, this, [this] { otherClicked(); });
    QObject::connect(settingsButton_, &QPushButton::clicked, this, [this] { showSettings(); });
    QObject::connect(closeSettingsButton_, &QPushButton::clicked, this, [this] { closeSettings(); });
    QObject::connect(connectPopup_, &QComboBox::activated, this, [this] {
        if (delegate_) delegate_->connectPanelDidChangeConnectPopUpSelection(*this);
    });
    QObject::connect(shakeAnimation_, &QVariantAnimation::valueChanged, this,
                     [this](const QVariant &value) { shakeStep(value.toDouble()); });
    QObject::connect(shakeAnimation_, &QVariantAnimation::finished, this, [this] { move(shakeOrigin_); });

    setOtherButtonType(kQuitButton);
}

// Every probe ends with the panel: a late answer reaches nobody.
ZUVConnectPanel::~ZUVConnectPanel() { cancelAllConnectionCheckers(); }

void ZUVConnectPanel::show() {
    if (!configured_) {
        configured_ = true;
        if (delegate_) delegate_->configureConnectPanel(*this);
    }
    QWidget::show();
}

// ---- status -----------------------------------------------------------------------------------

QColor ZUVConnectPanel::colorForStatusColor(int color) {
    switch (color) {
    case 1: return QColor(200, 40, 40);   // error
    case 2: return QColor(220, 140, 20);  // warning
    case 3: return QColor(40, 160, 60);   // success
    case 4: return QColor(50, 110, 210);  // working
    case 5: return QColor(128, 128, 128); // a hint
    default: return ZUVGUIResources::sharedResources().colors().text1();
    }
}

void ZUVConnectPanel::setStatus(const std::string &text) { setStatus(text, 0); }

void ZUVConnectPanel::setStatus(const std::string &text, int color) {
    const QString qtext = QString::fromStdString(text);
    statusColor_ = color;
    statusLabel_->setText(qtext);
    QPalette palette = statusLabel_->palette();
    palette.setColor(QPalette::WindowText, colorForStatusColor(color));
    statusLabel_->setPalette(palette);
    emit statusChanged(qtext, color);
}

std::string ZUVConnectPanel::status() const { return statusLabel_->text().toStdString(); }

// ---- buttons ----------------------------------------------------------------------------------

void ZUVConnectPanel::setOtherButtonType(int type) {
    type = type == kCancelButton ? kCancelButton : kQuitButton;
    if (type == otherButtonType_ && !otherButton_->text().isEmpty()) return;
    otherButtonType_ = type;
    otherButton_->setText(otherButtonType_ == kCancelButton ? tr("Cancel") : tr("Quit"));
}

void ZUVConnectPanel::setControlsEnabled(bool enabled) {
    for (QWidget *control : std::initializer_list<QWidget *>{connectPopup_, userField_, passwordField_, connectButton_,
                                                             settingsButton_})
        control->setEnabled(enabled);
    // Nothing to connect to: the pop-up and the connect button stay off.
    if (enabled && connectPopup_->count() == 0) {
        connectPopup_->setEnabled(false);
        connectButton_->setEnabled(false);
    }
}

void ZUVConnectPanel::connectClicked() {
    setControlsEnabled(false);
    if (delegate_) delegate_->connectConnectPanel(*this);
}

void ZUVConnectPanel::otherClicked() {
    if (!delegate_) return;
    if (otherButtonType_ == kCancelButton) delegate_->cancelConnectPanel(*this);
    else delegate_->quitConnectPanel(*this);
}

void ZUVConnectPanel::resetGUIWithMessage(const std::string &message) {
    setControlsEnabled(true);
    setStatus(message);
    setOtherButtonType(kQuitButton);
}

// ---- shaking ----------------------------------------------------------------------------------

void ZUVConnectPanel::shake() {
    if (!isShaking()) shakeOrigin_ = pos();
    shakeAnimation_->stop();
    shakeAnimation_->start();
}

bool ZUVConnectPanel::isShaking() const { return shakeAnimation_->state() == QAbstractAnimation::Running; }

void ZUVConnectPanel::shakeStep(double progress) {
    // Swings that die away.
    const double offset = kShakeAmplitude * (1 - progress) * std::sin(progress * kShakeSwings * 2 * M_PI);
    move(shakeOrigin_ + QPoint(int(std::lround(offset)), 0));
}

// ---- the channel list -------------------------------------------------------------------------

void ZUVConnectPanel::setFixChannels(ChannelList channels) {
    fixChannels_ = std::move(channels);
    reloadChannels();
}

void ZUVConnectPanel::reloadChannels() { fixChannelsModel_->reloadData(); }

bool ZUVConnectPanel::channelWithNameExists(const std::string &name) const {
    return std::any_of(fixChannels_.begin(), fixChannels_.end(), [&](const auto &c) { return c->name() == name; });
}

bool ZUVConnectPanel::channelWithHostNameExists(const std::string &hostName, int64_t port) const {
    return std::any_of(fixChannels_.begin(), fixChannels_.end(),
                       [&](const auto &c) { return int64_t(c->port()) == port && c->hostName() == hostName; });
}

int ZUVConnectPanel::rowOfChannel(const ZUVConnectPanelChannel *channel) const {
    for (size_t row = 0; row < fixChannels_.size(); ++row)
        if (fixChannels_[row].get() == channel) return int(row);
    return -1;
}

bool ZUVConnectPanel::isShowingSettings() const { return channelEditor_->isVisibleTo(this); }

void ZUVConnectPanel::showSettings() {
    if (delegate_) delegate_->connectPanelWillShowSettings(*this);
    setStatus("");
    reloadChannels();
    checkConnectionToAllChannels();
    connectPage_->hide();
    channelEditor_->show();
    setWindowTitle(localized("!MANAGE_CHANNEL_CONNECTIONS"));
}

void ZUVConnectPanel::closeSettings() {
    // Channels typed in but never completed go; the delegate never knew them.
    std::erase_if(fixChannels_, [](const auto &channel) { return channel->isNew(); });
    cancelAllConnectionCheckers();
    reloadChannels();
    channelEditor_->hide();
    connectPage_->show();
    setWindowTitle(localized("!CONNECT_TO_CHANNEL"));
}

void ZUVConnectPanel::windowEscapeButtonPressed() {
    if (isShowingSettings()) closeSettings();
    else otherClicked();
}

void ZUVConnectPanel::keyPressEvent(QKeyEvent *event) {
    if (event->key() != Qt::Key_Escape) return QWidget::keyPressEvent(event);
    event->accept();
    windowEscapeButtonPressed();
}

void ZUVConnectPanel::closeEvent(QCloseEvent *event) {
    event->ignore();
    otherClicked();
}

void ZUVConnectPanel::updateStatusOfChannel(const ZUVConnectPanelChannel::Ptr &channel) {
    const int row = rowOfChannel(channel.get());
    if (row < 0) return;
    const QModelIndex index = fixChannelsModel_->index(row, fixChannelsModel_->columnWithIdentifier("status"));
    emit fixChannelsModel_->dataChanged(index, index);
}

// ---- the list's rows ----

int ZUVConnectPanel::numberOfRows() const { return int(fixChannels_.size()) + 1; }

QVariant ZUVConnectPanel::objectValue(const zuv::gui::TableColumn &column, int row) const {
    const QString &id = column.identifier();
    if (row < 0) return {};
    if (size_t(row) >= fixChannels_.size()) return id == "name" ? QVariant(localized("!DOUBLE_CLICK_ADD_CHANNEL")) : QVariant();
    const ZUVConnectPanelChannel &channel = *fixChannels_[size_t(row)];
    if (id == "active") return channel.isActive();
    if (id == "name") return QString::fromStdString(channel.name());
    if (id == "hostName") return QString::fromStdString(channel.hostName());
    if (id == "port") return uint(channel.port());
    if (id == "status") return statusText(channel.status());
    return {};
}

void ZUVConnectPanel::willDisplayCell(QStyleOptionViewItem &cell, const zuv::gui::TableColumn &column, int row) const {
    if (size_t(row) < fixChannels_.size()) return;
    // The add row: only its name cell takes input; its active cell shows nothing.
    if (column.identifier() != "name") cell.state &= ~QStyle::State_Enabled;
    if (column.identifier() == "active") cell.features &= ~QStyleOptionViewItem::HasCheckIndicator;
}

void ZUVConnectPanel::addTypedChannel(const std::string &typed) {
    std::string name = typed;
    // A taken name gets the first free number after a blank.
    for (int n = 2; channelWithNameExists(name); ++n) name = typed + " " + std::to_string(n);
    auto channel = ZUVConnectPanelChannel::create(name, "", 0, true);
    channel->setIsNew(true);
    fixChannels_.push_back(channel);
    reloadChannels();
}

bool ZUVConnectPanel::setObjectValue(const QVariant &value, const zuv::gui::TableColumn &column, int row) {
    const QString &id = column.identifier();
    if (row < 0) return false;
    if (size_t(row) >= fixChannels_.size()) {
        if (id == "name" && !value.toString().isEmpty()) addTypedChannel(value.toString().toStdString());
        return false;
    }
    const ZUVConnectPanelChannel::Ptr channel = fixChannels_[size_t(row)];
    const std::string text = value.toString().toStdString();
    zuv::Value oldValue;
    int property = 0;
    if (id == "active") {
        oldValue = zuv::Value(channel->isActive());
        property = ZUVConnectPanelDelegate::kPropertyActive;
        channel->setActive(value.toBool());
    } else if (id == "name") {
        if (text.empty() || channelWithNameExists(text)) return false;
        oldValue = zuv::Value(channel->name());
        property = ZUVConnectPanelDelegate::kPropertyName;
        channel->setName(text);
    } else if (id == "hostName") {
        if (text.empty() || channelWithHostNameExists(text, channel->port())) return false;
        oldValue = zuv::Value(channel->hostName());
        property = ZUVConnectPanelDelegate::kPropertyHostName;
        channel->setHostName(text);
    } else if (id == "port") {
        bool ok = false;
        const qlonglong port = value.toString().trimmed().toLongLong(&ok);
        // The channel keeps a 16-bit port: one above 65535 is refused like one below 1.
        if (!ok || port < 1 || port > 0xFFFF || channelWithHostNameExists(channel->hostName(), port)) return false;
        oldValue = zuv::Value(int64_t(channel->port()));
        property = ZUVConnectPanelDelegate::kPropertyPort;
        channel->setPort(uint16_t(port));
    } else {
        return false;
    }
    if (property == ZUVConnectPanelDelegate::kPropertyHostName || property == ZUVConnectPanelDelegate::kPropertyPort) {
        cancelCheckConnectionToChannel(channel);
        if (channel->channelInfoComplete()) checkConnectionToChannel(channel);
    }
    if (!channel->isNew()) {
        if (delegate_) delegate_->connectPanelDidChangePropertyOfChannel(*this, property, channel, oldValue);
    } else if (channel->channelInfoComplete()) {
        channel->setIsNew(false);
        if (delegate_) delegate_->connectPanelDidAddFixChannel(*this, channel);
    }
    return true;
}

void ZUVConnectPanel::deleteItemsInTableView(QAbstractItemView &table) {
    std::vector<int> rows;
    for (const QModelIndex &index : table.selectionModel()->selectedRows())
        if (size_t(index.row()) < fixChannels_.size()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    const ChannelList before = fixChannels_;
    for (int row : rows) {
        const ZUVConnectPanelChannel::Ptr channel = before[size_t(row)];
        cancelCheckConnectionToChannel(channel);
        std::erase(fixChannels_, channel);
        if (!channel->isNew() && delegate_) delegate_->connectPanelDidRemoveFixChannel(*this, channel);
    }
    reloadChannels();
}

// ---- the probes ----

void ZUVConnectPanel::checkConnectionToChannel(const ZUVConnectPanelChannel::Ptr &channel) {
    cancelCheckConnectionToChannel(channel);
    auto checker = std::make_unique<ZUVConnectionChecker>(channel->hostName(), channel->port(), this);
    ZUVConnectionChecker &started = *checker;
    connectionCheckers_.push_back({std::move(checker), channel});
    channel->setStatus(ZUVConnectPanelChannel::kStatusConnecting);
    started.startCheckingWithTimeout(checkTimeout_);
}

void ZUVConnectPanel::checkConnectionToAllChannels() {
    for (const ZUVConnectPanelChannel::Ptr &channel : ChannelList(fixChannels_)) checkConnectionToChannel(channel);
}

ZUVConnectionChecker *ZUVConnectPanel::connectionCheckerForChannel(const ZUVConnectPanelChannel::Ptr &channel) const {
    for (const ConnectionCheck &check : connectionCheckers_)
        if (check.channel == channel) return check.checker.get();
    return nullptr;
}

void ZUVConnectPanel::cancelCheckConnectionToChannel(const ZUVConnectPanelChannel::Ptr &channel) {
    const auto found = std::find_if(connectionCheckers_.begin(), connectionCheckers_.end(),
                                    [&](const ConnectionCheck &check) { return check.channel == channel; });
    if (found == connectionCheckers_.end()) return;
    found->checker->stopChecking();
    connectionCheckers_.erase(found);
    channel->setStatus(ZUVConnectPanelChannel::kStatusNone);
}

void ZUVConnectPanel::cancelAllConnectionCheckers() {
    // The channels keep the statuses shown.
    const std::vector<ConnectionCheck> stopped = std::move(connectionCheckers_);
    connectionCheckers_.clear();
    for (const ConnectionCheck &check : stopped) check.checker->stopChecking();
}

void ZUVConnectPanel::probeAnswered(ZUVConnectionChecker &checker, int32_t status) {
    const auto found = std::find_if(connectionCheckers_.begin(), connectionCheckers_.end(),
                                    [&](const ConnectionCheck &check) { return check.checker.get() == &checker; });
    // A probe dropped meanwhile answers nobody.
    if (found == connectionCheckers_.end()) return;
    const ZUVConnectPanelChannel::Ptr channel = found->channel;
    // The checker is freed here, from its own answer.
    connectionCheckers_.erase(found);
    channel->setStatus(status);
    updateStatusOfChannel(channel);
}

void ZUVConnectPanel::connectionCheckerCanConnect(ZUVConnectionChecker &checker, bool canConnect) {
    probeAnswered(checker, canConnect ? ZUVConnectPanelChannel::kStatusConnected
                                      : ZUVConnectPanelChannel::kStatusNotConnected);
}

void ZUVConnectPanel::connectionCheckerTimedOut(ZUVConnectionChecker &checker) {
    probeAnswered(checker, ZUVConnectPanelChannel::kStatusTimeout);
}
