/*
 * Turns names into colours, numbers, texts, fonts and images by searching a parsed XML tree that
 * each ZUVGUIResources holds. The static lookups of the colour, number and string classes do the
 * searching, and the resource object hands them its document. Construction resolves the base
 * colours, styles and tooltip attributes up front, in an order where later steps read earlier
 * ones, and the drawing methods then use those stored values. Later lookups of colours, numbers
 * and texts search the tree again on each call, while images once found stay in two maps. These
 * maps have no lock, so the methods that fill them must not run on several threads at once.
 */
#include "guikit/ZUVGUIResources.h"

#include "guikit/ZUVAboutPanel.h"
#include "platform/base/ZUVBundle.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/gui/ZUVGUIApplication.h"
#include "platform/gui/ZUVGUIBundles.h"
#include "platform/gui/ZUVKeyboardFocus.h"
#include "guikit/ZUVGUISkinLookup.h"
#include "platform/base/ZUVStringsFile.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QColorTransform>
#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {

using zuv::guikit::scanDecimal;
using zuv::guikit::scanFloat;
using zuv::guikit::scanHex;
using zuv::guikit::skinElementsNamed;

// The order is fixed: the constructor stores entry i in named_[i], and the accessors in the header
// read by index, from background1() at 0 to dropHighlight() at 11.
const char *const baseColorNames[12] = {"Background1", "Background2", "Background3", "Background4",
                                        "Background5", "Background6", "Text1",       "Text1Disabled",
                                        "Text2",       "Text3",       "Text4",       "DropHighlight"};

// The bitmaps any code of the program finds as "ZUV<name>".
const char *const registeredBitmaps[14] = {"Backwards1", "Backwards2", "Backwards3", "Forwards1", "Forwards2",
                                           "Forwards3",  "Pause",      "Play",       "Stop",      "Eject",
                                           "Gear",       "StatusLightError", "StatusLightPending",
                                           "StatusLightOK"};

// The address of a static variable in this library tells libraryBundle which library is asking.
// Callers here check the result for null before using it.
std::shared_ptr<zuv::Bundle> kitBundle() {
    static const char anchor = 0;
    return zuv::gui::libraryBundle(&anchor);
}

// A missing bundle, path or file gives an invalid colour space, which colorWithRed takes as "no
// conversion". At most 1 MiB of the profile is read.
QColorSpace profileOf(const zuv::Bundle *bundle) {
    if (!bundle) return QColorSpace();
    const std::string path = bundle->pathForResource("Cinema HD-42483D8", "icc");
    QFile file(QString::fromStdString(path));
    if (path.empty() || !file.open(QIODevice::ReadOnly)) return QColorSpace();
    return QColorSpace::fromIccProfile(file.read(1 << 20));
}

// "de_CH.UTF-8@euro" → "de-CH"; "C" and "POSIX" name no language.
std::string languageCode(std::string locale) {
    // Without a "." or "@" find_first_of answers npos, and substr then keeps the whole text.
    locale = locale.substr(0, locale.find_first_of(".@"));
    std::replace(locale.begin(), locale.end(), '_', '-');
    return locale == "C" || locale == "POSIX" ? std::string() : locale;
}

// Kit's English table: Localizable.strings of the kit bundle, read once.
const zuv::StringsTable &kitEnglishTexts() {
    // A missing or unreadable file leaves an empty table, and that result too is kept for the rest
    // of the process. The table lives as long as the program, so its address can be handed out.
    static const zuv::StringsTable texts = [] {
        auto bundle = kitBundle();
        const std::string path = bundle ? bundle->pathForResource("Localizable", "strings") : std::string();
        return path.empty() ? zuv::StringsTable() : zuv::readStringsFile(path).value_or(zuv::StringsTable());
    }();
    return texts;
}

} // namespace

// ---- colours ----

ZUVGUIColors::ZUVGUIColors(const zuv::XMLNode *document, QColorSpace cinemaHDColorSpace)
    : cinemaHD_(std::move(cinemaHDColorSpace)) {
    // A base colour the document lacks stays an invalid QColor in its slot. The document is read
    // here and no pointer to it is kept.
    for (size_t i = 0; i < named_.size(); ++i) named_[i] = colorWithName(baseColorNames[i], document);
}

