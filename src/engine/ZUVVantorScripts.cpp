// The engine's event scripts on the script interpreter plug-in: the main
// instance, the natives "print" and "sleep", the natives that reach the
// channel's outside devices, the error report and the ordered queue the
// event thread runs. The engine's only unit that sees
// SpiderMonkey's headers.
#include "engine/ZUVVantorScripts.h"

#include "platform/base/RunLoop.h"
#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFileIO.h"
#include "scripting/ZUVJavaScriptAPI.h"
#include "scripting/ZUVJavaScriptRunaway.h"
#include "engine/ZUVVantor.h"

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

// The pointer was stored by createInstance as the instance's user data. The natives that use it
// test it for null, so a context without an engine gets a plain answer instead of a crash.
ZUVVantorScripts *scriptsOf(JSContext *cx) { return static_cast<ZUVVantorScripts *>(ZUVJavaScript_getUserData(cx)); }

// print(...): the arguments as text, separated by blanks, in the engine's log.
bool printNative(JSContext *cx, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    std::string line;
    for (unsigned i = 0; i < args.length(); ++i) {
        // Rooted, because converting a value can run the script's own toString and allocate, and
        // the garbage collector may move or free an unrooted string in between.
        JS::RootedString text(cx, JS::ToString(cx, args[i]));
        JS::UniqueChars bytes = text ? JS_EncodeStringToUTF8(cx, text) : nullptr;
        if (!bytes) return false; // the conversion's exception goes to the script
        if (i) line += ' ';
        line += bytes.get();
    }
    // The text goes through "%s", so a percent sign in a script's output is not read as a format.
    // print("a", 2, true) logs "a 2 true", and print() logs an empty line.
    ZUVCSLog("%s", line.c_str());
    args.rval().setUndefined();
    return true;
}

// Declared ahead because sleepNative hands it to endCallAsRunaway, so that a call ended in a sleep
// is reported like other script errors.
int32_t errorCallback(ZUVPlugInEntry *, const char *message, const ZUVJavaScriptErrorReport *report);

// sleep(ms): waits on the script's thread; tear-down cuts it short. A sleep
// that reaches the call's time limit ends the call as a runaway.
bool sleepNative(JSContext *cx, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    double milliseconds = 0;
    // A missing argument leaves 0, and sleep("abc") gives NaN. Neither is greater than 0, so
    // sleepMilliseconds does not wait for them and only checks the limit.
    if (args.length() > 0 && !JS::ToNumber(cx, args[0], &milliseconds)) return false;
    ZUVVantorScripts *scripts = scriptsOf(cx);
    if (scripts && !scripts->sleepMilliseconds(milliseconds))
        return zuv::javascript::endCallAsRunaway(cx, scripts->callDeadline(), errorCallback);
    args.rval().setUndefined();
    return true;
}

// The argument as text ("" when missing); false with the script's exception.
bool textArgument(JSContext *cx, const JS::CallArgs &args, unsigned index, std::string *text) {
    // Undefined counts as missing, since ToString would turn it into the word "undefined". A null
    // argument is converted and arrives as "null".
    text->clear();
    if (index >= args.length() || args[index].isUndefined()) return true;
    JS::RootedString string(cx, JS::ToString(cx, args[index]));
    JS::UniqueChars bytes = string ? JS_EncodeStringToUTF8(cx, string) : nullptr;
    if (!bytes) return false;
    *text = bytes.get();
    return true;
}

// The argument as a whole number (0 when missing); false with the script's exception.
bool numberArgument(JSContext *cx, const JS::CallArgs &args, unsigned index, int32_t *number) {
    *number = 0;
    // A missing index succeeds without a conversion. ToInt32 truncates and wraps: 2.9 gives 2,
    // "abc" gives 0 and 4294967297 gives 1.
    return index >= args.length() || JS::ToInt32(cx, args[index], number);
}

// A null string means the engine could not allocate it. Returning false then passes the pending
// exception on to the script.
bool returnText(JSContext *cx, const JS::CallArgs &args, const std::string &text) {
    JSString *string = JS_NewStringCopyUTF8N(cx, JS::UTF8Chars(text.data(), text.size()));
    if (!string) return false;
    args.rval().setString(string);
    return true;
}

