// The HTTP client against a loopback server that records what it receives.
#include "platform/base/RunLoop.h"
#include "platform/http/ZUVHTTPRequest.h"
#include "platform/http/testsupport/ZUVHTTPTestServer.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace zuv;
using namespace zuv::test;

namespace {

// What a request reported on the main RunLoop.
struct Report {
    int completions = 0, failures = 0;
    bool onMain = true;
};

void watch(const HTTPRequest::Ptr &request, Report &report) {
    request->setCompletionCallback([&report](HTTPRequest &) {
        ++report.completions;
        report.onMain = report.onMain && RunLoop::isMainThread();
    });
    request->setFailureCallback([&report](HTTPRequest &) {
        ++report.failures;
        report.onMain = report.onMain && RunLoop::isMainThread();
    });
}

// Serves the main RunLoop until the request reported (or 20 s passed).
bool runUntilReported(const Report &report) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (report.completions + report.failures == 0 && std::chrono::steady_clock::now() < limit)
        RunLoop::main()->run(RunLoop::DefaultMode, 0.05, true);
    return report.completions + report.failures > 0;
}

HTTPRequest::Ptr run(const std::string &url, Report &report,
                     const std::function<void(HTTPRequest &)> &setUp = {}) {
    auto request = HTTPRequest::create(url);
    watch(request, report);
    if (setUp) setUp(*request);
    request->start();
    EXPECT_TRUE(runUntilReported(report)) << url;
    return request;
}

const std::string
    kGzipped("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\xcc\x4b\xcb\x49\x2c\x49\x4d\x51\x28\x49\xad"
             "\x28\x51\xc8\x1c\xe5\x41\x79\x00\xa8\x3e\x0f\x51\x18\x01\x00\x00",
             38);

} // namespace

TEST(HTTPRequest, SendsHeadersReplacedByNameWithTheClientsOwn) {
    HTTPTestServer server([](const HTTPTestRequest &) { return httpReply(200, "ok"); });
    Report report;
    run(server.url("/h"), report, [](HTTPRequest &r) {
        EXPECT_TRUE(r.addHeader("X-Mode", "first"));
        EXPECT_TRUE(r.addHeader("x-mode", "second"));
        EXPECT_TRUE(r.addHeader("X-Split", "a\r\nInjected: yes\r"));
        EXPECT_FALSE(r.addHeader("Bad Name", "v"));
        EXPECT_FALSE(r.addHeader("", "v"));
        EXPECT_TRUE(r.addHeader("Accept-Encoding", "br"));
        EXPECT_TRUE(r.addHeader("X-Empty", ""));
    });
    EXPECT_EQ(report.completions, 1);
    EXPECT_TRUE(report.onMain);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const HTTPTestRequest &got = requests[0];
    EXPECT_EQ(got.method, "GET");
    EXPECT_EQ(got.count("X-Mode"), 1u);
    EXPECT_EQ(got.header("X-Mode"), "second");
    EXPECT_EQ(got.header("X-Split"), "aInjected: yes");
    EXPECT_EQ(got.count("Injected"), 0u);
    EXPECT_EQ(got.count("Bad Name"), 0u);
    EXPECT_EQ(got.count("X-Empty"), 1u);
    EXPECT_EQ(got.header("Accept-Encoding"), "gzip");
    EXPECT_EQ(got.header("User-Agent"), HTTPRequest::defaultUserAgent());
    EXPECT_NE(HTTPRequest::defaultUserAgent().find(program_invocation_short_name), std::string::npos);
}

TEST(HTTPRequest, AUserAgentOfTheCallerStands) {
    HTTPTestServer server([](const HTTPTestRequest &) { return httpReply(200, ""); });
    Report report;
    run(server.url("/"), report, [](HTTPRequest &r) { r.addHeader("User-Agent", "Ticker/2"); });
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].header("User-Agent"), "Ticker/2");
}

TEST(HTTPRequest, MethodsAndBodies) {
    HTTPTestServer server([](const HTTPTestRequest &) { return httpReply(200, ""); });
    for (const char *method : {"POST", "PUT", "DELETE"}) {
        SCOPED_TRACE(method);
        Report report;
        run(server.url("/m"), report, [&](HTTPRequest &r) {
            r.setMethod(method);
            if (std::string(method) == "POST") r.setBody("hello");
        });
        const HTTPTestRequest got = server.requests().back();
        EXPECT_EQ(got.method, method);
        EXPECT_EQ(got.body, std::string(method) == "POST" ? "hello" : "");
    }
}

TEST(HTTPRequest, OutcomeOfAReply) {
    HTTPTestServer server([](const HTTPTestRequest &r) {
        if (r.target == "/gzip")
            return httpReply(200, kGzipped, "Content-Encoding: gzip\r\nContent-Type: text/plain\r\n");
        if (r.target == "/latin")
            return httpReply(404, "caf\xe9", "Content-Type: text/html\r\nX-A: 1\r\nX-A: 2\r\n");
        if (r.target == "/utf8")
            return httpReply(200, "caf\xc3\xa9", "Content-Type: text/plain; charset=\"UTF-8\"\r\n");
        if (r.target == "/cp1252")
            return httpReply(200, "\x80", "Content-Type: text/plain; charset=windows-1252\r\n");
        if (r.target == "/bad")
            return httpReply(200, "caf\xe9", "Content-Type: text/plain; charset=utf-8\r\n");
        return std::string("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil close");
    });
    struct Case {
        const char *path;
        int status;
        int64_t length;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"/gzip", 200, 38, std::nullopt}, {"/latin", 404, 4, "caf\xc3\xa9"},
        {"/utf8", 200, 5, "caf\xc3\xa9"}, {"/cp1252", 200, 1, "\xe2\x82\xac"},
        {"/bad", 200, 4, std::nullopt},   {"/close", 200, 11, "until close"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        Report report;
        const auto request = run(server.url(c.path), report);
        EXPECT_EQ(report.completions, 1);
        EXPECT_FALSE(request->error());
        EXPECT_EQ(request->statusCode(), c.status);
        EXPECT_EQ(request->contentLength(), c.length);
        if (std::string(c.path) == "/gzip") {
            std::string expected;
            for (int i = 0; i < 20; ++i)
                expected += "inflated text ";
            EXPECT_EQ(request->bodyText(), expected);
        } else {
            EXPECT_EQ(request->bodyText(), c.text);
        }
    }
    Report report;
    const auto latin = run(server.url("/latin"), report);
    EXPECT_EQ(latin->responseHeaders().at("X-A"), "1, 2");
    EXPECT_EQ(latin->responseHeaders().at("Content-Type"), "text/html");
    EXPECT_EQ(HTTPRequest::localizedStringForStatusCode(404), "not found");
}