std::optional<std::string> ZUVGUIColors::childElementText(const std::string &name, const zuv::XMLNode &element) {
    return element.textFromSingleChildElementWithName(name);
}

// Writes to components only after both texts have scanned, so a failure leaves the caller's array
// as it was. With duplicate names the first element wins, unlike numbers and strings, where a
// duplicate counts as missing. RGB "FF8000" with Alpha "50" gives 1, 128/255 (about 0.502), 0 and
// 0.5.
bool ZUVGUIColors::getColorComponents(double components[4], const std::string &name, const zuv::XMLNode *document) {
    const auto found = skinElementsNamed(document, {"Colors"}, "Color", name);
    if (found.empty()) return false;
    const auto rgbText = childElementText("RGB", *found.front());
    const auto alphaText = childElementText("Alpha", *found.front());
    if (!rgbText || !alphaText) return false;
    const auto rgb = scanHex(*rgbText);
    const auto alpha = scanDecimal(*alphaText);
    if (!rgb || !alpha) return false;
    // The masks drop bits above the low 24, so a longer hexadecimal value still gives components
    // within 0…1.
    components[0] = double((*rgb >> 16) & 0xFF) / 255;
    components[1] = double((*rgb >> 8) & 0xFF) / 255;
    components[2] = double(*rgb & 0xFF) / 255;
    components[3] = double(std::clamp<long long>(*alpha, 0, 100)) / 100;
    return true;
}

QColor ZUVGUIColors::colorWithName(const std::string &name, const zuv::XMLNode *document) {
    double c[4];
    if (!getColorComponents(c, name, document)) return QColor();
    return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), float(c[3]));
}

QColor ZUVGUIColors::colorWithRed(double red, double green, double blue, double alpha, bool isGamma2) const {
    const QColor color = QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
    // Without a valid profile a gamma-2 colour comes back unconverted, with its components read as
    // plain RGB.
    if (!isGamma2 || !cinemaHD_.isValid()) return color;
    return cinemaHD_.transformationToColorSpace(QColorSpace::SRgb).map(color);
}

// ---- numbers and strings ----

std::optional<float> ZUVGUINumbers::numberWithName(const std::string &name, const zuv::XMLNode *document,
                                                   const std::string *sizeClass) {
    // The size class is one more step in the search path: "Numbers", then for instance "Small",
    // then the "Number" element.
    const auto found = sizeClass ? skinElementsNamed(document, {"Numbers", *sizeClass}, "Number", name)
                                 : skinElementsNamed(document, {"Numbers"}, "Number", name);
    // Two elements of one name count as none, so a duplicate in the size class makes the
    // resource's lookup fall back to the plain number.
    if (found.size() != 1) return std::nullopt;
    return scanFloat(found.front()->stringValue());
}

ZUVGUIStrings::ZUVGUIStrings(std::vector<std::string> languages) : languages_(std::move(languages)) {
    // The match is exact: a list with "en-US" alone still gets "en" added. This also covers lists
    // passed in by a caller, so the string search ends in English unless "en" was placed earlier.
    if (std::find(languages_.begin(), languages_.end(), "en") == languages_.end()) languages_.push_back("en");
}

std::vector<std::string> ZUVGUIStrings::userLanguages() {
    std::vector<std::string> languages;
    // An array in the defaults, even an empty one, shuts out both environment variables. Entries
    // that are not strings are skipped.
    if (const auto set = zuv::UserDefaults::standard().object("AppleLanguages"); set && set->isArray()) {
        for (const zuv::Value &language : *set->array())
            if (language.isString()) languages.push_back(*language.string());
    } else {
        if (const char *list = std::getenv("LANGUAGE")) {
            std::string rest = list;
            // Walks the colon-separated list. "de_CH:en" gives "de-CH" from 0 to 5, then "en" from
            // 6 to 8, and at becomes 9, past the size of 8, which ends the loop. Empty pieces, as
            // after a trailing colon, are dropped because their code is empty.
            for (size_t at = 0; at <= rest.size();) {
                const size_t colon = std::min(rest.find(':', at), rest.size());
                if (auto code = languageCode(rest.substr(at, colon - at)); !code.empty()) languages.push_back(code);
                at = colon + 1;
            }
        }
        // $LANG comes after the $LANGUAGE entries and so ranks below them. A language named in
        // both stays in the list twice, which costs a second search but does not change the
        // answer.
        if (const char *lang = std::getenv("LANG"))
            if (auto code = languageCode(lang); !code.empty()) languages.push_back(code);
    }
    if (std::find(languages.begin(), languages.end(), "en") == languages.end()) languages.push_back("en");
    return languages;
}

