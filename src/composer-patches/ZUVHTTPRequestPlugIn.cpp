/*
 * Sends HTTP requests from a composition and converts text to and from percent encoding. For a
 * request, execute starts one when an input triggers it, the end of the request sets two shared
 * flags, and executionTimeForContext turns one of them into a further run in which publish copies
 * the result to the outputs. The plug-in holds at most one request, guarded by a mutex, and
 * replacing or dropping it goes through setRequest, which cancels the old one. The two coding
 * patches keep no state and convert their input in each run.
 */
#include "composer-patches/ZUVHTTPRequestPlugIn.h"

#include "platform/base/ZUVString.h"
#include "platform/base/ZUVStringHelpers.h"

using zuv::HTTPRequest;
using zuv::QCPortType;
using zuv::Value;

namespace {

// A change of any of these starts a request, whatever the new value is. inputUpdate is not listed
// because only its change to true counts; triggered tests it apart.
constexpr const char *kTriggerInputs[] = {"inputURL",          "inputMethod",  "inputContent",
                                          "inputHeaderFields", "inputTimeout", "inputCachePolicy"};

} // namespace

// ---- HTTP request ----------------------------------------------------------------------------

zuv::QCPlugInClass ZUVHTTPRequestPlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "ZUVHTTPRequestPlugIn";
    c.attributes = zuvPlugInAttributes(
        "ZUV HTTP Request",
        "Sends an HTTP request using the given HTTP method to a given URL.\n\n\"Header Input Fields\" is a "
        "single "
        "string containing header fields separated by newlines (Use Alt+Enter to enter newlines).\n\nThe "
        "Content "
        "input can be used to send data when Method is set to POST. It is then sent using 'Content-Type: "
        "text/plain; charset=\"utf-8\"'.");
    c.executionMode = zuv::QCPlugInExecutionMode::Processor;
    c.timeMode = zuv::QCPlugInTimeMode::Idle;
    // The lower bound here describes the port; startRequest still handles a negative value itself.
    auto timeout = zuvPortAttributes("Timeout", Value(60.0));
    timeout[zuv::QCPortAttributeMinimumValueKey] = Value(0.0);
    // The last argument of each menu is its highest index: 3 for four methods, 2 for three
    // policies. startRequest switches on these positions, so a reordered menu needs its cases
    // changed too.
    c.ports = {
        {"inputUpdate", QCPortType::Boolean, zuvPortAttributes("Update", Value(false))},
        {"inputURL", QCPortType::String, zuvPortAttributes("URL", Value("http://127.0.0.1/"))},
        {"inputMethod", QCPortType::Index,
         zuvMenuPortAttributes(zuvPortAttributes("Method", Value(int64_t(0))),
                               {"GET", "POST", "PUT", "DELETE"}, 3)},
        {"inputContent", QCPortType::String, zuvPortAttributes("Content (POST only)", Value(""))},
        {"inputHeaderFields", QCPortType::String, zuvPortAttributes("Header Fields", Value(""))},
        {"inputTimeout", QCPortType::Number, timeout},
        {"inputCachePolicy", QCPortType::Index,
         zuvMenuPortAttributes(zuvPortAttributes("Cache Policy", Value(int64_t(0))),
                               {"Reload Ignoring Local Cache Data", "Return Cache Data, Load if not Cached",
                                "Return Cache Data, Don't Load if not Cached"},
                               2)},
        {"outputFinished", QCPortType::Boolean, zuvPortAttributes("Finished")},
        {"outputStatusCode", QCPortType::Index, zuvPortAttributes("Status Code")},
        {"outputStatusString", QCPortType::String, zuvPortAttributes("Status String")},
        {"outputContentLength", QCPortType::Index, zuvPortAttributes("Content Length")},
        {"outputContent", QCPortType::String, zuvPortAttributes("Content")},
        {"outputHeaderFields", QCPortType::Structure, zuvPortAttributes("Header Fields")},
        {"outputError", QCPortType::Boolean, zuvPortAttributes("Error")},
        {"outputErrorDescription", QCPortType::String, zuvPortAttributes("Error Description")},
    };
    for (const auto &port : c.ports)
        c.sortedPropertyPortKeys.push_back(port.key);
    c.plugInKeys = plugInKeysWith({});
    c.create = [] { return std::make_unique<ZUVHTTPRequestPlugIn>(); };
    return c;
}