TEST(HTTPRequest, FailuresAreDescribed) {
    HTTPTestServer server([](const HTTPTestRequest &r) {
        if (r.target == "/loop")
            return std::string(
                "HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        if (r.target == "/tofile")
            return std::string("HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: "
                               "0\r\nConnection: close\r\n\r\n");
        if (r.target == "/large") return httpReply(200, std::string((17u << 20), 'x'));
        if (r.target == "/unannounced")
            return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string((17u << 20), 'y');
        if (r.target == "/auth") return httpReply(401, "no", "WWW-Authenticate: Basic realm=\"x\"\r\n");
        return httpReply(200, "");
    });
    // A port nobody listens on: bound and closed at once.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr *>(&address), length);
    ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(probe);
    const std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

    struct Case {
        std::optional<std::string> url;
        std::string error;
        size_t requests; // that reached the server
    };
    const Case cases[] = {
        {std::nullopt, "Unable to create request (bad url?)", 0},
        {"not a url", "Unable to create request (bad url?)", 0},
        {"ftp://127.0.0.1/x", "Unsupported URL scheme", 0},
        {"file:///etc/passwd", "Unsupported URL scheme", 0},
        {refused, "A connection failure occurred", 0},
        {server.url("/loop"), "The request failed because it redirected too many times", 11},
        {server.url("/tofile"), "Unsupported URL scheme", 1},
        {server.url("/large"), "Response too large", 1},
        {server.url("/unannounced"), "Response too large", 1},
        {server.url("/auth"), "Authentication needed", 1},
    };
    size_t before = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.value_or("none"));
        auto request = HTTPRequest::create(c.url);
        Report report;
        watch(request, report);
        request->start();
        ASSERT_TRUE(runUntilReported(report));
        EXPECT_EQ(report.failures, 1);
        EXPECT_EQ(request->error(), c.error);
        EXPECT_EQ(server.requestCount() - before, c.requests);
        before = server.requestCount();
    }
}

TEST(HTTPRequest, NoCacheMeansCacheOnlyFailsAndTheOthersLoad) {
    HTTPTestServer server([](const HTTPTestRequest &) { return httpReply(200, "fresh"); });
    using P = HTTPRequest::CachePolicy;
    for (const P policy : {P::ReloadIgnoringCache, P::ReturnCacheElseLoad, P::ReturnCacheDontLoad}) {
        Report report;
        const auto request = run(server.url("/c"), report, [&](HTTPRequest &r) { r.setCachePolicy(policy); });
        EXPECT_EQ(report.failures, policy == P::ReturnCacheDontLoad ? 1 : 0);
    }
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST(HTTPRequest, CookiesAreKeptForTheProcess) {
    HTTPTestServer server([](const HTTPTestRequest &r) {
        if (r.target == "/set") return httpReply(200, "", "Set-Cookie: session=abc; Path=/\r\n");
        return httpReply(200, "");
    });
    Report first, second;
    run(server.url("/set"), first);
    run(server.url("/again"), second);
    ASSERT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(server.requests()[1].header("Cookie"), "session=abc");
}

TEST(HTTPRequest, NoDataForTheTimeoutFails) {
    HTTPTestServer *self = nullptr;
    HTTPTestServer server([&self](const HTTPTestRequest &) {
        self->waitAtGate();
        return httpReply(200, "late");
    });
    self = &server;
    Report report;
    const auto request = run(server.url("/slow"), report, [](HTTPRequest &r) { r.setTimeout(1); });
    EXPECT_EQ(report.failures, 1);
    EXPECT_EQ(request->error(), "The request timed out");
    server.openGate();
}

TEST(HTTPRequest, ACancelledOrClearedRequestNeverReports) {
    HTTPTestServer *self = nullptr;
    HTTPTestServer server([&self](const HTTPTestRequest &) {
        self->waitAtGate();
        return httpReply(200, "late");
    });
    self = &server;
    Report cancelled, cleared, last;
    auto a = HTTPRequest::create(server.url("/a"));
    auto b = HTTPRequest::create(server.url("/b"));
    watch(a, cancelled);
    watch(b, cleared);
    a->start();
    b->start();
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 2; }));
    a->cancel();
    b->clearCallbacks();
    a->waitUntilDone();
    server.openGate();
    b->waitUntilDone();
    run(server.url("/c"), last);
    EXPECT_EQ(last.completions, 1);
    EXPECT_EQ(cancelled.completions + cancelled.failures, 0);
    EXPECT_EQ(cleared.completions + cleared.failures, 0);
    EXPECT_EQ(b->bodyText(), "late");
}
