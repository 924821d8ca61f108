// Naming conventions of the ingest application: how it names the recordings
// it writes. A convention is an ordered list of entries (fixed text, values
// the operator fills in, meta values such as date and counter), a separator,
// a date format, a counter and a split-chunk strategy. The suite does not form
// file names itself: it edits, stores and transports conventions, in their XML
// form to the ingest application, as property-list dictionaries in archives,
// and in a compact one-line text form ("%Name,_,!Date").
#pragma once

#include "platform/base/ZUVValue.h"
#include "platform/base/ZUVXMLDocument.h"

#include <memory>
#include <string>
#include <vector>

class ZUV_EXPORT ZUVNamingConventionEntry {
  public:
    using Ptr = std::shared_ptr<ZUVNamingConventionEntry>;
    enum : int32_t { kTypeValue = 0, kTypeMeta = 1, kTypeFixedText = 2 };

    static Ptr entryWithObjectName(std::string objectName, std::string labelName, std::string currentValue,
                                   bool visible, int32_t type);
    // "Channel" as identifier, label and value; hidden value entry.
    static Ptr channelEntry();
    // "Name" as identifier, label and value; visible value entry.
    static Ptr defaultEntry();

    // From an "entry" element, and back.
    static Ptr entryWithXMLElement(const zuv::XMLNode &element);
    zuv::XMLNodePtr encodeToXML() const;
    // From an archived dictionary, and back.
    static Ptr entryWithArchive(const zuv::Value &archive);
    zuv::Value encodeToArchive() const;

    // One pair: the identifier and the current value.
    zuv::Value::Dictionary dictionaryRepresentation() const;

    const std::string &objectName() const { return objectName_; }
    void setObjectName(std::string name) { objectName_ = std::move(name); }
    const std::string &labelName() const { return labelName_; }
    void setLabelName(std::string label) { labelName_ = std::move(label); }
    const std::string &currentValue() const { return currentValue_; }
    void setCurrentValue(std::string value) { currentValue_ = std::move(value); }
    bool visible() const { return visible_; }
    void setVisible(bool visible) { visible_ = visible; }
    int32_t type() const { return type_; }
    void setType(int32_t type) { type_ = type; }

  private:
    std::string objectName_;
    std::string labelName_;
    std::string currentValue_;
    bool visible_ = false;
    int32_t type_ = kTypeValue;
};

class ZUV_EXPORT ZUVNamingConvention {
  public:
    using Ptr = std::shared_ptr<ZUVNamingConvention>;
    using EntryList = std::vector<ZUVNamingConventionEntry::Ptr>;

    // A new convention ("New" unless named).
    static Ptr create(std::string name = "New");
    // From a "namingConvention" element, and back.
    static Ptr conventionWithXMLElement(const zuv::XMLNode &element);
    zuv::XMLNodePtr encodeToXML() const;
    // From an archived dictionary (older archives hold "formatString" instead
    // of "entries"), and back.
    static Ptr conventionWithArchive(const zuv::Value &archive);
    zuv::Value encodeToArchive() const;

    // The first entry with that identifier, or none.
    ZUVNamingConventionEntry::Ptr entryForName(const std::string &objectName) const;
    void addEntry(const ZUVNamingConventionEntry::Ptr &entry);
    void removeEntry(const ZUVNamingConventionEntry::Ptr &entry);
    void removeAllEntries() { entries_.clear(); }
    // Every value entry "Name" with an empty value gets the value "Name".
    void validate();
    // "Date", "Counter", "Time", "Channel" and "StartTimecode" are meta entries
    // by their identifier: they never become node attributes.
    static bool isMetaEntry(const ZUVNamingConventionEntry &entry);
    // Address, name, entries and split strategy, for logs.
    std::string debugDescription() const;

    const std::string &name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string &separatorString() const { return separatorString_; }
    void setSeparatorString(std::string separator) { separatorString_ = std::move(separator); }
    const std::string &dateFormatString() const { return dateFormatString_; }
    void setDateFormatString(std::string format) { dateFormatString_ = std::move(format); }
    uint32_t counterStart() const { return counterStart_; }
    void setCounterStart(uint32_t start) { counterStart_ = start; }
    uint32_t counterLeadingZeros() const { return counterLeadingZeros_; }
    // 0 is stored as 1.
    void setCounterLeadingZeros(uint32_t zeros) { counterLeadingZeros_ = zeros ? zeros : 1; }
    const std::string &globalVariable() const { return globalVariable_; }
    void setGlobalVariable(std::string variable) { globalVariable_ = std::move(variable); }
    const EntryList &entries() const { return entries_; }
    void setEntries(EntryList entries) { entries_ = std::move(entries); }
    int32_t splitChunkNamingStrategy() const { return splitChunkNamingStrategy_; }
    void setSplitChunkNamingStrategy(int32_t strategy) { splitChunkNamingStrategy_ = strategy; }

  private:
    explicit ZUVNamingConvention(std::string name) : name_(std::move(name)) {}

    std::string name_;
    std::string separatorString_ = "_";
    std::string dateFormatString_ = "dd.MM.yy";
    uint32_t counterStart_ = 1;
    uint32_t counterLeadingZeros_ = 1;
    std::string globalVariable_;
    EntryList entries_;
    int32_t splitChunkNamingStrategy_ = 0;
};

// The compact text form: the entries joined by ",", a value entry as
// "%<identifier>", a meta entry as "!<identifier>", fixed text as itself.
class ZUV_EXPORT ZUVNamingConventionConverter {
  public:
    static std::string formatStringFromNamingConvention(const ZUVNamingConvention &convention);
    static ZUVNamingConvention::EntryList namingConventionEntriesFromFormatString(const std::string &format);
};
