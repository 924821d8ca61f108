// The installed fonts as fontconfig lists them. Font names are PostScript
// names; a name that no installed face carries is laid out with fontconfig's
// substitute. Every program of the suite finds its fonts here.
#pragma once

#include <optional>
#include <string>

typedef struct _PangoFontDescription PangoFontDescription;

namespace zuv::text {

enum class FontSearch { Found, NotFound, CannotList };

// Whether an installed face has this PostScript name.
FontSearch findPostScriptName(const std::string &postScriptName);
// The PostScript name of the first face of the family with the style name.
FontSearch postScriptNameForFamilyAndStyle(const std::string &family, const std::string &style,
                                           std::string *out);
// The face a name gives (by PostScript, full or family name, else the
// substitute): its PostScript name, and true when the name was one of the
// face's own names.
bool resolveFont(const std::string &name, std::string *postScriptName);

// The platform's system font, which a style without a font name asks for.
inline constexpr const char *kSystemFontName = "LucidaGrande";
// Whether a font of that name exists: an installed face carries the name, or
// the name is one of the platform's standard faces, which compositions made
// on the platform name and which are laid out with fontconfig's substitute.
bool fontExists(const std::string &name);

// A face as fontconfig describes it.
struct FontFace {
    std::string family, postScriptName;
    int weight = 80;      // fontconfig's weight (regular 80, bold 200)
    int slant = 0;        // fontconfig's slant (roman 0, italic 100, oblique 110)
    int width = 100;      // fontconfig's width (normal 100)
    bool ownName = false; // the name asked for was one of the face's own names
};
// The face of a name: by PostScript name, full name or family, else the
// substitute. A name no face has is read as family and style
// ("LucidaGrande-Bold", "Helvetica-Oblique"): the substitute of the family
// with the weight and slant of the style, which the face states even when
// the substitute has no such face (Pango then makes it bold or slanted).
std::optional<FontFace> faceForName(const std::string &name);

// What faces a family has besides its regular one.
struct FamilyTraits {
    bool italic = false, bold = false, expanded = false, condensed = false;
};
FamilyTraits traitsOfFamily(const std::string &family);

// The PostScript name of the face of the family with (at least) the traits
// asked: bold and italic; none when the family has no such face.
std::optional<std::string> postScriptNameWithTraits(const std::string &family, bool bold, bool italic);

// The name of the face of a name's family with (at least) the traits added:
// the installed face that has them (the name itself when the family has none);
// for a name drawn with a substitute, the family's name with a style part
// that states them ("LucidaGrande-Bold", "Helvetica-BoldItalic").
std::string fontNameWithTraits(const std::string &name, bool bold, bool italic);

// A Pango description of the face at an absolute size in pixels (the caller frees it).
PangoFontDescription *pangoFontDescription(const FontFace &face, double size);

} // namespace zuv::text
