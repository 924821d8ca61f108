// The custom interfaces of graphic nodes, with a channel server on loopback
// that records every message: one panel per node and one web server for all,
// the web server's answers over loopback HTTP, and a real page whose button
// calls zuv.setInputPort.
#include "model/tests/ModelTestSupport.h"
#include "preview/devices/tests/LiveShowTestSupport.h"
#include "apps/Astrel/ManagerWindowController.h"
#include "network/tests/support/NetworkTestSupport.h"
#include "network/SimpleHTTPServer.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVFolders.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/web/testsupport/ZUVWebTestSupport.h"
#include "platform/web/ZUVWebView.h"

#include <QCoreApplication>
#include <QWebEnginePage>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace modeltest;
using zuv::test::runMainUntil;

namespace {

// The fixture joins a main window to a recording channel and writes an interface folder to disk. A
// test then opens a node's panel and sets an input port over HTTP, by a direct call or by the
// page's button. Each way ends as a message in channel.received, which is where the tests look for
// the result. Waits go through runMainUntil or waitFor, so the main loop keeps turning while
// window, web server and channel work.
struct Reply {
    // Stays 0 when the connection fails or the answer has no complete head, so a comparison with
    // 200 or 404 fails.
    int status = 0;
    std::string contentType, body;
};

// One GET on a connection of its own; the reply once its body is complete.
Reply get(uint16_t port, const std::string &target) {
    Reply reply;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return reply;
    }
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    // An HTTP/1.1 connection may stay open after the answer, so the end of the reply is found from
    // its length and not by waiting for the close.
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string received;
    // Called again and again by runMainUntil. Each call appends what has arrived; on the
    // non-blocking socket recv then gives -1 when nothing more is waiting and 0 when the server
    // has closed.
    auto complete = [&] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) received.append(buffer, size_t(n));
        const size_t end = received.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        const size_t length = received.find("Content-Length: ");
        // Without a length in the head, only the server's close ends the body. A match beyond the
        // blank line belongs to the body and does not count as a header.
        if (length == std::string::npos || length > end) return n == 0;
        return received.size() >= end + 4 + std::stoul(received.substr(length + 16));
    };
    EXPECT_TRUE(runMainUntil(complete)) << target;
    ::close(fd);
    const size_t end = received.find("\r\n\r\n");
    if (received.size() < 12 || end == std::string::npos) return reply;
    // "HTTP/1.1 " fills the first nine characters, so "HTTP/1.1 404" gives 404; the length check
    // above makes sure that the three digits' places exist.
    reply.status = std::stoi(received.substr(9, 3));
    if (const size_t type = received.find("Content-Type: "); type != std::string::npos && type < end)
        reply.contentType = received.substr(type + 14, received.find("\r\n", type) - type - 14);
    reply.body = received.substr(end + 4);
    return reply;
}

