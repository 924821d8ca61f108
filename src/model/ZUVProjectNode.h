// ZUVProjectNode: a node of a schedule tree (show, day, playlist, track, play,
// trigger, live folder ...). A node has an id, a type, a flag word, typed
// attributes under string keys and an ordered list of children.
//
// Parents own their children; the parent, previous-sibling and last-child links
// do not own. Other holders (views, events, requests) keep nodes alive, so a
// node can outlive its removal from a tree. Not thread-safe: a tree is used
// from one thread at a time.
#pragma once

#include "model/ZUVProjectAttribute.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/base/ZUVXMLDocument.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class ZUVProjectAttributeReader;

// ---- node types and class numbers ------------------------------------------------------------
enum : int32_t {
    ZUVProjectNodeTypeProject = 0, // the project root, and a plain node
    ZUVProjectNodeTypeDay = 1,
    ZUVProjectNodeTypeContainer = 2,
    ZUVProjectNodeTypeTrack = 3,
    ZUVProjectNodeTypePlay = 4,
    ZUVProjectNodeTypeTrigger = 5,
};

typedef int32_t ZUVProjectNodeClassType;
enum : int32_t {
    ZUVProjectNodeClassNode = -1, // the base class and the project root
    ZUVProjectNodeClassDay = 1,
    ZUVProjectNodeClassContainer = 2,
    ZUVProjectNodeClassGraphicTrack = 3,
    ZUVProjectNodeClassVideoTrack = 4,
    ZUVProjectNodeClassPlay = 5,
    ZUVProjectNodeClassTrigger = 6,
    ZUVProjectNodeClassRTContainer = 7,
    ZUVProjectNodeClassRTNode = 8,
    ZUVProjectNodeClassWorkflow = 9,
};

// ---- flag bits ---------------------------------------------------------------------------------
enum : uint32_t {
    ZUVProjectNodeFlagChained = 0x1,
    ZUVProjectNodeFlagReleasing = 0x2,
    ZUVProjectNodeFlagRepairingChain = 0x4,
    ZUVProjectNodeFlagPlayWhenLoaded = 0x8,
    ZUVProjectNodeFlagCueWhenLoaded = 0x10,
    ZUVProjectNodeFlagUnblockMark = 0x20,
    ZUVProjectNodeFlagQueryMark = 0x40,
    ZUVProjectNodeFlagSilentRemoval = 0x80,
    ZUVProjectNodeFlagQueryMark2 = 0x200,
    ZUVProjectNodeFlagLocked = 0x400,
    ZUVProjectNodeFlagPreview = 0x800,
};

// ---- encoding flags of node XML ------------------------------------------------------------------
enum : uint32_t {
    ZUVProjectXMLEncodeLinks = 0x1,     // the top node gets "parentId" and "nextId"
    ZUVProjectXMLEncodeSMPTE = 0x2,     // timecodes in their SMPTE text
    ZUVProjectXMLEncodeEndTimes = 0x4,  // every node gets a "zuvEnd" attribute element
};