// openEventDevice(protocol, communication, ipAddress, ipPort, serialPortPath,
// baudRate, dataBits, parity, stopBits): the device's handle (a number from
// 1), or the text of why it could not be opened.
bool openEventDeviceNative(JSContext *cx, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    ZUVVantorEventDevices::Setting setting;
    int32_t port = 0, baud = 0, dataBits = 0, parity = 0, stopBits = 0;
    // The chain stops at the first argument whose conversion throws. Nothing has been opened by
    // then, so the script's exception leaves no device behind.
    if (!numberArgument(cx, args, 0, &setting.protocol) || !numberArgument(cx, args, 1, &setting.communication) ||
        !textArgument(cx, args, 2, &setting.ipAddress) || !numberArgument(cx, args, 3, &port) ||
        !textArgument(cx, args, 4, &setting.serialPortPath) || !numberArgument(cx, args, 5, &baud) ||
        !numberArgument(cx, args, 6, &dataBits) || !numberArgument(cx, args, 7, &parity) ||
        !numberArgument(cx, args, 8, &stopBits))
        return false;
    setting.ipPort = uint32_t(port);
    setting.baudRate = uint32_t(baud);
    setting.dataBits = uint32_t(dataBits);
    setting.parity = uint32_t(parity);
    setting.stopBits = uint32_t(stopBits);
    ZUVVantorScripts *scripts = scriptsOf(cx);
    // This text stands only when there is no engine to ask, as open() is given the string for its
    // own reason. Zero marks the failure, and a script tells the outcomes apart by type: a number
    // is a handle, a string is a reason.
    std::string reason = "no engine";
    const int32_t handle = scripts ? scripts->eventDevices().open(setting, &reason) : 0;
    if (handle == 0) return returnText(cx, args, reason);
    args.rval().setInt32(handle);
    return true;
}

// The opened device of the handle in the first argument, or null with the reason.
ZUVVantorEventDevices::Device *deviceArgument(JSContext *cx, const JS::CallArgs &args, std::string *reason, bool *ok) {
    // Two kinds of failure leave here. With *ok false an exception is pending and the native must
    // return false; with *ok true and a null device the native returns the reason as ordinary
    // text.
    int32_t handle = 0;
    *ok = numberArgument(cx, args, 0, &handle);
    ZUVVantorScripts *scripts = scriptsOf(cx);
    ZUVVantorEventDevices::Device *device = *ok && scripts ? scripts->eventDevices().device(handle) : nullptr;
    if (!device) *reason = "no such device";
    return device;
}

// eventDeviceSwitchVideo(handle, input, output, transition): "" when done, else why not.
bool eventDeviceSwitchVideoNative(JSContext *cx, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    std::string reason;
    bool ok = true;
    ZUVVantorEventDevices::Device *device = deviceArgument(cx, args, &reason, &ok);
    int32_t input = 0, output = 0;
    // The other arguments are converted even when the device is unknown, so an exception from a
    // conversion takes precedence over "no such device".
    if (!ok || !numberArgument(cx, args, 1, &input) || !numberArgument(cx, args, 2, &output)) return false;
    // ToBoolean cannot fail and needs no error path. A missing argument means false, while any
    // non-empty string, "false" included, means true.
    const bool transition = args.length() > 3 && JS::ToBoolean(args[3]);
    // Success clears the string, so the script gets "" whatever the call wrote into it. Without a
    // device the reason from deviceArgument is left as it is.
    if (device && !ZUV_FAILED(device->switchVideo(input, output, transition, &reason))) reason.clear();
    return returnText(cx, args, reason);
}

// eventDeviceSetOutput(handle, index, high): "" when done, else why not.
bool eventDeviceSetOutputNative(JSContext *cx, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    std::string reason;
    bool ok = true;
    ZUVVantorEventDevices::Device *device = deviceArgument(cx, args, &reason, &ok);
    int32_t index = 0;
    if (!ok || !numberArgument(cx, args, 1, &index)) return false;
    const bool high = args.length() > 2 && JS::ToBoolean(args[2]);
    if (device && !ZUV_FAILED(device->setOutput(index, high, &reason))) reason.clear();
    return returnText(cx, args, reason);
}

