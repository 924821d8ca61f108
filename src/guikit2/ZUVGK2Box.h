// ZUVGK2Box: the kit's grouping box (a QGroupBox). While dark a primary or
// secondary box draws its border from the theme's light sunken image (ending
// at the title's lower edge when the title sits on the top line) and its
// title centred in the box-title attributes; other types, and the light
// skin, draw as Qt's group box. ZUVGK2Matrix: a grid of the kit's buttons.
#pragma once

#include "guikit2/ZUVGK2Button.h"
#include "guikit2/ZUVGK2OverrideSets.h"
#include "guikit2/ZUVGK2TextField.h"

#include <QGridLayout>
#include <QGroupBox>

#include <memory>
#include <vector>

enum ZUVGK2BoxType { ZUVGK2BoxPrimary = 0, ZUVGK2BoxSecondary = 1, ZUVGK2BoxSeparator = 2 };
enum ZUVGK2BorderType { ZUVGK2NoBorder = 0, ZUVGK2LineBorder = 1, ZUVGK2BezelBorder = 2, ZUVGK2GrooveBorder = 3 };
enum ZUVGK2TitlePosition {
    ZUVGK2NoTitle = 0,
    ZUVGK2AboveTop = 1,
    ZUVGK2AtTop = 2,
    ZUVGK2BelowTop = 3,
    ZUVGK2AboveBottom = 4,
    ZUVGK2AtBottom = 5,
    ZUVGK2BelowBottom = 6
};

class ZUV_EXPORT ZUVGK2Box : public ZUVGK2ViewSet<QGroupBox> {
    Q_OBJECT
  public:
    explicit ZUVGK2Box(QWidget *parent = nullptr);
    // From an interface file: the view's keys, "title", "boxType", "borderType", "titlePosition".
    explicit ZUVGK2Box(const zuv::gui::Coder &coder, QWidget *parent = nullptr);

    int boxType() const { return boxType_; }
    void setBoxType(int type);
    int borderType() const { return borderType_; }
    void setBorderType(int type);
    int titlePosition() const { return titlePosition_; }
    void setTitlePosition(int position);
    QColor lineColor() const { return lineColor_; }
    // The title's text field: the kit's while dark, else none (Qt's title).
    ZUVGK2TextField *titleTextField() const { return titleField_.get(); }

    QRectF titleRect() const;
    QRectF borderRect() const;
    // Where the dark drawing puts the border: up to the title's lower edge for a title at the top.
    QRectF skinnedBorderRect() const;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    void zuvgk2Setup(bool native);

    int boxType_ = ZUVGK2BoxPrimary;
    int borderType_ = ZUVGK2LineBorder;
    int titlePosition_ = ZUVGK2AtTop;
    QColor lineColor_;
    std::unique_ptr<ZUVGK2TextField> titleField_;
};

// The matrix: cells in rows and columns, each a kit button.
class ZUV_EXPORT ZUVGK2Matrix : public ZUVGK2ViewSet<QWidget> {
    Q_OBJECT
  public:
    // A file's matrix is at most this many rows and columns.
    static constexpr int64_t MaxRowsOrColumns = 64;

    ZUVGK2Matrix(int rows, int columns, QWidget *parent = nullptr);
    // From an interface file: the view's keys, "numberOfRows", "numberOfColumns"
    // and "cells" (the buttons' titles, row after row).
    explicit ZUVGK2Matrix(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    int numberOfRows() const { return rows_; }
    int numberOfColumns() const { return columns_; }
    // The button at the row and column; none outside the grid.
    ZUVGK2Button *cellAt(int row, int column) const;

  private:
    int rows_, columns_;
    std::vector<ZUVGK2Button *> cells_;
};
