/*
 * Runs HTTP requests on one background thread around a curl multi handle and delivers their
 * callbacks on the main run loop. start() and cancel() queue commands and wake that thread;
 * begin() turns a request's settings into a curl transfer, curl's callbacks gather headers and
 * body in the Transfer, and end() moves them into the request before finish() marks it done. A
 * request's state is guarded by its own mutex, while the transfers belong to the client thread
 * alone. Settings have to be in place before start(), and results are complete once the request is
 * done.
 */
#include "platform/http/ZUVHTTPRequest.h"

#include "platform/base/RunLoop.h"
#include "platform/base/ZUVBundle.h"
#include "platform/base/ZUVStringHelpers.h"
#include "platform/base/ZUVValue.h"

#include <curl/curl.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <pthread.h>
#include <sys/utsname.h>
#include <thread>

namespace zuv {
namespace {

// Header field names are equal whatever their case.
bool sameName(const std::string &a, const std::string &b) {
    return lowercased(a) == lowercased(b);
}

// A header value without the blanks before it and the blanks and line end after it.
std::string headerValueTrimmed(std::string_view text) {
    return std::string(trimmedEnd(trimmedStart(text, kBlanks), kBlanksAndLineEnds));
}

// RFC 9110 token characters, which a field name is made of.
bool isToken(const std::string &name) {
    if (name.empty()) return false;
    // The unsigned parameter matters: std::isalnum is undefined for the negative values that bytes
    // above 0x7F can have as char.
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
    });
}

