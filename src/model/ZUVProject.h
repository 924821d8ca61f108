// ZUVProject: the root of a show. Its children are the schedule's days; it also
// carries the channel's settings (video format, output flags, track
// identifiers, metadata set), the live folder and the time up to which the
// schedule is blocked, and it answers the readers' questions about the channel.
#pragma once

#include "model/ZUVProjectAttributeReader.h"
#include "model/ZUVProjectMetadata.h"
#include "model/ZUVProjectNode.h"

#include <optional>
#include <string>
#include <vector>

class ZUVProjectContainer;
class ZUVProjectPlay;
class ZUVProjectRTContainer;
struct ZUVMovieAttributes;

class ZUV_EXPORT ZUVProject : public ZUVProjectNode, public ZUVProjectAttributeReaderExtendedAttributes {
  public:
    using Ptr = std::shared_ptr<ZUVProject>;
    // A root without id and attributes.
    static Ptr create() { return std::make_shared<ZUVProject>(); }
    ZUVProject() : ZUVProjectNode(ZUVProjectNodeTypeProject) {}
    ~ZUVProject() override;

    // ---- settings --------------------------------------------------------------------------
    // Stores the name and selects the timecode objects' rate from it (an unknown
    // name keeps the rate).
    void setFormat(std::string format);
    const std::string &format() const { return format_; }
    const std::optional<std::string> &outputFlags() const { return outputFlags_; }
    void setOutputFlags(std::optional<std::string> flags) { outputFlags_ = std::move(flags); }
    const std::vector<std::string> &trackIdentifiers() const { return trackIdentifiers_; }
    void setTrackIdentifiers(std::vector<std::string> identifiers) { trackIdentifiers_ = std::move(identifiers); }
    const std::vector<ZUVProjectMetadata::Ptr> &metadata() const { return metadata_; }
    void setMetadata(std::vector<ZUVProjectMetadata::Ptr> metadata) { metadata_ = std::move(metadata); }
    ZUVProjectTimecode::Ptr blockTimecode() const { return blockTimecode_; }
    void setBlockTimecode(ZUVProjectTimecode::Ptr timecode) { blockTimecode_ = std::move(timecode); }
    // The live folder: its parent is the project, but it is no child (the children are days).
    const std::shared_ptr<ZUVProjectRTContainer> &realTimeContainer() const { return realTimeContainer_; }
    void setRealTimeContainer(std::shared_ptr<ZUVProjectRTContainer> container);
    // The first child of the live folder's contents folder.
    ZUVProjectNode::Ptr realTimePlaylistContainer() const;

    // Output flags, one digit per position; without flags every answer is NO or 0.
    bool videoOnlyMode() const override { return digitIs(0, '0'); }
    uint32_t interlaceMode() const override { return digit(1); }
    bool is16to9Mode() const override { return digitIs(2, '1'); }
    bool is4to3ConversionActive() const override { return hasDigit(3) && !digitIs(3, '0'); }
    uint32_t aspect4to3in16to9() const override { return digit(3); }
    bool is16to9ConversionActive() const override { return hasDigit(4) && !digitIs(4, '0'); }
    uint32_t aspect4to3in4to3() const override { return digit(4); }
    uint32_t aspect16to9in4to3() const override { return digit(5); }
    uint32_t aspect16to9in16to9() const override { return digit(6); }
    bool synchronizeTimecode() const override { return digitIs(7, '1'); }
    bool enableScriptGraphic() const override { return digitIs(8, '1'); }
    uint32_t frameRate() const override { return ZUVProjectTimecode::currentFrameRate(); }
    bool isLivePlayout() const override { return realTimeContainer_ != nullptr; }

    static const std::vector<std::string> &movieTypes();
    static const std::vector<std::string> &audioTypes();
    // 'dvcp', 'dvpp' and 'dv5p'.
    static bool isDVCodec(uint32_t codec);

    // ---- finding nodes ----------------------------------------------------------------------
    // The live folder first, then the days.
    ZUVProjectNode::Ptr findNodeWithId(std::string_view id) override;
    ZUVProjectNode::Ptr dayNodeForDate(const ZUVProjectTimecode &date) const override;
    // The playlist playing at the time (one of the day before may run past midnight).
    ZUVProjectNode::Ptr containerNodeAtTime(const ZUVProjectTimecode &t) const;

