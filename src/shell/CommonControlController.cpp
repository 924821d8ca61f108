/*
 * Keeps a small status strip up to date from project events and works out its horizontal layout.
 * The constructor builds the widgets and hands over to awakeFromNib, which registers an observer,
 * loads the icons and shows the idle state. From then on events reach zuvProjectEventOccured
 * through the observer, and it either writes a reading with a matching icon or refreshes the
 * connected label. A stored failover status takes precedence over the online state in that label.
 * Layout is separate: setFrame moves the two groups sideways only and leaves their contents alone.
 */
#include "shell/CommonControlController.h"

#include "shell/CommonWindowController.h"
#include "guikit2/ZUVGUIKit2.h"
#include "guikit/ZUVTextLabel.h"

#include <QPixmap>

#include <any>
#include <cmath>
#include <cstdint>

namespace {

// A number carried by an event's array, whatever its integer or floating type.
std::optional<double> numberOf(const std::any &value) {
    // std::any_cast matches the exact stored type and converts nothing, so each candidate is tried
    // in turn. Both long and long long are listed because they are distinct types even where they
    // have the same size. A type outside this list gives no value, and the caller then drops the
    // event.
    if (const auto *d = std::any_cast<double>(&value)) return *d;
    if (const auto *f = std::any_cast<float>(&value)) return *f;
    if (const auto *i = std::any_cast<int>(&value)) return *i;
    if (const auto *l = std::any_cast<long>(&value)) return double(*l);
    if (const auto *ll = std::any_cast<long long>(&value)) return double(*ll);
    if (const auto *u = std::any_cast<unsigned>(&value)) return *u;
    if (const auto *b = std::any_cast<bool>(&value)) return *b ? 1 : 0;
    return std::nullopt;
}

ZUVTextLabel *makeLabel(QWidget *parent, const QString &text, const QRect &frame, unsigned alignment) {
    auto *label = new ZUVTextLabel(parent);
    label->setLabel(text);
    label->setAlignment(alignment);
    label->setLineBreak(2);
    label->setTextColor(0);
    label->setGeometry(frame);
    return label;
}

} // namespace

// Stands between the event bus and the controller. The QPointer turns null once the controller is
// destroyed, so an observer that is still referenced elsewhere ignores the event instead of
// calling a dead object.
class CommonControlController::Observer : public ZUVProjectEventObserver {
  public:
    explicit Observer(CommonControlController *owner) : owner_(owner) {}
    void zuvProjectEventOccured(const ZUVProjectEvent &event) override {
        if (owner_) owner_->zuvProjectEventOccured(event);
    }
    QPointer<CommonControlController> owner_;
};

CommonControlController::CommonControlController(QWidget *parent) {
    // The interface's layout: the connected label on the left, then the buffer
    // and the temperature groups (title, icon, value) as setFrame places them.
    engineStatus_ = new QWidget(parent);
    engineStatus_->setObjectName("engineStatus");
    engineStatus_->resize(kNaturalWidth, kNaturalHeight);
    connectedLabel_ = makeLabel(engineStatus_, "OFFLINE", QRect(12, 3, 72, 16), 0);
    bufferTitle_ = makeLabel(engineStatus_, "BUFFER", QRect(104, 3, 44, 16), 0);
    bufferIcon_ = new QLabel(engineStatus_);
    bufferIcon_->setGeometry(149, 3, 16, 16);
    bufferLabel_ = makeLabel(engineStatus_, "-", QRect(177, 3, 36, 16), 0);
    temperatureTitle_ = makeLabel(engineStatus_, "TEMPERATURE", QRect(223, 3, 86, 16), 0);
    temperatureIcon_ = new QLabel(engineStatus_);
    temperatureIcon_->setGeometry(311, 3, 16, 16);
    temperatureLabel_ = makeLabel(engineStatus_, "-", QRect(339, 3, 40, 16), 0);
    awakeFromNib();
}

CommonControlController::~CommonControlController() {
    if (observer_) ZUVProjectEvent::deregisterForEvents(observer_.get());
}

void CommonControlController::awakeFromNib() {
    // The guard keeps a repeated call from registering a second observer, which would handle every
    // event twice.
    if (!observer_) {
        observer_ = std::make_shared<Observer>(this);
        ZUVProjectEvent::registerForEvents(observer_, kEventCategories);
    }
    iconOff_ = ZUVGUIKit2::statusLightNoneImage();
    iconOK_ = ZUVGUIKit2::statusLightOKImage();
    iconWarning_ = ZUVGUIKit2::statusLightPendingImage();
    iconAlert_ = ZUVGUIKit2::statusLightErrorImage();
    // Taken before any setFrame call can resize the area, so it holds the size given by the
    // constructor. The images above must be loaded by the time resetStatus runs, as it shows
    // iconOff_.
    naturalSize_ = engineStatus_->size();
    const QRect connected = connectedLabel_->geometry();
    connectedLabel_->setGeometry(connected.x(), connected.y(), 64, connected.height());
    resetStatus();
}