std::string withoutLineBreaks(std::string text) {
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

// Each Latin-1 byte is the code point of the same number, so those from 0x80 up become two UTF-8
// bytes: 0xE9 gives 0xC3 0xA9. This cannot fail, which makes it the fallback for unknown charsets.
std::string decodeLatin1(const std::string &bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const unsigned char c : bytes) {
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The charset parameter of a Content-Type value; "" when there is none.
std::string charsetOf(const std::string &contentType) {
    const std::string lower = lowercased(contentType);
    // Searched in the lower-case copy, but the value is cut from the original: both 'text/html;
    // charset=UTF-8; a=b' and 'text/html; Charset="UTF-8"' give UTF-8. A quote that is never
    // closed takes the rest of the text.
    size_t at = lower.find("charset=");
    if (at == std::string::npos) return "";
    at += 8;
    std::string value = contentType.substr(at);
    if (!value.empty() && value[0] == '"') {
        const size_t end = value.find('"', 1);
        return value.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    }
    return headerValueTrimmed(value.substr(0, value.find(';')));
}

// The bytes in the charset as UTF-8; none when they do not decode. A charset
// ICU does not know reads as ISO Latin-1.
std::optional<std::string> decodeCharset(const std::string &bytes, const std::string &charset) {
    const std::string name = lowercased(charset);
    if (name.empty() || name == "iso-8859-1" || name == "latin1") return decodeLatin1(bytes);
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(charset.c_str(), &status);
    if (U_FAILURE(status) || !converter) return decodeLatin1(bytes);
    // ICU would otherwise put replacement characters for malformed bytes; stopping turns them into
    // an error and so into no text at all.
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // Two UTF-16 units for each byte and two to spare: 10 bytes get 22 units. Should that ever be
    // too little, ICU reports an error and the result is none.
    std::u16string wide(bytes.size() * 2 + 2, u'\0');
    const int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar *>(wide.data()),
                                         int32_t(wide.size()), bytes.data(), int32_t(bytes.size()), &status);
    ucnv_close(converter);
    if (U_FAILURE(status)) return std::nullopt;
    int32_t needed = 0;
    UErrorCode measure = U_ZERO_ERROR;
    // Only measures the UTF-8 length. ICU reports a buffer overflow for such a call, so it gets a
    // status of its own that is not looked at.
    u_strToUTF8(nullptr, 0, &needed, reinterpret_cast<const UChar *>(wide.data()), length, &measure);
    std::string out(size_t(needed), '\0');
    status = U_ZERO_ERROR;
    // The buffer has no room for a terminator, which ICU answers with a warning; U_FAILURE does
    // not count warnings.
    u_strToUTF8(out.data(), needed, nullptr, reinterpret_cast<const UChar *>(wide.data()), length, &status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

// What a curl result means to a caller.
std::string describe(CURLcode code, const std::string &url) {
    // Only the SSL message names the URL. Results not listed, such as a refused connection or a
    // host name that does not resolve, share the last message.
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return "The request timed out";
    case CURLE_TOO_MANY_REDIRECTS:
        return "The request failed because it redirected too many times";
    case CURLE_URL_MALFORMAT:
        return "Unable to create request (bad url?)";
    case CURLE_UNSUPPORTED_PROTOCOL:
        return "Unsupported URL scheme";
    case CURLE_FILESIZE_EXCEEDED:
        return "Response too large";
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "Unable to obtain information on proxy servers needed for request";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return url +
               ": SSL problem (Possible causes may include a bad/expired/self-signed certificate, clock set "
               "to wrong date)";
    case CURLE_OUT_OF_MEMORY:
        return "Unable to create read stream";
    default:
        return "A connection failure occurred";
    }
}

} // namespace

// ---- the client thread ----------------------------------------------------------------------

class HTTPClient {
  public:
    // Never destroyed: requests may still run while the process exits.
    static HTTPClient &shared() {
        // The first use creates the client and its thread; initialization of a local static runs
        // once even when several threads arrive together.
        static HTTPClient *client = new HTTPClient();
        return *client;
    }

    void add(HTTPRequest::Ptr request) { post({std::move(request), false}); }
    void remove(HTTPRequest::Ptr request) { post({std::move(request), true}); }

  private:
    struct Command {
        HTTPRequest::Ptr request;
        bool cancel;
    };
    // One running request: what curl fills in until it ends.
    struct Transfer {
        HTTPRequest::Ptr request;
        CURL *easy = nullptr;
        curl_slist *headers = nullptr;
        std::string url;
        std::string body;
        // The request's limit, copied by begin() so that writeBody needs no lock for each piece of
        // data.
        size_t maxBody = 0;
        // Set by writeBody when it stops the transfer, because curl's own result then only tells
        // of a failed write.
        bool tooLarge = false;
        // Whether the latest response carried a WWW-Authenticate field; end() reads it.
        bool authenticate = false;
        std::map<std::string, std::string> responseHeaders;
        // curl does not copy the header list, so the handle goes before it. The handle must
        // already be out of the multi handle by then, which cancel() and end() see to.
        ~Transfer() {
            if (easy) curl_easy_cleanup(easy);
            curl_slist_free_all(headers);
        }
    };

    HTTPClient() {
        // Global setup comes before the other curl calls, and both handles exist before the thread
        // starts, since run() uses them at once.
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
        share_ = curl_share_init();
        // Cookies live in memory for the process; only this thread touches them.
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        std::thread([this] { run(); }).detach();
    }

    void post(Command command) {
        {
            std::lock_guard lock(mutex_);
            commands_.push_back(std::move(command));
        }
        // This is the one curl call made on the multi handle from other threads, as curl allows. A
        // wakeup that comes before the client thread polls makes its next poll return at once, so
        // the command does not wait out the poll's second.
        curl_multi_wakeup(multi_);
    }

    // Each turn takes the queued commands in order, lets curl move data, ends the finished
    // transfers and sleeps until there is something to do.
    void run() {
        pthread_setname_np(pthread_self(), "HTTP client");
        for (;;) {
            std::deque<Command> commands;
            {
                std::lock_guard lock(mutex_);
                // Swapped out so that the queue's lock is not held while begin() and cancel()
                // work, and callers of post() are not kept waiting.
                commands.swap(commands_);
            }
            for (Command &command : commands)
                command.cancel ? cancel(command.request) : begin(command.request);
            int running = 0;
            curl_multi_perform(multi_, &running);
            int left = 0;
            // The message becomes invalid once end() removes the handle, so the handle and the
            // result are passed on by value.
            while (CURLMsg *message = curl_multi_info_read(multi_, &left))
                if (message->msg == CURLMSG_DONE) end(message->easy_handle, message->data.result);
            // Sleeps until a socket is ready, curl has a timer due or post() wakes it, at most
            // 1000 ms.
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
    }

    static size_t writeBody(char *data, size_t size, size_t count, void *user) {
        auto *t = static_cast<Transfer *>(user);
        const size_t bytes = size * count;
        // The bytes counted are those after decompression. With a limit of 100 and 90 held, a
        // piece of 20 is refused, while one of 10 just fits. Returning 0 for a piece that is not
        // empty makes curl end the transfer.
        if (t->body.size() + bytes > t->maxBody) {
            t->tooLarge = true;
            return 0;
        }
        t->body.append(data, bytes);
        return bytes;
    }

    // curl calls this once for each complete header line. Returning anything but the full size
    // would end the transfer, so lines that are of no use still report it.
    static size_t writeHeader(char *data, size_t size, size_t count, void *user) {
        auto *t = static_cast<Transfer *>(user);
        const std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            // A new response (after a redirect or an interim answer) starts afresh.
            t->responseHeaders.clear();
            t->authenticate = false;
            return size * count;
        }
        // Split at the first colon only, so a value such as a URL keeps its own. The blank line
        // that ends the headers has none and is passed over.
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) return size * count;
        const std::string name = headerValueTrimmed(line.substr(0, colon));
        const std::string value = headerValueTrimmed(line.substr(colon + 1));
        if (name.empty()) return size * count;
        if (sameName(name, "WWW-Authenticate")) t->authenticate = true;
        auto [it, inserted] = t->responseHeaders.emplace(name, value);
        // Repeated fields are joined: "Vary: a" and "Vary: b" are kept as "a, b".
        if (!inserted) it->second += ", " + value;
        return size * count;
    }

    void begin(const HTTPRequest::Ptr &request) {
        auto t = std::make_unique<Transfer>();
        t->request = request;
        double timeout;
        HTTPRequest::CachePolicy policy;
        std::string method;
        std::optional<std::string> body;
        std::vector<std::pair<std::string, std::string>> headers;
        {
            // The settings are copied under the lock and used outside it, because finish() takes
            // the same lock.
            std::lock_guard lock(request->mutex_);
            // No finish() here: cancel() has queued, or is about to queue, a remove command for
            // the started request, and that one finishes it.
            if (request->cancelled_) return;
            timeout = request->timeout_;
            policy = request->cachePolicy_;
            method = request->method_;
            body = request->requestBody_;
            headers = request->headers_;
            t->maxBody = request->maxBodyBytes_;
        }
        if (!request->url_) return request->finish("Unable to create request (bad url?)");
        t->url = *request->url_;
        const std::string scheme = lowercased(t->url.substr(0, t->url.find("://")));
        if (t->url.find("://") == std::string::npos)
            return request->finish("Unable to create request (bad url?)");
        // Checked here as well as by curl, whose limits below also cover the addresses a redirect
        // leads to.
        if (scheme != "http" && scheme != "https") return request->finish("Unsupported URL scheme");
        // The client keeps no responses, so a request that may only be answered from a cache has
        // to fail.
        if (policy == HTTPRequest::CachePolicy::ReturnCacheDontLoad)
            return request->finish("The request failed because no cached response is available");
        t->easy = curl_easy_init();
        if (!t->easy) return request->finish("Unable to create request (bad url?)");
        CURL *e = t->easy;
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        if (curl_easy_setopt(e, CURLOPT_URL, t->url.c_str()) != CURLE_OK)
            return request->finish("Unable to create request (bad url?)");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, HTTPRequest::kMaxRedirects);
        // Keeps curl from using signals for its timeouts, which do not go well with threads.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_SHARE, share_);
        curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip");
        curl_easy_setopt(e, CURLOPT_USERAGENT, HTTPRequest::defaultUserAgent().c_str());
        // Lets curl refuse a response by its announced length, before the body is read. A body
        // without a length, or one that grows when unpacked, is caught by writeBody.
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(t->maxBody));
        if (timeout > 0) {
            // No data moving for that long ends the request.
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
            // curl takes whole seconds here and milliseconds for connecting: a timeout of 2.5
            // becomes 3 seconds without data and 2500 ms to connect. Rounding up keeps 0.4 from
            // becoming 0, which would switch the check off.
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, long(std::ceil(timeout)));
            curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(std::ceil(timeout * 1000)));
        }
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, writeBody);
        // The Transfer stays at its address on the heap when its pointer moves into transfers_ and
        // when that vector grows, so curl may keep this one.
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, writeHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
        curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
        if (method == "GET") {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        } else if (method == "POST") {
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            // The size has to be set before the body: curl copies the body at once, and without a
            // size it would stop at the first zero byte.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body ? body->size() : 0));
            curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, body ? body->c_str() : "");
        } else {
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
        for (const auto &[name, value] : headers) {
            // The client's own gzip stands; an empty value is sent as such ("Name;").
            if (sameName(name, "Accept-Encoding")) continue;
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
            t->headers = curl_slist_append(t->headers, line.c_str());
        }
        if (t->headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
        // On this and the earlier failures the Transfer goes with the return and frees its handle
        // and headers.
        if (curl_multi_add_handle(multi_, e) != CURLM_OK)
            return request->finish("Unable to start HTTP connection");
        transfers_.push_back(std::move(t));
    }

    // Runs on the client thread. The transfer may not exist, when begin() turned the request away
    // or it has already ended; finish() then still marks the request done, or does nothing if it
    // was.
    void cancel(const HTTPRequest::Ptr &request) {
        const auto it = std::find_if(transfers_.begin(), transfers_.end(),
                                     [&](const auto &t) { return t->request == request; });
        if (it != transfers_.end()) {
            // Taken out of the multi handle before erasing, as the Transfer's destructor frees the
            // handle.
            curl_multi_remove_handle(multi_, (*it)->easy);
            transfers_.erase(it);
        }
        request->finish("cancelled");
    }

    void end(CURL *easy, CURLcode result) {
        const auto it = std::find_if(transfers_.begin(), transfers_.end(),
                                     [&](const auto &t) { return t->easy == easy; });
        if (it == transfers_.end()) return;
        // Holding the Transfer until the function returns keeps both the handle, which is still
        // asked for its details below, and the request alive.
        std::unique_ptr<Transfer> t = std::move(*it);
        transfers_.erase(it);
        curl_multi_remove_handle(multi_, easy);
        long status = 0;
        curl_off_t declared = -1;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
        HTTPRequest &request = *t->request;
        {
            // The results are stored before finish() sets done_, so whoever waits for the end
            // finds them complete.
            std::lock_guard lock(request.mutex_);
            request.statusCode_ = int(status);
            request.declaredLength_ = int64_t(declared);
            request.responseHeaders_ = std::move(t->responseHeaders);
            request.body_ = std::move(t->body);
            request.tooLarge_ = t->tooLarge;
        }
        std::optional<std::string> error;
        // The size comes first, since a body refused by writeBody would otherwise be described as
        // a connection failure. A status such as 404 is no error here: it reaches the completion
        // callback with its status code.
        if (t->tooLarge || result == CURLE_FILESIZE_EXCEEDED)
            error = "Response too large";
        else if (result != CURLE_OK)
            error = describe(result, t->url);
        else if ((status == 401 || status == 407) && t->authenticate)
            error = "Authentication needed";
        request.finish(std::move(error));
    }

    CURLM *multi_ = nullptr;
    CURLSH *share_ = nullptr;
    std::mutex mutex_;
    // Guarded by mutex_; the only state shared between the callers' threads and the client thread.
    std::deque<Command> commands_;
    // Used on the client thread alone, by begin(), cancel() and end(), and so without a lock.
    std::vector<std::unique_ptr<Transfer>> transfers_;
};

