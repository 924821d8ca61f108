/*
 * Gives views and controls their scripting hook, their repaint requests and their coordinate
 * conversion. The hook is made or decoded in the constructor, registered in awakeFromNib and run
 * by sendAction. A view with a containing layer also passes repaints and points through that
 * layer.
 */
#include "guikit/ZUVBaseView.h"

#include "guikit/ZUVGUIResources.h"
#include "platform/gui/ZUVLayer.h"
#include "platform/base/ZUVValue.h"


ZUVBaseView::ZUVBaseView(QWidget *parent) : QWidget(parent), scriptable_(zuvNewScriptable(this)) {
    ZUVGUIResources::showKeyboardFocus(*this);
}

ZUVBaseView::ZUVBaseView(const zuv::gui::Coder &coder, QWidget *parent)
    : QWidget(parent), scriptable_(zuvDecodeScriptable(coder, this)) {
    ZUVGUIResources::showKeyboardFocus(*this);
}

ZUVBaseView::~ZUVBaseView() = default;

void ZUVBaseView::encodeWithCoder(zuv::Value &archive) const { zuvEncodeScriptable(*scriptable_, archive); }

void ZUVBaseView::awakeFromNib() { scriptable_->registerWithScripter(); }

bool ZUVBaseView::sendAction() { return scriptable_->executeScript(); }

// False does nothing; it does not cancel a repaint already asked for.
void ZUVBaseView::setNeedsDisplay(bool flag) {
    if (!flag) return;
    if (containingLayer_) containingLayer_->setNeedsDisplay();
    update();
}

QPointF ZUVBaseView::convertPoint(const QPointF &point, const QWidget *fromView) const {
    const QWidget *from = fromView ? fromView : window();
    // Without both a layer and a living host view, plain widget mapping is used; containingView_
    // turns null by itself when the host is destroyed.
    if (!containingLayer_ || !containingView_) return mapFromGlobal(from->mapToGlobal(point));
    // Into the host view, bottom-up as its layer tree is, then into the hosting layer.
    const QPointF inHost = containingView_->mapFromGlobal(from->mapToGlobal(point));
    const QPointF inLayer =
        containingLayer_->convertPointFrom(QPointF(inHost.x(), containingView_->height() - inHost.y()), nullptr);
    // The frame is bottom-up in the layer; the view's own space is top-down.
    const QRect frame = geometry();
    // With a frame at (10, 100) sized 80 x 60, the layer point (30, 150) gives x = 30 - 10 = 20
    // and y = 100 + 60 - 150 = 10, ten below the view's top edge.
    return QPointF(inLayer.x() - frame.x(), frame.y() + frame.height() - inLayer.y());
}

ZUVBaseControl::ZUVBaseControl(QWidget *parent) : QWidget(parent), scriptable_(zuvNewScriptable(this)) {
    ZUVGUIResources::showKeyboardFocus(*this);
}

ZUVBaseControl::ZUVBaseControl(const zuv::gui::Coder &coder, QWidget *parent)
    : QWidget(parent), scriptable_(zuvDecodeScriptable(coder, this)) {
    ZUVGUIResources::showKeyboardFocus(*this);
}

ZUVBaseControl::~ZUVBaseControl() = default;

void ZUVBaseControl::encodeWithCoder(zuv::Value &archive) const { zuvEncodeScriptable(*scriptable_, archive); }

void ZUVBaseControl::awakeFromNib() { scriptable_->registerWithScripter(); }

bool ZUVBaseControl::sendAction() {
    if (scriptable_->executeScript()) return true;
    targetAction_.send(this);
    return false;
}
