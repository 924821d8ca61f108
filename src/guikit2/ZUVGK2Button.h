// ZUVGK2Button and ZUVGK2ButtonCell: the kit's push button, check box and
// radio button. With the dark skin the bezel is one of the theme's rounded
// images (blue for a blue-tinted button), check boxes and radio buttons show
// the theme's check-box images, and titles are drawn plainly. A native family,
// or the light skin, draws as Qt's own controls do.
#pragma once

#include "guikit2/ZUVGK2OverrideSets.h"

#include <QPushButton>

#include <memory>

// Button types (ButtonCellAttributes::buttonType).
enum ZUVGK2ButtonType { ZUVGK2MomentaryLightButton = 0, ZUVGK2SwitchButton = 3, ZUVGK2RadioButton = 4 };

class ZUV_EXPORT ZUVGK2ButtonCell : public zuv::gui::ButtonCell, public ZUVGK2CellSet, public ZUVGK2ButtonTitleSet {
  public:
    ZUVGK2ButtonCell();
    const zuv::gui::Cell &cellSettings() const override { return *this; }

    // The bezel image for the pressed state and tint; none when native (Qt's bezel).
    const ZUVGK2NinePartImage *bezelImage() const;
    // Draws the bezel image stretched into the frame at the cell's background alpha.
    void drawBezelWithFrame(QPainter &painter, const QRectF &frame) const;
    // A check box or radio button shows the theme's check-box image of its
    // size, state and enabled flag; anything else (or native) the given image.
    const QImage &imageToDraw(const QImage &given) const;
    void drawImage(QPainter &painter, const QImage &given, const QRectF &frame) const;
};

class ZUV_EXPORT ZUVGK2Button : public ZUVGK2ViewSet<QPushButton>, public zuv::gui::ActionSender {
    Q_OBJECT
  public:
    explicit ZUVGK2Button(QWidget *parent = nullptr);
    // From an interface file: "frame", "title", "buttonType", "state", "controlSize", "enabled".
    explicit ZUVGK2Button(const zuv::gui::Coder &coder, QWidget *parent = nullptr);

    // The cell class in force: the kit's cell while dark, else the platform's.
    static std::unique_ptr<zuv::gui::ButtonCell> newCellOfCellClass();

    zuv::gui::ButtonCell &cell() { return *cell_; }
    const zuv::gui::ButtonCell &cell() const { return *cell_; }
    // The cell as the kit's (none for the platform's cell).
    ZUVGK2ButtonCell *kitCell() const { return dynamic_cast<ZUVGK2ButtonCell *>(cell_.get()); }

    void setButtonType(int type);
    int buttonType() const { return cell_->buttonType; }
    void setState(zuv::gui::CellState state);
    zuv::gui::CellState state() const { return cell_->state; }
    void setControlSize(zuv::gui::ControlSize size);
    void setBezelStyle(int style) { cell_->bezelStyle = style; }
    // Blue: the cell's control tint is 1.
    bool zuvBlueControl() const { return cell_->controlTint == 1; }
    void setZuvBlueControl(bool blue);

    void setTargetAction(zuv::gui::TargetAction targetAction) override { targetAction_ = std::move(targetAction); }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    bool isSwitchOrRadio() const;
    void syncCell();
    void pressed();

    std::unique_ptr<zuv::gui::ButtonCell> cell_;
    zuv::gui::TargetAction targetAction_;
};