// ---- requests --------------------------------------------------------------------------------

HTTPRequest::Ptr HTTPRequest::create(std::optional<std::string> url) {
    return Ptr(new HTTPRequest(std::move(url)));
}

HTTPRequest::~HTTPRequest() = default;

void HTTPRequest::setCompletionCallback(Callback callback) {
    std::lock_guard lock(mutex_);
    completion_ = std::move(callback);
}

void HTTPRequest::setFailureCallback(Callback callback) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(callback);
}

void HTTPRequest::clearCallbacks() {
    // Destroying a callback may destroy what it captured, and that may call back into this
    // request, which would need the lock.
    Callback completion, failure;
    {
        std::lock_guard lock(mutex_);
        completion.swap(completion_);
        failure.swap(failure_);
    }
    // What the callbacks hold goes outside the lock.
}

void HTTPRequest::setTimeout(double seconds) {
    std::lock_guard lock(mutex_);
    // With 0, which negative values become too, begin() sets no time limits of its own.
    timeout_ = seconds > 0 ? seconds : 0;
}

void HTTPRequest::setCachePolicy(CachePolicy policy) {
    std::lock_guard lock(mutex_);
    // begin() acts on ReturnCacheDontLoad alone and treats the other policies alike.
    cachePolicy_ = policy;
}

