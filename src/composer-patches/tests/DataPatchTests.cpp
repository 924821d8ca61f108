// The data patches in real compositions: XML from strings, files and a
// loopback server through XPath queries, HTTP requests against a loopback
// server that records what it receives, and the URL coding patches.
#include "platform/composition/tests/CompositionLogCapture.h"
#include "platform/base/RunLoop.h"
#include "composer-patches/ZUVHTTPRequestPlugIn.h"
#include "platform/http/testsupport/ZUVHTTPTestServer.h"
#include "composer-patches/tests/ZUVPatchRig.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "composer-patches/ZUVXMLPlugIn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace zuv;
using namespace zuv::test;

// Renders frame after frame, serving the main RunLoop in between, until the
// condition holds (false after 20 s).
bool renderUntil(PatchRig &rig, double &time, const std::function<bool()> &done) {
    // The limit counts real time on the steady clock, while time is composition time and grows by
    // 0.04 per frame however long the frame took.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        // The caller's time is advanced in place, so a later wait, also one on another rig that
        // shares the variable, goes on from there and time never runs backwards. Rendering comes
        // before the test, so the condition is judged on at least one new frame.
        rig.renderer->renderAtTime(time += 0.04, Value());
        if (done()) return true;
        if (std::chrono::steady_clock::now() > limit) return false;
        // Documents and request results are delivered on this RunLoop. Without its turn between
        // frames nothing loaded would reach the patch and the wait would run into its limit.
        RunLoop::main()->run(RunLoop::DefaultMode, 0.02, true);
    }
}

// A missing port gives the text "<no port>" instead of null, so a check for null cannot pass
// merely because the slot was not created, and a failed comparison names the reason.
Value output(PatchRig &rig, const std::string &key) {
    const QCPort *port = rig.node->outputPort(key);
    return port ? port->value() : Value(std::string("<no port>"));
}

// Port keys in the order the node holds them, so comparing the list also checks the order of the
// slots. Keys that begin with an underscore are left out.
std::vector<std::string> keys(const std::vector<std::unique_ptr<QCPort>> &ports) {
    std::vector<std::string> list;
    for (const auto &port : ports)
        if (!port->key().starts_with("_")) list.push_back(port->key());
    return list;
}

// Holds four title elements but only three below an item: "//item/title" finds three, while the
// default query "/rss/channel/title" finds just "News". There is no blank text between the
// elements.
const std::string kNews = "<?xml version=\"1.0\"?><rss><channel><title>News</title>"
                          "<item><title>one</title></item><item><title>two</title></item>"
                          "<item><title>three</title></item></channel></rss>";

// The title sits where the default XPath looks, so callers need not set xPath0. It is inserted
// without escaping and must therefore hold no markup characters.
std::string rssWithTitle(const std::string &title) {
    return "<rss><channel><title>" + title + "</title></channel></rss>";
}

