// Astrel's application controller: the defaults it registers, its main
// window (ManagerWindowController), the Delete command that dequeues or
// removes items from the show, and its own menu items (System Preferences,
// the template chooser and the animation import). The start-up, the connect
// panel, log-out, quit and the shared menu items are the operator
// application controller's.
#pragma once

#include "shell/OperatorAppController.h"
#include "preview/devices/PlayoutKeyResponder.h"

#include <QAction>
#include <QPointer>

class AppController : public OperatorAppController, public PlayoutKeySender {
    Q_OBJECT
  public:
    static constexpr const char *kApplicationName = "Astrel";
    static constexpr const char *kHelpPage = "https://www.quorvane.com/support/astrel";
    // The program "System Preferences…" starts, when it is installed.
    static constexpr const char *kPreferencesProgram = "/Applications/QuorvanePreferences.app";
    // The installed preferences program, else the suite's program of its name
    // (beside Astrel when it runs from its build folder); "" when there is none.
    static std::string preferencesProgram();

    // The application's registered defaults (38 keys, the metadata server's two added).
    static zuv::Value::Dictionary registeredDefaults();
    // Registers them with the defaults, sets the channel handshake's id
    // "astrel" and the transport's logging mask.
    static void initialize(zuv::UserDefaults &defaults);

    AppController(zuv::UserDefaults &defaults, std::vector<std::string> arguments);

    // The Templates menu's own item: the menu shows only with graphic templates enabled.
    QAction *graphicTemplateMenuItem() const;
    QAction *templateChooserMenuItem() const { return templateChooserMenuItem_; }
    QAction *importEdgeProjectMenuItem() const { return importEdgeProjectMenuItem_; }
    QAction *systemPreferencesMenuItem() const { return systemPreferencesMenuItem_; }

    // Back from another program: with "autoReloadScriptGraphics", the show's
    // script graphics that are not on air are loaded again.
    void applicationDidBecomeActive();

    // ---- menu commands ----
    void deleteSelection() override;
    void showSystemPreferences();
    // The main window's template chooser; nothing without a main window.
    void openTemplateChooser();
    void importEdgeProject();

  protected:
    CommonWindowController *makeMainWindowController() override;
    // Conflicting composition plug-ins: their window.
    void checkPlugInConflicts() override;
    // The host, then script profiling as set.
    void initPlugInHost() override;
    // "System Preferences…" can run only while there is a preferences program.
    void updateMenuItems() override;

  private:
    QPointer<QAction> systemPreferencesMenuItem_, templateChooserMenuItem_, importEdgeProjectMenuItem_;
};