// Cancels a request still under way and takes its callbacks off before the members go.
ZUVHTTPRequestPlugIn::~ZUVHTTPRequestPlugIn() {
    setRequest(nullptr);
}

// Hands out a copy of the pointer taken under the lock, so the caller keeps working with one
// request even if the member is replaced meanwhile.
zuv::HTTPRequest::Ptr ZUVHTTPRequestPlugIn::request() const {
    std::lock_guard lock(mutex_);
    return request_;
}

// Swaps the pointer under the lock and ends the old request after releasing it, so that cancelling
// does not run with the mutex held. Setting the request already held returns early; otherwise it
// would cancel itself. Null drops the current one.
void ZUVHTTPRequestPlugIn::setRequest(zuv::HTTPRequest::Ptr request) {
    HTTPRequest::Ptr previous;
    {
        std::lock_guard lock(mutex_);
        if (request == request_) return;
        previous = std::exchange(request_, std::move(request));
    }
    if (previous) {
        // Callbacks go first, so that the cancellation is not reported as an end of loading
        // through them.
        previous->clearCallbacks();
        previous->cancel();
    }
}

// With false the two error outputs are left alone, for publish, which sets them itself right
// after.
void ZUVHTTPRequestPlugIn::resetOutputsIncludingErrors(bool includingErrors) {
    setValueForOutputKey(Value(false), "outputFinished");
    setValueForOutputKey(Value(int64_t(0)), "outputStatusCode");
    setValueForOutputKey(Value(), "outputStatusString");
    setValueForOutputKey(Value(), "outputHeaderFields");
    setValueForOutputKey(Value(int64_t(0)), "outputContentLength");
    setValueForOutputKey(Value(), "outputContent");
    if (!includingErrors) return;
    setValueForOutputKey(Value(false), "outputError");
    setValueForOutputKey(Value(), "outputErrorDescription");
}

// Update works on its change to true: switching it back to false starts nothing, and holding it at
// true does not repeat the request.
bool ZUVHTTPRequestPlugIn::triggered() const {
    if (didValueForInputKeyChange("inputUpdate") && valueForInputKey("inputUpdate").toBool()) return true;
    for (const char *key : kTriggerInputs)
        if (didValueForInputKeyChange(key)) return true;
    return false;
}

// Builds the request from the inputs and starts it as the last step. Only the finished output is
// cleared here; status, headers and content of the previous request stay visible until publish
// replaces them.
void ZUVHTTPRequestPlugIn::startRequest(zuv::QCPlugInContext &context, const std::string &url) {
    setValueForOutputKey(Value(false), "outputFinished");
    const double given = valueForInputKey("inputTimeout").toReal();
    // A negative timeout becomes 60, the port's default; 0 is passed on as it is.
    const double timeout = given < 0 ? 60 : given;
    HTTPRequest::CachePolicy policy = HTTPRequest::CachePolicy::ReloadIgnoringCache;
    switch (valueForInputKey("inputCachePolicy").toInteger()) {
    case 1:
        policy = HTTPRequest::CachePolicy::ReturnCacheElseLoad;
        break;
    case 2:
        policy = HTTPRequest::CachePolicy::ReturnCacheDontLoad;
        break;
    default:
        break;
    }
    // Only http and https are spoken; the client refuses anything else.
    const HTTPRequest::Ptr request = HTTPRequest::create(url);
    // Replaces and cancels the previous request before the new one starts, so two never load for
    // this patch at once.
    setRequest(request);
    // Captures the flags and not the plug-in, so an ending request touches no member of it.
    // finishedLoading is set before shouldRender because the run that shouldRender asks for must
    // already find it set. Success and failure share this callback; publish tells them apart by
    // the request's error.
    auto ended = [flags = flags_](HTTPRequest &) {
        flags->finishedLoading = true;
        flags->shouldRender = true;
    };
    // Attached before start, so that a request ending at once is still noticed.
    request->setCompletionCallback(ended);
    request->setFailureCallback(ended);
    request->setTimeout(timeout);
    request->setCachePolicy(policy);

    const std::string fields = valueForInputKey("inputHeaderFields").toString();
    size_t start = 0;
    // Walks the lines by position. For "A: 1\nB: 2" the first line ends at 4 and the next starts
    // at 5; there find gives npos, min turns it into the size 9, and start becomes 10, which ends
    // the loop. A trailing newline only yields one more empty line, which is skipped.
    while (start <= fields.size() && !fields.empty()) {
        const size_t end = std::min(fields.find('\n', start), fields.size());
        const std::string line = fields.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        // The first colon divides the line, so a value may contain others: "X: a:b" gives the
        // value "a:b".
        const size_t colon = line.find(':');
        // A line without a colon, or with nothing after it, is logged.
        if (colon == std::string::npos || colon + 1 == line.size()) {
            context.logMessage("Invalid header field line ignored: " + line);
            continue;
        }
        const std::string name(zuv::trimmed(line.substr(0, colon), zuv::kBlanks));
        const std::string value(zuv::trimmed(line.substr(colon + 1), zuv::kBlanks));
        // Blank parts show only after trimming: "X: " gets past the test above and is dropped here
        // without a message.
        if (name.empty() || value.empty()) continue;
        // The client takes CR and LF out of both and refuses names that are no token.
        if (!request->addHeader(name, value))
            context.logMessage("Invalid header field line ignored: " + line);
    }

    switch (valueForInputKey("inputMethod").toInteger()) {
    case 3:
        request->setMethod("DELETE");
        break;
    case 2:
        request->setMethod("PUT");
        break;
    case 1: {
        request->setMethod("POST");
        const std::string content = valueForInputKey("inputContent").toString();
        // Only POST reads the content input. With empty content it sends neither a body nor this
        // content type.
        if (!content.empty()) {
            request->setBody(content);
            request->addHeader("Content-Type", "text/plain; charset=\"utf-8\"");
        }
        break;
    }
    default:
        request->setMethod("GET");
        break;
    }
    // Must stay last: method, headers, body, timeout and callbacks are all set by now.
    request->start();
}