std::optional<std::string> ZUVGUIStrings::stringWithName(const std::string &name, const zuv::XMLNode *document,
                                                         const std::string &language) {
    const auto found = skinElementsNamed(document, {"Strings", language}, "String", name);
    if (found.size() != 1) return std::nullopt;
    return found.front()->stringValue();
}

std::optional<std::string> ZUVGUIStrings::stringWithName(const std::string &name,
                                                         const zuv::XMLNode *document) const {
    // A language's base is tried before the next language: "de-CH", "fr", "en" is searched as
    // "de-CH", "de", "fr", "en". An element with empty text counts as found and ends the search.
    for (const std::string &language : languages_) {
        if (auto text = stringWithName(name, document, language)) return text;
        const size_t dash = language.find('-');
        // A code with exactly one dash has a base to try. One with two, such as "zh-Hans-CN", is
        // looked up whole.
        if (dash != std::string::npos && language.find('-', dash + 1) == std::string::npos)
            if (auto text = stringWithName(name, document, language.substr(0, dash))) return text;
    }
    return std::nullopt;
}

// ---- the skin ----

zuv::XMLNodePtr ZUVGUIResources::parseSkin(std::string_view bytes) {
    // The same caps hold for any caller's bytes, not just the shared skin's. Without a doctype a
    // skin can declare no entities of its own, so its text cannot grow through them.
    zuv::XMLParseLimits limits;
    limits.maxBytes = MaxSkinBytes;
    limits.maxDepth = MaxSkinDepth;
    limits.allowDoctype = false;
    return zuv::parseXML(bytes, nullptr, limits);
}

// Passes the function rather than a colour, so the skin is asked for its colour when the ring code
// calls it.
void ZUVGUIResources::showKeyboardFocus(QWidget &control) { zuv::gui::installFocusRing(control, &keyboardFocusColor); }

QColor ZUVGUIResources::keyboardFocusColor() {
    // Fixed at the first call and taken from the shared skin, even when other ZUVGUIResources
    // objects exist. If the skin lacks both colours, the result is invalid.
    static const QColor color = [] {
        const ZUVGUIResources &skin = sharedResources();
        const QColor named = skin.colorWithName("KeyboardFocus");
        return named.isValid() ? named : skin.colors().dropHighlight();
    }();
    return color;
}

ZUVGUIResources &ZUVGUIResources::sharedResources() {
    // Nothing the constructor calls may ask for sharedResources(), because entering a static's
    // initialisation again from within it is undefined.
    static ZUVGUIResources resources = [] {
        auto bundle = kitBundle();
        const std::string path = bundle ? bundle->pathForResource("ZUVGUI", "xml") : std::string();
        std::error_code error;
        std::string bytes;
        // The size is checked before reading, so an oversized file is not loaded into memory. When
        // file_size fails it sets error, and bytes stays empty, as it does for a missing path.
        if (!path.empty() && std::filesystem::file_size(path, error) <= MaxSkinBytes && !error)
            bytes = zuv::readFileBytes(path).value_or(std::string());
        return ZUVGUIResources(parseSkin(bytes), bundle);
    }();
    return resources;
}

