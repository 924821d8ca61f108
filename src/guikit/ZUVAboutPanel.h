// ZUVAboutPanel: the kit's About window. A panel from the kit's interface
// file "AboutPanel" that shows the kit's credits page ("Credits.html") in a
// web view, titled "About " and the program's name, and runs
// application-modal until the user closes it; the panel frees itself when its
// window closes. A link that asks for a new window opens in the user's
// browser (web and mail addresses only) and leaves the panel as it is. Main thread only.
#pragma once

#include "platform/gui/ZUVInterfaceFile.h"
#include "guikit/ZUVWindow.h"
#include "platform/base/zuv_export.h"

#include <QPointer>
#include <QUrl>

namespace zuv::gui {
class WebView;
}

class ZUV_EXPORT ZUVAboutPanel : public ZUVBaseWindowController {
    Q_OBJECT
  public:
    // Loads the panel, titles and centres its window and runs it modally; the
    // panel is answered once the run has ended and frees itself once its window
    // has closed. The window given is not used.
    static QPointer<ZUVAboutPanel> showForWindow(QWidget *modalWindow);

    // The credits page's view (its header is the web library's).
    zuv::gui::WebView *creditsView() const;

  protected:
    void declare(zuv::gui::InterfaceOwner &owner) override;
    // Points the web view at the credits page; the view shows once the page has loaded.
    void windowDidLoad() override;

  private:
    ZUVAboutPanel();
    QPointer<zuv::gui::WebView> creditsView_;
};
