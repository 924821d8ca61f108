// The suite's HTTP client: asynchronous requests over libcurl.
//
// One client thread runs every request of the process on a curl multi
// handle; the calling thread never waits for the network. A request is made
// for a URL, given its method, headers, body, timeout and cache policy,
// started, and reports once, on the main RunLoop, through its completion or
// failure callback (unless the callbacks were cleared or it was cancelled).
// Code on a worker thread may instead wait for the outcome.
//
// Only http and https are spoken, redirects included (at most 10). Cookies
// are kept in memory for the process. Every request sends a User-Agent made
// from the program and the system unless its headers give one, and accepts
// gzip, which is inflated. A body over the size limit (16 MiB unless set)
// fails with "Response too large".
#pragma once

#include "platform/base/zuv_export.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zuv {

class ZUV_EXPORT HTTPRequest : public std::enable_shared_from_this<HTTPRequest> {
  public:
    using Ptr = std::shared_ptr<HTTPRequest>;
    using Callback = std::function<void(HTTPRequest &)>;

    enum class CachePolicy {
        ReloadIgnoringCache, // ignore any cached response
        ReturnCacheElseLoad, // a cached response when there is one, else load
        ReturnCacheDontLoad, // a cached response only, never load
    };

    static constexpr size_t kDefaultMaxBodyBytes = size_t(16) << 20;
    static constexpr long kMaxRedirects = 10;

    // The URL may be none: the request then fails when started.
    static Ptr create(std::optional<std::string> url);
    ~HTTPRequest();
    HTTPRequest(const HTTPRequest &) = delete;
    HTTPRequest &operator=(const HTTPRequest &) = delete;

    const std::optional<std::string> &url() const { return url_; }

    // Exactly one of them runs, once, on the main RunLoop when the request
    // has finished or failed, unless cleared before.
    void setCompletionCallback(Callback callback);
    void setFailureCallback(Callback callback);
    void clearCallbacks();

    // Seconds without any data moving after which the request fails; 0: never.
    void setTimeout(double seconds);
    // This client keeps no response cache: a cached response is never there.
    void setCachePolicy(CachePolicy policy);
    // A later value for the same name (case-insensitive) replaces the earlier one.
    // Line breaks are taken out of both; false (nothing added) for a name
    // that is no HTTP token.
    bool addHeader(const std::string &name, const std::string &value);
    void setMethod(std::string method);
    void setBody(std::string body);
    void setMaxBodyBytes(size_t bytes);

    // Hands the request to the client thread; a second start does nothing.
    void start();
    // Stops the request; it reports nothing afterwards.
    void cancel();
    // For worker threads: waits until the request finished, failed or was cancelled.
    void waitUntilDone();

    // ---- outcome (after the request ended) ----
    bool isDone() const;
    // The failure's description; none after success.
    std::optional<std::string> error() const;
    int statusCode() const;
    // The final response's header fields; repeated names joined with ", ".
    std::map<std::string, std::string> responseHeaders() const;
    // The length the response declared, else the number of body bytes received.
    int64_t contentLength() const;
    const std::string &body() const;
    // The body decoded in the charset of the Content-Type, else ISO Latin-1;
    // none when the bytes do not decode.
    std::optional<std::string> bodyText() const;

    // The headers as they will be sent (after start: as they were sent).
    std::vector<std::pair<std::string, std::string>> headers() const;

    // The phrase for a status code ("not found"); "" for an unknown code.
    static std::string localizedStringForStatusCode(int statusCode);
    // The User-Agent every request sends unless its headers give one.
    static std::string defaultUserAgent();

  private:
    friend class HTTPClient;
    explicit HTTPRequest(std::optional<std::string> url) : url_(std::move(url)) {}
    // Called by the client thread: records the outcome and reports on the main RunLoop.
    void finish(std::optional<std::string> error);

    const std::optional<std::string> url_;
    mutable std::mutex mutex_;
    std::condition_variable doneChanged_;
    Callback completion_, failure_;
    double timeout_ = 60;
    CachePolicy cachePolicy_ = CachePolicy::ReloadIgnoringCache;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::string method_ = "GET";
    std::optional<std::string> requestBody_;
    size_t maxBodyBytes_ = kDefaultMaxBodyBytes;
    bool started_ = false;
    bool cancelled_ = false;
    bool done_ = false;
    // Written by the client thread until done_ is set, read after.
    std::optional<std::string> error_;
    int statusCode_ = 0;
    std::map<std::string, std::string> responseHeaders_;
    int64_t declaredLength_ = -1;
    std::string body_;
    bool tooLarge_ = false;
    bool sawAuthenticate_ = false;
};

} // namespace zuv