// Members are initialised in the order the header declares them. document_ and kitBundle_ must
// stay ahead of colors_, which reads both; the parameters themselves have been moved from by then.
ZUVGUIResources::ZUVGUIResources(zuv::XMLNodePtr document, std::shared_ptr<zuv::Bundle> bundle,
                                 std::vector<std::string> languages)
    : document_(std::move(document)), kitBundle_(std::move(bundle)),
      colors_(document_.get(), profileOf(kitBundle_.get())), strings_(std::move(languages)) {
    using zuv::gui::LineBreak;
    // The indices match the accessors: right, left and centre with word wrapping at 0 to 2, then
    // the same three again for the clipped styles at 3 to 5.
    styles_ = {paragraphStyleWithAlignment(Qt::AlignRight), paragraphStyleWithAlignment(Qt::AlignLeft),
               paragraphStyleWithAlignment(Qt::AlignHCenter), paragraphStyleWithAlignment(Qt::AlignRight),
               paragraphStyleWithAlignment(Qt::AlignLeft),  paragraphStyleWithAlignment(Qt::AlignHCenter)};
    for (size_t i = 3; i < 6; ++i) styles_[i].lineBreak = LineBreak::TruncatingTail;

    tooltipBackground_ = colorWithName("TooltipBackground");
    // The position in this list is the type that drawCTIFrom takes, so 0 draws in "CurrentTime"
    // and 4 in "LiveInputText".
    const char *const timeLines[5] = {"CurrentTime", "OnAirText", "GapUnderText", "GapOverText", "LiveInputText"};
    for (size_t i = 0; i < 5; ++i) timeLineColors_[i] = colorWithName(timeLines[i]);

    // Must follow the filling of styles_, since textAlignCenterClipped() reads styles_[5]. If the
    // skin has no "standardtext" number, the font falls back to the UI size.
    tooltipAttributes_ = stringAttributesWithFont(fontOfSize("standardtext"), colors_.text1(), textAlignCenterClipped());
    tooltipItalicAttributes_ = tooltipAttributes_;
    tooltipItalicAttributes_.font.setItalic(true);
    // The narrowest bubble worth cutting: two letters and two dots plus the 16 of side padding
    // that drawTooltipText also adds. Measured in the upright font, it serves for italic tooltips
    // too.
    const QSizeF measured = QFontMetricsF(tooltipAttributes_.font).size(Qt::TextSingleLine, "AA..");
    tooltipClippedMinimum_ = QSizeF(measured.width() + 16, measured.height());

    // Goes through bitmapWithName, so these images are cached as well. Names without an image are
    // passed over, and no null image is registered for them.
    for (const char *name : registeredBitmaps) {
        const QImage image = bitmapWithName(name);
        if (!image.isNull()) zuv::gui::setImageName(std::string("ZUV") + name, image);
    }
}

ZUVParagraphStyle ZUVGUIResources::paragraphStyleWithAlignment(Qt::Alignment alignment) {
    ZUVParagraphStyle style;
    style.alignment = alignment;
    return style;
}

std::string ZUVGUIResources::localizedString(const std::string &text) {
    // The "!" remains part of the key that is looked up. Texts without it return before the
    // English table is touched, so the file is first read when a key needs it.
    if (text.empty() || text[0] != '!') return text;
    return zuv::gui::localizedString(text, &kitEnglishTexts());
}

QFont ZUVGUIResources::fontWithName(const std::string &, double height, bool bold) {
    QFont font(zuv::gui::Application::UIFontFamily);
    // Rounds to whole pixels: 11.5 becomes 12, while 0.4 or a negative height becomes 0. Qt
    // accepts only pixel sizes above 0, so 0 selects the UI font's own size.
    const int pixels = int(std::lround(std::clamp(height, 0.0, 4096.0)));
    font.setPixelSize(pixels > 0 ? pixels : zuv::gui::Application::UIFontPixelSize);
    font.setBold(bold);
    return font;
}

