/*
 * Looks up faces through fontconfig and describes the chosen one to Pango. Exact lookups list the
 * installed faces by name, and faceForName falls back to fontconfig's matching when no listing has
 * the name, recording in ownName which way the face was found. fontExists, resolveFont and
 * fontNameWithTraits rest on that flag to tell a real face from a substitute. Nothing is cached
 * here: each query goes to fontconfig's current configuration, and results are copied out before
 * the pattern or set they came from is destroyed.
 */
#include "platform/text/ZUVTextFonts.h"

#include <fontconfig/fontconfig.h>
#include <pango/pango.h>

#include <algorithm>
#include <memory>

namespace zuv::text {

namespace {

struct PatternFree {
    void operator()(FcPattern *p) const { FcPatternDestroy(p); }
};
// Destroying a set destroys its patterns too, so a pointer taken from fonts is good only while the
// set lives.
struct FontSetFree {
    void operator()(FcFontSet *s) const { FcFontSetDestroy(s); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;
using FontSet = std::unique_ptr<FcFontSet, FontSetFree>;

const FcChar8 *fc(const std::string &s) {
    return reinterpret_cast<const FcChar8 *>(s.c_str());
}

// The installed faces whose string property equals value (every face for no property).
FontSet facesWith(const char *property, const std::string &value, const char *property2 = nullptr,
                  const std::string &value2 = "") {
    Pattern pattern(FcPatternCreate());
    if (!pattern) return nullptr;
    if (property) FcPatternAddString(pattern.get(), property, fc(value));
    if (property2) FcPatternAddString(pattern.get(), property2, fc(value2));
    // Listed patterns carry only these properties. One that is read from a listing but not named
    // here would always come back as its fallback value.
    std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
        FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_POSTSCRIPT_NAME, FC_FULLNAME, FC_WEIGHT, FC_SLANT, FC_WIDTH,
                         FC_SPACING, nullptr),
        FcObjectSetDestroy);
    if (!objects) return nullptr;
    // A null set means the listing failed, an empty one that no face matched; callers that return
    // FontSearch report the two differently.
    return FontSet(FcFontList(nullptr, pattern.get(), objects.get()));
}

// Takes the first value, as a face may carry several names for one property. The returned string
// is a copy, so it may outlive the pattern; a missing property gives an empty string.
std::string stringOf(FcPattern *pattern, const char *property) {
    FcChar8 *value = nullptr;
    return FcPatternGetString(pattern, property, 0, &value) == FcResultMatch ? reinterpret_cast<char *>(value)
                                                                             : "";
}

// A value that is not a single number, such as the weight range of a variable font, also gives
// otherwise.
int intOf(FcPattern *pattern, const char *property, int otherwise) {
    int value = 0;
    return FcPatternGetInteger(pattern, property, 0, &value) == FcResultMatch ? value : otherwise;
}

FontFace faceOf(FcPattern *pattern, bool ownName) {
    FontFace face;
    face.family = stringOf(pattern, FC_FAMILY);
    face.postScriptName = stringOf(pattern, FC_POSTSCRIPT_NAME);
    face.weight = intOf(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    face.slant = intOf(pattern, FC_SLANT, FC_SLANT_ROMAN);
    face.width = intOf(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    face.ownName = ownName;
    return face;
}

// Tested from the highest value down: 110 and above is oblique, 100 to 109 italic, anything lower
// upright.
PangoStyle pangoStyle(int slant) {
    return slant >= FC_SLANT_OBLIQUE  ? PANGO_STYLE_OBLIQUE
           : slant >= FC_SLANT_ITALIC ? PANGO_STYLE_ITALIC
                                      : PANGO_STYLE_NORMAL;
}

// Each constant is the upper end of its class, so a width between two of them goes to the wider:
// 90 lies above semi-condensed (87) and becomes normal (100). The tests must stay in rising order.
PangoStretch pangoStretch(int width) {
    if (width <= FC_WIDTH_ULTRACONDENSED) return PANGO_STRETCH_ULTRA_CONDENSED;
    if (width <= FC_WIDTH_EXTRACONDENSED) return PANGO_STRETCH_EXTRA_CONDENSED;
    if (width <= FC_WIDTH_CONDENSED) return PANGO_STRETCH_CONDENSED;
    if (width <= FC_WIDTH_SEMICONDENSED) return PANGO_STRETCH_SEMI_CONDENSED;
    if (width <= FC_WIDTH_NORMAL) return PANGO_STRETCH_NORMAL;
    if (width <= FC_WIDTH_SEMIEXPANDED) return PANGO_STRETCH_SEMI_EXPANDED;
    if (width <= FC_WIDTH_EXPANDED) return PANGO_STRETCH_EXPANDED;
    if (width <= FC_WIDTH_EXTRAEXPANDED) return PANGO_STRETCH_EXTRA_EXPANDED;
    return PANGO_STRETCH_ULTRA_EXPANDED;
}

// A name as its family and the traits its style part states: "Helvetica-BoldOblique"
// is Helvetica, bold and slanted; a name without a style part is all family.
struct StyledName {
    std::string family;
    bool bold = false, italic = false;
};

// Splits at the last dash, and only when the part after it is a known style: "Times-Roman" gives
// Times without traits, while "Foo-Condensed" stays whole as a family. Style words match anywhere
// in that part and by case, so "SemiBold" counts as bold. A leading dash is not split, as it would
// leave an empty family.
StyledName styledNameOf(const std::string &name) {
    const size_t dash = name.rfind('-');
    if (dash == std::string::npos || dash == 0) return {name};
    const std::string style = name.substr(dash + 1);
    const auto has = [&](const char *word) { return style.find(word) != std::string::npos; };
    const bool bold = has("Bold") || has("Black") || has("Heavy");
    const bool italic = has("Italic") || has("Oblique");
    if (!bold && !italic && style != "Roman" && style != "Regular" && style != "Book" && style != "Medium") return {name};
    return {name.substr(0, dash), bold, italic};
}

} // namespace

FontSearch findPostScriptName(const std::string &postScriptName) {
    FontSet set = facesWith(FC_POSTSCRIPT_NAME, postScriptName);
    if (!set) return FontSearch::CannotList;
    return set->nfont > 0 ? FontSearch::Found : FontSearch::NotFound;
}

FontSearch postScriptNameForFamilyAndStyle(const std::string &family, const std::string &style,
                                           std::string *out) {
    FontSet set = facesWith(FC_FAMILY, family, FC_STYLE, style);
    if (!set) return FontSearch::CannotList;
    // out is written only when a face is found, so the caller's string keeps its value otherwise.
    if (set->nfont == 0) return FontSearch::NotFound;
    *out = stringOf(set->fonts[0], FC_POSTSCRIPT_NAME);
    return FontSearch::Found;
}

bool fontExists(const std::string &name) {
    static const char *const standardFaces[] = {"LucidaGrande",
                                                "LucidaGrande-Bold",
                                                "Helvetica",
                                                "Helvetica-Bold",
                                                "Helvetica-Oblique",
                                                "Helvetica-BoldOblique",
                                                "HelveticaNeue",
                                                "HelveticaNeue-Bold",
                                                "Times-Roman",
                                                "Times-Bold",
                                                "Times-Italic",
                                                "Courier",
                                                "Courier-Bold",
                                                "Geneva",
                                                "Monaco",
                                                "Menlo-Regular",
                                                "ArialMT",
                                                "Arial-BoldMT",
                                                "Verdana",
                                                "Georgia"};
    if (name.empty()) return false;
    // Checked before fontconfig is asked, so these names exist even where no installed face
    // carries them.
    for (const char *face : standardFaces)
        if (name == face) return true;
    const std::optional<FontFace> face = faceForName(name);
    // faceForName usually returns some face, so having one proves nothing; only ownName shows that
    // the name itself is installed.
    return face && face->ownName;
}

std::optional<FontFace> faceForName(const std::string &name) {
    // The order runs from the most specific name to the least: a family name may list many faces,
    // of which the first is taken. A listing that fails counts as no match and the next property
    // is tried.
    for (const char *property : {FC_POSTSCRIPT_NAME, FC_FULLNAME, FC_FAMILY}) {
        FontSet set = facesWith(property, name);
        if (set && set->nfont > 0) return faceOf(set->fonts[0], true);
    }
    // The substitute is asked for the weight and slant the name states; the
    // face keeps them even when the substitute has no such face, so that
    // Pango's description asks for them.
    const StyledName styled = styledNameOf(name);
    Pattern request(FcPatternCreate());
    if (!request) return std::nullopt;
    FcPatternAddString(request.get(), FC_FAMILY, fc(styled.family));
    if (styled.bold) FcPatternAddInteger(request.get(), FC_WEIGHT, FC_WEIGHT_BOLD);
    if (styled.italic) FcPatternAddInteger(request.get(), FC_SLANT, FC_SLANT_ITALIC);
    // FcFontMatch expects a request that has been through both substitutions: the first applies
    // the configured aliases and rules, the second fills in values still unset.
    FcConfigSubstitute(nullptr, request.get(), FcMatchPattern);
    FcDefaultSubstitute(request.get());
    FcResult result = FcResultNoMatch;
    Pattern match(FcFontMatch(nullptr, request.get(), &result));
    if (!match) return std::nullopt;
    FontFace face = faceOf(match.get(), false);
    // Only ever raises the weight: a regular match (80) is stated as bold (200), while a black one
    // (210) keeps its own. Likewise below, an oblique match stays oblique.
    if (styled.bold) face.weight = std::max(face.weight, int(FC_WEIGHT_BOLD));
    if (styled.italic && face.slant == FC_SLANT_ROMAN) face.slant = FC_SLANT_ITALIC;
    return face;
}

// Traits are only added: a false argument leaves a trait the name already has.
std::string fontNameWithTraits(const std::string &name, bool bold, bool italic) {
    if (!bold && !italic) return name;
    const std::optional<FontFace> face = faceForName(name);
    if (face && face->ownName) {
        const bool hasBold = face->weight >= FC_WEIGHT_BOLD, hasItalic = face->slant != FC_SLANT_ROMAN;
        if ((!bold || hasBold) && (!italic || hasItalic)) return name;
        // The traits the face already has are asked for as well, so that adding italic to a bold
        // face looks for bold italic and does not lose the bold.
        return postScriptNameWithTraits(face->family, bold || hasBold, italic || hasItalic).value_or(name);
    }
    // Drawn with a substitute: the name states the traits (see faceForName).
    const StyledName styled = styledNameOf(name);
    if ((!bold || styled.bold) && (!italic || styled.italic)) return name;
    // Adding italic to "Helvetica-Bold" gives "Helvetica-BoldItalic", which styledNameOf reads
    // back as the same family with both traits.
    return styled.family + "-" + (bold || styled.bold ? "Bold" : "") + (italic || styled.italic ? "Italic" : "");
}

// postScriptName is always written: with the substitute's name when the result is false, and empty
// when there is no face at all.
bool resolveFont(const std::string &name, std::string *postScriptName) {
    const std::optional<FontFace> face = faceForName(name);
    *postScriptName = face ? face->postScriptName : "";
    return face && face->ownName;
}

// The flags are gathered over all faces separately, so italic and bold together do not mean that
// one face is both. An unknown family leaves them all false.
FamilyTraits traitsOfFamily(const std::string &family) {
    FamilyTraits traits;
    FontSet faces = facesWith(FC_FAMILY, family);
    for (int i = 0; faces && i < faces->nfont; ++i) {
        FcPattern *f = faces->fonts[i];
        traits.italic |= intOf(f, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN;
        traits.bold |= intOf(f, FC_WEIGHT, 0) >= FC_WEIGHT_BOLD;
        traits.expanded |= intOf(f, FC_WIDTH, FC_WIDTH_NORMAL) > FC_WIDTH_NORMAL;
        traits.condensed |= intOf(f, FC_WIDTH, FC_WIDTH_NORMAL) < FC_WIDTH_NORMAL;
    }
    return traits;
}

std::optional<std::string> postScriptNameWithTraits(const std::string &family, bool bold, bool italic) {
    FontSet faces = facesWith(FC_FAMILY, family);
    // the face closest to the regular width and weight that has the traits
    int best = -1, bestScore = 0;
    for (int i = 0; faces && i < faces->nfont; ++i) {
        FcPattern *f = faces->fonts[i];
        const int weight = intOf(f, FC_WEIGHT, FC_WEIGHT_REGULAR), slant = intOf(f, FC_SLANT, FC_SLANT_ROMAN);
        const int width = intOf(f, FC_WIDTH, FC_WIDTH_NORMAL);
        // Both traits must agree in both directions: with bold false, a bold face is passed over.
        if ((weight >= FC_WEIGHT_BOLD) != bold || (slant != FC_SLANT_ROMAN) != italic) continue;
        // Width counts four times as much as weight. Asked for bold, a black face of normal width
        // scores 10 and a condensed bold one 25 * 4 = 100, so the black one wins. The extra point
        // for oblique prefers a true italic when all else is equal.
        const int score = std::abs(width - FC_WIDTH_NORMAL) * 4 +
                          std::abs(weight - (bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR)) +
                          (slant == FC_SLANT_OBLIQUE ? 1 : 0);
        // Only a strictly lower score replaces the best, so on a tie the face listed first stays.
        if (best < 0 || score < bestScore) best = i, bestScore = score;
    }
    if (best < 0) return std::nullopt;
    const std::string name = stringOf(faces->fonts[best], FC_POSTSCRIPT_NAME);
    return name.empty() ? std::nullopt : std::optional<std::string>(name);
}

PangoFontDescription *pangoFontDescription(const FontFace &face, double size) {
    PangoFontDescription *font = pango_font_description_new();
    // Pango counts in units of 1/PANGO_SCALE (1024), so 12 pixels become 12288. An absolute size
    // is not scaled by the screen's resolution.
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_font_description_set_family(font, face.family.c_str());
    // Fontconfig's weight scale differs from Pango's, which follows OpenType: regular 80 becomes
    // 400 and bold 200 becomes 700.
    pango_font_description_set_weight(font, PangoWeight(FcWeightToOpenType(face.weight)));
    pango_font_description_set_style(font, pangoStyle(face.slant));
    pango_font_description_set_stretch(font, pangoStretch(face.width));
    return font;
}

} // namespace zuv::text
