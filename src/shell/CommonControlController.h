// The channel status area of the main window's control bar: the engine's
// buffer level and temperature, each with a traffic-light icon, and a label
// that says whether the client is online or which failover role (master,
// slave) the channel has. It follows the channel through the event bus and
// lays its controls out when the window gives it a frame.
#pragma once

#include "model/ZUVProjectEvent.h"
#include "platform/base/zuv_export.h"

#include <QImage>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <memory>
#include <optional>
#include <string>

class ZUVTextLabel;

class ZUV_EXPORT CommonControlController : public QObject {
    Q_OBJECT
  public:
    // The channel category and the schedule-time category.
    static constexpr uint32_t kEventCategories = 516;
    // The status area as its interface lays it out.
    static constexpr int kNaturalWidth = 381, kNaturalHeight = 22;

    // Builds the status area (its controls at their interface positions) in the parent; then awakeFromNib.
    explicit CommonControlController(QWidget *parent = nullptr);
    ~CommonControlController() override;

    // Registers with the event bus, loads the status images, keeps the area's
    // size as its natural size, narrows the connected label to 64 and resets.
    void awakeFromNib();

    QSize minimumSize() const { return {381, 22}; }
    QSize naturalSize() const { return naturalSize_; }
    // Lays out the two groups for the width, then the area takes the frame
    // (top-down, in its parent). The slack over 357 is split between the
    // space before the buffer group and the space between the groups.
    void setFrame(const QRect &frame);

    static void positionControl(QWidget &view, int x);
    static void centerControl(QWidget &view, const QRect &bounds, int offset);
    static void sizeControl(QWidget &view, const QRect &bounds, int width, bool leftSide);

    void resetStatus();
    void updateConnectedLabel();
    void zuvProjectEventOccured(const ZUVProjectEvent &event);

    QWidget *engineStatus() const { return engineStatus_; }
    QLabel *bufferIcon() const { return bufferIcon_; }
    QLabel *temperatureIcon() const { return temperatureIcon_; }
    ZUVTextLabel *bufferLabel() const { return bufferLabel_; }
    ZUVTextLabel *bufferTitle() const { return bufferTitle_; }
    ZUVTextLabel *temperatureLabel() const { return temperatureLabel_; }
    ZUVTextLabel *temperatureTitle() const { return temperatureTitle_; }
    ZUVTextLabel *connectedLabel() const { return connectedLabel_; }
    const std::optional<std::string> &failoverStatus() const { return failoverStatus_; }

    const QImage &iconOff() const { return iconOff_; }
    const QImage &iconOK() const { return iconOK_; }
    const QImage &iconWarning() const { return iconWarning_; }
    const QImage &iconAlert() const { return iconAlert_; }

  private:
    class Observer;
    void setIcon(QLabel &view, const QImage &image);

    QPointer<QWidget> engineStatus_;
    QLabel *bufferIcon_ = nullptr, *temperatureIcon_ = nullptr;
    ZUVTextLabel *bufferLabel_ = nullptr, *bufferTitle_ = nullptr, *temperatureLabel_ = nullptr,
                 *temperatureTitle_ = nullptr, *connectedLabel_ = nullptr;
    QImage iconOff_, iconOK_, iconWarning_, iconAlert_;
    std::optional<std::string> failoverStatus_;
    QSize naturalSize_;
    std::shared_ptr<Observer> observer_;
};
