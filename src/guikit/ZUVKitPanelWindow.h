// ZUVKitPanelWindow: the window of the kit's panels in interface files
// ("ZUVKitPanelWindow"): a dialog on the skin's first background. With
// "closable" (absent: NO) Escape and the close box end it; otherwise only the
// panel's own buttons do. Return presses the panel's default button and
// Escape its cancel button, when it has them (zuv::gui::setDefaultButton). Also the kit's bundle, where the panels' interface
// files are.
#pragma once

#include "platform/gui/ZUVInterfaceFile.h"
#include "platform/base/zuv_export.h"

#include <QDialog>

namespace zuv {
class Bundle;
}

class ZUV_EXPORT ZUVKitPanelWindow : public QDialog {
    Q_OBJECT
  public:
    // "title" (localised) and "closable".
    explicit ZUVKitPanelWindow(const zuv::gui::Coder &coder);
    bool closable() const { return closable_; }
    void reject() override;

    static void registerInterfaceClass();
    // The kit's bundle, kept for the life of the process; null without one.
    static const zuv::Bundle *kitBundle();

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    bool closable_ = false;
};
