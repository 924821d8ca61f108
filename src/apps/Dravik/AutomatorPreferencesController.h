// The small preferences window: one check box, "useBonjour", stored as the
// user's setting when it is clicked. It runs application-modal until closed.
#pragma once

#include "platform/base/ZUVUserDefaults.h"

#include <QCheckBox>
#include <QDialog>

class AutomatorPreferencesController : public QDialog {
    Q_OBJECT
  public:
    static constexpr const char *UseBonjourKey = "useBonjour";
    // Over the program's settings unless others are given.
    explicit AutomatorPreferencesController(zuv::UserDefaults &defaults = zuv::UserDefaults::standard(),
                                            QWidget *parent = nullptr);

    QCheckBox &useBonjour() const { return *useBonjour_; }
    // Shows the window and returns once it is closed.
    static void run();

  private:
    void useBonjourChanged();
    zuv::UserDefaults &defaults_;
    QCheckBox *useBonjour_;
};