// Runs in each execute that gets this far and mostly finds nothing to do. Once a request has
// ended, its outcome is written and the request dropped, so later runs return at the first test
// and the outputs keep their values.
void ZUVHTTPRequestPlugIn::publish(zuv::QCPlugInContext &context) {
    const HTTPRequest::Ptr request = this->request();
    // A request reports once it ended; a flag left by one replaced meanwhile publishes nothing.
    if (!request || !request->isDone()) return;
    // Failure is decided by the request's error alone; the status code is not tested here.
    // Finished stays false after an error, since the reset sets it so.
    if (const std::optional<std::string> error = request->error()) {
        context.logMessage("Error loading URL: " + valueForInputKey("inputURL").toString() + "\n" + *error);
        resetOutputsIncludingErrors(false);
        flags_->finishedLoading = false;
        setValueForOutputKey(Value(true), "outputError");
        setValueForOutputKey(Value(*error), "outputErrorDescription");
        setRequest(nullptr);
        return;
    }
    // Taking the flag down makes the result count once. If the request is done but its callback
    // has not run yet, this returns and the run asked for by the callback publishes.
    if (!flags_->finishedLoading) return;
    flags_->finishedLoading = false;
    setValueForOutputKey(Value(false), "outputError");
    setValueForOutputKey(Value(""), "outputErrorDescription");
    setValueForOutputKey(Value(true), "outputFinished");
    const int status = request->statusCode();
    setValueForOutputKey(Value(int64_t(status)), "outputStatusCode");
    setValueForOutputKey(Value(HTTPRequest::localizedStringForStatusCode(status)), "outputStatusString");
    const int64_t length = request->contentLength();
    // The index output carries the low 32 bits: a length of 4294967301 comes out as 5. The test
    // for 0 below uses the full length.
    setValueForOutputKey(Value(int64_t(uint32_t(length))), "outputContentLength");
    Value::Dictionary headers;
    for (const auto &[name, value] : request->responseHeaders())
        headers[name] = Value(value);
    setValueForOutputKey(Value(std::move(headers)), "outputHeaderFields");
    // An empty body gives an empty string, while a body that cannot be given as text leaves the
    // output without a value.
    if (length == 0) {
        setValueForOutputKey(Value(""), "outputContent");
    } else {
        const std::optional<std::string> text = request->bodyText();
        setValueForOutputKey(text ? Value(*text) : Value(), "outputContent");
    }
    setRequest(nullptr);
}

bool ZUVHTTPRequestPlugIn::execute(zuv::QCPlugInContext &context, double, const Value &) {
    if (triggered()) {
        // Cleared before the new request exists, so an end noted for the previous one is not taken
        // for its own.
        flags_->finishedLoading = false;
        const std::string url = valueForInputKey("inputURL").toString();
        // Without a URL nothing is started, and all outputs are cleared, the error ones included.
        if (url.empty()) {
            resetOutputsIncludingErrors(true);
            return true;
        }
        startRequest(context, url);
    }
    publish(context);
    return true;
}