bool HTTPRequest::addHeader(const std::string &givenName, const std::string &givenValue) {
    // A line break inside a field would end it on the wire.
    const std::string name = withoutLineBreaks(givenName);
    const std::string value = withoutLineBreaks(givenValue);
    if (!isToken(name)) return false;
    std::lock_guard lock(mutex_);
    for (auto &header : headers_) {
        // A name given again replaces the earlier field in its place, whatever the case: "X-Tag:
        // 1" and then "x-tag: 2" leave one field, "x-tag: 2".
        if (sameName(header.first, name)) {
            header = {name, value};
            return true;
        }
    }
    headers_.emplace_back(name, value);
    return true;
}

void HTTPRequest::setMethod(std::string method) {
    std::lock_guard lock(mutex_);
    method_ = std::move(method);
}

void HTTPRequest::setBody(std::string body) {
    std::lock_guard lock(mutex_);
    requestBody_ = std::move(body);
}

void HTTPRequest::setMaxBodyBytes(size_t bytes) {
    std::lock_guard lock(mutex_);
    // Whole responses up to this size pass. With 0, writeBody refuses the first byte of any body.
    maxBodyBytes_ = bytes;
}

void HTTPRequest::start() {
    {
        std::lock_guard lock(mutex_);
        // A request runs once at most: a second start() does nothing, nor does one after cancel().
        if (started_ || cancelled_) return;
        started_ = true;
    }
    // Queued outside the lock. If a cancel() from another thread gets its command in first,
    // begin() sees cancelled_ and leaves the request alone.
    HTTPClient::shared().add(shared_from_this());
}

