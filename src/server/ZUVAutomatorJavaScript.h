// ZUVAutomatorJavaScript: the host of one script interpreter of the channel
// server, for a channel's custom script and for its MOS gateway's script.
//
// The interpreter runs on its own script thread. The script's global scope
// gets the channel server's native functions ("executeRequest",
// "dayNodeAtTimecode", ...); each finds its channel through the shared
// server's channelWithJSContext. Engine status reaches the script's
// "engineStatusMessage" through one serial queue of the host, one call at a
// time and in arrival order, so that the channel thread never waits for it.
// The script's folder reaches the interpreter for its relative references;
// the process's working directory is never changed. Every call of the host
// has the script's time limit in real time: a request the script has the
// channel thread carry out is waited for and counts towards it.
#pragma once

#include "platform/base/zuv_export.h"
#include "core/cs/ZUVCoreServices.h"
#include "platform/base/ZUVDispatchQueue.h"
#include "scripting/ZUVJavaScriptAPI.h"
#include "scripting/ZUVJavaScriptCallDeadline.h"
#include "model/ZUVProjectNode.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class ZUVAutomatorChannel;

// Receives the script's print output, dated, on the main thread.
class ZUV_EXPORT ZUVAutomatorJavaScriptDelegate {
  public:
    virtual ~ZUVAutomatorJavaScriptDelegate() = default;
    virtual void javaScriptHasLogOutputAvailable(const std::string &text) = 0;
};

class ZUV_EXPORT ZUVAutomatorJavaScript : public std::enable_shared_from_this<ZUVAutomatorJavaScript> {
  public:
    using Ptr = std::shared_ptr<ZUVAutomatorJavaScript>;
    // The host of the interpreter that a native runs in, or null.
    static const ZUVAutomatorJavaScript *hostOf(JSContext *context);
    // The real-time end of the script's running call, for the natives that wait.
    const zuv::javascript::CallDeadline &callDeadline() const { return callDeadline_; }
    // The native functions, in the order they are defined.
    static constexpr const char *kNativeNames[] = {
        "executeRequest",    "dayNodeAtTimecode",    "playlistNodeAtTimecode",
        "playlistNodeAfterTimecode", "nodeXMLWithId", "realtimeContentsNode",
        "realtimeScheduleNode", "enableEngineStatusMessages", "playNodeXMLFromPath",
    };
    // At most this many variables go to a script function.
    static constexpr uint32_t kMaxVariables = 4;

    // A host without script, on the plug-in engine (the process's unless given).
    static Ptr create(ZUVPlugInEngine *engine = &g_plugin_engine);
    // create, then loadScriptAtPath.
    static Ptr initWithScriptAtPath(const std::string &path, bool setWorkingDirectory, bool enableLogging,
                                    ZUVPlugInEngine *engine = &g_plugin_engine);
    ~ZUVAutomatorJavaScript();
    ZUVAutomatorJavaScript(const ZUVAutomatorJavaScript &) = delete;
    ZUVAutomatorJavaScript &operator=(const ZUVAutomatorJavaScript &) = delete;

    // Stops a loaded script, then reads the file, makes an interpreter with the
    // natives, hands it the script's folder and evaluates the whole text once.
    // With setWorkingDirectory the folder is given to the interpreter only.
    // YES when the script was started.
    bool loadScriptAtPath(const std::string &path, bool setWorkingDirectory, bool enableLogging);
    // Lets the queued status calls finish (uncalled), turns logging off and frees the interpreter.
    void stopScript();

    bool hasJSContext(const JSContext *context) const;
    JSContext *javaScriptContext() const { return context_.load(); }
    // The script function of that name, or 0.
    ZUVJavaScriptValue functionByName(const char *name) const;
    ZUVErr executeFunctionDirect(ZUVJavaScriptValue function, uint32_t argc, const ZUVJavaScriptArgument *argv,
                                 ZUVJavaScriptValue *retVal) const;
    // Calls the named function with one string and answers the string it
    // returns; none when there is no such function, the call fails or it
    // returns no string.
    std::optional<std::string> callStringFunction(const char *name, const std::string &argument) const;
    bool hasFunction(const char *name) const;
    // Looks the function up and calls it in one go on the script thread:
    // none when the script has no such function, else the call's status.
    std::optional<ZUVErr> callFunction(const char *name, const ZUVJavaScriptArgument *argv, uint32_t argc) const;

    // The interpreter's print output ('jspm') goes to the delegate while on.
    void enableLogging(bool enable);
    bool logging() const { return listener_ != nullptr; }
    // Fills the next record with the text ('vstr'); nothing without a text.
    // The text must outlive the record.
    static void appendString(const std::string *text, ZUVJavaScriptArgument *variables, uint32_t *count);

    // What "engineStatusMessage" is told of an engine status: the status and,
    // when the node lies in a playlist, that playlist's id and name.
    struct EngineStatus {
        std::string status;
        std::optional<std::string> playlistID, playlistName;
    };
    // The record of a status and its node (on the thread that owns the node's
    // store): a live folder entry stands for the item it references.
    static EngineStatus engineStatusFor(const std::string &status, const ZUVProjectNode::Ptr &node);
    // Queues the call of "engineStatusMessage" and returns at once.
    void sendEngineStatus(EngineStatus status);
    // Waits until the status calls queued so far have run.
    void waitForEngineStatus();

    // "<date>: <text>" to the delegate (main thread).
    void handleDebuggerPrintWithMessage(const std::string &text);
    ZUVAutomatorJavaScriptDelegate *delegate() const { return delegate_; }
    void setDelegate(ZUVAutomatorJavaScriptDelegate *delegate) { delegate_ = delegate; }

  private:
    explicit ZUVAutomatorJavaScript(ZUVPlugInEngine *engine);
    void defineNatives();
    void callEngineStatus(const EngineStatus &status);
    // Runs work on the script thread while the caller serves its run loop.
    ZUVErr onScriptThread(const std::function<ZUVErr()> &work) const;
    // The same as one call of the script under its time limit, which the natives that wait keep to.
    ZUVErr limitedOnScriptThread(const std::function<ZUVErr()> &work) const;
    // The limit of the script's calls from now on.
    void setTimeLimit(uint32_t milliseconds);

    struct PrintListener;
    static void printCallback(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, uint32_t event, uintptr_t value,
                              uintptr_t userValue);

    ZUVPlugInEngine *engine_;
    std::atomic<ZUVPlugInEntry *> instance_{nullptr};
    std::atomic<JSContext *> context_{nullptr};
    ZUVPlugInListener *listener_ = nullptr;
    PrintListener *printListener_ = nullptr;
    ZUVAutomatorJavaScriptDelegate *delegate_ = nullptr;
    // The status calls: serial, on a worker of their own. The queue is
    // replaced on the thread that loads and stops the script and used by the
    // channel thread: both under the lock.
    mutable std::mutex queueMutex_;
    ZUVDispatchQueueRef statusQueue_ = nullptr;
    std::atomic<bool> stopping_{false};
    // The queue with a reference of the caller's own, or null.
    ZUVDispatchQueueRef retainedStatusQueue() const;
    // "engineStatusMessage", looked up on the first status (script thread only).
    bool statusFunctionLooked_ = false;
    ZUVJavaScriptValue statusFunction_ = 0;
    std::atomic<uint32_t> timeLimit_{0};
    // The real-time end of the script's running call.
    mutable zuv::javascript::CallDeadline callDeadline_;
};