// Drops the request for good: enabling the patch again does not resume it, and a new trigger is
// needed. The outputs are not touched.
void ZUVHTTPRequestPlugIn::disableExecution(zuv::QCPlugInContext &) {
    setRequest(nullptr);
}

void ZUVHTTPRequestPlugIn::stopExecution(zuv::QCPlugInContext &) {
    setRequest(nullptr);
}

double ZUVHTTPRequestPlugIn::executionTimeForContext(zuv::QCPlugInContext &, double time, const Value &) {
    // Input changes run the patch anyway; an ended request asks for one run.
    if (flags_->shouldRender.exchange(false)) return time;
    return zuv::kQCPlugInNoExecutionTime;
}

// ---- URL coding ------------------------------------------------------------------------------

zuv::QCPlugInClass ZUVURLStringEncoderPlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "ZUVURLStringEncoderPlugIn";
    c.attributes = zuvPlugInAttributes("ZUV URL String Encoder",
                                       "Inserts percent encodings in the given string to ensure it can be "
                                       "used as a query parameter in an URL.");
    c.ports = {{"inputString", QCPortType::String, zuvPortAttributes("String")},
               {"outputURLString", QCPortType::String, zuvPortAttributes("URL String")}};
    c.sortedPropertyPortKeys = {"inputString", "outputURLString"};
    c.plugInKeys = plugInKeysWith({});
    c.create = [] { return std::make_unique<ZUVURLStringEncoderPlugIn>(); };
    return c;
}

// Keeps letters, digits and - _ . ~ and writes each other byte as % and two hex digits. "/" is
// 0x2F and becomes "%2F", a space becomes "%20" and not "+", and "é" is two bytes in UTF-8 and
// becomes "%C3%A9". "%" is encoded too, so encoding twice changes the text again.
std::string ZUVURLStringEncoderPlugIn::encode(const std::string &text) {
    static const char *hex = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned: isalnum is undefined for negative values, and c >> 4 must
    // stay within 0 to 15 to index the digits.
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool ZUVURLStringEncoderPlugIn::execute(zuv::QCPlugInContext &, double, const Value &) {
    setValueForOutputKey(Value(encode(valueForInputKey("inputString").toString())), "outputURLString");
    return true;
}

zuv::QCPlugInClass ZUVURLStringDecoderPlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "ZUVURLStringDecoderPlugIn";
    c.attributes =
        zuvPlugInAttributes("ZUV URL String Decoder", "Replaces percent encodings in the given URL string.");
    c.ports = {{"inputURLString", QCPortType::String, zuvPortAttributes("URL String")},
               {"outputString", QCPortType::String, zuvPortAttributes("String")}};
    c.sortedPropertyPortKeys = {"inputURLString", "outputString"};
    c.plugInKeys = plugInKeysWith({});
    c.create = [] { return std::make_unique<ZUVURLStringDecoderPlugIn>(); };
    return c;
}

// Reverses encode and takes hex digits in either case. One bad escape rejects the whole text
// instead of being passed through. "+" stays a plus sign.
std::optional<std::string> ZUVURLStringDecoderPlugIn::decode(const std::string &text) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must exist: "%4" has size 2, and 0 + 2 >= 2 rejects it, while "%41" passes
        // and gives 4 * 16 + 1 = 65, the letter A.
        if (i + 2 >= text.size() || digit(text[i + 1]) < 0 || digit(text[i + 2]) < 0) return std::nullopt;
        out += char(digit(text[i + 1]) * 16 + digit(text[i + 2]));
        // Skips the two digits; the loop's own step passes the percent sign.
        i += 2;
    }
    // Checked on the finished bytes because one character may span several escapes: "%C3%A9" is
    // valid as a whole, though neither byte is alone. "%FF" is rejected.
    if (!ZUVStringIsValidUTF8(out.data(), out.size())) return std::nullopt;
    return out;
}

bool ZUVURLStringDecoderPlugIn::execute(zuv::QCPlugInContext &, double, const Value &) {
    const std::optional<std::string> decoded = decode(valueForInputKey("inputURLString").toString());
    // Text that cannot be decoded leaves the output without a value, which a composition can tell
    // from an empty string.
    setValueForOutputKey(decoded ? Value(*decoded) : Value(), "outputString");
    return true;
}
