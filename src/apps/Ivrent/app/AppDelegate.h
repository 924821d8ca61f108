// Ivrent's application delegate: the defaults it registers, the start-up
// steps in their order (shared resources, plug-in conflicts, the system
// check, the composition plug-ins, the preview component, the plug-in host,
// the media repositories), the menu bar with the new-document submenu, the
// documents controller and the preferences window.
#pragma once

#include "CompositionDocumentsController.h"
#include "PreferencesController.h"
#include "SystemChecker.h"
#include "ZUVValue.h"

#include <QMenuBar>
#include <QObject>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class QScreen;

namespace zuv {
class UserDefaults;
}

class AppDelegate : public QObject {
    Q_OBJECT
  public:
    static constexpr const char *kApplicationName = "Ivrent";
    // The maker's online manual, unless the default "userManualURL" names another.
    static constexpr const char *kUserManualURL = "https://www.quorvane.com/support/ivrent";
    // The modes the new-document submenu offers, in order.
    static constexpr const char *kDocumentModes[] = {"SD PAL",        "SD NTSC",      "HD 720p50",  "HD 720p59.94",
                                                     "HD 1080i25",    "HD 1080i29.97", "HD 1080p25", "HD 1080p29.97",
                                                     "HD 1080p50",    "UHD p25",       "UHD p50",    "4K p25"};

    static zuv::Value::Dictionary registeredDefaults();
    // The screen's name: its product's name, "(Built-In)" added for a built-in panel.
    static std::string screenName(const QScreen *screen);
    static void initialize(zuv::UserDefaults &defaults);

    explicit AppDelegate(zuv::UserDefaults &defaults);
    ~AppDelegate() override;

    // The start-up; false when the program must end (a failed system check).
    bool awakeFromNib();

    CompositionDocumentsController &documentsController() { return documents_; }
    PreferencesController &preferencesController();
    QMenuBar *menuBar() const { return menuBar_; }
    QMenu *newDocSubmenu() const { return newDocSubmenu_; }
    // The new-document item titled with the mode.
    QAction *newDocumentItem(const std::string &mode) const;
    void openPreferences();
    // A slideshow of the packages (opened when they are not yet); those that
    // open nothing are skipped, and with none left all open documents are taken.
    void runSlideshow(const std::vector<std::string> &packages);
    std::string userManualURL() const;
    // "Ivrent Release Notes.rtf" in the folder that holds the program's bundle.
    static std::string releaseNotesPath();

  protected:
    virtual std::unique_ptr<SystemChecker> makeSystemChecker() { return SystemChecker::systemChecker(); }

  private:
    void buildMenus();
    CompositionDocumentWindow *frontWindow() const;

    zuv::UserDefaults &defaults_;
    CompositionDocumentsController documents_;
    std::unique_ptr<PreferencesController> preferences_;
    QPointer<QMenuBar> menuBar_;
    QPointer<QMenu> newDocSubmenu_;
};
