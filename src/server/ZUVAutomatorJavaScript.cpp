#include "server/ZUVAutomatorJavaScript.h"

#include "platform/base/RunLoop.h"
#include "server/ZUVAutomator.h"
#include "server/ZUVAutomatorChannel.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFileIO.h"
#include "scripting/ZUVJavaScriptBlock.h"
#include "scripting/ZUVJavaScriptRunaway.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectRTNode.h"

#include <jsapi.h>
#include <js/CallArgs.h>
#include <js/Conversions.h>
#include <js/String.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>

using zuv::javascript::Block;
using zuv::javascript::failed;
using zuv::javascript::setSlot;

namespace {

// ---- the natives' side ---------------------------------------------------------------------------

ZUVAutomatorChannel::Ptr channelOf(JSContext *cx) {
    ZUVAutomator *automator = ZUVAutomator::sharedAutomator();
    return automator ? automator->channelWithJSContext(cx) : nullptr;
}

// The UTF-8 text of an argument; none (the script's exception dropped) when it does not convert.
std::optional<std::string> stringArgument(JSContext *cx, const JS::CallArgs &args, unsigned index) {
    if (index >= args.length()) return std::nullopt;
    JS::RootedString text(cx, JS::ToString(cx, args[index]));
    JS::UniqueChars bytes = text ? JS_EncodeStringToUTF8(cx, text) : nullptr;
    if (!bytes) {
        JS_ClearPendingException(cx);
        return std::nullopt;
    }
    return std::string(bytes.get());
}

void returnText(JSContext *cx, const JS::CallArgs &args, const std::optional<std::string> &text) {
    if (!text) {
        args.rval().setNull();
        return;
    }
    JSString *string = JS_NewStringCopyUTF8N(cx, JS::UTF8Chars(text->data(), text->size()));
    if (string)
        args.rval().setString(string);
    else {
        JS_ClearPendingException(cx);
        args.rval().setNull();
    }
}

// Every native answers success; without a channel or with arguments that do
// not convert it leaves the result as it was.
#define ZUV_SCRIPT_NATIVE_PROLOGUE                                                                                      \
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);                                                                  \
    const ZUVAutomatorChannel::Ptr channel = channelOf(cx);                                                           \
    if (!channel) return true

// A lookup in the stored schedule: made on the channel thread, answered as a node id.
template <typename Find> bool lookupNative(JSContext *cx, unsigned argc, JS::Value *vp, Find find) {
    ZUV_SCRIPT_NATIVE_PROLOGUE;
    const std::optional<std::string> argument = stringArgument(cx, args, 0);
    if (!argument) return true;
    returnText(cx, args, channel->scripts().readForScript([&]() -> std::optional<std::string> {
        const ZUVProjectNode::Ptr node = find(*channel, *argument);
        return node ? std::optional<std::string>(node->uid()) : std::nullopt;
    }));
    return true;
}

// The request is the script's own work: the call waits while the channel
// thread carries it out, so that its time counts towards the script's limit
// and a script that loops on requests never heaps them up on the channel. The
// wait ends with the limit, which then ends the call as a runaway.
bool executeRequest(JSContext *cx, unsigned argc, JS::Value *vp) {
    ZUV_SCRIPT_NATIVE_PROLOGUE;
    const ZUVAutomatorJavaScript *host = ZUVAutomatorJavaScript::hostOf(cx);
    if (!host) return true; // the host defines the natives: always there
    const zuv::javascript::CallDeadline &deadline = host->callDeadline();
    if (!deadline.passed())
        if (const std::optional<std::string> request = stringArgument(cx, args, 0))
            channel->scripts().executeScriptRequest(*request, deadline.end());
    return !deadline.passed() || zuv::javascript::endCallAsRunaway(cx, deadline, nullptr);
}

bool dayNodeAtTimecode(JSContext *cx, unsigned argc, JS::Value *vp) {
    return lookupNative(cx, argc, vp, [](ZUVAutomatorChannel &c, const std::string &time) {
        return c.scripts().dayNodeAtTimecode(time.c_str());
    });
}