void CommonControlController::setIcon(QLabel &view, const QImage &image) {
    view.setPixmap(QPixmap::fromImage(image));
}

// Clears the two readings only; the connected label and the stored failover status keep their
// values.
void CommonControlController::resetStatus() {
    setIcon(*bufferIcon_, iconOff_);
    setIcon(*temperatureIcon_, iconOff_);
    bufferLabel_->setLabel(QStringLiteral("-"));
    temperatureLabel_->setLabel(QStringLiteral("-"));
}

// At the natural width of 381 the slack c is 24 and d is 12, so base is 104 and base2 is 223, the
// same positions the constructor uses. With an odd slack of 25, d rounds to 13 and the gap between
// the groups gets the other 12, so no pixel is lost.
void CommonControlController::setFrame(const QRect &frame) {
    const int c = frame.width() - 357;
    const int d = int(std::lround(c / 2.0));
    const int base = d + 92;
    positionControl(*bufferTitle_, base);
    positionControl(*bufferIcon_, base + 45);
    positionControl(*bufferLabel_, base + 73);
    const int base2 = base + 107 + (c - d);
    positionControl(*temperatureTitle_, base2);
    positionControl(*temperatureIcon_, base2 + 88);
    positionControl(*temperatureLabel_, base2 + 116);
    engineStatus_->setGeometry(frame);
}

void CommonControlController::positionControl(QWidget &view, int x) {
    view.move(x, view.y());
}

void CommonControlController::centerControl(QWidget &view, const QRect &bounds, int offset) {
    positionControl(view, offset + int(std::floor(bounds.x() + bounds.width() / 2.0 - view.width() / 2.0)));
}

// The width includes a 20 pixel margin. With bounds from 0 to 300 and a width of 120, the left
// control spans 20 to 120 and the right one 180 to 280.
void CommonControlController::sizeControl(QWidget &view, const QRect &bounds, int width, bool leftSide) {
    const int x = leftSide ? 20 : bounds.x() + bounds.width() - width;
    view.setGeometry(x, view.y(), width - 20, view.height());
}

void CommonControlController::updateConnectedLabel() {
    // Once a failover status has been stored, this branch decides the label and the client's live
    // flag is not consulted. The colour test uses the text as received, in lower case, while the
    // label shows it in capitals; a text other than the two roles gets colour 5.
    if (failoverStatus_) {
        connectedLabel_->setLabel(QString::fromStdString(*failoverStatus_).toUpper());
        connectedLabel_->setTextColor(*failoverStatus_ == "master" ? 0 : *failoverStatus_ == "slave" ? 6 : 5);
        return;
    }
    const CommonWindowController *shared = CommonWindowController::sharedWindowController();
    const bool live = shared && shared->projectClient() && (shared->projectClient()->flags() & ZUVProjectClientFlagLive) != 0;
    connectedLabel_->setLabel(live ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE"));
    connectedLabel_->setTextColor(live ? 0 : 6);
}

void CommonControlController::zuvProjectEventOccured(const ZUVProjectEvent &event) {
    switch (event.type()) {
    case ZUVProjectEventChannelDiagnostics: {
        const auto &array = event.array();
        // An event without an array means there are no readings, so both go back to the dash. An
        // array that is too short or holds unexpected types leaves the last readings in place.
        if (!array) {
            resetStatus();
            return;
        }
        if (array->size() < 2) return;
        const std::string *name = std::any_cast<std::string>(&(*array)[0]);
        const std::optional<double> value = numberOf((*array)[1]);
        if (!name || !value) return;
        if (*name == "buffer") {
            // The value is a fraction and the percentage is cut, not rounded: 0.896 shows as 89%
            // and still gets the warning icon, which covers 50 to 89.
            const int percent = int(*value * 100);
            bufferLabel_->setLabel(QString("%1%").arg(percent));
            setIcon(*bufferIcon_, percent < 50 ? iconAlert_ : percent < 90 ? iconWarning_ : iconOK_);
        } else if (*name == "temp") {
            // Cut to whole degrees before the comparison, so 84.7 counts as 84 and stays OK; 85 to
            // 94 warns and 95 or more alerts.
            const int degrees = int(*value);
            temperatureLabel_->setLabel(QString("%1°C").arg(degrees));
            setIcon(*temperatureIcon_, degrees <= 84 ? iconOK_ : degrees <= 94 ? iconWarning_ : iconAlert_);
        }
        return;
    }
    case ZUVProjectEventChannelDisconnected: resetStatus(); return;
    case ZUVProjectEventChannelFailoverStatus:
        // A missing string is stored as an empty text, which still counts as a set status and so
        // blanks the label.
        failoverStatus_ = event.string().value_or("");
        updateConnectedLabel();
        return;
    case ZUVProjectEventChannelConnected:
    case ZUVProjectEventScheduleTimeSynced:
    case ZUVProjectEventScheduleTimeNotSynced: updateConnectedLabel(); return;
    default: return;
    }
}
