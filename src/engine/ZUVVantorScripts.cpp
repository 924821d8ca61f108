// The engine's event scripts on the script interpreter plug-in: the main
// instance, the natives "print" and "sleep", the error report and the
// ordered queue the event thread runs. The engine's only unit that sees
// SpiderMonkey's headers.
#include "ZUVVantorScripts.h"

#include "RunLoop.h"
#include "ZUVBundle.h"
#include "ZUVCSLog.h"
#include "ZUVFileIO.h"
#include "ZUVJavaScriptAPI.h"
#include "ZUVVantor.h"

#include <jsapi.h>
#include <js/CallArgs.h>
#include <js/Conversions.h>
#include <js/String.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

ZUVVantorScripts *scriptsOf(JSContext *cx) { return static_cast<ZUVVantorScripts *>(ZUVJavaScript_getUserData(cx)); }

// print(...): the arguments as text, separated by blanks, in the engine's log.
bool printNative(JSContext *cx, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    std::string line;
    for (unsigned i = 0; i < args.length(); ++i) {
        JS::RootedString text(cx, JS::ToString(cx, args[i]));
        JS::UniqueChars bytes = text ? JS_EncodeStringToUTF8(cx, text) : nullptr;
        if (!bytes) return false; // the conversion's exception goes to the script
        if (i) line += ' ';
        line += bytes.get();
    }
    ZUVCSLog("%s", line.c_str());
    args.rval().setUndefined();
    return true;
}

// sleep(ms): waits on the script's thread; tear-down cuts it short.
bool sleepNative(JSContext *cx, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    double milliseconds = 0;
    if (args.length() > 0 && !JS::ToNumber(cx, args[0], &milliseconds)) return false;
    if (ZUVVantorScripts *scripts = scriptsOf(cx)) scripts->sleepMilliseconds(milliseconds);
    args.rval().setUndefined();
    return true;
}

int32_t errorCallback(ZUVPlugInEntry *, const char *message, const ZUVJavaScriptErrorReport *report) {
    ZUVCSLog("%s", ZUVVantorScripts::errorLine(message, report ? report->m_filename : nullptr,
                                               report ? report->m_lineno : 0)
                       .c_str());
    return 0;
}

} // namespace

ZUVVantorScripts::ZUVVantorScripts(ZUVPlugInEngine *plugIns) : plugIns_(plugIns) {}

ZUVVantorScripts::~ZUVVantorScripts() {
    if (mainScript_) ZUVPlugInEngine_freePlugInInstance(plugIns_, mainScript_);
}

std::string ZUVVantorScripts::errorLine(const char *message, const char *filename, uint32_t zeroBasedLine) {
    std::string file = filename && *filename ? std::filesystem::path(filename).filename().string() : "";
    if (file.empty()) file = "unknown";
    char line[64];
    std::snprintf(line, sizeof line, "%i", int(zeroBasedLine + 1));
    return std::string("JavaScript Error [line: ") + line + ", file: " + file + "]: " + (message ? message : "");
}

void ZUVVantorScripts::enqueue(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(queueMutex_);
    queue_.push_back(std::move(work));
}

void ZUVVantorScripts::drain() {
    if (draining_) return; // inside a script call that serves the run loop: the running drain goes on
    draining_ = true;
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{draining_};
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            if (queue_.empty()) return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            work();
        } catch (const std::exception &e) {
            ZUVCSLogLevel(kZUVLogError, "Event script work failed: %s", e.what());
        }
    }
}

void ZUVVantorScripts::interrupt() {
    std::lock_guard<std::mutex> lock(sleepMutex_);
    interrupted_ = true;
    sleepWake_.notify_all();
}

void ZUVVantorScripts::sleepMilliseconds(double milliseconds) {
    if (!(milliseconds > 0)) return;
    std::unique_lock<std::mutex> lock(sleepMutex_);
    sleepWake_.wait_for(lock, std::chrono::duration<double, std::milli>(std::min(milliseconds, 1e12)),
                        [this] { return interrupted_; });
}

// An event script runs on the event thread: one that runs away is ended before the next event waits long.
uint32_t ZUVVantorScripts::eventTimeLimit() {
    return ZUVJavaScript_timeLimitSetting(ZUVJAVASCRIPT_EVENT_TIME_LIMIT_KEY, kZUVJavaScriptEventTimeLimit);
}