class CustomInterfaces : public ::testing::Test {
  protected:
    CustomInterfaces() {
        TC::fps25();
        EXPECT_TRUE(channel.started());
        window = new ManagerWindowController;
        // Port 0 lets the system choose a free port, which port() reads back once the server is
        // running.
        window->setCustomInterfacePort(0);
        net = ZUVNetworkClient::clientWithName("channel", "127.0.0.1", channel.port(), nullptr);
        // The test channel sends no heartbeats: a slow run must not lose the connection.
        net->setHeartbeatDisconnectTimeout(0);
        window->setNetClient(net);
        net->connect();
        // The window's greeting must be in before a test starts, or its messages would fall among
        // those the test counts.
        EXPECT_TRUE(runMainUntil([&] { return channel.stream && channel.received.size() >= 6; }));
        namespace fs = std::filesystem;
        const std::string graphics = folder.file("graphics");
        // The interface folder stands beside the composition and shares its base name. Both nodes
        // below use this one composition.
        interface = graphics + "/Lower.zuvInterface";
        fs::create_directories(interface + "/sub");
        EXPECT_TRUE(zuv::replaceFileContents(graphics + "/Lower.qtz", "composition"));
        EXPECT_TRUE(zuv::replaceFileContents(
            interface + "/index.html",
            "<html><body style='margin:0'><div style='width:320px;height:200px'>"
            "<button id='set' onclick=\"zuv.setInputPort('CIText', 'from page')\">Set</button></div></body></html>"));
        EXPECT_TRUE(zuv::replaceFileContents(interface + "/sub/style.css", "body { color: red }"));
        // This file lies outside the interface folder, and the link below leads to it from inside;
        // the web server test asks for it by both ways.
        EXPECT_TRUE(zuv::replaceFileContents(graphics + "/secret.txt", "secret"));
        fs::create_symlink(graphics + "/secret.txt", interface + "/outside.txt");
        lower = graphic("Lower", graphics + "/Lower.qtz");
        other = graphic("Other", graphics + "/Lower.qtz");
    }
    ~CustomInterfaces() override {
        // The window closes first, the loop runs briefly, and then the posted deletions are
        // carried out. All this happens in the destructor's body, while the channel and the
        // folders still exist.
        window->closeAndReconnect("test over");
        zuv::test::runMainFor(0.05);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static ZUVProjectPlay::Ptr graphic(const std::string &name, const std::string &file) {
        auto play = clip(name, 10, ZUVProjectResourceComposition);
        play->setResource(file, ZUVProjectResourceComposition);
        play->setAttribute(A::stringAttribute(std::string("old"), 16 | 2), "CIText");
        play->setAttribute(A::boolAttribute(false, 16 | 2), "CIShow");
        return play;
    }
    // Needs the running server, so a panel has to be shown first.
    uint16_t port() const { return window->customInterfaceServer()->boundPort(); }
    // The attribute changes the channel received that hold the text.
    size_t changesWith(const std::string &text) const {
        // Key and text must stand in the same message, and a message counts once however often the
        // text occurs in it. Comparing with 1 therefore also shows a change that was sent twice.
        size_t count = 0;
        for (const std::string &message : channel.received)
            if (message.find("CIText") != std::string::npos && message.find(text) != std::string::npos) ++count;
        return count;
    }

    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    devicestest::RecordingChannel channel;
    ManagerWindowController *window = nullptr;
    ZUVNetworkClient::Ptr net;
    std::string interface;
    ZUVProjectPlay::Ptr lower, other;
};

} // namespace

// Both nodes use the same composition file and still get different panels, so a panel belongs to
// the node and not to its file. Asking again for the same node must give the same object, while
// the server stays the same for both.
TEST_F(CustomInterfaces, OnePanelPerNodeAndOneServerForAll) {
    CustomInterfaceController *first = window->showCustomInterfaceForNode(lower);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(window->showCustomInterfaceForNode(lower), first);
    EXPECT_EQ(window->customInterfaces().size(), 1u);
    SimpleHTTPServer *server = window->customInterfaceServer();
    ASSERT_NE(server, nullptr);
    CustomInterfaceController *second = window->showCustomInterfaceForNode(other);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(window->customInterfaces().size(), 2u);
    EXPECT_EQ(window->customInterfaceServer(), server);
    EXPECT_EQ(first->baseURL(), "/Lower");
    // A movie has no panel.
    EXPECT_EQ(window->showCustomInterfaceForNode(clip("Movie", 5)), nullptr);
    window->removeCustomInterfaceForNode(lower);
    ASSERT_EQ(window->customInterfaces().size(), 1u);
    EXPECT_EQ(window->customInterfaces()[0], second);
}

TEST_F(CustomInterfaces, TheWebServerSetsPortsAndServesOnlyTheInterfaceFolder) {
    ASSERT_NE(window->showCustomInterfaceForNode(lower), nullptr);
    Reply set = get(port(), "/safari/setInputPort/CIText/a%20b");
    EXPECT_EQ(set.status, 200);
    EXPECT_EQ(set.body, "Set Port Ok");
    // The HTTP answer may be back before the channel has read the change, hence the wait. %20 has
    // become a space, and the marks around the text show that it is the whole value of an element.
    EXPECT_TRUE(runMainUntil([&] { return changesWith(">a b<") == 1; }));

    // A port without a value after it is no request to set anything, and is answered like a
    // missing page.
    Reply noValue = get(port(), "/safari/setInputPort/CIText");
    EXPECT_EQ(noValue.status, 404);
    EXPECT_EQ(noValue.body, "Not Found!");

    Reply index = get(port(), "/");
    EXPECT_EQ(index.status, 200);
    EXPECT_EQ(index.contentType, "text/html");
    EXPECT_NE(index.body.find("zuv.setInputPort"), std::string::npos);

    // The fixture writes no zuv.js, so the server supplies the script itself, also below a folder
    // that does not exist.
    Reply script = get(port(), "/any/folder/zuv.js");
    EXPECT_EQ(script.status, 200);
    EXPECT_EQ(script.contentType, "text/javascript");
    EXPECT_NE(script.body.find("safari/setInputPort/"), std::string::npos);

    Reply style = get(port(), "/sub/style.css");
    EXPECT_EQ(style.contentType, "text/css");
    EXPECT_EQ(style.body, "body { color: red }");

    // Parent folders written plainly and with escaped slashes, a link leading out, an escaped
    // absolute path and a missing file all get the same answer.
    for (const char *escape : {"/../secret.txt", "/sub/..%2F..%2Fsecret.txt", "/outside.txt", "/%2Fetc%2Fpasswd",
                               "/missing.html"}) {
        Reply refused = get(port(), escape);
        EXPECT_EQ(refused.status, 404) << escape;
        EXPECT_EQ(refused.body, "Not Found!") << escape;
    }
}

