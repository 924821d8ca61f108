// Cells: the settings a control's cell holds, apart from the widget that
// draws it. A widget owns its cell; the kits' skinned cells derive from these,
// and copyAttributesFromCell carries a plain cell's settings over to a skinned
// one that replaces it.
#pragma once

#include "platform/gui/ZUVDrawingAdditions.h"
#include "platform/base/zuv_export.h"

#include <QFont>
#include <QImage>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

namespace zuv::gui {

enum class ControlSize { Regular, Small, Mini };
enum class CellType { Null, Text, Image };
// Off, on, and mixed (neither).
enum class CellState { Mixed = -1, Off = 0, On = 1 };

struct ZUV_EXPORT CellAttributes {
    ControlSize controlSize = ControlSize::Regular;
    QFont font;
    Qt::Alignment alignment = Qt::AlignLeft;
    bool allowsEditingTextAttributes = false;
    bool allowsMixedState = false;
    Qt::LayoutDirection baseWritingDirection = Qt::LayoutDirectionAuto;
    bool bezeled = false;
    bool bordered = false;
    bool enabled = true;
    bool editable = false;
    bool highlighted = false;
    LineBreak lineBreakMode = LineBreak::WordWrapping;
    // The action's name and the object it goes to (not owned).
    std::string action;
    QPointer<QObject> target;
    bool allowsUndo = true;
    bool continuous = false;
    QPointer<QWidget> controlView;
    int controlTint = 0;
    // Turns the cell's value into its text; none shows the value as it is.
    std::function<QString(const QVariant &)> formatter;
    QImage image;
    bool importsGraphics = false;
    QPointer<QMenu> menu;
    bool refusesFirstResponder = false;
    bool scrollable = false;
    bool selectable = false;
    bool sendsActionOnEndEditing = false;
    bool showsFirstResponder = false;
    CellState state = CellState::Off;
    int64_t tag = 0;
    bool truncatesLastVisibleLine = false;
    CellType type = CellType::Text;
    Qt::LayoutDirection userInterfaceLayoutDirection = Qt::LeftToRight;
    bool usesSingleLineMode = false;
    bool wraps = true;
};

class ZUV_EXPORT Cell : public CellAttributes {
  public:
    virtual ~Cell();
    // Takes over every setting of the other cell.
    virtual void copyAttributesFromCell(const Cell &cell);
};

struct ZUV_EXPORT ButtonCellAttributes {
    QImage alternateImage;
    QString alternateTitle, attributedAlternateTitle, attributedTitle;
    int bezelStyle = 0;
    // Momentary light 0, push on/off 1, toggle 2, switch (check box) 3, radio 4, momentary change 5.
    int buttonType = 0;
    int gradientType = 0;
    int highlightsBy = 0;
    bool imageDimsWhenDisabled = true;
    int imagePosition = 0;
    int imageScaling = 0;
    QString keyEquivalent;
    QFont keyEquivalentFont;
    Qt::KeyboardModifiers keyEquivalentModifierMask;
    bool showsBorderOnlyWhileMouseInside = false;
    int showsStateBy = 0;
    QString sound;
    QString title;
    bool transparent = false;
};

class ZUV_EXPORT ButtonCell : public Cell, public ButtonCellAttributes {
  public:
    // The cell's settings, and a button cell's button settings too.
    void copyAttributesFromCell(const Cell &cell) override;
};

} // namespace zuv::gui