    // ---- making nodes ------------------------------------------------------------------------
    std::shared_ptr<ZUVProjectContainer> containerAtTime(const ZUVProjectTimecode &start,
                                                         const ZUVProjectTimecode &duration,
                                                         const std::optional<zuv::Color> &color) const;
    std::shared_ptr<ZUVProjectContainer> containerWithDuration(const ZUVProjectTimecode &duration) const;
    static std::shared_ptr<ZUVProjectPlay> nodeWithReader(ZUVProjectAttributeReader *reader,
                                                          const std::optional<std::string> &trackPrefix);

    // ---- library readers ------------------------------------------------------------------------
    // The reader a file gets, chosen by its extension (the text after the last
    // "." of the last path component).
    enum class ReaderKind { None, QTZ, Composition, JavaScriptGraphic, PropertyList, JavaScriptEvent, Image, Workflow,
                            Node, Movie, Audio };
    static ReaderKind readerKindForFile(const std::string &path);
    // A new reader for the file, or none. The project is the settings source of
    // the readers that take one; the movie attributes record (or none) goes to
    // the movie and audio readers only.
    std::unique_ptr<ZUVProjectAttributeReader> readerForFile(const std::string &path,
                                                             const ZUVMovieAttributes *attributes);
    // Packages shown as single files: the extension is exactly "composition" or "jscomposition".
    static bool isFileGraphicPackage(const std::string &path);

    // ---- per-file metadata (sidecars) ----------------------------------------------------------
    // The media path with its extension replaced by "xml".
    static std::string sidecarPathForFile(const std::string &mediaPath);
    // The sidecar path when a file is there or create is set; else none.
    static std::optional<std::string> metadataPathForFile(const std::string &mediaPath, bool createIfNotPresent);
    enum class SidecarState { Missing, Sidecar, Malformed, Foreign };
    // What lies at a sidecar path: nothing, a "metadata" document (returned),
    // unreadable XML (error set), or a document of another kind (a saved node
    // file shares the name "Clip.xml" with the sidecar of "Clip.mov").
    static SidecarState sidecarAtPath(const std::string &path, zuv::XMLNodePtr *document = nullptr,
                                      std::string *error = nullptr);
    static zuv::XMLNodePtr readMetadataForFile(const std::string &mediaPath, bool createIfNotPresent);
    // Replaces the sidecar in one step; refuses (and logs) to replace a file of another kind.
    static bool writeMetadata(const zuv::XMLNode &document, const std::string &mediaPath);
    static ZUVProjectAttribute::Ptr metadataAttributeForKey(const zuv::XMLNode &document, std::string_view key);
    std::optional<ZUVProjectFileMetadata> metadataForFile(const std::string &path) const override;
    ZUVProjectMetadata::Ptr metadataForLabel(const std::string &label) const override;

    // ---- requests to the channel ------------------------------------------------------------------
    // Bringing the nodes' hold time in line with a next action is an optional
    // operation: only the project client answers it (a plain project does not).
    virtual bool respondsToRequestUpdateNextAction() const { return false; }
    virtual void requestUpdateNextAction(uint32_t /*nextAction*/, const std::vector<ZUVProjectNode::Ptr> & /*nodes*/) {}
    // A "requestAttribute" document: the nodes' ids, "continuous", and the attribute.
    static zuv::XMLNodePtr xmlForChangedAttribute(const ZUVProjectAttribute &attribute, const std::string &key,
                                                  const std::vector<ZUVProjectNode::Ptr> &nodes, bool isContinuous);

  protected:
    ZUVProjectNode::Ptr makeEmptyCopy() const override { return std::make_shared<ZUVProject>(); }

  private:
    bool hasDigit(size_t position) const { return outputFlags_ && outputFlags_->size() > position; }
    bool digitIs(size_t position, char c) const { return hasDigit(position) && (*outputFlags_)[position] == c; }
    uint32_t digit(size_t position) const {
        return hasDigit(position) ? uint32_t(uint8_t((*outputFlags_)[position] - '0')) : 0;
    }

    std::vector<std::string> trackIdentifiers_;
    std::vector<ZUVProjectMetadata::Ptr> metadata_;
    std::string format_;
    std::optional<std::string> outputFlags_;
    std::shared_ptr<ZUVProjectRTContainer> realTimeContainer_;
    ZUVProjectTimecode::Ptr blockTimecode_;
};