bool playlistNodeAtTimecode(JSContext *cx, unsigned argc, JS::Value *vp) {
    return lookupNative(cx, argc, vp, [](ZUVAutomatorChannel &c, const std::string &time) {
        return c.scripts().playlistNodeAtTimecode(time.c_str());
    });
}

bool playlistNodeAfterTimecode(JSContext *cx, unsigned argc, JS::Value *vp) {
    return lookupNative(cx, argc, vp, [](ZUVAutomatorChannel &c, const std::string &time) {
        return c.scripts().playlistNodeAfterTimecode(time.c_str());
    });
}

bool nodeXMLWithId(JSContext *cx, unsigned argc, JS::Value *vp) {
    ZUV_SCRIPT_NATIVE_PROLOGUE;
    const std::optional<std::string> id = stringArgument(cx, args, 0);
    if (!id) return true;
    returnText(cx, args, channel->scripts().readForScript([&]() -> std::optional<std::string> {
        const ZUVProjectNode::Ptr node = channel->scripts().nodeWithId(id->c_str());
        return node ? std::optional<std::string>(node->encodeToXML()->XMLString()) : std::nullopt;
    }));
    return true;
}

template <typename Find> bool liveFolderNative(JSContext *cx, unsigned argc, JS::Value *vp, Find find) {
    ZUV_SCRIPT_NATIVE_PROLOGUE;
    returnText(cx, args, channel->scripts().readForScript([&]() -> std::optional<std::string> {
        const ZUVProjectNode::Ptr node = find(*channel);
        return node ? std::optional<std::string>(node->uid()) : std::nullopt;
    }));
    return true;
}

bool realtimeContentsNode(JSContext *cx, unsigned argc, JS::Value *vp) {
    return liveFolderNative(cx, argc, vp,
                            [](ZUVAutomatorChannel &c) { return c.scripts().realtimeContentsNode(); });
}

bool realtimeScheduleNode(JSContext *cx, unsigned argc, JS::Value *vp) {
    return liveFolderNative(cx, argc, vp,
                            [](ZUVAutomatorChannel &c) { return c.scripts().realtimeScheduleNode(); });
}

bool enableEngineStatusMessages(JSContext *cx, unsigned argc, JS::Value *vp) {
    ZUV_SCRIPT_NATIVE_PROLOGUE;
    if (args.length() < 1) return true;
    channel->status().setSendEngineStatusToScript(JS::ToBoolean(args[0]));
    return true;
}

bool playNodeXMLFromPath(JSContext *cx, unsigned argc, JS::Value *vp) {
    ZUV_SCRIPT_NATIVE_PROLOGUE;
    const std::optional<std::string> path = stringArgument(cx, args, 0);
    const std::optional<std::string> prefix = stringArgument(cx, args, 1);
    if (!path || !prefix) return true;
    const bool live = args.length() > 2 && JS::ToBoolean(args[2]);
    int32_t action = int32_t(ZUVProjectNode::kDefaultNextActionOfKind);
    if (args.length() > 3 && !JS::ToInt32(cx, args[3], &action)) {
        JS_ClearPendingException(cx);
        return true;
    }
    const ZUVProjectNode::Ptr play = channel->scripts().playNodeFromPath(*path, *prefix, live, action);
    returnText(cx, args, play ? std::optional<std::string>(play->encodeToXML()->XMLString()) : std::nullopt);
    return true;
}

#undef ZUV_SCRIPT_NATIVE_PROLOGUE

// In the order of kNativeNames.
constexpr ZUVJavaScriptNative kNatives[] = {
    executeRequest,       dayNodeAtTimecode,    playlistNodeAtTimecode,     playlistNodeAfterTimecode, nodeXMLWithId,
    realtimeContentsNode, realtimeScheduleNode, enableEngineStatusMessages, playNodeXMLFromPath,
};
static_assert(std::size(kNatives) == std::size(ZUVAutomatorJavaScript::kNativeNames));