void HTTPRequest::cancel() {
    bool running;
    {
        std::lock_guard lock(mutex_);
        // A request that is already done keeps its callbacks, so one queued on the main loop still
        // runs; clearCallbacks() is what prevents that.
        if (done_ || cancelled_) return;
        cancelled_ = true;
        running = started_;
    }
    // Called after the lock is released, as it takes the lock itself.
    clearCallbacks();
    if (running) {
        HTTPClient::shared().remove(shared_from_this());
    } else {
        // The client has never heard of a request that was not started, so it is marked done here
        // and its waiters are woken.
        std::lock_guard lock(mutex_);
        done_ = true;
        error_ = "cancelled";
        doneChanged_.notify_all();
    }
}

void HTTPRequest::waitUntilDone() {
    std::unique_lock lock(mutex_);
    // Returns once done_ is set, which can be before the callback has run on the main loop. For a
    // request that is not started it blocks until someone starts or cancels it.
    doneChanged_.wait(lock, [this] { return done_; });
}

void HTTPRequest::finish(std::optional<std::string> error) {
    {
        std::lock_guard lock(mutex_);
        // The first outcome stands: a cancel command that arrives after the transfer has ended
        // changes nothing.
        if (done_) return;
        done_ = true;
        error_ = std::move(error);
        doneChanged_.notify_all();
        // Waiters are told of a cancelled request, but no callback is queued for it.
        if (cancelled_) return;
    }
    // The captured pointer keeps the request alive until the main loop gets to it, even when the
    // caller has let go of it.
    RunLoop::main()->performAsync([self = shared_from_this()] {
        Callback callback;
        {
            std::lock_guard lock(self->mutex_);
            // Taken out only now, so clearCallbacks() still works after the request has ended.
            // Dropping both also breaks the cycle when a callback holds the request itself.
            callback = self->error_ ? std::move(self->failure_) : std::move(self->completion_);
            self->failure_ = nullptr;
            self->completion_ = nullptr;
        }
        // Called without the lock, so the callback can use the request's own methods.
        if (callback) callback(*self);
    });
}

bool HTTPRequest::isDone() const {
    std::lock_guard lock(mutex_);
    return done_;
}

std::optional<std::string> HTTPRequest::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

