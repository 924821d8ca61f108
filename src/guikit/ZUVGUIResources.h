// ZUVGUIResources: the skin of the first widget kit. The skin file
// "ZUVGUI.xml" of the kit's bundle is read once into a process-wide
// singleton that answers named colours, numbers, texts, stretched bitmaps and
// bitmaps, holds the kit's paragraph styles and text attributes, and draws the
// shared decorations: tooltip bubbles, the dashed time lines and insertion
// markers. A name the skin does not define answers none (an invalid colour,
// no number, no text, a null bitmap), and nothing is logged.
#pragma once

#include "platform/gui/ZUVDrawingAdditions.h"
#include "platform/gui/ZUVLayer.h"
#include "guikit/ZUVStretchedBitmap.h"
#include "platform/base/ZUVXMLDocument.h"
#include "platform/base/zuv_export.h"

#include <QColor>
#include <QColorSpace>
#include <QFont>
#include <QImage>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zuv {
class Bundle;
}

// A paragraph's alignment and how a text too long for its line is cut.
struct ZUVParagraphStyle {
    Qt::Alignment alignment = Qt::AlignLeft;
    zuv::gui::LineBreak lineBreak = zuv::gui::LineBreak::WordWrapping;
};

// The skin's colours: "Color" elements with "RGB" (hexadecimal, red high, an
// optional 0x) and "Alpha" (percent) children, and the kit's twelve base colours.
class QWidget;

class ZUV_EXPORT ZUVGUIColors {
  public:
    // The colour profile for gamma-2 colours: an ICC profile (invalid: none).
    ZUVGUIColors(const zuv::XMLNode *document, QColorSpace cinemaHDColorSpace);

    // The first colour element of that name; invalid without exactly one RGB
    // and one Alpha child or when either does not scan. Alpha is clamped to 0…100.
    static QColor colorWithName(const std::string &name, const zuv::XMLNode *document);
    // Red, green, blue and alpha (0…1) of the named colour; false (untouched) without one.
    static bool getColorComponents(double components[4], const std::string &name, const zuv::XMLNode *document);
    // The colour as given, or with isGamma2 taken in the profile's colour space and converted to sRGB.
    QColor colorWithRed(double red, double green, double blue, double alpha, bool isGamma2) const;
    // The text of the element's only child of that name; none when there is not exactly one.
    static std::optional<std::string> childElementText(const std::string &name, const zuv::XMLNode &element);

    const QColor &background1() const { return named_[0]; }
    const QColor &background2() const { return named_[1]; }
    const QColor &background3() const { return named_[2]; }
    const QColor &background4() const { return named_[3]; }
    const QColor &background5() const { return named_[4]; }
    const QColor &background6() const { return named_[5]; }
    const QColor &text1() const { return named_[6]; }
    const QColor &text1Disabled() const { return named_[7]; }
    const QColor &text2() const { return named_[8]; }
    const QColor &text3() const { return named_[9]; }
    const QColor &text4() const { return named_[10]; }
    const QColor &dropHighlight() const { return named_[11]; }
    const QColorSpace &cinemaHDColorSpace() const { return cinemaHD_; }

  private:
    std::array<QColor, 12> named_;
    QColorSpace cinemaHD_;
};

// The skin's numbers: "Number" elements, plain or of a size class.
class ZUV_EXPORT ZUVGUINumbers {
  public:
    // Exactly one element of the name (under the size class when given), its text as a float.
    static std::optional<float> numberWithName(const std::string &name, const zuv::XMLNode *document,
                                               const std::string *sizeClass = nullptr);
};

// The skin's texts: "String" elements under a language element.
class ZUV_EXPORT ZUVGUIStrings {
  public:
    explicit ZUVGUIStrings(std::vector<std::string> languages = userLanguages());
    // The user default "AppleLanguages" when set, else the languages of
    // $LANGUAGE and $LANG ("de_CH.UTF-8" is "de-CH"); "en" ends the list unless it is in it.
    static std::vector<std::string> userLanguages();

    // Exactly one element of the name in that language.
    static std::optional<std::string> stringWithName(const std::string &name, const zuv::XMLNode *document,
                                                     const std::string &language);
    // The first language that has it, each language also tried as its base ("de" for "de-CH").
    std::optional<std::string> stringWithName(const std::string &name, const zuv::XMLNode *document) const;
    const std::vector<std::string> &languages() const { return languages_; }

  private:
    std::vector<std::string> languages_;
};

class ZUV_EXPORT ZUVGUIResources {
  public:
    // The skin singleton: the kit bundle's skin, read on first use (main thread).
    static ZUVGUIResources &sharedResources();
    // The control shows the keyboard focus with a ring in the skin's
    // "KeyboardFocus" colour (Qt's focus rules: zuv::gui::installFocusRing).
    static void showKeyboardFocus(QWidget &control);
    // The ring's colour: "KeyboardFocus", else the drop highlight.
    static QColor keyboardFocusColor();
    // A skin from a parsed document (null: an empty skin) with its PNGs and
    // colour profile in the bundle; registers the fourteen "ZUV…" images.
    ZUVGUIResources(zuv::XMLNodePtr document, std::shared_ptr<zuv::Bundle> kitBundle,
                    std::vector<std::string> languages = ZUVGUIStrings::userLanguages());
    // The skin bytes, parsed with the size and depth of a skin file capped; a bad file is an empty skin.
    static zuv::XMLNodePtr parseSkin(std::string_view bytes);
    static constexpr size_t MaxSkinBytes = 4u << 20;
    static constexpr int MaxSkinDepth = 16;

