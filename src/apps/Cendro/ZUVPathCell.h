// ZUVPathCell and ZUVPathControl: the as-run log folder of the engine's
// preferences. The control is the platform's path control; its cell reports every
// change of folder: setURL sets the folder and then sends the cell's action
// to its target. Clicking a component chooses the folder up to it; a double
// click opens a folder panel.
#pragma once

#include "platform/gui/ZUVPathControl.h"

#include <functional>
#include <optional>
#include <string>

class ZUVPathCell {
  public:
    const std::optional<std::string> &url() const { return url_; }
    // Sets the folder, then sends the action.
    void setURL(const std::optional<std::string> &url);
    void setAction(std::function<void(const std::optional<std::string> &)> action) { action_ = std::move(action); }

  private:
    std::optional<std::string> url_;
    std::function<void(const std::optional<std::string> &)> action_;
};

class ZUVPathControl : public zuv::gui::PathControl {
    Q_OBJECT
  public:
    explicit ZUVPathControl(QWidget *parent = nullptr);

    ZUVPathCell &pathCell() { return pathCell_; }
    std::optional<std::string> url() const { return pathCell_.url(); }
    // Shows the folder and tells the cell.
    void setURL(const std::optional<std::string> &url);
    // The folder panel of a double click (replaceable in tests).
    std::function<std::optional<std::string>(const std::string &current)> chooseFolder;

  protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

  private:
    ZUVPathCell pathCell_;
};
