// Ivrent's application delegate: the defaults it registers, the start-up
// steps in their order (shared resources, plug-in conflicts, the system
// check, the composition plug-ins, the preview component, the plug-in host,
// the media repositories), the program's actions, the documents controller
// and the preferences window.
//
// The actions are one set for the whole program; every document window
// carries a menu bar of its own built from them (on Linux a menu bar lives
// in its window), so their shortcuts work in whichever window is in front and
// act on its document. Each action is enabled by whether it can run there:
// the items are checked when a menu opens and before a shortcut is tried.
#pragma once

#include "apps/Ivrent/app/CompositionDocumentsController.h"
#include "apps/Ivrent/app/PreferencesController.h"
#include "shell/SystemChecker.h"
#include "platform/base/ZUVValue.h"

#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Composition;
class QScreen;
class ZUVGK2AlertBase;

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
    // The application image "VideoInputPosterImage" of the resources folder as
    // TIFF data (the default "videoInputPosterImage"), none when it is missing.
    static std::optional<zuv::Value> videoInputPosterImage(const std::string &resources);
    // The screen's name: its product's name, "(Built-In)" added for a built-in panel.
    static std::string screenName(const QScreen *screen);
    static void initialize(zuv::UserDefaults &defaults);
    // The program's start once its application object exists: the defaults
    // registered, the start-up, the packages named among the arguments (those
    // that are no "-key value" pair) opened, or an untitled document without
    // any; "-slideshow <package> ..." previews packages one after another and
    // "-screenshot <file>" grabs the front window once it is painted. Null
    // when the start-up ends the program.
    static std::unique_ptr<AppDelegate> launch(const std::vector<std::string> &arguments, zuv::UserDefaults &defaults);

    explicit AppDelegate(zuv::UserDefaults &defaults);
    ~AppDelegate() override;

    // The start-up; false when the program must end (a failed system check).
    bool awakeFromNib();

    CompositionDocumentsController &documentsController() { return documents_; }
    PreferencesController &preferencesController();
    // A menu bar of the program's menus for the window, which owns it; the
    // Window menu's dock items are the window's own.
    QMenuBar *makeMenuBar(CompositionDocumentWindow &window);
    // The new-document items, one per mode (the menu is never shown itself:
    // each window's File menu shows its items).
    QMenu *newDocSubmenu() const { return newDocSubmenu_.get(); }
    // The new-document item titled with the mode.
    QAction *newDocumentItem(const std::string &mode) const;
    void openPreferences();
    // The open panel; the package chosen opens (or its window comes to the front).
    void openDocument();
    // The package's window brought to the front, or the package opened in a
    // new one; null, with an alert, when it does not open.
    CompositionDocumentWindow *openDocumentAtPath(const std::string &path);
    // Asks, then reads the front document again from its package.
    void revertDocumentToSaved();
    // Every action's enabled state for the front window, as a menu does before it opens.
    void validateMenuItems();
    // The document window that menu commands act on: the active one, else the one active last.
    CompositionDocumentWindow *frontWindow() const;
    // A slideshow of the packages (opened when they are not yet); those that
    // open nothing are skipped, and with none left all open documents are taken.
    void runSlideshow(const std::vector<std::string> &packages);
    std::string userManualURL() const;
    // "Ivrent Release Notes.rtf" in the folder that holds the program's bundle.
    static std::string releaseNotesPath();

    // Answers alerts instead of showing them when set (tests).
    std::function<int64_t(ZUVGK2AlertBase &)> answerAlert;

  protected:
    virtual std::unique_ptr<SystemChecker> makeSystemChecker() { return SystemChecker::systemChecker(); }
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    // A shared action: its title, shortcut and command.
    QAction *makeAction(const QString &title, const QKeySequence &shortcut, std::function<void()> command);
    // An action on the front window, which does nothing without one.
    QAction *makeWindowAction(const QString &title, const QKeySequence &shortcut,
                              std::function<void(CompositionDocumentWindow &)> command);
    // An action on the front window's selected components, enabled while there are some.
    QAction *makeSelectionAction(const QString &title, const QKeySequence &shortcut,
                                 std::function<void(Composition &)> command);
    void makeActions();
    void alert(const QString &message, const QString &information, const QString &alternate,
               std::function<void(int64_t)> ended);
    void quit();
    // The alert that the package did not open, with the reason.
    void alertCouldNotOpen(const std::string &path, const std::string &reason);

    zuv::UserDefaults &defaults_;
    CompositionDocumentsController documents_;
    std::unique_ptr<PreferencesController> preferences_;
    std::unique_ptr<QMenu> newDocSubmenu_;
    QPointer<CompositionDocumentWindow> lastActive_;
    // The menus' items in order, nullptr for a separator; the File menu's
    // new-document submenu stands first in it.
    std::vector<std::pair<QString, std::vector<QAction *>>> menus_;
    // Actions that need the front window, and those that need more (a file, something to undo, a selection).
    std::vector<QAction *> windowActions_, selectionActions_;
    QAction *revert_ = nullptr, *undo_ = nullptr, *redo_ = nullptr, *cut_ = nullptr, *copy_ = nullptr,
            *paste_ = nullptr, *applyFilter_ = nullptr, *slideshow_ = nullptr;
};
