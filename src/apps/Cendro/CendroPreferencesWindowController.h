// CendroPreferencesWindowController: the modal window of the engine's own
// preferences, "<app> preferences". OK saves, unless a change needs a restart:
// then a question offers to save and restart; Cancel saves nothing.
#pragma once

#include "apps/Cendro/EnginePreferencesGUI.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace zuv {
class UserDefaults;
}

class CendroPreferencesWindowController : public QDialog {
    Q_OBJECT
  public:
    // The restart question's buttons, by tag.
    enum RestartTag { DontRestart = 0, Restart = 1 };

    explicit CendroPreferencesWindowController(zuv::UserDefaults &defaults, QWidget *parent = nullptr);

    // Prepares the window (the controls' controller gets the flag and the name,
    // is initialised and set authorised as the lock says) and runs it modally: the result.
    int runRequiringRestart(bool requiresRestart, const std::string &appName);
    // Prepares without running (for tests and for showing it without a modal loop).
    void prepare(bool requiresRestart, const std::string &appName);

    void ok();
    void cancel();
    void reject() override;
    // The question's answer: Restart saves, closes and runs terminate; any other tag only closes the question.
    void restart(int tag);

    EnginePreferencesGUI &preferencesGUI() { return *preferencesGUI_; }
    // The question (replaceable in tests): the tag of the chosen button.
    std::function<int()> queryRestart;
    // Ends the application after a restart was chosen.
    std::function<void()> terminate;

  private:
    void saveAndClose();

    EnginePreferencesGUI *preferencesGUI_ = nullptr;
    bool requiresRestart_ = false;
    std::string appName_;
};