int HTTPRequest::statusCode() const {
    std::lock_guard lock(mutex_);
    return statusCode_;
}

std::map<std::string, std::string> HTTPRequest::responseHeaders() const {
    std::lock_guard lock(mutex_);
    return responseHeaders_;
}

int64_t HTTPRequest::contentLength() const {
    std::lock_guard lock(mutex_);
    // curl reports -1 when the response announced no length. An announced length counts the bytes
    // as sent, so for a gzip response it can differ from the size of body().
    return declaredLength_ >= 0 ? declaredLength_ : int64_t(body_.size());
}

// The lock does not cover the use of the returned reference, so read it only once the request is
// done, when the body no longer changes.
const std::string &HTTPRequest::body() const {
    std::lock_guard lock(mutex_);
    return body_;
}

std::optional<std::string> HTTPRequest::bodyText() const {
    std::lock_guard lock(mutex_);
    std::string contentType;
    // The map keeps the names as the server spelled them and tells cases apart, so the field is
    // looked for by comparing each name.
    for (const auto &[name, value] : responseHeaders_)
        if (sameName(name, "Content-Type")) contentType = value;
    // Without a charset the bytes are read as ISO Latin-1. The result is none when they do not fit
    // the charset that is named.
    return decodeCharset(body_, charsetOf(contentType));
}

std::vector<std::pair<std::string, std::string>> HTTPRequest::headers() const {
    std::lock_guard lock(mutex_);
    return headers_;
}

std::string HTTPRequest::localizedStringForStatusCode(int statusCode) {
    static const std::map<int, const char *> phrases = {{100, "continue"},
                                                        {101, "switching protocols"},
                                                        {200, "no error"},
                                                        {201, "created"},
                                                        {202, "accepted"},
                                                        {203, "non-authoritative information"},
                                                        {204, "no content"},
                                                        {205, "reset content"},
                                                        {206, "partial content"},
                                                        {300, "multiple choices"},
                                                        {301, "moved permanently"},
                                                        {302, "found"},
                                                        {303, "see other"},
                                                        {304, "not modified"},
                                                        {305, "needs proxy"},
                                                        {307, "redirected"},
                                                        {308, "permanent redirect"},
                                                        {400, "bad request"},
                                                        {401, "unauthorized"},
                                                        {402, "payment required"},
                                                        {403, "forbidden"},
                                                        {404, "not found"},
                                                        {405, "method not allowed"},
                                                        {406, "unacceptable"},
                                                        {407, "proxy authentication required"},
                                                        {408, "request timed out"},
                                                        {409, "conflict"},
                                                        {410, "no longer exists"},
                                                        {411, "length required"},
                                                        {412, "precondition failed"},
                                                        {413, "request too large"},
                                                        {414, "requested URL too long"},
                                                        {415, "unsupported media type"},
                                                        {416, "requested range not satisfiable"},
                                                        {417, "expectation failed"},
                                                        {429, "too many requests"},
                                                        {500, "internal server error"},
                                                        {501, "unimplemented"},
                                                        {502, "bad gateway"},
                                                        {503, "service unavailable"},
                                                        {504, "gateway timed out"},
                                                        {505, "unsupported version"}};
    const auto it = phrases.find(statusCode);
    // A code outside the table, such as 418, gives an empty string.
    return it == phrases.end() ? std::string() : it->second;
}

std::string HTTPRequest::defaultUserAgent() {
    // Built once and kept. Version 2.3 of a program called demo gives "demo/2.3 (Linux 6.1)" on a
    // system with that release.
    static const std::string agent = [] {
        std::string version = "1.0";
        if (const auto bundle = Bundle::main()) {
            for (const char *key : {"CFBundleShortVersionString", "CFBundleVersion"}) {
                // The first key that holds a string wins; without a bundle or such a key the
                // version stays 1.0.
                if (const Value *v = bundle->objectForInfoDictionaryKey(key); v && v->isString()) {
                    version = v->toString();
                    break;
                }
            }
        }
        std::string agent = std::string(program_invocation_short_name) + "/" + version;
        utsname system{};
        if (uname(&system) == 0) agent += std::string(" (") + system.sysname + " " + system.release + ")";
        return agent;
    }();
    return agent;
}

} // namespace zuv
