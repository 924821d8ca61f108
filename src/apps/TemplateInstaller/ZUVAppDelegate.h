// TemplateInstaller: installs the template package carried in its bundle
// ("Templates.zip") into the user's Pictures folder as "Templates" and quits,
// showing no window and asking nothing.
//
// The package is unpacked in process into a staging folder beside the target
// and swapped into place only when complete, so that a failed installation
// leaves an earlier "Templates" as it was; entries with absolute names, ".."
// components or links are refused. A failure ends the installation with one
// line in the system log.
#pragma once

#include "platform/gui/ZUVGUIApplication.h"

#include <QPointer>
#include <QWidget>

#include <string>

class ZUVAppDelegate : public zuv::gui::ApplicationDelegate {
  public:
    // The main window; the installer never shows it.
    QWidget *window() const { return window_; }
    void setWindow(QWidget *window) { window_ = window; }

    // Installs and ends the event loop: status 0 when installed, else 1.
    void applicationDidFinishLaunching(zuv::gui::Application &application) override;

    // The whole installation: the package at packagePath into "Templates" in
    // picturesFolder. False with the reason when nothing was changed.
    static bool installTemplates(const std::string &packagePath, const std::string &picturesFolder,
                                 std::string *error = nullptr);
    // "~/Pictures" with the tilde expanded.
    static std::string picturesFolder();

  private:
    QPointer<QWidget> window_;
};