std::string ZUVGUIResources::URLforFontWithName(const std::string &name) {
    auto bundle = kitBundle();
    // The name is joined straight into a path, so a slash or ".." could lead out of the Fira
    // folder.
    if (!bundle || name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return std::string();
    // The order decides when a font exists in several formats: ttf before otf before ttc.
    for (const char *extension : {"ttf", "otf", "ttc"}) {
        const std::string path = bundle->resourcePath() + "/Fira/" + name + "." + extension;
        if (std::filesystem::is_regular_file(path)) return path;
    }
    return std::string();
}

// Shares what the separators leave over as evenly as whole numbers allow. Total 20, count 3 and
// separator 2 leave 16, so each element gets 5 and one unit remains; the loop gives it to the
// middle element, for 5, 6, 5.
std::optional<std::vector<unsigned>> ZUVGUIResources::elementDistancesForTotalDistance(unsigned total,
                                                                                       unsigned count,
                                                                                       unsigned separator) {
    if (count == 0) return std::nullopt;
    // The 1ull makes the product 64 bits wide, so large counts and separators do not wrap. count
    // is at least 1 here, so count - 1 cannot wrap either.
    const unsigned long long separators = 1ull * separator * (count - 1);
    if (separators >= total) return std::nullopt;
    const unsigned long long available = total - separators;
    // Guarantees each element at least 1. With count 3 and separator 2, a total of 7 leaves 3 and
    // gives 1, 1, 1, while a total of 6 leaves 2 and gives none.
    if (count > available) return std::nullopt;
    const double q = double(available) / count;
    const double base = std::floor(q);
    std::vector<unsigned> sizes(count, unsigned(base));
    if (q == base) return sizes;
    // The fraction of a unit that each element is short of its exact share.
    const double r = (double(available) - base * count) / count;
    double e = r, carry = 0;
    for (unsigned &size : sizes) {
        // e gathers the missing fractions, and a unit is handed out once it passes one half, then
        // taken off e on the next turn. For 16 over 3, e is 0.33, 0.67 and 0, so only the second
        // element grows. This spreads the extra units along the row instead of piling them at one
        // end.
        e -= carry;
        carry = e > 0.5 ? 1 : 0;
        size += unsigned(carry);
        e += r;
    }
    return sizes;
}

zuv::gui::TextAttributes ZUVGUIResources::stringAttributesWithFont(const QFont &font, const QColor &color,
                                                                   const ZUVParagraphStyle &style) {
    zuv::gui::TextAttributes attributes;
    attributes.font = font;
    attributes.color = color;
    attributes.alignment = style.alignment;
    attributes.lineBreak = style.lineBreak;
    return attributes;
}

QColor ZUVGUIResources::colorWithName(const std::string &name) const {
    return ZUVGUIColors::colorWithName(name, document_.get());
}

bool ZUVGUIResources::getColorComponents(double components[4], const std::string &name) const {
    return ZUVGUIColors::getColorComponents(components, name, document_.get());
}

QColor ZUVGUIResources::colorWithRed(double red, double green, double blue, double alpha, bool isGamma2) const {
    return colors_.colorWithRed(red, green, blue, alpha, isGamma2);
}

std::optional<float> ZUVGUIResources::numberWithName(const std::string &name) const {
    static const std::string small = "Small";
    // Fails over for a missing, duplicate or unreadable "Small" number alike.
    if (auto number = ZUVGUINumbers::numberWithName(name, document_.get(), &small)) return number;
    return ZUVGUINumbers::numberWithName(name, document_.get());
}

std::optional<std::string> ZUVGUIResources::stringWithName(const std::string &name) const {
    return strings_.stringWithName(name, document_.get());
}

std::shared_ptr<ZUVStretchedBitmap> ZUVGUIResources::stretchedBitmapWithName(const std::string &name) {
    // Later calls share the same object. A failed lookup is not stored, so asking again for an
    // unknown name repeats the whole search.
    if (auto it = cachedStretchedBitmaps_.find(name); it != cachedStretchedBitmaps_.end()) return it->second;
    auto bitmap = ZUVStretchedBitmap::stretchedBitmapWithName(name, document_.get(), kitBundle_.get());
    if (bitmap) cachedStretchedBitmaps_[name] = bitmap;
    return bitmap;
}

QImage ZUVGUIResources::bitmapWithName(const std::string &name) {
    if (auto it = cachedBitmaps_.find(name); it != cachedBitmaps_.end()) return it->second;
    QImage image;
    // A name that fails this test skips the bundle but can still be answered by the named images
    // below.
    if (kitBundle_ && zuv::guikit::isPlainResourceName(name))
        if (const std::string path = kitBundle_->pathForResource(name, "png"); !path.empty())
            image = QImage(QString::fromStdString(path));
    if (image.isNull()) image = zuv::gui::namedImage(name);
    // An image found here stays for the life of this object, even if another is registered under
    // the name later. Null results are left out because the name may be registered by the next
    // call.
    if (!image.isNull()) cachedBitmaps_[name] = image;
    return image;
}

QFont ZUVGUIResources::fontOfSize(const std::string &numberName) const {
    // A missing number becomes height 0, which fontWithName turns into the UI font's size, so the
    // caller gets a usable font.
    return fontWithName("FiraSystem", numberWithName(numberName).value_or(0), false);
}

QFont ZUVGUIResources::boldFontOfSize(const std::string &numberName) const {
    return fontWithName("FiraSystem", numberWithName(numberName).value_or(0), true);
}

std::shared_ptr<zuv::gui::TextLayer> ZUVGUIResources::textLayerWithFontOfSize(const std::string &numberName,
                                                                              const std::string &colorName,
                                                                              Qt::Alignment alignment,
                                                                              Qt::TextElideMode truncation) const {
    auto layer = zuv::gui::TextLayer::create();
    layer->setAlignmentMode(alignment);
    // A missing number reaches the layer as size 0, without the fallback to the UI size that
    // fontOfSize has. A missing colour likewise arrives as an invalid QColor.
    layer->setFontSize(numberWithName(numberName).value_or(0));
    layer->setForegroundColor(colorWithName(colorName));
    layer->setTruncationMode(truncation);
    return layer;
}

std::shared_ptr<zuv::gui::Layer> ZUVGUIResources::resizeGripLayer() const {
    auto layer = zuv::gui::Layer::create();
    const std::string path = kitBundle_ ? kitBundle_->pathForResource("Resize", "png") : std::string();
    const QImage image = path.empty() ? QImage() : CreateCGImageFromFile(path);
    // Without the image the layer is still returned, with its anchor set but no contents or bounds
    // from here.
    if (!image.isNull()) {
        layer->setContents(image);
        layer->setBounds(QRectF(0, 0, image.width(), image.height()));
    }
    layer->setAnchorPoint(QPointF(1, 0));
    return layer;
}

// ---- drawing ----

void ZUVGUIResources::drawCTIFrom(QPainter &painter, const QPointF &from, const QPointF &to, int type) const {
    // Starts from the painter's own pen, so a type outside 0…4 keeps the caller's colour.
    QPen pen = painter.pen();
    if (type >= 0 && type < 5) pen.setColor(timeLineColors_[size_t(type)]);
    pen.setWidthF(1);
    // Qt counts dashes in pen widths, so the width of 1 set above makes this 2 units on and 2 off.
    // A wider pen would stretch the pattern.
    pen.setDashPattern({2, 2});
    pen.setDashOffset(0);
    painter.save();
    painter.setPen(pen);
    painter.drawLine(from, to);
    painter.restore();
}

QRectF ZUVGUIResources::drawTooltipText(QPainter &painter, const QString &text, const QRectF &r0,
                                        unsigned alignment, double leftMargin, const QColor &textColor,
                                        bool italic) const {
    // A copy, because a text colour passed in replaces the colour further down and must not change
    // the stored attributes.
    zuv::gui::TextAttributes attributes = italic ? tooltipItalicAttributes_ : tooltipAttributes_;
    const QSizeF textSize = QFontMetricsF(attributes.font).size(Qt::TextSingleLine, text);
    // Leaves 8 on each side of the text and 2 above and below. The height is capped at the rect's,
    // the width is not; that is dealt with below.
    const double width = textSize.width() + 16, height = std::min(r0.height(), textSize.height() + 4);

    QRectF bubble(r0.x(), r0.y(), width, height);
    // With a rect at x 10 of width 100 and a bubble 60 wide, centred starts at 30, flush right at
    // 50 and the default at 10.
    switch (alignment & 0xF) {
    case 2: bubble.moveLeft(r0.x() + r0.width() / 2 - width / 2); break;
    case 3: bubble.moveLeft(r0.x() + r0.width() - width); break;
    default: break;
    }
    switch (alignment & 0xF0) {
    case 0x20: bubble.moveTop(r0.y() + r0.height() / 2 - height / 2); break;
    case 0x10: bubble.moveTop(r0.y() + r0.height() - height); break;
    default: break;
    }
    // Makes the bubble 8 taller where the rect has more than 10 to spare: text 16 high gives a
    // bubble of 20, and in a rect of 40 it becomes 28.
    if (r0.height() > height + 10) bubble.adjust(0, -4, 0, 4);
    // A long text that is centred or flush right would start left of the rect. Moving it back
    // keeps its beginning in place and lets it run over on the right, the one side the cut below
    // trims.
    if (bubble.x() < r0.x()) bubble.moveLeft(r0.x());

    QPainterPath path;
    // The pointer and the bubble overlap, and the default odd-even rule would leave their overlap
    // unfilled.
    path.setFillRule(Qt::WindingFill);
    if (alignment & 0x100) {
        if (bubble.right() > r0.right()) {
            bubble.setRight(r0.right());
            // Tested only after a cut, so a short text that fits is drawn even if narrower than
            // this minimum. Returning here comes before painter.save(), so no saved state is left
            // behind.
            if (bubble.width() <= tooltipClippedMinimum_.width()) return QRectF();
        }
    } else if (r0.width() < 18 && bubble.right() >= r0.right()) {
        // Too narrow a rect: the bubble points at it from its left.
        path.moveTo(bubble.x() + 4, bubble.bottom());
        // The tip lies 6 outside the bubble's left edge and the base 4 inside it, so the two
        // shapes join without a gap. The returned rect does not include the tip.
        path.lineTo(bubble.x() - 6, bubble.center().y());
        path.lineTo(bubble.x() + 4, bubble.y());
        path.closeSubpath();
    }
    // With 0x200 the background alone takes the whole rect; the text and the returned rect still
    // follow the bubble.
    path.addRoundedRect((alignment & 0x200) ? r0 : bubble, 6, 6);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, tooltipBackground_);
    painter.restore();

    QRectF textRect = bubble.adjusted(8, 0, -8, 0);
    // leftMargin counts from the rect's left edge, not the bubble's. With both at x 0, a margin of
    // 20 starts the text at 20, while one of 5 has no effect because the padding already gives 8.
    // The right edge stays, so the text area narrows.
    if (r0.x() + leftMargin > textRect.left()) textRect.setLeft(r0.x() + leftMargin);
    if (textColor.isValid()) attributes.color = textColor;
    zuv::gui::drawVerticallyCenteredInRect(painter, text, textRect, attributes);
    return bubble;
}

void ZUVGUIResources::drawInsertionPointAtPoint(QPainter &painter, const QPointF &point, double length,
                                                bool horizontally) const {
    QPainterPath path;
    if (horizontally) {
        // The ring is 6 across, starts at the point and is centred on the line's axis. The line
        // begins at its far side, so length includes the ring: 50 gives a ring of 6 and a line of
        // 44.
        path.addEllipse(QRectF(point.x(), point.y() - 3, 6, 6));
        path.moveTo(point.x() + 6, point.y());
        path.lineTo(point.x() + length, point.y());
    } else {
        path.addEllipse(QRectF(point.x() - 3, point.y(), 6, 6));
        path.moveTo(point.x(), point.y() + 6);
        path.lineTo(point.x(), point.y() + length);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Stroking leaves the ring hollow. The pen of 2 lies half on each side of the outline, so the
    // marker reaches 1 beyond the geometry above.
    painter.strokePath(path, QPen(colors_.dropHighlight(), 2));
    painter.restore();
}

void ZUVGUIResources::showAboutPanelForWindow(QWidget *window) { ZUVAboutPanel::showForWindow(window); }
