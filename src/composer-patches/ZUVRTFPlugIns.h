// The RTF style and RTF string patches: build a style from formatting ports,
// apply it to strings, and check, measure, cut, convert and print RTF strings.
#pragma once

#include "composer-patches/ZUVPlugIn.h"
#include "composer-patches/ZUVRTFStrings.h"

#include <cstdint>
#include <string>

class RTF_StylePlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    // The underline or strikethrough code of the words-only flag, style and pattern menu indexes.
    static int64_t lineCode(bool wordsOnly, int64_t style, int64_t pattern);
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
};

class RTF_String_With_StringPlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
};

class RTF_String_CheckerPlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
};

class RTF_String_LengthPlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
};

class RTF_String_SubrangePlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    // The output for a string, an index and a length.
    static std::string subrange(const std::string &rtf, uint64_t index, uint64_t length);
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
};

class RTF_String_to_Plain_TextPlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
};

// Fills the "%@" of a template with its argument ports; the ports follow the template.
class RTF_String_PrinterPlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    static constexpr const char *kInitialFormatString = "%@ %@!";

    bool init() override;
    const std::string &formatString() const { return formatString_; }
    void setFormatString(const std::string &formatString);
    uint32_t argumentCount() const { return argumentCount_; }
    void setArgumentCount(uint32_t count);
    // Key-value validation: a value below 0 becomes 0; always accepted.
    static bool validateArgumentCount(zuv::Value &value);

    zuv::Value valueForKey(const std::string &key) const override;
    void setValueForKey(const zuv::Value &value, const std::string &key) override;
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;

  private:
    std::string formatString_;
    uint32_t argumentCount_ = 0;
};

// A colour port's value as a colour (white when it holds none).
zuv::Color zuvColorOfPortValue(const zuv::Value &value);