// ---- attribute keys (also the XML "key" of each attribute) ----------------------------------------
inline constexpr const char *zuvNodeNameKey = "zuvName";
inline constexpr const char *zuvNodeStartKey = "zuvStart";
inline constexpr const char *zuvNodeEndKey = "zuvEnd";
inline constexpr const char *zuvNodeDurationKey = "zuvDuration";
inline constexpr const char *zuvNodeNaturalDurationKey = "zuvNaturalDuration";
inline constexpr const char *zuvNodeInPointKey = "zuvInPoint";
inline constexpr const char *zuvNodeOutPointKey = "zuvOutPoint";
inline constexpr const char *zuvNodeFadeInKey = "zuvFadeIn";
inline constexpr const char *zuvNodeFadeOutKey = "zuvFadeOut";
inline constexpr const char *zuvNodeAudioFadeKey = "zuvAudioFade";
inline constexpr const char *zuvNodeInvertFieldsKey = "zuvInvertFields";
inline constexpr const char *zuvNodeStopFramesKey = "zuvStopFrames";
inline constexpr const char *zuvNodeStopFrameTimeKey = "zuvStopFrameTime";
inline constexpr const char *zuvNodeColorKey = "zuvColor";
inline constexpr const char *zuvNodeContainerTypeKey = "zuvContainerType";
inline constexpr const char *zuvNodeContainerAutoDurationKey = "zuvContainerAutoDuration";
inline constexpr const char *zuvNodeContainerLoopKey = "zuvContainerLoop";
inline constexpr const char *zuvNodeTrackKey = "zuvTrack";
inline constexpr const char *zuvNodeNextActionKey = "zuvNextAction";
inline constexpr const char *zuvNodeEndEventKey = "zuvEndEvent";
inline constexpr const char *zuvNodeStartEventKey = "zuvStartEvent";
inline constexpr const char *zuvNodeStopFrameStartTimesKey = "zuvStopFrameStartTimes";
inline constexpr const char *zuvNodeStopFrameEndTimesKey = "zuvStopFrameEndTimes";
inline constexpr const char *zuvNodeTransparentFadeKey = "zuvTransparentFade";
inline constexpr const char *zuvNodeInfiniteTrackControl = "zuvInfiniteTrack";
inline constexpr const char *zuvNodeInterfaceMode = "zuvInterfaceMode";
inline constexpr const char *zuvNodeLiveFolderTypeKey = "zuvLiveFolderType";
inline constexpr const char *zuvNodeHasCustomInterfaceKey = "zuvHasCustomInterface";
inline constexpr const char *zuvNodePlayLoopKey = "zuvPlayLoop";
inline constexpr const char *zuvNodeVolumeKey = "zuvVolume";
inline constexpr const char *zuvNodeLiveVolumeKey = "zuvLiveVolume";
inline constexpr const char *zuvNodeInfiniteLengthKey = "zuvInfiniteLength";
inline constexpr const char *zuvNodeScheduledDurationKey = "zuvScheduledDuration";
inline constexpr const char *zuvNodeActualDurationKey = "zuvActualDuration";
inline constexpr const char *zuvNodeSyncPointKey = "zuvSyncPoint";
inline constexpr const char *zuvNodeEventScriptKey = "zuvEventScript";
inline constexpr const char *zuvNodePlaybackSpeedKey = "zuvPlaybackSpeed";
inline constexpr const char *zuvNodePlaybackDeinterlaceKey = "zuvPlaybackDeinterlace";
inline constexpr const char *zuvNodeCodecKey = "zuvCodec";
inline constexpr const char *zuvNodeCodecStringKey = "zuvCodecString";
inline constexpr const char *zuvNodeAspectRatioKey = "zuvAspectRatio";
inline constexpr const char *zuvNodeDisplayWidthKey = "zuvDisplayWidth";
inline constexpr const char *zuvNodeDisplayHeightKey = "zuvDisplayHeight";
inline constexpr const char *zuvNode4to3in16to9ConversionKey = "zuv4to3in16to9Conversion";
inline constexpr const char *zuvNode4to3in4to3ConversionKey = "zuv4to3in4to3Conversion";
inline constexpr const char *zuvNode16to9in4to3ConversionKey = "zuv16to9in4to3Conversion";
inline constexpr const char *zuvNode16to9in16to9ConversionKey = "zuv16to9in16to9Conversion";
inline constexpr const char *zuvNodeAllowResyncKey = "zuvAllowResync";
inline constexpr const char *zuvNodeFieldOrderKey = "zuvFieldOrder";
inline constexpr const char *zuvNodeFrameRateKey = "zuvFrameRate";
inline constexpr const char *zuvNodeHoldTimeKey = "zuvHoldTime";
inline constexpr const char *zuvNodeEnableDefaultVideoTrackKey = "zuvEnableDefaultVTrack";
inline constexpr const char *zuvNodeDefaultVideoTrackKey = "zuvDefaultVTrack";
inline constexpr const char *zuvNodeEnableDefaultGraphicTrackKey = "zuvEnableDefaultGTrack";
inline constexpr const char *zuvNodeDefaultGraphicTrackKey = "zuvDefaultGTrack";
inline constexpr const char *zuvNodeEnableDefaultVideoNextActionKey = "zuvEnableDefaultVNextAction";
inline constexpr const char *zuvNodeDefaultVideoNextActionKey = "zuvDefaultVNextAction";
inline constexpr const char *zuvNodeEnableDefaultGraphicNextActionKey = "zuvEnableDefaultGNextAction";
inline constexpr const char *zuvNodeDefaultGraphicNextActionKey = "zuvDefaultGNextAction";
inline constexpr const char *zuvNodeContainerLockedKey = "zuvContainerLocked";
inline constexpr const char *zuvNodeTextColorKey = "zuvTextColor";
inline constexpr const char *zuvNodePosterFrameKey = "zuvPosterFrame";
inline constexpr const char *zuvNodeAudioTracksKey = "zuvAudioTracks";
inline constexpr const char *zuvNodePausedKey = "zuvPaused";
inline constexpr const char *zuvNodePlayStatusKey = "zuvPlayStatus";
inline constexpr const char *zuvNodeEASIDKey = "zuvEASID";
inline constexpr const char *zuvNodeAudioMappingKey = "zuvAudioMapping";
inline constexpr const char *zuvNodeEmvarIP = "zuvEMIP";
inline constexpr const char *zuvNodeEmvarPort = "zuvEMPort";
inline constexpr const char *zuvNodeEmvarType = "zuvEMType";
inline constexpr const char *zuvNodeEmvarNamingConvention = "zuvEMNamingConvention";
inline constexpr const char *zuvNodeEmvarCapturePreset = "zuvEMCapturePreset";
inline constexpr const char *zuvNodeEmvarDestinationPreset = "zuvEMDestinationPreset";
inline constexpr const char *zuvNodeGrowingKey = "zuvGrowing";