// closeEventDevices(): closes every opened device.
bool closeEventDevicesNative(JSContext *cx, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    // Replacing the main script in loadScript closes no devices, so a script that is loaded again
    // can call this to drop those its predecessor opened.
    if (ZUVVantorScripts *scripts = scriptsOf(cx)) scripts->eventDevices().closeAll();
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

ZUVVantorScripts::ZUVVantorScripts(ZUVPlugInEngine *plugIns) : plugIns_(plugIns), eventDevices_(plugIns) {}

// The instance goes before the devices, so no script that could call the device natives is left
// while they are being closed.
ZUVVantorScripts::~ZUVVantorScripts() {
    if (mainScript_) ZUVPlugInEngine_freePlugInInstance(plugIns_, mainScript_);
    eventDevices_.closeAll();
}

// For example, ("x is not defined", "/a/b/main.js", 4) gives "JavaScript Error [line: 5, file:
// main.js]: x is not defined". A null or empty name, or a path ending in a slash, has no last
// component and becomes "unknown".
std::string ZUVVantorScripts::errorLine(const char *message, const char *filename, uint32_t zeroBasedLine) {
    std::string file = filename && *filename ? std::filesystem::path(filename).filename().string() : "";
    if (file.empty()) file = "unknown";
    char line[64];
    std::snprintf(line, sizeof line, "%i", int(zeroBasedLine + 1));
    return std::string("JavaScript Error [line: ") + line + ", file: " + file + "]: " + (message ? message : "");
}

// Only stores the work and wakes nobody. ZUVVantor::performScriptWork posts the drain that runs
// it.
void ZUVVantorScripts::enqueue(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(queueMutex_);
    queue_.push_back(std::move(work));
}

void ZUVVantorScripts::drain() {
    if (draining_) return; // inside a script call that serves the run loop: the running drain goes on
    draining_ = true;
    // Clears the flag on every way out, also when something the catch below does not cover leaves
    // the loop. A flag left set would turn each later drain into a no-op and stall the queue.
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{draining_};
    for (;;) {
        std::function<void()> work;
        {
            // The lock covers only taking the item out. The work runs without it and may therefore
            // enqueue more, which this same loop picks up in its next round.
            std::lock_guard<std::mutex> lock(queueMutex_);
            if (queue_.empty()) return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            // The item has already left the queue, so one that throws is logged and not run again,
            // and those behind it still get their turn.
            work();
        } catch (const std::exception &e) {
            ZUVCSLogLevel(kZUVLogError, "Event script work failed: %s", e.what());
        }
    }
}

void ZUVVantorScripts::interrupt() {
    std::lock_guard<std::mutex> lock(sleepMutex_);
    // Set under the mutex the sleeper waits with, so the wake-up cannot fall between its test and
    // its wait. Nothing resets it, so later sleeps return at once too.
    interrupted_ = true;
    sleepWake_.notify_all();
}

// With 5 s left to the call, a sleep of 2000 ends on its own time and returns true. One of 10000
// wakes at the limit and returns false. An interrupted sleep returns true, as it is not a runaway.
bool ZUVVantorScripts::sleepMilliseconds(double milliseconds) {
    using Clock = zuv::javascript::CallDeadline::Clock;
    const Clock::time_point limit = callDeadline_.end();
    std::unique_lock<std::mutex> lock(sleepMutex_);
    if (interrupted_) return true;
    if (milliseconds > 0) {
        // The cap of 1e12 ms, about 31 years, keeps the conversion to clock ticks from
        // overflowing, also when a script asks for Infinity.
        const Clock::time_point asked =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double, std::milli>(std::min(milliseconds, 1e12)));
        if (sleepWake_.wait_until(lock, std::min(asked, limit), [this] { return interrupted_; })) return true;
        // The sleep was meant to end within the limit, so a late wake-up of the thread is not held
        // against the script here.
        if (asked <= limit) return true;
    }
    // Sleeps of zero or less, and NaN, come straight here. A loop around sleep(0) is thereby ended
    // too once the limit has passed.
    return !callDeadline_.passed();
}

// An event script runs on the event thread: one that runs away is ended before the next event waits long.
uint32_t ZUVVantorScripts::eventTimeLimit() {
    return ZUVJavaScript_timeLimitSetting(ZUVJAVASCRIPT_EVENT_TIME_LIMIT_KEY, kZUVJavaScriptEventTimeLimit);
}

uint32_t ZUVVantorScripts::loadTimeLimit() {
    return ZUVJavaScript_timeLimitSetting(ZUVJAVASCRIPT_LOAD_TIME_LIMIT_KEY, kZUVJavaScriptDefaultTimeLimit);
}

// Two guards get the same limit: the interpreter's own for running code, and callDeadline_ for
// natives such as sleep that wait outside the interpreter. The limit is set anew for each call,
// since loading and events use different ones.
void ZUVVantorScripts::limitedCall(ZUVPlugInEntry *instance, uint32_t milliseconds, const std::function<void()> &call) {
    ZUVJavaScript_setTimeLimit(instance, milliseconds);
    const zuv::javascript::CallDeadline::Scope scope(callDeadline_, milliseconds);
    call();
}

