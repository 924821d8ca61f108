#include "ZUVConnectPanel.h"

#include "ZUVGUIResources.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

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

// Columns of the channel list, in the order of the delegate's property numbers.
enum Column { kActiveColumn, kNameColumn, kHostNameColumn, kPortColumn, kColumnCount };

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
    settingsButton_->setCheckable(true);

    channelTable_ = new QTableWidget(0, kColumnCount);
    channelTable_->setHorizontalHeaderLabels({tr("Active"), tr("Name"), tr("Host"), tr("Port")});
    channelTable_->horizontalHeader()->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
    channelTable_->horizontalHeader()->setSectionResizeMode(kHostNameColumn, QHeaderView::Stretch);
    channelTable_->verticalHeader()->hide();
    channelTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    channelTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    addChannelButton_ = new QPushButton("+");
    removeChannelButton_ = new QPushButton("\u2212");
    channelEditor_ = new QWidget;
    auto *editorButtons = new QHBoxLayout;
    editorButtons->addWidget(addChannelButton_);
    editorButtons->addWidget(removeChannelButton_);
    editorButtons->addStretch();
    auto *editorLayout = new QVBoxLayout(channelEditor_);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->addWidget(channelTable_);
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
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(statusLabel_);
    layout->addLayout(buttons);
    layout->addWidget(channelEditor_);

    shakeAnimation_ = new QVariantAnimation(this);
    shakeAnimation_->setStartValue(0.0);
    shakeAnimation_->setEndValue(1.0);
    shakeAnimation_->setDuration(kShakeMilliseconds);

    QObject::connect(connectButton_, &QPushButton::clicked, this, [this] { connectClicked(); });
    QObject::connect(otherButton_, &QPushButton::clicked, this, [this] { otherClicked(); });
    QObject::connect(settingsButton_, &QPushButton::toggled, this, [this](bool shown) { settingsToggled(shown); });
    QObject::connect(connectPopup_, &QComboBox::activated, this, [this] {
        if (delegate_) delegate_->connectPanelDidChangeConnectPopUpSelection(*this);
    });
    QObject::connect(addChannelButton_, &QPushButton::clicked, this, [this] { addChannelClicked(); });
    QObject::connect(removeChannelButton_, &QPushButton::clicked, this, [this] { removeChannelClicked(); });
    QObject::connect(channelTable_, &QTableWidget::itemChanged, this,
                     [this](QTableWidgetItem *item) { channelItemChanged(item); });
    QObject::connect(shakeAnimation_, &QVariantAnimation::valueChanged, this,
                     [this](const QVariant &value) { shakeStep(value.toDouble()); });
    QObject::connect(shakeAnimation_, &QVariantAnimation::finished, this, [this] { move(shakeOrigin_); });

    setOtherButtonType(kQuitButton);
}

ZUVConnectPanel::~ZUVConnectPanel() = default;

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
    otherButtonType_ = type == kCancelButton ? kCancelButton : kQuitButton;
    otherButton_->setText(otherButtonType_ == kCancelButton ? tr("Cancel") : tr("Quit"));
}

void ZUVConnectPanel::setControlsEnabled(bool enabled) {
    for (QWidget *control : std::initializer_list<QWidget *>{connectPopup_, userField_, passwordField_, connectButton_,
                                                             settingsButton_, channelEditor_})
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
    const QSignalBlocker blocker(channelTable_);
    channelTable_->setRowCount(int(fixChannels_.size()));
    for (size_t row = 0; row < fixChannels_.size(); ++row) fillChannelRow(int(row), *fixChannels_[row]);
}

void ZUVConnectPanel::fillChannelRow(int row, const ZUVConnectPanelChannel &channel) {
    const QSignalBlocker blocker(channelTable_);
    auto *active = new QTableWidgetItem;
    active->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    active->setCheckState(channel.isActive() ? Qt::Checked : Qt::Unchecked);
    channelTable_->setItem(row, kActiveColumn, active);
    channelTable_->setItem(row, kNameColumn, new QTableWidgetItem(QString::fromStdString(channel.name())));
    channelTable_->setItem(row, kHostNameColumn, new QTableWidgetItem(QString::fromStdString(channel.hostName())));
    channelTable_->setItem(row, kPortColumn, new QTableWidgetItem(QString::number(channel.port())));
}

void ZUVConnectPanel::settingsToggled(bool shown) {
    if (shown && delegate_) delegate_->connectPanelWillShowSettings(*this);
    channelEditor_->setVisible(shown);
    adjustSize();
}

void ZUVConnectPanel::addChannelClicked() {
    auto channel = ZUVConnectPanelChannel::create(tr("New Channel").toStdString(), "localhost",
                                                  ZUVConnectPanelChannel::kLocalChannelPort, false);
    fixChannels_.push_back(channel);
    const int row = channelTable_->rowCount();
    channelTable_->setRowCount(row + 1);
    fillChannelRow(row, *channel);
    channelTable_->selectRow(row);
    if (delegate_) delegate_->connectPanelDidAddFixChannel(*this, channel);
}

void ZUVConnectPanel::removeChannelClicked() {
    const int row = channelTable_->currentRow();
    if (row < 0 || size_t(row) >= fixChannels_.size()) return;
    ZUVConnectPanelChannel::Ptr channel = fixChannels_[size_t(row)];
    fixChannels_.erase(fixChannels_.begin() + row);
    channelTable_->removeRow(row);
    if (delegate_) delegate_->connectPanelDidRemoveFixChannel(*this, channel);
}

void ZUVConnectPanel::channelItemChanged(QTableWidgetItem *item) {
    const int row = item->row();
    if (row < 0 || size_t(row) >= fixChannels_.size()) return;
    const ZUVConnectPanelChannel::Ptr channel = fixChannels_[size_t(row)];
    const std::string text = item->text().trimmed().toStdString();
    zuv::Value oldValue;
    int property = 0;
    switch (item->column()) {
    case kActiveColumn: {
        const bool active = item->checkState() == Qt::Checked;
        if (active == channel->isActive()) return;
        oldValue = zuv::Value(channel->isActive());
        property = ZUVConnectPanelDelegate::kPropertyActive;
        channel->setActive(active);
        break;
    }
    case kNameColumn:
        if (text == channel->name()) return;
        oldValue = zuv::Value(channel->name());
        property = ZUVConnectPanelDelegate::kPropertyName;
        channel->setName(text);
        break;
    case kHostNameColumn:
        if (text == channel->hostName()) return;
        oldValue = zuv::Value(channel->hostName());
        property = ZUVConnectPanelDelegate::kPropertyHostName;
        channel->setHostName(text);
        break;
    case kPortColumn: {
        bool ok = false;
        const uint port = item->text().trimmed().toUInt(&ok);
        if (!ok || port == 0 || port > 0xFFFF) { // not a port: the old one stays
            const QSignalBlocker blocker(channelTable_);
            item->setText(QString::number(channel->port()));
            return;
        }
        if (port == channel->port()) return;
        oldValue = zuv::Value(int64_t(channel->port()));
        property = ZUVConnectPanelDelegate::kPropertyPort;
        channel->setPort(uint16_t(port));
        break;
    }
    default: return;
    }
    if (delegate_) delegate_->connectPanelDidChangePropertyOfChannel(*this, property, channel, oldValue);
}