class ZUV_EXPORT ZUVProjectNode : public std::enable_shared_from_this<ZUVProjectNode> {
  public:
    using Ptr = std::shared_ptr<ZUVProjectNode>;
    using Attributes = std::map<std::string, ZUVProjectAttribute::Ptr, std::less<>>;

    // A plain node of the given type, with a new id and no attributes.
    static Ptr create(int32_t type = ZUVProjectNodeTypeProject);
    // Releasing: children leave silently (no schedule repair, no events).
    virtual ~ZUVProjectNode();
    ZUVProjectNode(const ZUVProjectNode &) = delete;
    ZUVProjectNode &operator=(const ZUVProjectNode &) = delete;

    // ---- set-up and identity -----------------------------------------------------------
    // A new id, a new attribute dictionary, and "zuvStart" / "zuvDuration" holding
    // the given timecodes when they are given.
    void setStandardAttributesWithStart(ZUVProjectTimecode::Ptr start, ZUVProjectTimecode::Ptr duration);
    // With a suffix the id gets it appended, else a new id; only when the node has an id.
    void makeUniqueIDWithSuffix(const std::string *suffix, bool includingChildren);
    static std::string generateUUID();
    const std::string &uid() const { return uid_; } // empty: none
    void setUid(std::string uid) { uid_ = std::move(uid); }
    int32_t type() const { return type_; }
    uint32_t flags() const { return flags_; }
    void setFlags(uint32_t flags) { flags_ = flags; }
    virtual ZUVProjectNodeClassType classType() const { return ZUVProjectNodeClassNode; }
    bool isLocked() const { return (flags_ & ZUVProjectNodeFlagLocked) != 0; }

    // ---- attributes (these send no events) ---------------------------------------------------
    ZUVProjectAttribute::Ptr attributeForKey(std::string_view key) const;
    virtual void setAttribute(ZUVProjectAttribute::Ptr attribute, std::string_view key);
    void removeAttributeForKey(std::string_view key);
    const Attributes &attributes() const { return attributes_; }
    // The key under which this very attribute object is stored; empty for none.
    std::string keyForAttribute(const ZUVProjectAttribute *attribute) const;
    std::optional<std::string> name() const;
    void setName(std::string name);
    // The timecode of a timecode attribute, or null.
    ZUVProjectTimecode::Ptr timecodeForKey(std::string_view key) const;

    // ---- children and structure ---------------------------------------------------------------
    // Appends; none (and nothing changed) while locked, for a node that still has
    // a parent, and for a node that would enter its own subtree.
    virtual Ptr insertChildNode(Ptr node);
    // Inserts before the sibling (last for none); a node that still has a parent
    // is removed from it first (with the removal's events).
    virtual Ptr insertChildNode(Ptr node, const Ptr &before);
    // Puts the new node in the old one's place; none when the new node still has
    // a parent, would enter its own subtree, or old is no child of this node.
    Ptr replaceChildNode(const Ptr &oldNode, Ptr newNode);
    // Unlinks a child: silently while this node is being released or for a child
    // with flag 0x80, else with schedule repair and a deleted event. Nothing for
    // a node that is not a child.
    virtual void removeChild(const Ptr &child);
    void remove();
    Ptr childNode(size_t index) const;
    size_t childNodeCount() const;
    size_t indexOfChildNode(const ZUVProjectNode &node) const;
    std::vector<Ptr> childNodes() const;
    std::vector<Ptr> childNodesOfType(int32_t type) const;
    Ptr enclosingNodeOfType(int32_t type);
    bool isDescendentOf(const ZUVProjectNode *node) const;
    Ptr childNodeWithId(std::string_view id) const;
    virtual Ptr findNodeWithId(std::string_view id);
    // The project's day for the date of the time (the project root answers; none elsewhere).
    virtual Ptr dayNodeForDate(const ZUVProjectTimecode &) const { return nullptr; }

