// ZUVGK2ColorWell: the kit's colour well, in two roles. As a plain well it
// shows its colour and opens the shared colour panel, with the dark skin's
// sunken border. As a label-colour picker (showFinderColors) it shows the label
// colours as a row of round swatches, marks the well's colour and picks a
// colour with one click, sending its action. The class also serves the
// programs' label colours, names and icons; the first colour is the empty
// label's (no label), drawn with a cross. Main thread only.
#pragma once

#include "platform/gui/ZUVCell.h"
#include "platform/base/ZUVColor.h"
#include "guikit2/ZUVGK2OverrideSets.h"
#include "platform/base/zuv_export.h"

#include <QAbstractButton>
#include <QImage>

#include <optional>
#include <string>
#include <vector>

class QColorDialog;

class ZUV_EXPORT ZUVGK2ColorWell : public ZUVGK2ViewSet<QAbstractButton>, public zuv::gui::ActionSender {
    Q_OBJECT
  public:
    explicit ZUVGK2ColorWell(QWidget *parent = nullptr);
    ~ZUVGK2ColorWell() override;

    // The list set last, else the platform's label colours (the first is the empty label's).
    static std::vector<zuv::Color> finderColors();
    static void setFinderColors(std::vector<zuv::Color> colors);
    // The platform's label names (whatever list is set).
    static std::vector<std::string> finderLabels();
    // One icon per platform label colour, made once at the first use.
    static const std::vector<QImage> &finderIcons();
    // Whether the colour is the empty label's colour (the first of finderColors).
    static bool isEmptyFinderColor(const zuv::Color &color);
    // The platform's label colours: none, grey, green, purple, blue, yellow, red, orange.
    static const std::vector<zuv::Color> &labelColors();

    static QSize defaultIconSize() { return QSize(9, 9); }
    // A swatch image of the colour (no ring, no cross); a null image for no colour.
    static QImage iconWithColor(const std::optional<zuv::Color> &color, QSize size = defaultIconSize());
    // One swatch: the ring when selected, the fill at the fraction, the cross
    // when emptyIcon is set and the colour is the empty label's.
    static void drawIconWithColor(QPainter &painter, const zuv::Color &color, const QRectF &rect, double fraction,
                                  double inset, bool selected, bool emptyIcon);

    bool showFinderColors() const { return showFinderColors_; }
    void setShowFinderColors(bool show);
    const zuv::Color &color() const { return color_; }
    void setColor(const zuv::Color &color);
    zuv::gui::ControlSize controlSize() const { return controlSize_; }
    void setControlSize(zuv::gui::ControlSize size);
    // The gap between swatches: regular 8, small 6, mini 4.
    double spacing() const;

    void setTargetAction(zuv::gui::TargetAction targetAction) override { targetAction_ = std::move(targetAction); }
    const zuv::gui::TargetAction &targetAction() const { return targetAction_; }

    // The panel all wells share (not native), and the well it works for.
    static QColorDialog *sharedColorPanel();
    static ZUVGK2ColorWell *colorPanelOwner();

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

  private:
    void drawSwatchRow(QPainter &painter) const;
    void drawWell(QPainter &painter) const;
    void openColorPanel();

    bool showFinderColors_ = false;
    zuv::Color color_ = zuv::Color::white(1, 1);
    zuv::gui::ControlSize controlSize_ = zuv::gui::ControlSize::Regular;
    zuv::gui::TargetAction targetAction_;
};
