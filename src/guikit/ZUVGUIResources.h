// ZUVGUIResources: the skin of the first widget kit: named colours, bitmaps,
// numbers and fonts, and the kit's localised texts. Until a skin is loaded it
// answers built-in defaults, so drawing code works headless and in tests.
#pragma once

#include "zuv_export.h"

#include <QColor>
#include <QFont>
#include <QImage>

#include <map>
#include <optional>
#include <string>

class ZUV_EXPORT ZUVGUIResources {
  public:
    // The skin singleton, made on first use.
    static ZUVGUIResources &sharedResources();

    // The skin colour of that name; black for a name the skin does not have.
    QColor colorWithName(const std::string &name) const;
    // The second text colour.
    QColor text2() const { return colorWithName("text2"); }
    // The skin number of that name; 0 for a name the skin does not have.
    double numberWithName(const std::string &name) const;
    // The kit's font at the height the skin's number of that name gives.
    QFont fontOfSize(const std::string &numberName) const;
    // The bitmap of that name (cached), or a null image when there is none.
    QImage bitmapWithName(const std::string &name);

    // For a text that begins with "!", the program's localised text of that
    // key, else the kit's English one, else the key itself; any other text unchanged.
    static std::string localizedString(const std::string &text);

    // A loaded skin replaces the defaults of the names it holds.
    void setColor(const std::string &name, QColor color) { colors_[name] = color; }
    void setNumber(const std::string &name, double value) { numbers_[name] = value; }
    void setBitmap(const std::string &name, QImage image) { bitmaps_[name] = std::move(image); }

  private:
    ZUVGUIResources();
    std::map<std::string, QColor> colors_;
    std::map<std::string, double> numbers_;
    std::map<std::string, QImage> bitmaps_;
};
