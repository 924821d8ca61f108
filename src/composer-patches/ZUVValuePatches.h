// Small value utilities for compositions: a time as text in a date pattern,
// Unix time to reference-date time, a structure's values in the order of its
// keys, and log lines.
#pragma once

#include "composer-patches/ZUVPlugIn.h"

#include <memory>

// The platform's date formatter (ICU).
struct ZUVDateFormatter;

class DateTimeFormatPlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    DateTimeFormatPlugIn();
    ~DateTimeFormatPlugIn() override;
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;

  private:
    // Default locale, the system's time zone as it was when the patch was made.
    std::unique_ptr<ZUVDateFormatter> formatter_;
};

class ConvertTimePlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
};

class ZUVStructureSortPlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    // The values in the order a file browser lists names: case-insensitive,
    // digit runs by their value (the opposite order with reverse).
    static zuv::Value::Array sortedValues(const zuv::Value &structure, bool reverse);
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
    double executionTimeForContext(zuv::QCPlugInContext &context, double time,
                                   const zuv::Value &arguments) override;
};

class ZUVLoggerPlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
    double executionTimeForContext(zuv::QCPlugInContext &context, double time,
                                   const zuv::Value &arguments) override;
};
