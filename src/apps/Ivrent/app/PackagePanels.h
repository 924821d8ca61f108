// The open and save panels of composition packages. A package is a folder
// ("Show.composition") that the user handles as one file, so the panels
// take such a folder as their answer instead of entering it. They are Qt's
// own file dialogs (the same on every desktop, and typed into like any other
// window), shown as a sheet over their window, or as a window of their own
// without one; the answer comes when the panel ends. Main thread only.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>

class QFileDialog;
class QWidget;

namespace ivrent {

inline constexpr const char *kPackageExtension = "composition";

// The folder a panel starts in for the path: the path itself when it is a
// folder, else the nearest folder above it that exists. A folder that is not
// there (a fresh account has no Pictures or Movies) would leave a panel
// showing nothing, with nothing it could choose.
QString startFolder(const std::string &path);

// Whether the path names a composition package (an existing folder with the extension).
bool isCompositionPackage(const QString &path);

using PanelEnded = std::function<void(std::optional<std::string>)>;

// Asks for a package to open, starting in the folder; ended gets its path, or none when cancelled.
QFileDialog *runOpenPanel(QWidget *window, const QString &folder, PanelEnded ended);
// Asks where to save a package: the title, the folder and the name offered;
// ".composition" is added to a name without it. ended gets the path, or none when cancelled.
QFileDialog *runSavePanel(QWidget *window, const QString &title, const QString &folder, const QString &name,
                          PanelEnded ended);

} // namespace ivrent