    // ---- class operations ----
    static ZUVParagraphStyle paragraphStyleWithAlignment(Qt::Alignment alignment);
    // For a text that begins with "!", the program's localised text of that
    // key, else the kit's English one, else the key itself; any other text unchanged.
    static std::string localizedString(const std::string &text);
    // The UI font at that pixel height (0: the UI font's size), bold or not; the name is not used.
    static QFont fontWithName(const std::string &name, double height, bool bold);
    // The kit bundle's "Fira/<name>.ttf", ".otf" or ".ttc"; empty when none exists.
    static std::string URLforFontWithName(const std::string &name);
    // The sizes of count elements laid side by side with a separator between
    // neighbours over the total; none when they do not fit or count is 0.
    static std::optional<std::vector<unsigned>> elementDistancesForTotalDistance(unsigned total, unsigned count,
                                                                                 unsigned separator);
    static zuv::gui::TextAttributes stringAttributesWithFont(const QFont &font, const QColor &color,
                                                             const ZUVParagraphStyle &style);

    // ---- lookups ----
    QColor colorWithName(const std::string &name) const;
    bool getColorComponents(double components[4], const std::string &name) const;
    QColor colorWithRed(double red, double green, double blue, double alpha, bool isGamma2) const;
    // The "Small" size class first, then the plain numbers.
    std::optional<float> numberWithName(const std::string &name) const;
    std::optional<std::string> stringWithName(const std::string &name) const;
    // Made once per name and kept; nullptr when the skin has none.
    std::shared_ptr<ZUVStretchedBitmap> stretchedBitmapWithName(const std::string &name);
    // The kit bundle's PNG, else the named image; kept once found, tried again when not.
    QImage bitmapWithName(const std::string &name);
    // The UI font at the height of the number (0 when the skin lacks it).
    QFont fontOfSize(const std::string &numberName) const;
    QFont boldFontOfSize(const std::string &numberName) const;
    std::shared_ptr<zuv::gui::TextLayer> textLayerWithFontOfSize(const std::string &numberName,
                                                                 const std::string &colorName,
                                                                 Qt::Alignment alignment,
                                                                 Qt::TextElideMode truncation) const;
    // The kit's "Resize" image at its pixel size, anchored at its bottom-right corner.
    std::shared_ptr<zuv::gui::Layer> resizeGripLayer() const;

    // ---- drawing ----
    // A dashed line (2 on, 2 off) in the colour of the time-line kind 0…4:
    // current, playout, trigger, offline, blocked; any other kind in the painter's pen colour.
    void drawCTIFrom(QPainter &painter, const QPointF &from, const QPointF &to, int type) const;
    // A tooltip bubble for the text in the rect; answers the bubble's rect.
    // Alignment: low four bits 2 centred, 3 flush right, else left; 0x20
    // centred vertically, 0x10 at the rect's bottom, else its top; 0x100 cut
    // to the rect (nothing drawn, the zero rect answered, when too narrow);
    // 0x200 the bubble fills the rect. An invalid text colour keeps the tooltip's.
    QRectF drawTooltipText(QPainter &painter, const QString &text, const QRectF &rect, unsigned alignment,
                           double leftMargin = 0, const QColor &textColor = QColor(), bool italic = false) const;
    // A ring and a line of the length from the point, in the drop highlight colour.
    void drawInsertionPointAtPoint(QPainter &painter, const QPointF &point, double length, bool horizontally) const;

    // ---- panels ----
    // The kit's About panel, run modally until the user closes it (the window is not used).
    void showAboutPanelForWindow(QWidget *window);
    // ---- accessors ----
    const ZUVGUIColors &colors() const { return colors_; }
    const ZUVGUIStrings &strings() const { return strings_; }
    const ZUVParagraphStyle &textAlignRight() const { return styles_[0]; }
    const ZUVParagraphStyle &textAlignLeft() const { return styles_[1]; }
    const ZUVParagraphStyle &textAlignCenter() const { return styles_[2]; }
    const ZUVParagraphStyle &textAlignRightClipped() const { return styles_[3]; }
    const ZUVParagraphStyle &textAlignLeftClipped() const { return styles_[4]; }
    const ZUVParagraphStyle &textAlignCenterClipped() const { return styles_[5]; }
    const zuv::gui::TextAttributes &tooltipAttributes() const { return tooltipAttributes_; }
    QSizeF tooltipClippedMinimum() const { return tooltipClippedMinimum_; }
    const zuv::XMLNode *document() const { return document_.get(); }

  private:
    zuv::XMLNodePtr document_;
    std::shared_ptr<zuv::Bundle> kitBundle_;
    ZUVGUIColors colors_;
    ZUVGUIStrings strings_;
    std::array<ZUVParagraphStyle, 6> styles_;
    std::map<std::string, std::shared_ptr<ZUVStretchedBitmap>> cachedStretchedBitmaps_;
    std::map<std::string, QImage> cachedBitmaps_;
    zuv::gui::TextAttributes tooltipAttributes_, tooltipItalicAttributes_;
    QColor tooltipBackground_;
    std::array<QColor, 5> timeLineColors_;
    QSizeF tooltipClippedMinimum_;
};