// The caller owns the instance and frees it through the plug-in engine. Natives belong to one
// instance, so a new native has to be defined here to exist in the main script and in the
// short-lived ones alike.
ZUVPlugInEntry *ZUVVantorScripts::createInstance() {
    ZUVPlugInEntry *instance = ZUVJavaScript_createInstance(plugIns_);
    if (!instance) return nullptr;
    ZUVJavaScript_setUserData(instance, this);
    ZUVJavaScript_setErrorCallback(instance, errorCallback);
    ZUVJavaScript_defineNativeFunction(instance, printNative, "print");
    ZUVJavaScript_defineNativeFunction(instance, sleepNative, "sleep");
    ZUVJavaScript_defineNativeFunction(instance, openEventDeviceNative, "openEventDevice");
    ZUVJavaScript_defineNativeFunction(instance, eventDeviceSwitchVideoNative, "eventDeviceSwitchVideo");
    ZUVJavaScript_defineNativeFunction(instance, eventDeviceSetOutputNative, "eventDeviceSetOutput");
    ZUVJavaScript_defineNativeFunction(instance, closeEventDevicesNative, "closeEventDevices");
    return instance;
}

bool ZUVVantorScripts::loadScript(const std::string &path) {
    if (path.empty()) return false;
    // Read before the old instance is touched, so an unreadable file leaves the current main
    // script running.
    const std::optional<std::string> text = zuv::readFileBytes(path);
    if (!text) {
        ZUVCSLog("Could not load main JavaScript file %s (%s)", path.c_str(), std::strerror(errno));
        return false;
    }
    // The old script's globals go with its instance. If no new one can be made, mainScript_ is
    // null and events run in instances of their own.
    if (mainScript_) ZUVPlugInEngine_freePlugInInstance(plugIns_, mainScript_);
    mainScript_ = createInstance();
    if (mainScript_)
        limitedCall(mainScript_, loadTimeLimit(), [&] {
            ZUVJavaScriptValue result = 0;
            // Script errors are reported through the error callback. The result is not looked at,
            // so a script that fails part-way still becomes the main script.
            ZUVJavaScript_evaluateScript2(mainScript_, text->data(), uint32_t(text->size()), path.c_str(), 1, &result);
        });
    return true;
}

void ZUVVantorScripts::loadEvents(const std::string &text) {
    if (mainScript_) return;
    const std::shared_ptr<zuv::Bundle> bundle = zuv::Bundle::main();
    const std::string path = bundle ? bundle->pathForResource(kMainScriptResource, "js") : std::string();
    // Both tests are needed, because loadScript also returns true when the file was read but no
    // instance could be made. A missing bundle or resource gives an empty path, which loadScript
    // refuses.
    if (!loadScript(path) || !mainScript_) return;
    limitedCall(mainScript_, loadTimeLimit(), [&] {
        ZUVJavaScriptValue result = 0;
        ZUVJavaScript_executeFunction2(mainScript_, nullptr, kLoadEventsFunction, text.c_str(), &result);
    });
}

void ZUVVantorScripts::runScriptEvent(const std::string &text) {
    // In the main instance, globals set by one event script are there for the next. In an instance
    // of its own they end with the evaluation.
    ZUVPlugInEntry *instance = mainScript_ ? mainScript_ : createInstance();
    if (!instance) {
        ZUVCSLogLevel(kZUVLogWarning, "No script interpreter for the event script (%zu bytes)", text.size());
        return;
    }
    limitedCall(instance, eventTimeLimit(), [&] {
        ZUVJavaScriptValue result = 0;
        ZUVJavaScript_evaluateScript2(instance, text.data(), uint32_t(text.size()), nullptr, 0, &result);
    });
    if (instance != mainScript_) ZUVPlugInEngine_freePlugInInstance(plugIns_, instance);
}

// ---- the engine's side --------------------------------------------------------------------------

// Work queued before the event thread runs waits for it (configuration starts it).
void ZUVVantor::performScriptWork(std::function<void()> work) {
    if (!scripts_) return;
    if (work) scripts_->enqueue(std::move(work));
    // Each call posts a drain, but the first to run may empty the whole queue; the others then
    // find nothing and return. Work queued before the thread existed is run by the first drain
    // posted afterwards.
    if (eventThread() && eventThread()->runLoop)
        eventThread()->runLoop->performAsync([this] { scripts_->drain(); }, zuv::RunLoop::CommonModes, this);
}

void ZUVVantor::runScriptEvent(const std::string &text) { scripts_->runScriptEvent(text); }

void ZUVVantor::loadEventScripts(const std::string &text) {
    // The text is captured by value, because the work runs later on the event thread, when the
    // caller's string may be gone.
    performScriptWork([this, text] { scripts_->loadEvents(text); });
}

void ZUVVantor::loadMainScriptOfSettings() {
    const std::string path = preferences_->scriptMain();
    if (path.empty()) performScriptWork(nullptr); // only what waited for the thread
    else performScriptWork([this, path] { scripts_->loadScript(path); });
}
