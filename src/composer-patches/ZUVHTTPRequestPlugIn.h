// Talking to web services from compositions: one HTTP request at a time
// through the suite's HTTP client, never waiting on the rendering thread, and
// the percent coding of URL strings.
#pragma once

#include "platform/http/ZUVHTTPRequest.h"
#include "composer-patches/ZUVPlugIn.h"

#include <atomic>
#include <memory>
#include <mutex>

class ZUVHTTPRequestPlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();

    ~ZUVHTTPRequestPlugIn() override;
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
    void disableExecution(zuv::QCPlugInContext &context) override;
    void stopExecution(zuv::QCPlugInContext &context) override;
    double executionTimeForContext(zuv::QCPlugInContext &context, double time,
                                   const zuv::Value &arguments) override;

    void resetOutputsIncludingErrors(bool includingErrors);
    zuv::HTTPRequest::Ptr request() const;
    // Replacing the held request clears its callbacks and cancels it, so it never reports.
    void setRequest(zuv::HTTPRequest::Ptr request);

    bool finishedLoading() const { return flags_->finishedLoading; }
    bool shouldRender() const { return flags_->shouldRender; }

  private:
    // Set by the request's callbacks on the main thread, read on the
    // rendering thread; the callbacks hold them, so they outlive the patch.
    struct Flags {
        std::atomic<bool> finishedLoading{false};
        std::atomic<bool> shouldRender{false};
    };
    bool triggered() const;
    void startRequest(zuv::QCPlugInContext &context, const std::string &url);
    void publish(zuv::QCPlugInContext &context);

    std::shared_ptr<Flags> flags_ = std::make_shared<Flags>();
    mutable std::mutex mutex_;
    zuv::HTTPRequest::Ptr request_;
};

class ZUVURLStringEncoderPlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    // Every UTF-8 byte except ASCII letters, digits and "-", "_", ".", "~" as "%XX".
    static std::string encode(const std::string &text);
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
};

class ZUVURLStringDecoderPlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    // Each "%" with two hexadecimal digits as its byte; none for a malformed
    // escape or bytes that are not UTF-8.
    static std::optional<std::string> decode(const std::string &text);
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
};
