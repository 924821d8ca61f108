// ZUVColorWell: the kit's colour control, in one of two forms. A single swatch
// on a skinned button that opens the shared colour panel, or a row of round
// swatches of the label colours from which a click picks one. The class also
// serves the label colours, their names and small round icons to the rest of
// the suite; the first label colour stands for no label. Main thread only.
#pragma once

#include "guikit/ZUVBaseView.h"
#include "platform/gui/ZUVCell.h"
#include "platform/base/ZUVColor.h"
#include "platform/base/zuv_export.h"

#include <QImage>

#include <optional>
#include <string>
#include <vector>

class ZUV_EXPORT ZUVColorWell : public ZUVBaseControl {
    Q_OBJECT
  public:
    // White, the single-swatch form.
    explicit ZUVColorWell(QWidget *parent = nullptr);
    // "showFinderColors" and "color" (the colour hex form), through their setters.
    explicit ZUVColorWell(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    // Closes the colour panel when this well opened it last.
    ~ZUVColorWell() override;
    void encodeWithCoder(zuv::Value &archive) const override;

    // ---- class-wide ----
    // The list set last, else the platform's label colours.
    static const std::vector<zuv::Color> &finderColors();
    // Used from now on; the icons made at the first use stay as they are.
    static void setFinderColors(std::vector<zuv::Color> colors);
    // The platform's label names, in the order of its colours.
    static const std::vector<std::string> &finderLabels();
    // One icon per label colour of the list at the class's first use.
    static const std::vector<QImage> &finderIcons();
    // Whether the colour is the first label colour (no label).
    static bool isEmptyFinderColor(const zuv::Color &color);
    static QSize defaultIconSize() { return QSize(9, 9); }
    // A picture of the colour's swatch over the whole size; null without a colour.
    static QImage iconWithColor(const std::optional<zuv::Color> &color, QSize size = defaultIconSize());
    // One round swatch: a ring when selected, the fill (its alpha the fraction
    // below 1), and with emptyIcon a cross when the colour is the empty label's.
    static void drawIconWithColor(QPainter &painter, const zuv::Color &color, const QRectF &rect, double fraction,
                                  double inset, bool selected, bool emptyIcon);

    // ---- the well ----
    const zuv::Color &color() const { return color_; }
    // Redisplays.
    void setColor(const zuv::Color &color);
    bool showFinderColors() const { return showFinderColors_; }
    // No redisplay.
    void setShowFinderColors(bool show) { showFinderColors_ = show; }
    zuv::gui::ControlSize controlSize() const { return controlSize_; }
    void setControlSize(zuv::gui::ControlSize size);
    // The gap between label swatches: regular 8, small 6, mini 4.
    double spacing() const;

    // A colour chosen in the colour panel: it becomes the well's and the action is sent.
    void colorChanged(const QColor &color);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

  private:
    void drawSingleSwatch(QPainter &painter) const;
    void drawFinderSwatches(QPainter &painter) const;

    zuv::Color color_ = zuv::Color::white(1, 1);
    bool showFinderColors_ = false;
    zuv::gui::ControlSize controlSize_ = zuv::gui::ControlSize::Regular;
};
