// ZUVButton: the kit's self-drawn push button. A skin background of one of
// six kinds (normal and pressed), a centred label, an icon and a pressed
// icon; optionally a background only while the mouse is over it; pressed by
// the mouse or by Return and keypad Enter. A delegate may give it another look
// while the Command key (Ctrl) is held and take Command-clicks instead of the action.
#pragma once

#include "guikit/ZUVBaseView.h"
#include "guikit/ZUVStretchedBitmap.h"
#include "platform/base/zuv_export.h"

#include <QImage>
#include <QPointer>
#include <QString>

class ZUVButton;

class ZUV_EXPORT ZUVButtonDelegate {
  public:
    // The label and icons shown while the Command key is held.
    struct CmdLook {
        QString label;
        QImage icon, altIcon;
    };
    virtual ~ZUVButtonDelegate();
    // Which of the two messages the delegate answers; the defaults answer
    // neither. The Command-key mode needs both.
    virtual bool answersGetCmdLabel() const { return false; }
    virtual bool answersCmdClickedButton() const { return false; }
    // True, with the look filled in, when the Command key gives the button another look.
    virtual bool getCmdLabel(ZUVButton *button, CmdLook &look);
    // A Command-click on the button.
    virtual void cmdClickedButton(ZUVButton *button);
};

class ZUV_EXPORT ZUVButton : public ZUVBaseView {
    Q_OBJECT
    // The title and the button's own enabled state, as the window test driver
    // (and any other generic reader of properties) asks a button for them.
    Q_PROPERTY(QString label READ label WRITE setLabel)
    Q_PROPERTY(bool actionEnabled READ enabled WRITE setEnabled)
  public:
    // Background kinds: 0 round gradient, 1 blue round gradient, 2 large, 3
    // large red, 4 none, 5 context; any other none.
    enum Background : int64_t { RoundGradient = 0, RoundGradientBlue, Large, LargeRed, NoBackground, Context };

    // A button made by code starts enabled: whoever makes it disables it
    // while its action cannot run.
    explicit ZUVButton(QWidget *parent = nullptr);
    // The keys "label" (localised), "iconName", "altIconName", "enabled"
    // (absent: enabled, as a button made by code),
    // "background" (an older "color" wins when present), "tag",
    // "mouseOverBackground", "noBackgroundWhenDisabled", "refusesFirstResponder".
    explicit ZUVButton(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    ~ZUVButton() override;
    void encodeWithCoder(zuv::Value &archive) const override;

    const QString &label() const { return label_; }
    void setLabel(const QString &label);
    const QString &iconName() const { return iconName_; }
    // The icon becomes the named image (none for an empty name).
    void setIconName(const QString &name);
    const QString &altIconName() const { return altIconName_; }
    void setAltIconName(const QString &name);
    const QImage &iconImage() const { return iconImage_; }
    void setIconImage(const QImage &image);
    const QImage &altIconImage() const { return altIconImage_; }
    void setAltIconImage(const QImage &image) { altIconImage_ = image; }
    int64_t background() const { return background_; }
    void setBackground(int64_t background);
    // The button's own enabled state (the widget stays enabled, so that it
    // still sees the mouse come and go).
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    ZUVButtonDelegate *delegate() const { return delegate_; }
    // Not owned; the Command-key mode is on when it answers both messages.
    void setDelegate(ZUVButtonDelegate *delegate);
    QObject *target() const { return targetAction_.target; }
    void setTarget(QObject *target) { targetAction_.target = target; }
    const QByteArray &action() const { return targetAction_.action; }
    void setAction(QByteArray action) { targetAction_.action = std::move(action); }
    int64_t tag() const { return tag_; }
    void setTag(int64_t tag) { tag_ = tag; }
    bool mouseOverBackground() const { return mouseOverBackground_; }
    // On: mouse tracking starts.
    void setMouseOverBackground(bool flag);
    bool noBackgroundWhenDisabled() const { return noBackgroundWhenDisabled_; }
    void setNoBackgroundWhenDisabled(bool flag) { noBackgroundWhenDisabled_ = flag; }
    bool refusesFirstResponder() const { return refusesFirstResponder_; }
    void setRefusesFirstResponder(bool flag);

    bool isPressed() const { return pressed_; }
    bool isMouseOver() const { return mouseOver_; }
    bool cmdEvent() const { return cmdEvent_; }
    uint32_t modifierFlags() const { return modifierFlags_; }

    // Reports the mouse coming and going while the window is active.
    void enableTracking();
    bool acceptsFirstResponder() const { return !refusesFirstResponder_; }
    // The width becomes the label's width (enabled attributes), rounded up, plus 24.
    void sizeToFit();
    // The script, else the action to the target with the button.
    void buttonClicked();
    // A click by the program or by a panel's key: buttonClicked when the
    // button is enabled; whether it was.
    Q_INVOKABLE bool performClick();

    // The skin bitmaps of a kind, normal and pressed; null for a kind without background.
    static std::shared_ptr<ZUVStretchedBitmap> backgroundBitmap(int64_t kind, bool pressed);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

  private:
    void mouseDown();
    void mouseDragged(const QPointF &location);
    void mouseUp();
    void mouseEntered();
    void mouseExited();
    void flagsChanged(uint32_t flags);
    bool commandLook(ZUVButtonDelegate::CmdLook &look) const;
    bool commandKeyDown() const;

    QString label_, iconName_, altIconName_;
    QImage iconImage_, altIconImage_;
    int64_t background_ = RoundGradient;
    bool enabled_ = true;
    ZUVButtonDelegate *delegate_ = nullptr;
    zuv::gui::TargetAction targetAction_;
    bool pressed_ = false;
    bool cmdEvent_ = false;
    bool mouseOver_ = false;
    bool mouseOverBackground_ = false;
    bool noBackgroundWhenDisabled_ = false;
    bool haveFirstKeyDownEvent_ = false;
    bool refusesFirstResponder_ = false;
    bool tracking_ = false;
    int64_t tag_ = 0;
    uint32_t modifierFlags_ = 0;
};