    Ptr firstChildNode() const { return firstChild_; }
    Ptr lastChildNode() const;
    Ptr nextNode() const { return next_; }
    Ptr previousNode() const;
    Ptr parentNode() const;
    ZUVProjectNode *parent() const { return parent_; }
    // This node as a shared pointer (none while it is being destroyed).
    Ptr self() const;
    virtual Ptr absoluteNextNode() const { return nextNode(); }
    virtual Ptr absolutePreviousNode() const { return previousNode(); }

    // ---- timing (times compare by their ticks) --------------------------------------------------
    virtual ZUVProjectTimecode::Ptr startTime() const;
    virtual ZUVProjectTimecode::Ptr duration() const;
    // The length the node occupies (a looping playlist: duration times passes).
    virtual ZUVProjectTimecode::Ptr absoluteDuration() const { return duration(); }
    // A new timecode: start plus absolute duration; none without either.
    virtual ZUVProjectTimecode::Ptr endTime() const;
    // Moves the node and everything below it, then re-chains the siblings behind it.
    virtual void setStartTime(const ZUVProjectTimecode::Ptr &start);
    // True when the duration was applied (then re-chained and announced).
    virtual bool setDuration(const ZUVProjectTimecode::Ptr &duration);
    virtual void adjustStartTimeTo(const ZUVProjectTimecode::Ptr &newStart, const ZUVProjectTimecode::Ptr &oldStart,
                                   const ZUVProjectTimecode &offset, bool isFuture);
    // Starts each chained child after the one before it, from the given child on.
    virtual void adjustChainedChildrenStartingWith(const Ptr &child);

    Ptr childNodeAtTime(const ZUVProjectTimecode &t, bool includingPreviousSiblings = false) const;
    Ptr childNodeBeforeTime(const ZUVProjectTimecode &t, bool includingPreviousSibling) const;
    Ptr childNodeAfterTime(const ZUVProjectTimecode &t, bool includingNextSibling) const;
    ZUVProjectTimecode::Ptr gapBeforeChildNode(const ZUVProjectNode &child) const;
    ZUVProjectTimecode::Ptr gapAfterChildNode(const ZUVProjectNode &child) const;
    // Where a child of the duration dropped at t can start, or none.
    virtual ZUVProjectTimecode::Ptr childInsertionTimecodeAtTime(const ZUVProjectTimecode &t,
                                                                const ZUVProjectTimecode &duration) const;
    void setChildNodeDuration(const Ptr &child, ZUVProjectTimecode duration);
    void setChildNodeStartTime(const Ptr &child, const ZUVProjectTimecode &t, bool keepingDuration);
    void setChildNodeEndTime(const Ptr &child, const ZUVProjectTimecode &t, bool keepingDuration);
    // Inserts (as insertChildNode before), starts the node after its previous
    // sibling when asked, and re-chains from it.
    virtual Ptr insertChildNode(Ptr node, const Ptr &before, bool setStartTime);

    // ---- attribute requests: true only when they changed something -------------------------------
    using Object = std::variant<std::string, zuv::Value, ZUVProjectArray, zuv::Color, ZUVProjectTimecode::Ptr>;
    virtual bool isLockedForAttribute(const ZUVProjectAttribute &attribute) const;
    virtual bool requestSetAttributeWithObject(const ZUVProjectAttribute::Ptr &attribute, Object value);
    virtual bool requestSetAttributeWithBOOL(const ZUVProjectAttribute::Ptr &attribute, bool value);
    virtual bool requestSetAttributeWithDouble(const ZUVProjectAttribute::Ptr &attribute, double value);
    virtual bool requestSetAttributeWithInteger(const ZUVProjectAttribute::Ptr &attribute, uint32_t value);
    virtual bool requestSetAttributeWithAttribute(const ZUVProjectAttribute::Ptr &attribute,
                                                  const ZUVProjectAttribute &source);
    // Sets or clears the read-only flag of the attribute under the key and announces it.
    void attributeKeySetReadOnly(std::string_view key, bool readOnly);
    std::vector<ZUVProjectAttribute::Ptr> attributesWithFlagMask(uint32_t mask, uint32_t value) const;
    // flags := (flags & mask) | bits, here and on every descendant.
    void maskFlags(uint32_t mask, uint32_t bits);
    bool isLockedForUpdates() const;
    bool isGrowing() const;

    // ---- splitting and pasting ------------------------------------------------------------------
    // Splits the child clip at t (a media time like its points); the second part, or none.
    Ptr splitNode(const Ptr &clip, const ZUVProjectTimecode &t);
    Ptr splitWithNode(const Ptr &node);
    void stripPastedAttributesIncludingDescendents(bool descendants);

