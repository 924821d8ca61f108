// The bases of the kit's self-drawn widgets: ZUVBaseView, a plain view, and
// ZUVBaseControl, a control with its own target and action. Both carry a
// scripting hook, archived under "scriptable" and registered when the widget
// is loaded from an interface file; a widget's action goes to the script
// first, and for controls then to the target.
//
// A base view may also live on a ZUVViewsLayer instead of in a widget tree:
// it is then "hosted", its frame is in the layer's (bottom-up) space, and the
// layer draws it and hands it mouse events.
#pragma once

#include "platform/gui/ZUVGUIEvents.h"
#include "guikit/ZUVGUIKitScriptableObject.h"
#include "platform/gui/ZUVInterfaceFile.h"
#include "platform/base/zuv_export.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace zuv::gui {
class Layer;
}

class ZUV_EXPORT ZUVBaseView : public QWidget {
    Q_OBJECT
  public:
    // A new, empty scripting hook.
    explicit ZUVBaseView(QWidget *parent = nullptr);
    // The hook archived under "scriptable", or a new, empty one.
    explicit ZUVBaseView(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    ~ZUVBaseView() override;

    // Writes "scriptable" into the archive dictionary.
    virtual void encodeWithCoder(zuv::Value &archive) const;
    // Registers the hook with the scripter.
    Q_INVOKABLE virtual void awakeFromNib();

    // Runs the hook's script; whether one ran.
    bool sendAction();

    // Repaints, and while hosted also redraws the hosting layer.
    void setNeedsDisplay(bool flag);
    // A point of another widget (the window when null) in this view's own
    // (top-down) coordinates; while hosted, through the host view and the
    // hosting layer recorded by the last event.
    QPointF convertPoint(const QPointF &point, const QWidget *fromView) const;

    bool isRenderingInLayer() const { return containingLayer_ != nullptr; }
    zuv::gui::Layer *containingLayer() const { return containingLayer_; }
    void setContainingLayer(zuv::gui::Layer *layer) { containingLayer_ = layer; }
    QWidget *containingView() const { return containingView_; }
    void setContainingView(QWidget *view) { containingView_ = view; }
    const std::shared_ptr<ZUVGUIKitScriptableObject> &scriptable() const { return scriptable_; }

  private:
    std::shared_ptr<ZUVGUIKitScriptableObject> scriptable_;
    zuv::gui::Layer *containingLayer_ = nullptr;
    QPointer<QWidget> containingView_;
};

class ZUV_EXPORT ZUVBaseControl : public QWidget, public zuv::gui::ActionSender {
    Q_OBJECT
  public:
    explicit ZUVBaseControl(QWidget *parent = nullptr);
    explicit ZUVBaseControl(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    ~ZUVBaseControl() override;

    virtual void encodeWithCoder(zuv::Value &archive) const;
    Q_INVOKABLE virtual void awakeFromNib();

    // True when the hook's script ran; otherwise sends the action to the
    // target with the control as argument (nothing without a target) and answers false.
    bool sendAction();

    // The control's own target and action.
    QObject *target() const { return targetAction_.target; }
    void setTarget(QObject *target) { targetAction_.target = target; }
    const QByteArray &action() const { return targetAction_.action; }
    void setAction(QByteArray action) { targetAction_.action = std::move(action); }
    void setTargetAction(zuv::gui::TargetAction targetAction) override { targetAction_ = std::move(targetAction); }

    const std::shared_ptr<ZUVGUIKitScriptableObject> &scriptable() const { return scriptable_; }

  private:
    std::shared_ptr<ZUVGUIKitScriptableObject> scriptable_;
    zuv::gui::TargetAction targetAction_;
};
