// The preferences window: the "General" and "Library" panels on Widget kit
// 2's toolbar, the default mode for new documents, the display of the
// full-screen preview, the live video device, the default font of text
// elements (chosen in the shared font panel), the library folders (chosen in
// a folder dialog), and the new-document menu whose Ctrl+N follows the
// default mode when the window closes. The last panel shown is remembered.
#pragma once

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QFontDialog;
class QLabel;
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

    // ---- library folders ----
    // A folder dialog (directories only) at the key's path; the folder chosen is stored under the key.
    void setPathForPreferenceKey(const std::string &key);
    void setImagesPath() { setPathForPreferenceKey("imagesLibraryPath"); }
    void setMoviesPath() { setPathForPreferenceKey("movieLibraryPath"); }
    void setComponentsPath() { setPathForPreferenceKey("componentsLibraryPath"); }
    void setCompositionsPath() { setPathForPreferenceKey("compositionsLibraryPath"); }
    // Answers in place of the dialog when set: the folder chosen, or none when cancelled.
    std::function<std::optional<std::string>(const std::string &start)> chooseFolder;

    // ---- the panels' lists ----
    static std::vector<std::string> videoInputDevices();
    static std::vector<std::string> displays();
    static bool moreThanOneDisplay();

    // ---- the default font of text elements ----
    // The font named by "defaultFontName" at "defaultFontSize" (12 when that is 0 or less);
    // the system font at that size when no installed font has the name.
    static QFont defaultFontForElements(const zuv::UserDefaults &defaults);
    // Stores the font's PostScript name and its point size cut to a whole number.
    static void setAsDefaultFontForElements(zuv::UserDefaults &defaults, const QFont &font);
    // The shared font panel (not modal) at the default font; its changes become the default.
    void setDefaultFontFromPanel();
    void changeFont(const QFont &font);
    QFontDialog *fontPanel() const { return fontPanel_; }

  protected:
    void closeEvent(QCloseEvent *event) override;

  private:
    zuv::UserDefaults &defaults_;
    QPointer<QMenu> newDocSubmenu_;
    ZUVGK2Toolbar *toolbar_ = nullptr;
    QWidget *generalPreferences_ = nullptr, *libraryPreferences_ = nullptr;
    QComboBox *defaultMode_ = nullptr;
    QFontDialog *fontPanel_ = nullptr;
    QLabel *fontName_ = nullptr;
    std::vector<std::pair<std::string, QLabel *>> folderLabels_;
};