    // ---- whole-node operations ------------------------------------------------------------------
    // A node of the same class, type, flags and id with copies of the attributes and the children.
    Ptr copy() const;
    // Marks the day or the outermost live container that holds this node as changed.
    void setDirty();
    // The name, else the kind: "Day", "Container", "Track", "Play", "Trigger" or "?".
    std::string description() const;
    std::string debugDescription() const;

    // ---- node XML --------------------------------------------------------------------------------
    // The node of the element's class (1 to 9), or none.
    static Ptr nodeFromXML(const zuv::XMLNode &element);
    zuv::XMLNodePtr encodeToXMLWithFlags(uint32_t flags) const;
    zuv::XMLNodePtr encodeToXML() const { return encodeToXMLWithFlags(0); }

    // ---- live items -------------------------------------------------------------------------------
    // Reads a next-action text: an optional loop prefix ("l" or "loop") and a
    // comma, then the action word ("pn", "playnext", "hl" ...), blanks and case
    // ignored. False (nothing stored) for any other text.
    static bool getEndAction(uint32_t *action, bool *looped, std::string_view text);
    // Prepares this node in place for the live folder and appends it, and the
    // parts a chaptered movie is cut into, to the list. nextAction 9 stands for
    // the class-wide default of the play's kind.
    void prepareForLiveFromReader(const ZUVProjectAttributeReader *reader, bool isChildOfContainer,
                                  uint32_t nextAction, std::vector<Ptr> *toArray);
    static constexpr uint32_t kDefaultNextActionOfKind = 9;

    // ---- class-wide -------------------------------------------------------------------------------
    static const std::vector<std::string> &contentTracks();
    static bool contentTrack(std::string_view trackId);
    static bool trackWithAudio(std::string_view trackId);
    static void setDefaultNextActionForMovies(uint32_t nextAction, ZUVProjectTimecode::Ptr holdAndCueTime,
                                              ZUVProjectTimecode::Ptr holdAndPlayTime);
    static void setDefaultNextActionForGraphics(uint32_t nextAction);
    static uint32_t defaultMovieNextAction();
    static uint32_t defaultGraphicNextAction();
    static ZUVProjectTimecode::Ptr defaultHoldAndCueTime();
    static ZUVProjectTimecode::Ptr defaultHoldAndPlayTime();

    explicit ZUVProjectNode(int32_t type);

  protected:
    // A new, empty node of the same class (for copying).
    virtual Ptr makeEmptyCopy() const;
    // Subclasses copy their own fields.
    virtual void copyFieldsTo(ZUVProjectNode &) const {}
    // Subclasses add their XML attributes and child elements, and read them back.
    virtual void encodeXMLAttributes(zuv::XMLNode &) const {}
    virtual void encodeXMLChildren(zuv::XMLNode &, uint32_t) const {}
    virtual void readXML(const zuv::XMLNode &) {}
    // Repairs the schedule behind a node that leaves its parent (times and chains).
    virtual void removeFromSchedule();
    // Marks a stored unit as changed (days and live containers).
    virtual void markDirty() {}

    void setType(int32_t type) { type_ = type; }
    // The base's request rules, for subclasses that add their own around them.
    bool setTimecodeAttribute(const ZUVProjectAttribute::Ptr &attribute, const ZUVProjectTimecode::Ptr &value);
    // Makes this node the parent of a node it does not hold as a child (the project's live folder).
    void adoptWithoutLinking(ZUVProjectNode &node) { node.parent_ = this; }
    void releaseAdopted(ZUVProjectNode &node) {
        if (node.parent_ == this) node.parent_ = nullptr;
    }
    // Links a child last without lock tests, events or time repair (XML reading).
    void appendChildDirectly(Ptr child);

  private:
    void readBaseXML(const zuv::XMLNode &element, int32_t type);
    void link(Ptr node, ZUVProjectNode *before);
    void unlink(ZUVProjectNode &child);
    void clearLinks();

    Ptr next_;
    ZUVProjectNode *previous_ = nullptr;
    Ptr firstChild_;
    ZUVProjectNode *lastChild_ = nullptr;
    ZUVProjectNode *parent_ = nullptr;
    int32_t type_;
    uint32_t flags_ = 0;
    Attributes attributes_;
    std::string uid_;
};

// Removes the characters that XML 1.0 forbids (U+0000 to U+001F but tab, line feed and carriage return).
ZUV_EXPORT std::string zuvStringRemovingIllegalXMLCharacters(std::string_view text);