void ZUVVantorScripts::setLoadTimeLimit(ZUVPlugInEntry *instance) {
    ZUVJavaScript_setTimeLimit(
        instance, ZUVJavaScript_timeLimitSetting(ZUVJAVASCRIPT_LOAD_TIME_LIMIT_KEY, kZUVJavaScriptDefaultTimeLimit));
}

ZUVPlugInEntry *ZUVVantorScripts::createInstance() {
    ZUVPlugInEntry *instance = ZUVJavaScript_createInstance(plugIns_);
    if (!instance) return nullptr;
    ZUVJavaScript_setTimeLimit(instance, eventTimeLimit());
    ZUVJavaScript_setUserData(instance, this);
    ZUVJavaScript_setErrorCallback(instance, errorCallback);
    ZUVJavaScript_defineNativeFunction(instance, printNative, "print");
    ZUVJavaScript_defineNativeFunction(instance, sleepNative, "sleep");
    return instance;
}

bool ZUVVantorScripts::loadScript(const std::string &path) {
    if (path.empty()) return false;
    const std::optional<std::string> text = zuv::readFileBytes(path);
    if (!text) {
        ZUVCSLog("Could not load main JavaScript file %s (%s)", path.c_str(), std::strerror(errno));
        return false;
    }
    if (mainScript_) ZUVPlugInEngine_freePlugInInstance(plugIns_, mainScript_);
    mainScript_ = createInstance();
    if (mainScript_) {
        setLoadTimeLimit(mainScript_);
        ZUVJavaScriptValue result = 0;
        ZUVJavaScript_evaluateScript2(mainScript_, text->data(), uint32_t(text->size()), path.c_str(), 1, &result);
        ZUVJavaScript_setTimeLimit(mainScript_, eventTimeLimit());
    }
    return true;
}

void ZUVVantorScripts::loadEvents(const std::string &text) {
    if (mainScript_) return;
    const std::shared_ptr<zuv::Bundle> bundle = zuv::Bundle::main();
    const std::string path = bundle ? bundle->pathForResource(kMainScriptResource, "js") : std::string();
    if (!loadScript(path) || !mainScript_) return;
    ZUVJavaScriptValue result = 0;
    setLoadTimeLimit(mainScript_);
    ZUVJavaScript_executeFunction2(mainScript_, nullptr, kLoadEventsFunction, text.c_str(), &result);
    ZUVJavaScript_setTimeLimit(mainScript_, eventTimeLimit());
}

void ZUVVantorScripts::runScriptEvent(const std::string &text) {
    if (mainScript_) {
        ZUVJavaScriptValue result = 0;
        ZUVJavaScript_evaluateScript2(mainScript_, text.data(), uint32_t(text.size()), nullptr, 0, &result);
        return;
    }
    ZUVPlugInEntry *temporary = createInstance();
    if (!temporary) {
        ZUVCSLogLevel(kZUVLogWarning, "No script interpreter for the event script (%zu bytes)", text.size());
        return;
    }
    ZUVJavaScriptValue result = 0;
    ZUVJavaScript_evaluateScript2(temporary, text.data(), uint32_t(text.size()), nullptr, 0, &result);
    ZUVPlugInEngine_freePlugInInstance(plugIns_, temporary);
}

// ---- the engine's side --------------------------------------------------------------------------

// Work queued before the event thread runs waits for it (configuration starts it).
void ZUVVantor::performScriptWork(std::function<void()> work) {
    if (!scripts_) return;
    if (work) scripts_->enqueue(std::move(work));
    if (eventThread_ && eventThread_->runLoop)
        eventThread_->runLoop->performAsync([this] { scripts_->drain(); }, zuv::RunLoop::CommonModes, this);
}

void ZUVVantor::runScriptEvent(const std::string &text) { scripts_->runScriptEvent(text); }

void ZUVVantor::loadEventScripts(const std::string &text) {
    performScriptWork([this, text] { scripts_->loadEvents(text); });
}

void ZUVVantor::loadMainScriptOfSettings() {
    const std::string path = preferences_->scriptMain();
    if (path.empty()) performScriptWork(nullptr); // only what waited for the thread
    else performScriptWork([this, path] { scripts_->loadScript(path); });
}
