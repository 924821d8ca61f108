// ZUVVantorScripts: the engine's event scripts. One main script instance,
// loaded from the settings' scriptMain or from the application resource
// "cendromain" when the channel server sends "events", in which the event
// scripts of output frames are evaluated; without it each event script runs
// in an instance of its own.
//
// All script work goes through one ordered queue that the engine's event
// thread runs: the main instance is made, fed and read there only. A script
// call serves its thread's run loop while the interpreter works, so the
// queue is run by the outermost call alone and strictly in order.
#pragma once

#include "core/plugin/ZUVPlugInEngine.h"
#include "engine/ZUVVantorEventDevices.h"
#include "platform/base/zuv_export.h"
#include "scripting/ZUVJavaScriptCallDeadline.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

class ZUV_EXPORT ZUVVantorScripts {
  public:
    // The application resource the "events" command loads, and its function.
    static constexpr const char *kMainScriptResource = "cendromain";
    static constexpr const char *kLoadEventsFunction = "loadEvents";

    // Instances come from the plug-in engine's script plug-in.
    explicit ZUVVantorScripts(ZUVPlugInEngine *plugIns);
    // Frees the main instance; the event thread has ended.
    ~ZUVVantorScripts();
    ZUVVantorScripts(const ZUVVantorScripts &) = delete;
    ZUVVantorScripts &operator=(const ZUVVantorScripts &) = delete;

    // Any thread: appends script work to the queue.
    void enqueue(std::function<void()> work);
    // Event thread: runs the queued work in order. A call made while work
    // runs returns at once; the running call goes on with what was added.
    void drain();

    // ---- event thread ----
    // Reads the UTF-8 file and makes it the main script (false for a missing
    // path or an unreadable file, which is logged). True also when no
    // instance could be made: the main script then stays none.
    bool loadScript(const std::string &path);
    // The "events" command: once a main script exists, nothing; otherwise the
    // application's main script is loaded and its "loadEvents" gets the text.
    void loadEvents(const std::string &text);
    // Evaluates an event script in the main instance (no file name, line 0),
    // or, without one, in an instance that lives for this evaluation.
    void runScriptEvent(const std::string &text);
    bool hasMainScript() const { return mainScript_ != nullptr; }
    // The channel's outside devices that the main script opened.
    ZUVVantorEventDevices &eventDevices() { return eventDevices_; }

    // Any thread: a running sleep() returns and later ones return at once
    // (tear-down).
    void interrupt();
    // Script thread: sleeps up to the milliseconds unless interrupted, and no
    // longer than the running call's time limit. False once that limit is up:
    // the call is then ended as a runaway.
    bool sleepMilliseconds(double milliseconds);
    // The running call's real-time end, for the natives that wait.
    const zuv::javascript::CallDeadline &callDeadline() const { return callDeadline_; }

    // The log line of a script error: the report's zero-based line plus 1 and
    // the file's last path component ("unknown" without one).
    static std::string errorLine(const char *message, const char *filename, uint32_t zeroBasedLine);

  private:
    // A new instance with the engine's natives and the error callback; none without a script plug-in.
    ZUVPlugInEntry *createInstance();
    // The time limit of one event script (a setting).
    static uint32_t eventTimeLimit();
    // Loading the main script and its events gets the longer limit of loading.
    static uint32_t loadTimeLimit();
    // Runs one call of the instance under the limit, also for the natives that wait.
    void limitedCall(ZUVPlugInEntry *instance, uint32_t milliseconds, const std::function<void()> &call);

    ZUVPlugInEngine *plugIns_;
    ZUVPlugInEntry *mainScript_ = nullptr; // event thread
    bool draining_ = false;                // event thread
    ZUVVantorEventDevices eventDevices_;   // event thread
    std::mutex queueMutex_;
    std::deque<std::function<void()>> queue_;
    std::mutex sleepMutex_;
    std::condition_variable sleepWake_;
    bool interrupted_ = false;
    zuv::javascript::CallDeadline callDeadline_;
};