// Sets access and modification time to a whole second with zero nanoseconds, so two calls with the
// same number leave exactly equal dates.
void setModificationTime(const std::string &path, time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// ---- XML ---------------------------------------------------------------------------------------

TEST(ZUVXML, ANewPatchHasTheURLPortsAndSlotsComeInOrder) {
    PatchRig rig("ZUVXMLPlugIn");
    auto &patch = rig.plugIn<ZUVXMLPlugIn>();
    using L = std::vector<std::string>;
    EXPECT_EQ(keys(rig.node->inputs()), (L{"inputURL", "inputUpdate"}));
    EXPECT_EQ(keys(rig.node->outputs()), (L{"outputDone"}));
    EXPECT_EQ(patch.plugInState(), (D{{"savedVersion", Value(int64_t(0))},
                                      {"xPathCount", Value(int64_t(0))},
                                      {"xmlInputMode", Value(int64_t(0))},
                                      {"xmlOutputMode", Value(int64_t(0))},
                                      {"showXML", Value(false)},
                                      {"disableGlobalCache", Value(false)},
                                      {"reloadOnModified", Value(false)},
                                      {"hideOutputCounts", Value(false)}}));

    // Setting the count on the living patch creates the slots at once, without a frame. Each index
    // adds its result and its count side by side, and the XPath inputs follow the fixed ones.
    patch.setValueForKey(Value(int64_t(2)), "xPathCount");
    EXPECT_EQ(keys(rig.node->outputs()),
              (L{"outputDone", "result0", "resultCount0", "result1", "resultCount1"}));
    EXPECT_EQ(keys(rig.node->inputs()), (L{"inputURL", "inputUpdate", "xPath0", "xPath1"}));
    // Keys count from 0 and display names from 1, so the key "result1" carries the name "Result
    // 2".
    EXPECT_EQ(rig.node->outputPort("result1")->description.name, "Result 2");
    EXPECT_EQ(rig.node->inputPort("xPath1")->value(), Value("/rss/channel/title"));

    // Re-created slots take the new type and their XPath returns to the default.
    rig.set("xPath0", Value("//item"));
    patch.setValueForKey(Value(int64_t(2)), "xmlOutputMode");
    EXPECT_EQ(rig.node->outputPort("result0")->type(), QCPortType::String);
    EXPECT_EQ(rig.node->inputPort("xPath0")->value(), Value("/rss/channel/title"));
    patch.setValueForKey(Value(true), "hideOutputCounts");
    EXPECT_EQ(keys(rig.node->outputs()), (L{"outputDone", "result0", "result1"}));
    // In string mode the URL inputs and outputDone go away. The new string input lands behind
    // xPath0, although the URL inputs stood before it, so port order depends on the order in which
    // settings are made.
    patch.setValueForKey(Value(int64_t(1)), "xmlInputMode");
    patch.setValueForKey(Value(true), "showXML");
    patch.setValueForKey(Value(int64_t(1)), "xPathCount");
    EXPECT_EQ(keys(rig.node->inputs()), (L{"xPath0", "inputXMLString"}));
    EXPECT_EQ(keys(rig.node->outputs()), (L{"result0", "outputXML"}));
}

TEST(ZUVXML, TheDefaultStringAndXPathInEveryOutputMode) {
    // Neither the XML nor the XPath is set below, so the results come from the patch's own
    // defaults. The position in this list is the output mode: 0 gives a dictionary of XML
    // fragments, 1 one document with the matches inside a root element, 2 the joined text, 3 a
    // dictionary of strings.
    const Value title("<title>Hello XML World!</title>");
    const Value outputs[] = {
        Value(D{{"title:0", title}}),
        Value("<?xml version=\"1.0\" encoding=\"utf-8\"?><root><title>Hello XML World!</title></root>"),
        Value("Hello XML World!"),
        Value(D{{"string:0", Value("Hello XML World!")}}),
    };
    for (int mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(mode);
        PatchRig rig("ZUVXMLPlugIn", D{{"xmlInputMode", Value(int64_t(1))},
                                       {"xmlOutputMode", Value(int64_t(mode))},
                                       {"xPathCount", Value(int64_t(1))}});
        EXPECT_EQ(rig.at(0, "result0"), outputs[mode]);
        // A second frame with unchanged inputs must still show the count. It is 1 in all four
        // modes, because it counts matched nodes and not the form they are put out in.
        EXPECT_EQ(rig.at(0.04, "resultCount0"), Value(int64_t(1)));
    }
}

TEST(ZUVXML, QueriesGiveNumberedKeysAndEmptyResultsForNothingOrErrors) {
    // One query per case: mode is the xmlOutputMode, and count is expected in resultCount0
    // whatever form the result takes.
    struct Case {
        const char *xml, *xPath;
        int mode;
        Value result;
        int64_t count;
    };
    // In mode 0 a key is the node's name and its position, as in "item:2" for the third item; text
    // nodes go under "root". Finding nothing gives an empty value of the mode's type, a dictionary
    // or a string, whereas a text that yields no document gives null. Mode 1 without matches gives
    // an empty string, not an empty root element. "count(//item)" is sound XPath but yields a
    // number instead of nodes, so it is treated as an error.
    const Case cases[] = {
        {kNews.c_str(), "//item", 0,
         Value(D{{"item:0", Value("<item><title>one</title></item>")},
                 {"item:1", Value("<item><title>two</title></item>")},
                 {"item:2", Value("<item><title>three</title></item>")}}),
         3},
        {kNews.c_str(), "//item/title/text()", 0,
         Value(D{{"root:0", Value("one")}, {"root:1", Value("two")}, {"root:2", Value("three")}}), 3},
        {kNews.c_str(), "//item/title", 2, Value("onetwothree"), 3},
        {kNews.c_str(), "//missing", 0, Value(D{}), 0},
        {kNews.c_str(), "//missing", 1, Value(""), 0},
        {kNews.c_str(), "", 3, Value(D{}), 0},
        {kNews.c_str(), "//item[", 2, Value(""), 0},
        {kNews.c_str(), "count(//item)", 0, Value(D{}), 0},
        // Nothing outside the text is read: no external entities, no expansion.
        {"<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><r>&e;</r>", "/r", 2, Value(), 0},
        {"not xml", "/r", 2, Value(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.xml) + " " + c.xPath);
        // Made before the rig so that messages from the first frame are caught, and anew for each
        // case so that the counts start at zero.
        LogCapture log;
        PatchRig rig("ZUVXMLPlugIn",
                     D{{"xmlInputMode", Value(int64_t(1))},
                       {"xmlOutputMode", Value(int64_t(c.mode))},
                       {"xPathCount", Value(int64_t(1))}},
                     D{{"inputXMLString", Value(c.xml)}, {"xPath0", Value(c.xPath)}});
        EXPECT_EQ(rig.at(0, "result0"), c.result);
        // Read without rendering again, so result and count belong to the same frame.
        EXPECT_EQ(output(rig, "resultCount0"), Value(c.count));
        // Only these two queries may log an error. An empty XPath and a query without matches stay
        // silent, and so does the query when the text gives no document.
        const bool invalid = std::string(c.xPath) == "//item[" || std::string(c.xPath) == "count(//item)";
        EXPECT_EQ(log.count("Error executing XPath: "), invalid ? 1u : 0u);
    }
}

TEST(ZUVXML, InputURLsBecomeDocumentURLs) {
    const std::optional<std::string> composition = "/Shows/My Show/main.qtz";
    // An empty composition stands for one without a file path; an empty url means that the input
    // gives no document URL.
    struct Case {
        const char *input;
        std::optional<std::string> composition;
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {"/tmp/a b.xml", composition, "file:///tmp/a%20b.xml"},
        {"data/news.xml", composition, "file:///Shows/My%20Show/data/news.xml"},
        {"~/news.xml", composition, "file:///Shows/My%20Show/~/news.xml"},
        {"data/news.xml", std::nullopt, std::nullopt},
        {"http://127.0.0.1/a b", composition, "http://127.0.0.1/a%20b"},
        {"http://127.0.0.1/<x>", composition, std::nullopt},
        {"http://127.0.0.1/%zz", composition, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(ZUVXMLPlugIn::documentURLForInput(c.input, c.composition), c.url);
    }
    // The feed scheme is rewritten to http here, which is why both spellings can lead to one
    // shared document.
    EXPECT_EQ(ZUVXMLPlugInDocument::documentURLFor("feed://127.0.0.1/rss"), "http://127.0.0.1/rss");
}

TEST(ZUVXML, FilesLoadByAbsolutePathWithABlankAndRelativeToTheComposition) {
    TempFolder folder;
    ASSERT_TRUE(writeFile(folder.file("a b/news one.xml"), rssWithTitle("absolute")));
    ASSERT_TRUE(writeFile(folder.file("My Show/data/news.xml"), rssWithTitle("relative")));
    const D settings{{"xmlOutputMode", Value(int64_t(2))}, {"xPathCount", Value(int64_t(1))}};
    double time = 0;

    PatchRig absolute("ZUVXMLPlugIn", settings, D{{"inputURL", Value(folder.file("a b/news one.xml"))}});
    ASSERT_TRUE(renderUntil(absolute, time, [&] { return output(absolute, "outputDone").toBool(); }));
    EXPECT_EQ(output(absolute, "result0"), Value("absolute"));
    // Blanks in the folder and file names appear as %20. The temporary folder's own path is
    // inserted unescaped, so this comparison relies on it holding no character that needs
    // escaping.
    EXPECT_EQ(absolute.plugIn<ZUVXMLPlugIn>().xmlURL(), "file://" + folder.path() + "/a%20b/news%20one.xml");

    PatchRig relative("ZUVXMLPlugIn", settings, D{{"inputURL", Value("data/news.xml")}});
    // The composition path is set before the first frame, so the relative input has its base when
    // it is first resolved.
    relative.renderer->setUserInfoValue(Value(folder.file("My Show/main.qtz")), kCompositionUserInfoFileKey);
    ASSERT_TRUE(renderUntil(relative, time, [&] { return output(relative, "outputDone").toBool(); }));
    EXPECT_EQ(output(relative, "result0"), Value("relative"));
}

TEST(ZUVXML, QueriesOnAFeedFileAreRelativeToTheDocumentAndKnowItsPrefixes) {
    TempFolder folder;
    ASSERT_TRUE(writeFile(folder.file("feed.rss"),
                          "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                          "<channel><title>Desk</title>"
                          "<item><title>one</title><dc:creator>Ann</dc:creator></item>"
                          "<item><title>two</title><dc:creator>Bob</dc:creator></item>"
                          "</channel></rss>"));
    // The position in this list becomes the slot number, so the third query goes to xPath2 and is
    // read from result2. The prefix dc is declared only on the rss element of the file.
    const char *queries[] = {"rss/channel/item/title", "/rss/channel/item/dc:creator", "//item[dc:creator='Bob']/title",
                             "channel/title"};
    D inputs{{"inputURL", Value(folder.file("feed.rss"))}};
    // The number of queries must agree with the xPathCount of 4 below, since each needs an
    // existing slot.
    for (size_t i = 0; i < std::size(queries); ++i) inputs["xPath" + std::to_string(i)] = Value(queries[i]);
    LogCapture log;
    PatchRig rig("ZUVXMLPlugIn", D{{"xmlOutputMode", Value(int64_t(2))}, {"xPathCount", Value(int64_t(4))}}, inputs);
    double time = 0;
    ASSERT_TRUE(renderUntil(rig, time, [&] { return output(rig, "outputDone").toBool(); }));
    EXPECT_EQ(output(rig, "result0"), Value("onetwo"));
    EXPECT_EQ(output(rig, "result1"), Value("AnnBob"));
    EXPECT_EQ(output(rig, "resultCount1"), Value(int64_t(2)));
    EXPECT_EQ(output(rig, "result2"), Value("two"));
    // Relative to the document, not to its top element.
    EXPECT_EQ(output(rig, "result3"), Value(""));
    // The last query finds nothing yet is valid, and the prefix is known, so none of the four may
    // be logged as an error.
    EXPECT_EQ(log.count("Error executing XPath: "), 0u);
}

TEST(ZUVXML, PatchesAskingForOneURLShareOneLoad) {
    HTTPTestServer server(
        [](const HTTPTestRequest &) { return httpReply(200, kNews, "Content-Type: text/xml\r\n"); });
    // disableGlobalCache keeps its default of false, which the sharing between patches depends on.
    const D settings{{"xmlOutputMode", Value(int64_t(2))}, {"xPathCount", Value(int64_t(1))}};
    double time = 0;
    PatchRig first("ZUVXMLPlugIn", settings, D{{"inputURL", Value(server.url("/shared.rss"))}});
    ASSERT_TRUE(renderUntil(first, time, [&] { return output(first, "outputDone").toBool(); }));
    // The second asks through the feed scheme, which is the same document.
    std::string feed = server.url("/shared.rss");
    // Replaces the four letters of "http" at the start and leaves the rest of the URL as it is.
    feed.replace(0, 4, "feed");
    PatchRig second("ZUVXMLPlugIn", settings, D{{"inputURL", Value(feed)}});
    ASSERT_TRUE(renderUntil(second, time, [&] { return output(second, "outputDone").toBool(); }));
    EXPECT_EQ(output(first, "result0"), Value("News"));
    EXPECT_EQ(output(second, "result0"), Value("News"));
    // Two patches show the title after a single request, so the second took the document the first
    // had loaded.
    EXPECT_EQ(server.requestCount(), 1u);

    // A document lives while a patch uses it: a third patch still shares it,
    // a fourth after everyone left loads afresh.
    first.renderer.reset();
    // The first patch is gone, but the second still holds the document, so the count stays at 1.
    PatchRig third("ZUVXMLPlugIn", settings, D{{"inputURL", Value(server.url("/shared.rss"))}});
    ASSERT_TRUE(renderUntil(third, time, [&] { return output(third, "outputDone").toBool(); }));
    EXPECT_EQ(server.requestCount(), 1u);
    // Both remaining users must go before the fourth patch starts. If either stayed, its document
    // would be shared again and the count would not rise to 2.
    second.renderer.reset();
    third.renderer.reset();
    PatchRig fourth("ZUVXMLPlugIn", settings, D{{"inputURL", Value(server.url("/shared.rss"))}});
    ASSERT_TRUE(renderUntil(fourth, time, [&] { return output(fourth, "outputDone").toBool(); }));
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST(ZUVXML, WithReloadOnModifiedAnUpdateWaitsForTheFileToChange) {
    TempFolder folder;
    const std::string path = folder.file("news.xml");
    ASSERT_TRUE(writeFile(path, rssWithTitle("first")));
    // A fixed date lets the file be rewritten later under exactly the same one, whatever the real
    // clock says.
    setModificationTime(path, 1'700'000'000);
    PatchRig rig("ZUVXMLPlugIn",
                 D{{"xmlOutputMode", Value(int64_t(2))},
                   {"xPathCount", Value(int64_t(1))},
                   {"disableGlobalCache", Value(true)},
                   {"reloadOnModified", Value(true)}},
                 D{{"inputURL", Value(path)}});
    auto &patch = rig.plugIn<ZUVXMLPlugIn>();
    double time = 0;
    ASSERT_TRUE(renderUntil(rig, time, [&] { return output(rig, "result0") == Value("first"); }));

    // New text under the old date: the update signal loads nothing.
    ASSERT_TRUE(writeFile(path, rssWithTitle("second")));
    setModificationTime(path, 1'700'000'000);
    // Kept for comparison: the same document after an update means that nothing was loaded, a
    // different one that the file was read again.
    const auto loaded = patch.uncachedDocument();
    rig.set("inputUpdate", Value(true));
    rig.at(time += 0.04, "outputDone");
    EXPECT_EQ(patch.uncachedDocument(), loaded);
    // The signal has to fall and be rendered as low before it can rise again; left at true, the
    // next step would bring no new update.
    rig.set("inputUpdate", Value(false));
    rig.at(time += 0.04, "outputDone");

    // A later date: the next update signal reloads.
    setModificationTime(path, 1'700'000'100);
    rig.set("inputUpdate", Value(true));
    ASSERT_TRUE(renderUntil(rig, time, [&] { return output(rig, "result0") == Value("second"); }));
    EXPECT_NE(patch.uncachedDocument(), loaded);
}

// Every case begins with a good document, because waiting for a null result proves something only
// if there was a result to lose.
TEST(ZUVXML, AFailedLoadLeavesNoResultsAndNoDoneSignal) {
    // The large reply holds 17 << 20, or 17,825,792, letters and is refused for its size, although
    // it is well-formed XML. The 404 reply has a body too, which must not be taken for the
    // document.
    HTTPTestServer server([](const HTTPTestRequest &r) {
        if (r.target == "/good.rss") return httpReply(200, kNews);
        if (r.target == "/large.rss") return httpReply(200, "<r>" + std::string(17u << 20, 'x') + "</r>");
        return httpReply(404, "<html>missing</html>");
    });
    for (const std::string &bad :
         {server.url("/missing.rss"), server.url("/large.rss"), std::string("ftp://127.0.0.1/news.rss")}) {
        SCOPED_TRACE(bad);
        LogCapture log;
        PatchRig rig("ZUVXMLPlugIn",
                     D{{"xmlOutputMode", Value(int64_t(2))}, {"xPathCount", Value(int64_t(1))}},
                     D{{"inputURL", Value(server.url("/good.rss"))}});
        double time = 0;
        ASSERT_TRUE(renderUntil(rig, time, [&] { return output(rig, "outputDone").toBool(); }));
        EXPECT_EQ(output(rig, "resultCount0"), Value(int64_t(1)));
        const size_t before = server.requestCount();
        rig.set("inputURL", Value(bad));
        ASSERT_TRUE(renderUntil(rig, time, [&] { return output(rig, "result0").isNull(); }));
        EXPECT_EQ(output(rig, "resultCount0"), Value(int64_t(0)));
        EXPECT_EQ(output(rig, "outputDone"), Value(false));
        // Many frames may pass during the wait, yet the failure is logged once and not on every
        // frame.
        EXPECT_EQ(log.count("error while downloading XML from URL " + bad), 1u);
        if (bad.starts_with("ftp")) {
            EXPECT_EQ(log.count("Unsupported URL scheme"), 1u);
            EXPECT_EQ(server.requestCount(), before);
        }
        if (bad.ends_with("large.rss")) {
            EXPECT_EQ(log.count("Response too large"), 1u);
        }
    }
}

// ---- HTTP request ------------------------------------------------------------------------------

struct HTTPRig : PatchRig {
    double time = 0;
    explicit HTTPRig(const D &inputs) : PatchRig("ZUVHTTPRequestPlugIn", {}, inputs) {}
    // Ends on success and on failure alike, so callers must check which it was. It suits a first
    // request; after a change of URL the outputs of the previous reply may still satisfy it.
    bool finish() {
        return renderUntil(*this, time, [&] {
            return output(*this, "outputFinished").toBool() || output(*this, "outputError").toBool();
        });
    }
};

TEST(ZUVHTTPRequest, APostSendsItsTextAndTheHeaderLinesThatAreValid) {
    HTTPTestServer server([](const HTTPTestRequest &) { return httpReply(200, "thanks"); });
    LogCapture log;
    // The header text mixes good and bad lines: one without a colon, one without a value, one
    // without a name, one ending in a carriage return and one with a blank in its name. The
    // Content-Type line is well-formed, but must give way to the type the patch sets itself for a
    // POST.
    HTTPRig rig(
        D{{"inputURL", Value(server.url("/post"))},
          {"inputMethod", Value(int64_t(1))},
          {"inputContent", Value("hello")},
          {"inputHeaderFields", Value("Content-Type: application/json\nAccept: text/xml\nX-Mode:  live "
                                      "\nBroken\nX-Empty:\n: value\nX-Line: one\r\nX Bad: v\n")}});
    ASSERT_TRUE(rig.finish());
    EXPECT_EQ(output(rig, "outputContent"), Value("thanks"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const HTTPTestRequest &got = requests[0];
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.body, "hello");
    EXPECT_EQ(got.header("Content-Length"), "5");
    EXPECT_EQ(got.count("Content-Type"), 1u);
    EXPECT_EQ(got.header("Content-Type"), "text/plain; charset=\"utf-8\"");
    EXPECT_EQ(got.header("Accept"), "text/xml");
    EXPECT_EQ(got.header("X-Mode"), "live");
    EXPECT_EQ(got.header("X-Line"), "one");
    // The raw header is searched because the line's own carriage return must be dropped before the
    // protocol's line end is added.
    EXPECT_EQ(got.rawHeader.find("one\r\r"), std::string::npos);
    EXPECT_EQ(got.count("X-Empty"), 0u);
    EXPECT_EQ(log.count("Invalid header field line ignored: Broken"), 1u);
    EXPECT_EQ(log.count("Invalid header field line ignored: X-Empty:"), 1u);
    EXPECT_EQ(log.count("Invalid header field line ignored: X Bad: v"), 1u);
    // Three messages in all: the line ": value" and the empty rest after the last line break are
    // not logged.
    EXPECT_EQ(log.count("Invalid header field line ignored: "), 3u);
}

TEST(ZUVHTTPRequest, OnlyTheNewestOfRequestsRaisedDuringASlowReplyReports) {
    // The handler needs the server, which does not exist yet when the handler is written. The
    // pointer is filled in before the rig can send its first request.
    HTTPTestServer *self = nullptr;
    std::atomic<int> served{0};
    HTTPTestServer server([&](const HTTPTestRequest &) {
        // The number is taken on arrival, before the wait at the gate, so a reply tells which
        // request it answers even if the replies leave in another order. Several handlers wait at
        // once, hence the atomic counter.
        const int n = ++served;
        self->waitAtGate();
        return httpReply(200, "reply " + std::to_string(n));
    });
    self = &server;
    HTTPRig rig(D{{"inputURL", Value(server.url("/slow"))}});
    rig.at(rig.time += 0.04, "outputFinished");
    for (size_t raised = 2; raised <= 3; ++raised) {
        // Each request must have reached the server before the next is raised. That ties "reply 3"
        // to the newest request.
        ASSERT_TRUE(waitUntil([&] { return server.requestCount() == raised - 1; }));
        rig.set("inputUpdate", Value(false));
        rig.at(rig.time += 0.04, "outputFinished");
        rig.set("inputUpdate", Value(true));
        rig.at(rig.time += 0.04, "outputFinished");
    }
    // With all three held at the gate, opening it also releases the replies to the two replaced
    // requests, which must not show.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 3; }));
    server.openGate();
    ASSERT_TRUE(rig.finish());
    EXPECT_EQ(output(rig, "outputContent"), Value("reply 3"));
    // The cancelled ones stay silent afterwards too.
    for (int i = 0; i < 10; ++i) {
        rig.at(rig.time += 0.04, "outputFinished");
        RunLoop::main()->run(RunLoop::DefaultMode, 0.01, true);
    }
    EXPECT_EQ(output(rig, "outputContent"), Value("reply 3"));
    EXPECT_EQ(output(rig, "outputError"), Value(false));
}

TEST(ZUVHTTPRequest, RepliesAndFailuresReachTheOutputs) {
    HTTPTestServer server([](const HTTPTestRequest &r) {
        if (r.target == "/missing") return httpReply(404, "no such page", "Content-Type: text/plain\r\n");
        if (r.target == "/empty") return httpReply(200, "");
        return httpReply(200, std::string(17u << 20, 'x'));
    });
    HTTPRig rig(D{{"inputURL", Value(server.url("/missing"))}});
    ASSERT_TRUE(rig.finish());
    EXPECT_EQ(output(rig, "outputFinished"), Value(true));
    EXPECT_EQ(output(rig, "outputError"), Value(false));
    // A 404 counts as a finished request and not as an error: its status, text and headers are put
    // out like those of any other reply.
    EXPECT_EQ(output(rig, "outputStatusCode"), Value(int64_t(404)));
    EXPECT_EQ(output(rig, "outputStatusString"), Value("not found"));
    EXPECT_EQ(output(rig, "outputContent"), Value("no such page"));
    // "no such page" has 12 characters of one byte each.
    EXPECT_EQ(output(rig, "outputContentLength"), Value(int64_t(12)));
    EXPECT_EQ(output(rig, "outputHeaderFields").dictionary()->at("Content-Type"), Value("text/plain"));

    // The wait is for the new status, since outputFinished was already true from the 404 reply and
    // would end it too early.
    rig.set("inputURL", Value(server.url("/empty")));
    ASSERT_TRUE(
        renderUntil(rig, rig.time, [&] { return output(rig, "outputStatusCode") == Value(int64_t(200)); }));
    // An empty body gives an empty string; null is kept for a request that failed, as the cases
    // below check.
    EXPECT_EQ(output(rig, "outputContent"), Value(""));
    EXPECT_EQ(output(rig, "outputContentLength"), Value(int64_t(0)));

    // The field sent is the number of requests that reach the server: none for a scheme refused
    // beforehand, one for a reply that turns out too large.
    struct Failure {
        std::string url, description;
        size_t sent;
    };
    const Failure failures[] = {
        {"ftp://127.0.0.1/file", "Unsupported URL scheme", 0},
        {server.url("/large"), "Response too large", 1},
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.url);
        LogCapture log;
        const size_t before = server.requestCount();
        rig.set("inputURL", Value(f.url));
        ASSERT_TRUE(renderUntil(rig, rig.time, [&] { return output(rig, "outputError").toBool(); }));
        EXPECT_EQ(output(rig, "outputErrorDescription"), Value(f.description));
        EXPECT_EQ(output(rig, "outputFinished"), Value(false));
        // The status 200 of the good reply before must not remain beside the error; it returns to
        // 0 and the content to null.
        EXPECT_EQ(output(rig, "outputStatusCode"), Value(int64_t(0)));
        EXPECT_TRUE(output(rig, "outputContent").isNull());
        EXPECT_EQ(server.requestCount() - before, f.sent);
        EXPECT_EQ(log.count("Error loading URL: " + f.url + "\n" + f.description), 1u);
        // Back to a good reply before the next case.
        rig.set("inputURL", Value(server.url("/empty")));
        ASSERT_TRUE(renderUntil(rig, rig.time, [&] { return output(rig, "outputFinished").toBool(); }));
    }

    // An empty URL resets everything and sends nothing.
    const size_t before = server.requestCount();
    rig.set("inputURL", Value(""));
    // One frame is enough, because the reset has no reply to wait for.
    rig.at(rig.time += 0.04, "outputFinished");
    EXPECT_EQ(output(rig, "outputFinished"), Value(false));
    EXPECT_TRUE(output(rig, "outputHeaderFields").isNull());
    EXPECT_EQ(server.requestCount(), before);
}

// ---- threads ----------------------------------------------------------------------------------

// The rendering thread is not the main thread here: documents and request
// results arrive on the main RunLoop while another thread renders and queries,
// and the patches go away there while deliveries may still be under way.
TEST(ZUVDataPatches, RenderingOnItsOwnThreadWhileResultsArriveOnTheMainThread) {
    TempFolder folder;
    const std::string path = folder.file("news.xml");
    ASSERT_TRUE(writeFile(path, kNews));
    HTTPTestServer server([](const HTTPTestRequest &r) { return httpReply(200, "reply to " + r.target); });
    // Held by pointer so that the rendering thread can destroy the rigs itself while the main
    // thread is still serving its RunLoop.
    auto xml = std::make_unique<PatchRig>("ZUVXMLPlugIn",
                                          D{{"xmlOutputMode", Value(int64_t(2))},
                                            {"xPathCount", Value(int64_t(1))},
                                            {"disableGlobalCache", Value(true)}},
                                          D{{"inputURL", Value(path)}, {"xPath0", Value("//item[1]/title")}});
    auto http =
        std::make_unique<PatchRig>("ZUVHTTPRequestPlugIn", D{}, D{{"inputURL", Value(server.url("/0"))}});
    std::atomic<bool> finished{false};
    // Needs no lock: only the rendering thread writes it, and the main thread reads it after the
    // join.
    std::vector<std::string> seen;
    std::thread renderer([&] {
        double time = 0;
        int requests = 0;
        for (int frame = 0; frame < 300; ++frame) {
            // The signal is up on odd frames, which gives 150 rising edges in 300 frames and keeps
            // loads going while the patch renders.
            xml->set("inputUpdate", Value(frame % 2 == 1));
            xml->renderer->renderAtTime(time, Value());
            const Value result = output(*xml, "result0");
            if (!result.isNull()) seen.push_back(result.toString());
            http->renderer->renderAtTime(time, Value());
            // Each finished reply leads to the next URL, from "/1" up to "/20", so requests follow
            // one another from the rendering thread.
            if (output(*http, "outputFinished").toBool() && requests < 20)
                http->set("inputURL", Value(server.url("/" + std::to_string(++requests))));
            time += 0.04;
            std::this_thread::yield();
        }
        xml.reset();
        http.reset();
        // Set last, so the main thread goes on serving deliveries until both patches are gone.
        finished = true;
    });
    // Joining at once would block the main RunLoop, and no document or reply would arrive while
    // the other thread renders.
    while (!finished)
        RunLoop::main()->run(RunLoop::DefaultMode, 0.01, true);
    renderer.join();
    // Whatever is still on its way finds no patch.
    for (int i = 0; i < 20; ++i)
        RunLoop::main()->run(RunLoop::DefaultMode, 0.01, true);
    // Needed beside the next check, which an empty list would pass.
    EXPECT_FALSE(seen.empty());
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](const std::string &s) { return s == "one"; }));
    // The request after "/0" is raised only once a reply has shown in outputFinished, so two
    // requests prove that a result crossed from the main thread to the rendering thread.
    EXPECT_GE(server.requestCount(), 2u);
}

// ---- URL coding --------------------------------------------------------------------------------

TEST(ZUVURLCoding, EncodesEveryByteButTheUnreservedAndDecodesBack) {
    struct Case {
        const char *text, *encoded;
    };
    // Escapes are made per byte with capital hex digits, so the two UTF-8 bytes of one accented
    // letter become "%C3%A9". A blank becomes "%20" and not a plus sign.
    const Case cases[] = {
        {"a b&c=d/\xc3\xa9", "a%20b%26c%3Dd%2F%C3%A9"},
        {"AZaz09-_.~", "AZaz09-_.~"},
        {"!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        PatchRig encoder("ZUVURLStringEncoderPlugIn", {}, D{{"inputString", Value(c.text)}});
        EXPECT_EQ(encoder.at(0, "outputURLString"), Value(c.encoded));
        PatchRig decoder("ZUVURLStringDecoderPlugIn", {}, D{{"inputURLString", Value(c.encoded)}});
        EXPECT_EQ(decoder.at(0, "outputString"), Value(c.text));
    }
    struct Decoding {
        const char *text;
        std::optional<std::string> decoded;
    };
    // A plus sign stays as it is. Digits that are not hex, a percent sign at the end and "%C3", a
    // first UTF-8 byte without its second, give no text at all. Small hex digits are accepted:
    // "%e2%82%ac" is the three bytes of the euro sign.
    const Decoding decodings[] = {{"1+1", "1+1"},
                                  {"%zz", std::nullopt},
                                  {"50%", std::nullopt},
                                  {"%C3", std::nullopt},
                                  {"%e2%82%ac", "\xe2\x82\xac"}};
    for (const Decoding &d : decodings) {
        SCOPED_TRACE(d.text);
        PatchRig decoder("ZUVURLStringDecoderPlugIn", {}, D{{"inputURLString", Value(d.text)}});
        // Input that cannot be decoded gives null, which differs from the empty string that an
        // empty input decodes to.
        EXPECT_EQ(decoder.at(0, "outputString"), d.decoded ? Value(*d.decoded) : Value());
    }
}

} // namespace
