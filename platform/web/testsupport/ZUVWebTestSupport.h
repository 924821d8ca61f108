// What the web tests share: running the event loop until a condition holds,
// and a page's script answer.
#pragma once

#include <QEventLoop>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>

#include <functional>

namespace zuv::webtest {

// Runs the event loop until the condition holds or the time runs out; whether it holds.
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 30000) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition()) loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start(10);
    if (!condition()) loop.exec();
    return condition();
}

// The script's answer in the page (invalid when it gave none in time).
inline QVariant evaluate(QWebEnginePage *page, const QString &script) {
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    waitFor([&] { return done; });
    return result;
}

} // namespace zuv::webtest
