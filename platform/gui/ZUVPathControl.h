// PathControl: a file path shown as a row of clickable components (the root
// first), or in pop-up style as a pop-up button listing the components from
// the last one up. Clicking a component or choosing its item sends the path
// up to that component. The pop-up style prepares its pop-up button's cell
// from the control's settings and installs it through setPopUpButtonCell,
// which a skinned kit's path control replaces.
#pragma once

#include "platform/gui/ZUVCell.h"
#include "platform/gui/ZUVDrawingAdditions.h"
#include "platform/gui/ZUVPopUpButton.h"
#include "platform/base/zuv_export.h"

#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace zuv::gui {

class ZUV_EXPORT PathControl : public QWidget {
    Q_OBJECT
  public:
    enum class Style { Standard, PopUp };

    explicit PathControl(QWidget *parent = nullptr);
    ~PathControl() override;

    const std::optional<std::filesystem::path> &path() const { return path_; }
    void setPath(const std::optional<std::filesystem::path> &path);
    // The component names, the root ("/") first.
    const std::vector<QString> &components() const { return components_; }
    // The path up to and including component index (none out of range).
    std::optional<std::filesystem::path> pathOfComponent(int index) const;

    Style pathStyle() const { return style_; }
    void setPathStyle(Style style);
    // The pop-up style's button (none in the standard style).
    PopUpButton *popUpButton() const { return popUp_; }
    // The component rects of the standard style, in the control's coordinates.
    std::vector<QRectF> componentRects() const;

    QSize sizeHint() const override;

  signals:
    void componentClicked(const std::filesystem::path &path);

  protected:
    // Installs the pop-up button's cell that the pop-up style prepared.
    virtual void setPopUpButtonCell(std::unique_ptr<PopUpButtonCell> cell);
    // The attributes of the components' text (the palette's text colour by default).
    virtual TextAttributes componentTextAttributes() const;

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    void fillPopUp();

    std::optional<std::filesystem::path> path_;
    std::vector<QString> components_;
    Style style_ = Style::Standard;
    PopUpButton *popUp_ = nullptr;
};

} // namespace zuv::gui