// "%m-%d-%Y %H:%M:%S,%F": local time, milliseconds after the comma.
std::string printDate() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    const size_t length = std::strftime(text, sizeof text, "%m-%d-%Y %H:%M:%S", &local);
    std::snprintf(text + length, sizeof text - length, ",%03d", int(milliseconds));
    return text;
}

} // namespace

// The print listener's reference: lives from enableLogging(true) to the
// listener's removal, which happens on the script thread, where prints come from.
struct ZUVAutomatorJavaScript::PrintListener {
    std::weak_ptr<ZUVAutomatorJavaScript> host;
    ZUVPlugInEntry *instance;
};

// ---- life ----------------------------------------------------------------------------------------------

ZUVAutomatorJavaScript::ZUVAutomatorJavaScript(ZUVPlugInEngine *engine) : engine_(engine) {}

ZUVAutomatorJavaScript::Ptr ZUVAutomatorJavaScript::create(ZUVPlugInEngine *engine) {
    return Ptr(new ZUVAutomatorJavaScript(engine));
}

ZUVAutomatorJavaScript::Ptr ZUVAutomatorJavaScript::initWithScriptAtPath(const std::string &path,
                                                                         bool setWorkingDirectory, bool enableLogging,
                                                                         ZUVPlugInEngine *engine) {
    Ptr host = create(engine);
    host->loadScriptAtPath(path, setWorkingDirectory, enableLogging);
    return host;
}

ZUVAutomatorJavaScript::~ZUVAutomatorJavaScript() { stopScript(); }

ZUVErr ZUVAutomatorJavaScript::onScriptThread(const std::function<ZUVErr()> &work) const {
    ZUVPlugInEntry *instance = instance_.load();
    if (!instance) return ZUVPLUGIN_PARAM_ERR;
    return zuv::javascript::performOnScriptThread(instance, work);
}

ZUVErr ZUVAutomatorJavaScript::limitedOnScriptThread(const std::function<ZUVErr()> &work) const {
    return onScriptThread([&] {
        const zuv::javascript::CallDeadline::Scope call(callDeadline_, timeLimit_.load());
        return work();
    });
}

void ZUVAutomatorJavaScript::setTimeLimit(uint32_t milliseconds) {
    timeLimit_ = milliseconds;
    ZUVJavaScript_setTimeLimit(instance_.load(), milliseconds);
}

const ZUVAutomatorJavaScript *ZUVAutomatorJavaScript::hostOf(JSContext *context) {
    return static_cast<const ZUVAutomatorJavaScript *>(ZUVJavaScript_getUserData(context));
}

bool ZUVAutomatorJavaScript::loadScriptAtPath(const std::string &path, bool setWorkingDirectory, bool enableLogging) {
    stopScript();
    if (path.empty()) return false;
    const std::optional<std::string> text = zuv::readFileBytes(path);
    if (!text) {
        ZUVCSLogLevel(kZUVLogError, "Unable to load custom script at %s (error = %s)", path.c_str(),
                      std::strerror(errno));
        return false;
    }
    ZUVPlugInEntry *instance = ZUVJavaScript_createInstance(engine_);
    if (!instance) return false;
    {
        std::lock_guard lock(queueMutex_);
        statusQueue_ = ZUVDispatchQueueCreate("zuv.script.status");
        stopping_ = false;
    }
    statusFunctionLooked_ = false;
    statusFunction_ = 0;
    instance_ = instance;
    ZUVJavaScript_setUserData(instance, this);
    this->enableLogging(enableLogging);
    context_ = ZUVJavaScript_getContext(instance);
    defineNatives();
    // The folder reaches the interpreter alone: changing the process's
    // working directory would move every relative path of the whole server.
    (void)setWorkingDirectory;
    const std::string folder = std::filesystem::path(path).parent_path().string();
    Block b;
    setSlot(&b, 0, folder.c_str());
    if (failed(b.call(instance, kZUVJavaScriptAddPath)))
        ZUVCSLogLevel(kZUVLogWarning, "Could not give the script folder %s to the interpreter", folder.c_str());
    // The custom and MOS scripts run on the server's own threads: a runaway call is ended, not waited for.
    setTimeLimit(ZUVJavaScript_timeLimitSetting(ZUVJAVASCRIPT_LOAD_TIME_LIMIT_KEY, kZUVJavaScriptDefaultTimeLimit));
    limitedOnScriptThread([&] {
        ZUVJavaScriptValue result = 0;
        ZUVJavaScript_evaluateScript2(instance, text->data(), uint32_t(text->size()), path.c_str(), 1, &result);
        return ZUVErr(ZUVPLUGIN_NOERR);
    });
    setTimeLimit(ZUVJavaScript_timeLimitSetting(ZUVJAVASCRIPT_CUSTOM_TIME_LIMIT_KEY, kZUVJavaScriptCustomTimeLimit));
    return true;
}

