// ZUVSwipeButton: an on/off switch of three images, moved with layers. Kind 0
// is a knob switch whose knob the user drags along a track; kind 1 a sliding
// strip that slides behind a masked window when the button is clicked. A
// change the user makes ends in the button's action (its script first); a
// state set by the program moves the same way but sends nothing. The images
// are files of the main bundle named in the interface file.
#pragma once

#include "guikit/ZUVBaseView.h"
#include "platform/gui/ZUVLayer.h"
#include "platform/base/zuv_export.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>

class ZUV_EXPORT ZUVSwipeButton : public ZUVBaseView, public zuv::gui::ActionSender {
    Q_OBJECT
    // What a generic reader (the window test driver) asks a button for: a
    // switch has no title of its own, so its label is its accessible name;
    // its own enabled state is the widget's.
    Q_PROPERTY(QString label READ accessibleName)
    Q_PROPERTY(bool actionEnabled READ isEnabled)
  public:
    explicit ZUVSwipeButton(QWidget *parent = nullptr);
    // "image1Name" to "image3Name" (the images load at once), "buttonType",
    // "state", "animationDuration" and "enabled" after the base view's keys.
    explicit ZUVSwipeButton(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    ~ZUVSwipeButton() override;

    void encodeWithCoder(zuv::Value &archive) const override;
    // Builds the layers of the kind, when all three images are there.
    void awakeFromNib() override;

    // Moves the moving layer to x (y is 0), easing in and out; dropped while a move runs.
    void animateToPosition(const QPointF &position);

    // Kind 0: the track while off, the track while on, the knob. Kind 1: the
    // background, the sliding strip, the mask of the window it shows through.
    QImage image1() const { return images_[0]; }
    QImage image2() const { return images_[1]; }
    QImage image3() const { return images_[2]; }
    void setImage1(const QImage &image) { images_[0] = image; }
    void setImage2(const QImage &image) { images_[1] = image; }
    void setImage3(const QImage &image) { images_[2] = image; }
    // Resource file names ("Name.png") of the main bundle; setting one loads
    // its image (none when the bundle has no such file or the name is null).
    QString image1Name() const { return names_[0]; }
    QString image2Name() const { return names_[1]; }
    QString image3Name() const { return names_[2]; }
    void setImage1Name(const QString &name) { setImageName(0, name); }
    void setImage2Name(const QString &name) { setImageName(1, name); }
    void setImage3Name(const QString &name) { setImageName(2, name); }

    // The button's enabled state is the widget's: the view's layer is at 1.0, or 0.6 while disabled.
    // 0 off, 1 on. Setting the other state moves there without an action; the
    // state changes when the move ends.
    int64_t state() const { return state_; }
    void setState(int64_t state);

    void animationDidStart(const zuv::gui::BasicAnimation &animation);
    void animationDidStop(const zuv::gui::BasicAnimation &animation, bool finished);

    // 0 knob switch, 1 sliding strip; read by the next awakeFromNib.
    int64_t buttonType() const { return buttonType_; }
    void setButtonType(int64_t type) { buttonType_ = type; }
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double seconds) { animationDuration_ = seconds; }
    QObject *target() const { return targetAction_.target; }
    void setTarget(QObject *target) { targetAction_.target = target; }
    const QByteArray &action() const { return targetAction_.action; }
    void setAction(QByteArray action) { targetAction_.action = std::move(action); }
    void setTargetAction(zuv::gui::TargetAction targetAction) override { targetAction_ = std::move(targetAction); }

    // The view's own layer and the three the button builds.
    const std::shared_ptr<zuv::gui::Layer> &viewLayer() const;
    const std::shared_ptr<zuv::gui::Layer> &layer1() const { return layers_[0]; }
    const std::shared_ptr<zuv::gui::Layer> &layer2() const { return layers_[1]; }
    const std::shared_ptr<zuv::gui::Layer> &layer3() const { return layers_[2]; }
    double maximumKnobX() const { return maximumKnobX_; }
    bool isAnimating() const { return animating_; }

    static constexpr double disabledOpacity = 0.6;

  protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

  private:
    void setUpViewLayer();
    void setImageName(int index, const QString &name);
    bool hasAllImages() const;
    void placeKnob(double x);
    void applyOpacity();

    int64_t buttonType_ = 0, state_ = 0;
    QString names_[3];
    QImage images_[3];
    std::shared_ptr<zuv::gui::Layer> layers_[3];
    zuv::gui::LayerHostWidget *host_ = nullptr;
    zuv::gui::BasicAnimation knobAnimation_;
    double maximumKnobX_ = 0, offsetX_ = 0, lastX_ = 0;
    bool draggingKnob_ = false, animating_ = false, blockAction_ = false;
    double animationDuration_ = 0;
    zuv::gui::TargetAction targetAction_;
};
