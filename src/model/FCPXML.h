// FCPXML: the media files and video tracks of an edit exported from Final Cut
// Pro, read from an XML document: the Final Cut Pro 7 interchange format (root
// "xmeml") by FCP7XML and the Final Cut Pro X format (root "fcpxml") by
// FCPXXML. One sequence is read, and nothing but its video clips.
//
// Frame numbers are at the sequence's rate. Final Cut Pro 7 items carry their
// last frames (inclusive), Final Cut Pro X items the first frame after the clip
// (exclusive): outPointsAreExclusive tells which.
#pragma once

#include "platform/base/ZUVXMLDocument.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// ---- element helpers (none or 0 when the item is missing) ----------------------------------------------
ZUV_EXPORT std::optional<std::string> stringValueOfAttibuteWithName(const zuv::XMLNode &element, std::string_view name);
ZUV_EXPORT std::optional<std::string> stringValueOfElementWithName(const zuv::XMLNode &element, std::string_view name);
// The leading integer of that text (as text's integerValue reads it), clamped to 32 bits.
ZUV_EXPORT int32_t integerValueOfElementWithName(const zuv::XMLNode &element, std::string_view name);
ZUV_EXPORT zuv::XMLNodePtr firstElementForName(const zuv::XMLNode &element, std::string_view name);

class ZUV_EXPORT FCPFile {
  public:
    using Ptr = std::shared_ptr<FCPFile>;
    // None (and a log line) for an empty identifier or a URL that is no file URL.
    static Ptr fileWithIdentifier(const std::string &identifier, const std::string &url);
    // The local path of a file URL: "file://localhost/..." and "file:///..." lose
    // their scheme and host, percent escapes are decoded; none for another URL.
    static std::optional<std::string> pathForFileURL(const std::string &url);

    const std::string &identifier() const { return identifier_; }
    const std::string &url() const { return url_; }
    // The decoded local path of the URL.
    const std::string &path() const { return path_; }
    std::string description() const;

    FCPFile(std::string identifier, std::string url, std::string path)
        : identifier_(std::move(identifier)), url_(std::move(url)), path_(std::move(path)) {}

  private:
    std::string identifier_;
    std::string url_;
    std::string path_;
};

class ZUV_EXPORT FCPSequenceClipItem {
  public:
    using Ptr = std::shared_ptr<FCPSequenceClipItem>;
    // None (and a log line) without a file; an empty name is kept as none.
    static Ptr clipItemWithName(const std::string &name, FCPFile::Ptr file);

    const std::optional<std::string> &name() const { return name_; }
    const FCPFile::Ptr &file() const { return file_; }
    int32_t clipIn = 0;
    int32_t clipOut = 0;
    int32_t sequenceIn = 0;
    int32_t sequenceOut = 0;
    std::string description() const;

    FCPSequenceClipItem(std::optional<std::string> name, FCPFile::Ptr file)
        : name_(std::move(name)), file_(std::move(file)) {}

  private:
    std::optional<std::string> name_;
    FCPFile::Ptr file_;
};

class ZUV_EXPORT FCPVideoTrack {
  public:
    using Ptr = std::shared_ptr<FCPVideoTrack>;
    static Ptr videoTrackWithIndex(uint32_t index, std::vector<FCPSequenceClipItem::Ptr> items);

    uint32_t trackIndex() const { return trackIndex_; }
    const std::vector<FCPSequenceClipItem::Ptr> &sequenceClipItems() const { return sequenceClipItems_; }
    std::string description() const;

    FCPVideoTrack(uint32_t index, std::vector<FCPSequenceClipItem::Ptr> items)
        : trackIndex_(index), sequenceClipItems_(std::move(items)) {}

  private:
    uint32_t trackIndex_;
    std::vector<FCPSequenceClipItem::Ptr> sequenceClipItems_;
};

class ZUV_EXPORT FCPXML {
  public:
    using Ptr = std::shared_ptr<FCPXML>;
    virtual ~FCPXML();
    // The reader for the document's root: "xmeml" or "fcpxml"; none for another
    // root (no error) and for a document the reader refuses (error set where the
    // reader gives one).
    static Ptr FCPXMLWithContentsOfDocument(const zuv::XMLNodePtr &document, std::string *error = nullptr);
    // The document of a file, then the reader; none with *error when the file
    // cannot be read or parsed.
    static Ptr FCPXMLWithContentsOfFile(const std::string &path, std::string *error = nullptr);

    const zuv::XMLNodePtr &xml() const { return xml_; }
    const std::optional<std::string> &url() const { return url_; }
    const std::optional<std::string> &name() const { return name_; }
    const std::vector<FCPFile::Ptr> &files() const { return files_; }
    const std::vector<FCPVideoTrack::Ptr> &videoTracks() const { return videoTracks_; }
    virtual bool outPointsAreExclusive() const = 0;
    std::string description() const;

  protected:
    FCPXML() = default;
    zuv::XMLNodePtr xml_;
    std::optional<std::string> url_;
    std::optional<std::string> name_;
    std::vector<FCPFile::Ptr> files_;
    std::vector<FCPVideoTrack::Ptr> videoTracks_;
};

class ZUV_EXPORT FCP7XML : public FCPXML {
  public:
    using Ptr = std::shared_ptr<FCP7XML>;
    // None when an XPath query fails (logged, *error set).
    static Ptr initWithContentsOfDocument(const zuv::XMLNodePtr &document, std::string *error = nullptr);
    bool outPointsAreExclusive() const override { return false; }

    bool initializeFiles(std::string *error);
    bool initializeVideoTracks(std::string *error);
    std::vector<FCPSequenceClipItem::Ptr> sequenceClipItemsInElement(const std::vector<zuv::XMLNodePtr> &clipItems) const;
    FCPFile::Ptr fileForIdentifier(const std::string &identifier) const;
};

class ZUV_EXPORT FCPXXML : public FCPXML {
  public:
    using Ptr = std::shared_ptr<FCPXXML>;
    // None when the project, its sequence or the sequence's format is missing;
    // *error set only for a missing sequence.
    static Ptr initWithContentsOfDocument(const zuv::XMLNodePtr &document, std::string *error = nullptr);
    bool outPointsAreExclusive() const override { return true; }

    // "N/Ds" or "Ns" as seconds; 0 for a text without the trailing "s" or with a zero denominator.
    static double secondsForFCPXTime(std::string_view time);
    // The frame the time falls in. A time within a millionth of a frame of a
    // whole frame is that frame (1001/30000 s steps do not divide exactly);
    // otherwise truncated toward zero, clamped to 32 bits.
    static int32_t frameIndexForFCPXTime(std::string_view time, double frameDuration);
};