void ZUVAutomatorJavaScript::defineNatives() {
    for (size_t i = 0; i < std::size(kNatives); ++i)
        ZUVJavaScript_defineNativeFunction(instance_.load(), kNatives[i], kNativeNames[i]);
}

void ZUVAutomatorJavaScript::stopScript() {
    ZUVPlugInEntry *instance = instance_.load();
    if (!instance) return;
    // Queued status calls are dropped; the one running finishes first.
    {
        std::lock_guard lock(queueMutex_);
        stopping_ = true;
    }
    waitForEngineStatus();
    {
        std::lock_guard lock(queueMutex_);
        ZUVDispatchQueueRelease(statusQueue_);
        statusQueue_ = nullptr;
    }
    enableLogging(false);
    if (statusFunction_) {
        onScriptThread([this, instance] {
            ZUVJavaScript_removeRoot(instance, &statusFunction_);
            return ZUVErr(ZUVPLUGIN_NOERR);
        });
        statusFunction_ = 0;
    }
    context_ = nullptr;
    instance_ = nullptr;
    ZUVPlugInEngine_freePlugInInstance(engine_, instance);
}

bool ZUVAutomatorJavaScript::hasJSContext(const JSContext *context) const {
    return context && context == context_.load();
}

// ---- functions -----------------------------------------------------------------------------------------

ZUVJavaScriptValue ZUVAutomatorJavaScript::functionByName(const char *name) const {
    ZUVPlugInEntry *instance = instance_.load();
    ZUVJavaScriptValue function = 0;
    if (!instance || !name || ZUVJavaScript_functionExists(instance, nullptr, name, &function) != ZUVPLUGIN_NOERR)
        return 0;
    return function;
}

bool ZUVAutomatorJavaScript::hasFunction(const char *name) const {
    bool found = false;
    onScriptThread([&] {
        found = functionByName(name) != 0;
        return ZUVErr(ZUVPLUGIN_NOERR);
    });
    return found;
}

std::optional<ZUVErr> ZUVAutomatorJavaScript::callFunction(const char *name, const ZUVJavaScriptArgument *argv,
                                                          uint32_t argc) const {
    std::optional<ZUVErr> status;
    limitedOnScriptThread([&] {
        if (const ZUVJavaScriptValue function = functionByName(name)) {
            ZUVJavaScriptValue result = 0;
            status = executeFunctionDirect(function, argc, argv, &result);
        }
        return ZUVErr(ZUVPLUGIN_NOERR);
    });
    return status;
}

ZUVErr ZUVAutomatorJavaScript::executeFunctionDirect(ZUVJavaScriptValue function, uint32_t argc,
                                                     const ZUVJavaScriptArgument *argv,
                                                     ZUVJavaScriptValue *retVal) const {
    ZUVPlugInEntry *instance = instance_.load();
    if (!instance) return ZUVPLUGIN_PARAM_ERR;
    ZUVJavaScriptValue result = 0;
    const ZUVErr err = ZUVJavaScript_executeFunctionDirect(instance, nullptr, function, argc, argv, &result);
    if (retVal) *retVal = result;
    return err;
}