TEST_F(CustomInterfaces, ValuesFollowTheAttributeType) {
    CustomInterfaceController *panel = window->showCustomInterfaceForNode(lower);
    ASSERT_NE(panel, nullptr);
    struct Case {
        const char *key;
        zuv::Value value;
        const char *expected; // in the request; empty: no request
    };
    // The text "true" goes once to the boolean and once to the text attribute, and the number has
    // to arrive as text. A key the node lacks must send nothing.
    const std::vector<Case> cases{{"CIShow", zuv::Value("true"), "CIShow"},
                                  {"CIText", zuv::Value("true"), ">true<"},
                                  {"CIText", zuv::Value(int64_t(42)), ">42<"},
                                  {"CIMissing", zuv::Value("x"), ""}};
    int round = 0;
    for (const Case &c : cases) {
        const size_t before = channel.received.size();
        panel->setInputPort(c.key, c.value);
        // The marker follows the change on the same connection, so once it is the last message
        // received, whatever setInputPort sent is there too. Only this makes it possible to show
        // that nothing was sent.
        const std::string marker = "marker " + std::to_string(++round);
        net->writeString(marker);
        ASSERT_TRUE(runMainUntil([&] { return channel.received.back() == marker; }));
        std::vector<std::string> changes;
        // Looks at the messages between the old count and the marker: with 10 before and 12 now,
        // only index 10. Warning requests are skipped because they do not come from the port.
        for (size_t i = before; i + 1 < channel.received.size(); ++i)
            if (channel.received[i].find("requestWarnings") == std::string::npos) changes.push_back(channel.received[i]);
        if (!*c.expected) {
            EXPECT_TRUE(changes.empty()) << c.key;
            continue;
        }
        ASSERT_EQ(changes.size(), 1u) << c.key;
        EXPECT_NE(changes[0].find(c.expected), std::string::npos) << changes[0];
    }
    // The node itself is never changed by the panel.
    EXPECT_EQ(lower->attributeForKey("CIText")->stringValue(), "old");
    EXPECT_FALSE(lower->attributeForKey("CIShow")->boolValue());
}

TEST_F(CustomInterfaces, AButtonOfThePageSetsTheInputPortThroughTheChannel) {
    CustomInterfaceController *panel = window->showCustomInterfaceForNode(lower);
    ASSERT_NE(panel, nullptr);
    QWebEnginePage *page = panel->webView()->page();
    using zuv::webtest::evaluate;
    using zuv::webtest::waitFor;
    // The page loads on its own time, so both the script object and the button must exist before
    // the click. On a timeout the message tells which part was still missing.
    ASSERT_TRUE(waitFor([&] {
        return evaluate(page, "typeof window.zuv === 'object' && !!document.getElementById('set')").toBool();
    })) << evaluate(page, "[typeof qt, typeof QWebChannel, typeof window.zuv, document.readyState].join()")
               .toString()
               .toStdString();
    // The closing true gives the script a plain result, as click() returns none.
    evaluate(page, "document.getElementById('set').click(); true");
    EXPECT_TRUE(waitFor([&] { return changesWith("from page") == 1; }));
    // The window takes the size of the page.
    EXPECT_TRUE(waitFor([&] { return panel->window()->width() >= 320; }, 10000)) << panel->window()->width();
    // Nothing else of the panel reaches the page.
    EXPECT_EQ(evaluate(page, "Object.keys(window.zuv).sort().join(',')").toString(), "chooseFile,sendTrigger,setInputPort");
    // Counted again after the other waits, so a second message arriving late would show here.
    EXPECT_EQ(changesWith("from page"), 1u);
}
