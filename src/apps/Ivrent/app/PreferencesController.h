// The preferences window: the "General" and "Library" panels on Widget kit
// 2's toolbar, the default mode for new documents, the library folders, and
// the new-document menu whose Ctrl+N follows the default mode when the
// window closes. The last panel shown is remembered.
#pragma once

#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

class QComboBox;
class QMenu;
class ZUVGK2Toolbar;

namespace zuv {
class UserDefaults;
}

class PreferencesController : public QWidget {
    Q_OBJECT
  public:
    PreferencesController(zuv::UserDefaults &defaults, QMenu *newDocSubmenu);

    static const std::vector<std::string> &identifiers();
    void showPanelForIdentifier(const std::string &identifier);
    std::string currentSelectedIdentifier() const;
    QWidget *preferenceViewForIdentifier(const std::string &identifier) const;
    QComboBox *defaultModeChooser() const { return defaultMode_; }
    // Only the item titled like the default mode carries Ctrl+N.
    void registerNewDocumentMenu();
    // The default picked up by new compositions: a movie file, or removed when there is none.
    void setDefaultCompositionMovieFilename(const std::string &path);

  protected:
    void closeEvent(QCloseEvent *event) override;

  private:
    zuv::UserDefaults &defaults_;
    QPointer<QMenu> newDocSubmenu_;
    ZUVGK2Toolbar *toolbar_ = nullptr;
    QWidget *generalPreferences_ = nullptr, *libraryPreferences_ = nullptr;
    QComboBox *defaultMode_ = nullptr;
};