std::optional<std::string> ZUVAutomatorJavaScript::callStringFunction(const char *name,
                                                                      const std::string &argument) const {
    std::optional<std::string> text;
    limitedOnScriptThread([&] {
        const ZUVJavaScriptValue function = functionByName(name);
        if (!function) return ZUVErr(ZUVPLUGIN_NOERR);
        ZUVJavaScriptArgument variables[kMaxVariables]{};
        uint32_t count = 0;
        appendString(&argument, variables, &count);
        ZUVJavaScriptValue result = 0;
        if (failed(executeFunctionDirect(function, count, variables, &result))) return ZUVErr(ZUVPLUGIN_NOERR);
        JSContext *cx = context_.load();
        JS::RootedValue value(cx, JS::Value::fromRawBits(result));
        if (!value.isString()) return ZUVErr(ZUVPLUGIN_NOERR);
        JS::RootedString string(cx, value.toString());
        if (JS::UniqueChars bytes = JS_EncodeStringToUTF8(cx, string)) text = std::string(bytes.get());
        return ZUVErr(ZUVPLUGIN_NOERR);
    });
    return text;
}

void ZUVAutomatorJavaScript::appendString(const std::string *text, ZUVJavaScriptArgument *variables,
                                          uint32_t *count) {
    if (!text || !variables || !count || *count >= kMaxVariables) return;
    ZUVJavaScriptArgument &variable = variables[*count];
    variable = ZUVJavaScriptArgument{};
    variable.m_type = kZUVJavaScriptArgString;
    variable.m_length = uint32_t(text->size());
    variable.m_value = uint64_t(reinterpret_cast<uintptr_t>(text->c_str()));
    ++*count;
}

// ---- engine status ----------------------------------------------------------------------------------------

ZUVAutomatorJavaScript::EngineStatus ZUVAutomatorJavaScript::engineStatusFor(const std::string &status,
                                                                             const ZUVProjectNode::Ptr &node) {
    EngineStatus record{status, std::nullopt, std::nullopt};
    ZUVProjectNode::Ptr item = node;
    if (const auto entry = std::dynamic_pointer_cast<ZUVProjectRTNode>(item)) {
        // The live folder the entry belongs to holds the item it stands for.
        ZUVProjectNode::Ptr live = entry;
        while (live && !std::dynamic_pointer_cast<ZUVProjectRTContainer>(live)) live = live->parentNode();
        while (live && live->parentNode() && std::dynamic_pointer_cast<ZUVProjectRTContainer>(live->parentNode()))
            live = live->parentNode();
        const auto root = std::dynamic_pointer_cast<ZUVProjectRTContainer>(live);
        const ZUVProjectNode::Ptr contents = root ? root->contentsContainer() : nullptr;
        item = contents ? contents->findNodeWithId(entry->referenceNode()) : nullptr;
    }
    if (item && item->parent()) {
        if (const ZUVProjectNode::Ptr container = item->parentNode()->enclosingNodeOfType(ZUVProjectNodeTypeContainer)) {
            record.playlistID = container->uid();
            record.playlistName = container->name().value_or("");
        }
    }
    return record;
}

void ZUVAutomatorJavaScript::sendEngineStatus(EngineStatus status) {
    std::lock_guard lock(queueMutex_);
    if (!statusQueue_ || stopping_) return;
    struct Job {
        ZUVAutomatorJavaScript *host;
        EngineStatus status;
    };
    // The host runs its queue dry before it goes, so the job may hold it plainly.
    auto *job = new Job{this, std::move(status)};
    ZUVDispatchAsync(statusQueue_, job, [](void *context) {
        std::unique_ptr<Job> job(static_cast<Job *>(context));
        if (!job->host->stopping_) job->host->callEngineStatus(job->status);
    });
}

