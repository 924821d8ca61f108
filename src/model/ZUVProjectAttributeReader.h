// The contract of the library readers (one reader per file kind turns a file
// into the attributes and resource of one play) and the settings source they
// consult, which the project root answers.
#pragma once

#include "model/ZUVProjectAttribute.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/base/zuv_export.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class ZUVProjectMetadata;
class ZUVProjectNode;
class ZUVProjectPlay;

// A file's metadata: values of the metadata set under their labels, and the
// attributes kept in the sidecar under their keys.
using ZUVProjectFileMetadata = std::map<std::string, std::variant<std::string, ZUVProjectAttribute::Ptr>>;

// A chapter mark of a file: its name and its place as a clip time (as in and out points).
struct ZUVProjectChapter {
    std::string name;
    ZUVProjectTimecode::Ptr time;
};

// The alert a reader asks its caller to show before the file is refused: the
// arguments of the widget kit's alert factory. The model shows nothing itself.
struct ZUVProjectReaderAlert {
    std::string messageText;
    std::string defaultButton = "Ok";
    std::optional<std::string> alternateButton;
    std::optional<std::string> otherButton;
    std::string informativeText;
    // A user default that, when set, suppresses the alert.
    std::optional<std::string> preferencesKey;
    int32_t iconType = 0;
};

class ZUV_EXPORT ZUVProjectAttributeReader {
  public:
    virtual ~ZUVProjectAttributeReader();
    // Fills the play for a track whose id starts with the prefix; false when it cannot.
    virtual bool setAttributesForNode(ZUVProjectPlay &node, const std::string &trackPrefix) = 0;
    // The track kinds the file can go on ("v", "g", "a", "e"), the preferred first.
    virtual std::vector<std::string> trackPrefixes() const = 0;
    virtual ZUVProjectTimecode::Ptr duration() const = 0;
    // Chapter marks, or none.
    virtual std::optional<std::vector<ZUVProjectChapter>> chapters() const = 0;
    // None when the file may be used; otherwise the alert to show before the file is refused.
    virtual std::optional<ZUVProjectReaderAlert> validateReaderWithAlert() = 0;
};

// The name readers give a play: the file's last path component without its
// extension ("/lib/Break.xml" gives "Break", "/lib/Ticker.jscomposition/" "Ticker").
ZUV_EXPORT std::string ZUVProjectFileDisplayName(const std::string &path);
// Sets the attribute's display name and hands the attribute back.
ZUV_EXPORT ZUVProjectAttribute::Ptr ZUVReaderAttributeNamed(ZUVProjectAttribute::Ptr attribute, std::string name);
// "zuvNaturalDuration": a read-only copy of the node's duration.
ZUV_EXPORT void ZUVReaderSetNaturalDuration(ZUVProjectNode &node);

class ZUV_EXPORT ZUVProjectAttributeReaderExtendedAttributes {
  public:
    virtual ~ZUVProjectAttributeReaderExtendedAttributes();
    virtual bool videoOnlyMode() const = 0;
    virtual bool is16to9Mode() const = 0;
    virtual bool is4to3ConversionActive() const = 0;
    virtual bool is16to9ConversionActive() const = 0;
    virtual uint32_t aspect4to3in16to9() const = 0;
    virtual uint32_t aspect4to3in4to3() const = 0;
    virtual uint32_t aspect16to9in4to3() const = 0;
    virtual uint32_t aspect16to9in16to9() const = 0;
    virtual uint32_t interlaceMode() const = 0;
    virtual bool synchronizeTimecode() const = 0;
    virtual bool enableScriptGraphic() const = 0;
    virtual std::optional<ZUVProjectFileMetadata> metadataForFile(const std::string &path) const = 0;
    virtual std::shared_ptr<ZUVProjectMetadata> metadataForLabel(const std::string &label) const = 0;
    virtual uint32_t frameRate() const = 0;
    virtual bool isLivePlayout() const = 0;
};