void ZUVAutomatorJavaScript::callEngineStatus(const EngineStatus &status) {
    limitedOnScriptThread([&] {
        ZUVPlugInEntry *instance = instance_.load();
        if (!statusFunctionLooked_) {
            statusFunctionLooked_ = true;
            statusFunction_ = functionByName("engineStatusMessage");
            if (statusFunction_) ZUVJavaScript_addRoot(instance, &statusFunction_, "engineStatusMessage");
        }
        if (!statusFunction_) return ZUVErr(ZUVPLUGIN_NOERR);
        ZUVJavaScriptArgument variables[kMaxVariables]{};
        uint32_t count = 0;
        appendString(&status.status, variables, &count);
        if (status.playlistID) appendString(&*status.playlistID, variables, &count);
        if (status.playlistName) appendString(&*status.playlistName, variables, &count);
        ZUVJavaScriptValue result = 0;
        executeFunctionDirect(statusFunction_, count, variables, &result);
        return ZUVErr(ZUVPLUGIN_NOERR);
    });
}

ZUVDispatchQueueRef ZUVAutomatorJavaScript::retainedStatusQueue() const {
    std::lock_guard lock(queueMutex_);
    return statusQueue_ ? ZUVDispatchQueueRetain(statusQueue_) : nullptr;
}

void ZUVAutomatorJavaScript::waitForEngineStatus() {
    ZUVDispatchQueueRef queue = retainedStatusQueue();
    if (!queue) return;
    // The calls queued may hand work to this thread's run loop: it is served meanwhile.
    auto done = std::make_shared<std::atomic<bool>>(false);
    ZUVDispatchAsync(queue, new std::shared_ptr<std::atomic<bool>>(done), [](void *context) {
        std::unique_ptr<std::shared_ptr<std::atomic<bool>>> flag(static_cast<std::shared_ptr<std::atomic<bool>> *>(context));
        (*flag)->store(true);
    });
    const std::shared_ptr<zuv::RunLoop> loop = zuv::RunLoop::current();
    while (!done->load()) loop->run(zuv::RunLoop::DefaultMode, 0.005, true);
    ZUVDispatchQueueRelease(queue);
}

// ---- print output --------------------------------------------------------------------------------------

void ZUVAutomatorJavaScript::printCallback(ZUVPlugInEngine *, ZUVPlugInEntry *entry, uint32_t event, uintptr_t value,
                                           uintptr_t userValue) {
    auto *listener = reinterpret_cast<PrintListener *>(userValue);
    if (event != kZUVJavaScriptPrintEvent || !listener || entry != listener->instance || !value) return;
    std::string text(reinterpret_cast<const char *>(value));
    std::weak_ptr<ZUVAutomatorJavaScript> host = listener->host;
    if (zuv::RunLoop::isMainThread()) {
        if (const Ptr strong = host.lock()) strong->handleDebuggerPrintWithMessage(text);
        return;
    }
    zuv::RunLoop::main()->performAsync(
        [host = std::move(host), text = std::move(text)] {
            if (const Ptr strong = host.lock()) strong->handleDebuggerPrintWithMessage(text);
        },
        zuv::RunLoop::DefaultMode);
}

void ZUVAutomatorJavaScript::enableLogging(bool enable) {
    ZUVPlugInEntry *instance = instance_.load();
    if (enable == logging() || !instance) return;
    if (enable) {
        printListener_ = new PrintListener{weak_from_this(), instance};
        if (ZUVPlugInEngine_addListener(engine_, printCallback, reinterpret_cast<uintptr_t>(printListener_), &listener_) !=
            ZUVPLUGIN_NOERR) {
            delete printListener_;
            printListener_ = nullptr;
            listener_ = nullptr;
        }
        return;
    }
    // Prints come from the script thread: the listener goes there, between two of them.
    onScriptThread([this] {
        ZUVPlugInEngine_removeListener(engine_, listener_);
        return ZUVErr(ZUVPLUGIN_NOERR);
    });
    listener_ = nullptr;
    delete printListener_;
    printListener_ = nullptr;
}

void ZUVAutomatorJavaScript::handleDebuggerPrintWithMessage(const std::string &text) {
    if (delegate_) delegate_->javaScriptHasLogOutputAvailable(printDate() + ": " + text);
}
