/*
 * Runs a folder's composition.js in a JavaScript plugin instance and ties it to playout. The
 * constructor compiles and runs the script and looks up its render and onUIEvent functions;
 * renderForFramerate and setInput then call these with property objects that are made once and
 * refilled. In the other direction the script calls the natives, which reach movies, audio streams
 * and the delegate. Movies, streams and the current frame are shared under stateLock_, error texts
 * under errorLock_. Set-up calls run under the load time limit, render and event calls under one
 * derived from the frame period.
 */
#include "preview/ZUVScriptGraphic.h"

#include "platform/media/ZUVAudioFormat.h"
#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFileIO.h"
#include "preview/ZUVFrame.h"
#include "scripting/ZUVJavaScriptBlock.h"
#include "preview/ZUVVideoController.h"

#include <jsapi.h>
#include <js/ArrayBuffer.h>
#include <js/CallArgs.h>
#include <js/Conversions.h>
#include <js/PropertyAndElement.h>
#include <js/experimental/TypedData.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

using zuv::javascript::Block;
using zuv::javascript::failed;
using zuv::javascript::setSlot;

namespace {

// The constructor reads this to install the profiling hook, so switching it on affects only
// graphics made afterwards. afterPlayoutAtFrame reads it again before it saves a profile.
std::atomic<bool> profilingEnabled{false};
std::mutex presenterLock;
ZUVScriptAlertPresenter alertPresenter;

// makeScriptObjects defines these names with the value null on the object given to render.
// renderForFramerate then fills in m_frameIndex, m_field and m_videoTexture before each call.
const char *const kRenderProperties[] = {"m_frameIndex",      "m_field",       "m_videoTexture", "m_frameWidth",
                                         "m_frameHeight",     "m_frameBytesPerRow", "m_frameFormat", "m_framePtr"};
const char *const kEventProperties[] = {"m_key", "m_type", "m_value", "m_red", "m_green",
                                        "m_blue", "m_alpha", "m_x", "m_y"};
const char *const kMovieProperties[] = {"m_videoTexture", "m_pixelsWide", "m_pixelsHigh", "m_width",
                                        "m_height",       "m_textureTarget", "m_textureFormat"};
const char *const kScheduleProperties[] = {"m_currentName",     "m_nextNames",        "m_elapsedTime",
                                           "m_remainingTime",   "m_currentDuration",  "m_percentageElapsed",
                                           "m_valid"};
// Indexed by the attribute's type number in setInput, so the order must follow the
// ZUVProjectAttributeType values. Inserting a name in the middle would give the script wrong types
// for the ones after it.
const char *const kTypeNames[] = {"string", "int",   "double", "bool",   "index",   "dict",
                                  "array",  "timecode", "color", "button", "touchpad"};

// The monotonic clock does not jump when the wall clock is set, so the difference of two readings
// in profileHook is a true duration.
uint64_t nowNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

ZUVJavaScriptArgument typed(uint32_t type, uint64_t bits, uint32_t length = 0) {
    ZUVJavaScriptArgument a{};
    a.m_type = type;
    a.m_length = length;
    a.m_value = bits;
    return a;
}
// Copies the four bytes into zeroed bits instead of converting the number, so there is no sign
// extension: on a little-endian machine -1 becomes 0x00000000FFFFFFFF.
ZUVJavaScriptArgument int32Argument(int32_t value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    return typed(kZUVJavaScriptArgInt32, bits);
}
ZUVJavaScriptArgument doubleArgument(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    return typed(kZUVJavaScriptArgDouble, bits);
}
// Only the pointer to the characters is stored. The string must therefore outlive the script call,
// so pass a member or a caller's variable and not a temporary.
ZUVJavaScriptArgument stringArgument(const std::string &text) {
    return typed(kZUVJavaScriptArgString, uint64_t(uintptr_t(text.c_str())), uint32_t(text.size()));
}

bool setProperty(JSContext *cx, JSObject *object, const char *name, JS::HandleValue value) {
    // Setting a property can run script code and the garbage collector, so the object is rooted
    // for the time of the call.
    JS::RootedObject o(cx, object);
    return JS_SetProperty(cx, o, name, value);
}
bool setNumber(JSContext *cx, JSObject *object, const char *name, double number) {
    JS::RootedValue v(cx, JS::NumberValue(number));
    return setProperty(cx, object, name, v);
}
bool setString(JSContext *cx, JSObject *object, const char *name, const std::string &text) {
    JSString *s = JS_NewStringCopyUTF8N(cx, JS::UTF8Chars(text.data(), text.size()));
    if (!s) return false;
    JS::RootedValue v(cx, JS::StringValue(s));
    return setProperty(cx, object, name, v);
}
bool setBool(JSContext *cx, JSObject *object, const char *name, bool b) {
    JS::RootedValue v(cx, JS::BooleanValue(b));
    return setProperty(cx, object, name, v);
}

// The native's arguments by the letters s, i, d, b.
bool argString(JSContext *cx, const JS::CallArgs &args, unsigned i, std::string *out) {
    // A missing argument reads as undefined and so arrives as the text "undefined". The conversion
    // can run the script's own toString and fail, which makes the native fail.
    JS::RootedString s(cx, JS::ToString(cx, args.get(i)));
    if (!s) return false;
    JS::UniqueChars bytes = JS_EncodeStringToUTF8(cx, s);
    if (!bytes) return false;
    *out = bytes.get();
    return true;
}
bool argInt(JSContext *cx, const JS::CallArgs &args, unsigned i, int32_t *out) {
    // Follows JavaScript's integer rules: a missing argument or NaN gives 0, fractions are cut
    // off, and large numbers wrap, so 4294967297 becomes 1.
    return JS::ToInt32(cx, args.get(i), out);
}
bool argDouble(JSContext *cx, const JS::CallArgs &args, unsigned i, double *out) {
    // Unlike argInt, a missing argument gives NaN here and not 0.
    return JS::ToNumber(cx, args.get(i), out);
}
bool argBool(const JS::CallArgs &args, unsigned i) {
    return JS::ToBoolean(args.get(i));
}

std::string valueText(JSContext *cx, JS::HandleValue value) {
    JS::RootedString s(cx, JS::ToString(cx, value));
    if (!s) return {};
    JS::UniqueChars bytes = JS_EncodeStringToUTF8(cx, s);
    return bytes ? std::string(bytes.get()) : std::string();
}

std::string withoutTrailingSlashes(std::string path) {
    // "/a/b//" becomes "/a/b", while "/" alone stays as it is. A slash left at the end would give
    // the script path a double slash and the profile file a name without the folder's own.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

// ---- the natives ---------------------------------------------------------------------------
struct ZUVScriptGraphic::Native {
    static ZUVScriptGraphic *graphic(JSContext *cx) {
        // The constructor stores this pointer as the instance's user data, which is how a static
        // native finds its graphic.
        return static_cast<ZUVScriptGraphic *>(ZUVJavaScript_getUserData(cx));
    }
// Each native starts with this: the result is preset to undefined, so a native that only returns
// true hands undefined to the script. Returning false reports the call as failed.
#define ZUV_NATIVE_PROLOGUE                                                                                  \
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);                                                        \
    args.rval().setUndefined();                                                                              \
    ZUVScriptGraphic *g = graphic(cx);                                                                       \
    if (!g) return false

    static bool getAppBundlePath(JSContext *cx, unsigned argc, JS::Value *vp) {
        ZUV_NATIVE_PROLOGUE;
        const auto bundle = zuv::Bundle::main();
        const std::string path = bundle ? bundle->path() : std::string();
        JSString *s = JS_NewStringCopyUTF8N(cx, JS::UTF8Chars(path.data(), path.size()));
        if (!s) return false;
        args.rval().setString(s);
        return true;
    }

    static bool jsNativeShowAlert(JSContext *cx, unsigned argc, JS::Value *vp) {
        ZUV_NATIVE_PROLOGUE;
        ZUVScriptAlert alert;
        // The order is the script's argument order: arguments 0 to 4 are these texts and argument
        // 5 is the icon type.
        std::string *texts[] = {&alert.message, &alert.defaultButton, &alert.alternateButton, &alert.otherButton,
                                &alert.informativeText};
        for (unsigned i = 0; i < 5; ++i) {
            if (!argString(cx, args, i, texts[i])) return false;
            // A script passes null for a button it does not want, and the conversion to a string
            // makes "null" of it. Clearing it leaves an empty text; a real text "null" is cleared
            // too.
            if (*texts[i] == "null") texts[i]->clear();
        }
        if (!argInt(cx, args, 5, &alert.iconType)) return false;
        ZUVScriptAlertPresenter presenter;
        {
            // The presenter is copied so that the lock is free again while it runs. An open alert
            // would otherwise block setAlertPresenter and the alerts of other graphics.
            std::lock_guard lock(presenterLock);
            presenter = alertPresenter;
        }
        // The answer when no presenter is set; the alert then only goes to the log.
        int32_t result = 1;
        if (presenter) {
            // Waiting for a person's answer is not the script's time.
            const zuv::javascript::TimeLimitPause answering(g->scriptPlugin_);
            result = presenter(alert);
        } else {
            ZUVCSLog("Script graphic alert: %s %s", alert.message.c_str(), alert.informativeText.c_str());
        }
        args.rval().setInt32(result);
        return true;
    }

    static bool getAudioOutputDevice(JSContext *cx, unsigned argc, JS::Value *vp) {
        ZUV_NATIVE_PROLOGUE;
        const auto device = g->delegate_ ? g->delegate_->scriptGraphicGetAudioOutputDevice(g) : nullptr;
        args.rval().setNumber(double(device ? device->deviceID() : 0));
        return true;
    }

    static bool getAudioOutputDeviceUID(JSContext *cx, unsigned argc, JS::Value *vp) {
        ZUV_NATIVE_PROLOGUE;
        const auto device = g->delegate_ ? g->delegate_->scriptGraphicGetAudioOutputDevice(g) : nullptr;
        const std::string uid = device ? device->deviceUID() : std::string();
        JSString *s = JS_NewStringCopyUTF8N(cx, JS::UTF8Chars(uid.data(), uid.size()));
        if (!s) return false;
        args.rval().setString(s);
        return true;
    }

    static bool jsNativeSetInputPort(JSContext *cx, unsigned argc, JS::Value *vp) {
        ZUV_NATIVE_PROLOGUE;
        std::string key;
        if (!argString(cx, args, 0, &key)) return false;
        const auto attribute = g->delegate_ ? g->delegate_->scriptGraphicAttributeForKey(g, key) : nullptr;
        if (!attribute) return false;
        // The new value is set on the copy and goes to the delegate only after the arguments have
        // converted, so a conversion that fails halfway reports no change.
        const auto changed = attribute->copy();
        switch (changed->type()) {
        case ZUVProjectAttributeTypeString: {
            std::string text;
            if (!argString(cx, args, 1, &text)) return false;
            changed->setStringValue(text);
            break;
        }
        case ZUVProjectAttributeTypeInteger:
        case ZUVProjectAttributeTypeIndex: {
            int32_t value = 0;
            if (!argInt(cx, args, 1, &value)) return false;
            if (changed->type() == ZUVProjectAttributeTypeIndex)
                changed->setIndexValue(uint32_t(value));
            else
                changed->setIntegerValue(value);
            break;
        }
        case ZUVProjectAttributeTypeDouble: {
            double value = 0;
            if (!argDouble(cx, args, 1, &value)) return false;
            changed->setDoubleValue(value);
            break;
        }
        case ZUVProjectAttributeTypeBool:
            changed->setBoolValue(argBool(args, 1));
            break;
        case ZUVProjectAttributeTypeColor: {
            double c[4] = {};
            // Argument 0 is the key, so the four colour components are arguments 1 to 4.
            for (unsigned i = 0; i < 4; ++i)
                if (!argDouble(cx, args, 1 + i, &c[i])) return false;
            changed->setColorValue(zuv::Color::rgb(float(c[0]), float(c[1]), float(c[2]), float(c[3])));
            break;
        }
        case ZUVProjectAttributeTypeTouchpad: {
            double x = 0, y = 0;
            if (!argDouble(cx, args, 1, &x) || !argDouble(cx, args, 2, &y)) return false;
            changed->setTouchpadXValue(x);
            changed->setTouchpadYValue(y);
            break;
        }
        // Types without a case above, such as a button, cannot be set by the script and fail the
        // native.
        default:
            return false;
        }
        g->delegate_->scriptGraphicChangedAttribute(g, changed, key);
        return true;
    }

    static bool jsNativeStoppedOnFrame(JSContext *cx, unsigned argc, JS::Value *vp) {
        ZUV_NATIVE_PROLOGUE;
        int32_t frame = 0;
        if (!argInt(cx, args, 0, &frame)) return false;
        g->stoppedOnFrame(frame);
        return true;
    }

    static bool jsNativeCreateMovie(JSContext *cx, unsigned argc, JS::Value *vp) {
        ZUV_NATIVE_PROLOGUE;
        std::string path;
        if (!argString(cx, args, 0, &path)) return false;
        // Opening the movie waits for its decoder to start and cue.
        const zuv::javascript::TimeLimitPause opening(g->scriptPlugin_);
        return g->createMovieAtPath(cx, path, args.rval().address());
    }

    static bool releaseMovie(JSContext *cx, unsigned argc, JS::Value *vp) {
        ZUV_NATIVE_PROLOGUE;
        int32_t movie = 0;
        return argInt(cx, args, 0, &movie); // movies stay open until the graphic is released
    }

    static std::shared_ptr<ZUVVideoController> movie(ZUVScriptGraphic *g, int32_t number) {
        // Movie numbers start at 1, as createMovieAtPath reports them in m_index: number 1 is slot
        // 0. Callers hold stateLock_ while they look up and use the controller.
        if (number < 1 || number > int32_t(kSlots)) return nullptr;
        return g->videoControllers_[number - 1];
    }

    static bool jsNativeGetMovieFrame(JSContext *cx, unsigned argc, JS::Value *vp) {
        ZUV_NATIVE_PROLOGUE;
        int32_t number = 0;
        if (!argInt(cx, args, 0, &number)) return false;
        std::lock_guard lock(g->stateLock_);
        const auto controller = movie(g, number);
        // Without such a movie, a current frame or a video slot for the movie, the script gets
        // undefined and no error.
        if (!controller || !g->currentFrame_) return true;
        VideoFrameSlot *slot = g->currentFrame_->videoFrameForController(controller.get());
        if (!slot) return true;
        controller->updateRenderAttributes(g->renderAttributes_, slot, g->frameIndex_.load());
        // One object serves all movies. A script that needs the values of two movies must read
        // those of the first before it asks for the second, because the next call overwrites them.
        JSObject *object = g->movieProperties_.object;
        const auto integer = [&](const char *key) {
            // An attribute that is not there counts as 0.
            const zuv::Value *v = g->renderAttributes_.find(key);
            return double(int32_t(v ? v->toInteger() : 0));
        };
        if (!setNumber(cx, object, "m_videoTexture", integer("texture")) ||
            !setNumber(cx, object, "m_width", integer("textureWidth")) ||
            !setNumber(cx, object, "m_height", integer("textureHeight")) ||
            !setNumber(cx, object, "m_textureTarget", integer("textureTarget")) ||
            !setNumber(cx, object, "m_textureFormat", integer("textureFormat")))
            return false;
        args.rval().setObject(*object);
        return true;
    }

    static bool setMovieLooped(JSContext *cx, unsigned argc, JS::Value *vp) {
        ZUV_NATIVE_PROLOGUE;
        int32_t number = 0;
        if (!argInt(cx, args, 0, &number)) return false;
        const bool looped = argBool(args, 1);
        std::lock_guard lock(g->stateLock_);
        const auto controller = movie(g, number);
        if (controller) controller->setLooped(looped);
        // Tells the script whether the number named an open movie.
        args.rval().setBoolean(controller != nullptr);
        return true;
    }

    static bool getVideoPipelineFrames(JSContext *cx, unsigned argc, JS::Value *vp) {
        ZUV_NATIVE_PROLOGUE;
        args.rval().setNumber(double(g->delegate_ ? g->delegate_->scriptGraphicGetVideoPipelineFrames(g) : 0));
        return true;
    }

    static bool jsNativeCreateAudioStream(JSContext *cx, unsigned argc, JS::Value *vp) {
        ZUV_NATIVE_PROLOGUE;
        int32_t rate = 0, bits = 0, channels = 0, format = 0;
        if (!argInt(cx, args, 0, &rate) || !argInt(cx, args, 1, &bits) || !argInt(cx, args, 2, &channels) ||
            !argInt(cx, args, 3, &format))
            return false;
        const bool autoStart = argBool(args, 4);
        ZUVAudioStreamDescription description{};
        description.sampleRate = double(rate);
        description.formatID = ZUV_FOURCC('l', 'p', 'c', 'm');
        // The script's format number picks the flags: 1 gives 14, and a number outside 0 to 3
        // gives 8.
        static const uint32_t flags[] = {9, 14, 12, 10};
        description.formatFlags = format >= 0 && format < 4 ? flags[format] : 8;
        // For 16 bits and 2 channels this is 2 x 2 = 4 bytes. A packet holds a single frame, so
        // the packet size is the same, and fillAudioStreamWithIndex later measures the script's
        // data by it.
        description.bytesPerFrame = uint32_t(bits / 8) * uint32_t(channels);
        description.bytesPerPacket = description.bytesPerFrame;
        description.framesPerPacket = 1;
        description.channelsPerFrame = uint32_t(channels);
        description.bitsPerChannel = uint32_t(bits);
        std::lock_guard lock(g->stateLock_);
        // 0 tells the script that no stream was made, which is why stream numbers start at 1.
        args.rval().setInt32(0);
        for (uint32_t slot = 0; slot < kSlots; ++slot) {
            // Looks for the first free slot and asks the delegate once for it; the break below
            // ends the search whether or not a converter came back.
            if (g->audioStreams_[slot].converter) continue;
            auto converter =
                g->delegate_ ? g->delegate_->scriptGraphicCreateAudioStreamWithDescription(g, description) : nullptr;
            if (converter) {
                g->audioStreams_[slot] = {std::move(converter), autoStart, false, description.bytesPerFrame};
                args.rval().setInt32(int32_t(slot + 1));
            }
            break;
        }
        return true;
    }

    // Stream numbers 1 to 32; anything else fails the native.
    static bool streamSlot(JSContext *cx, const JS::CallArgs &args, uint32_t *out) {
        int32_t number = 0;
        // The range test comes before the subtraction, so the slot handed on is a valid index into
        // audioStreams_.
        if (!argInt(cx, args, 0, &number) || number < 1 || number > int32_t(kSlots)) return false;
        *out = uint32_t(number - 1);
        return true;
    }

    static bool jsNativeFillAudioStream(JSContext *cx, unsigned argc, JS::Value *vp) {
        ZUV_NATIVE_PROLOGUE;
        uint32_t slot = 0;
        int32_t count = 0;
        // A negative count must stop here, because it is later converted to an unsigned size and
        // would become huge.
        if (!streamSlot(cx, args, &slot) || !argInt(cx, args, 2, &count) || count < 0) return false;
        if (!args.get(1).isObject()) return false;
        JS::RootedObject samples(cx, &args.get(1).toObject());
        return g->fillAudioStreamWithIndex(slot, samples, count);
    }

    static bool startAudioStream(JSContext *cx, unsigned argc, JS::Value *vp) {
        ZUV_NATIVE_PROLOGUE;
        uint32_t slot = 0;
        if (!streamSlot(cx, args, &slot)) return false;
        g->startAudioStream(slot, true);
        return true;
    }

    static bool stopAudioStream(JSContext *cx, unsigned argc, JS::Value *vp) {
        ZUV_NATIVE_PROLOGUE;
        uint32_t slot = 0;
        if (!streamSlot(cx, args, &slot)) return false;
        g->startAudioStream(slot, false);
        return true;
    }

    static bool releaseAudioStream(JSContext *cx, unsigned argc, JS::Value *vp) {
        ZUV_NATIVE_PROLOGUE;
        uint32_t slot = 0;
        if (!streamSlot(cx, args, &slot)) return false;
        g->releaseAudioStream(slot);
        return true;
    }

    static bool jsNativeSetVolume(JSContext *cx, unsigned argc, JS::Value *vp) {
        ZUV_NATIVE_PROLOGUE;
        double volume = 0, seconds = 0;
        if (!argDouble(cx, args, 0, &volume) || !argDouble(cx, args, 1, &seconds)) return false;
        // Without a delegate, or without a controller for track "v0", the call succeeds and
        // changes nothing.
        if (!g->delegate_) return true;
        if (auto controller = g->delegate_->scriptGraphicVideoControllerForTrack(g, "v0"))
            g->delegate_->scriptGraphicAddAudioEvent(
                g, ZUVAudioEvent::audioFadeEventToVolume(float(volume), float(seconds), std::move(controller)));
        return true;
    }

    static bool jsNativeGetTimeUntilFrameOutput(JSContext *cx, unsigned argc, JS::Value *vp) {
        ZUV_NATIVE_PROLOGUE;
        // This 0 remains the answer when there is no delegate, no current frame or nothing to wait
        // for.
        args.rval().setInt32(0);
        const auto master = g->delegate_ ? g->delegate_->scriptGraphicGetMasterTimecode(g) : nullptr;
        const auto output = g->currentTimecode();
        // Only an output frame still ahead of the master clock waits.
        if (master && output && master->compareToTimecode(*output) > 0)
            if (const auto difference = ZUVProjectTimecode::timecodeSubtracting(*master, *output, true, true))
                args.rval().setInt32(int32_t(difference->framesSinceMidnight()));
        return true;
    }

    static bool jsNativeGetBroadcastTimecode(JSContext *cx, unsigned argc, JS::Value *vp) {
        ZUV_NATIVE_PROLOGUE;
        args.rval().setInt32(g->delegate_ ? g->delegate_->broadcastTimecode() : 0);
        return true;
    }

    static bool jsNativeSetBroadcastTimecode(JSContext *cx, unsigned argc, JS::Value *vp) {
        ZUV_NATIVE_PROLOGUE;
        int32_t mode = 0;
        if (!argInt(cx, args, 0, &mode)) return false;
        if (g->delegate_) g->delegate_->setBroadcastTimecode(mode);
        return true;
    }

    static bool jsNativeGetScheduleInformation(JSContext *cx, unsigned argc, JS::Value *vp) {
        ZUV_NATIVE_PROLOGUE;
        return g->getScheduleInformation(cx, args.rval().address());
    }
#undef ZUV_NATIVE_PROLOGUE
};

// ---- loading and release ---------------------------------------------------------------------
void ZUVScriptGraphic::setJavaScriptProfilingEnabled(bool enabled) {
    profilingEnabled = enabled;
}
bool ZUVScriptGraphic::javaScriptProfilingEnabled() {
    return profilingEnabled.load();
}
void ZUVScriptGraphic::setAlertPresenter(ZUVScriptAlertPresenter presenter) {
    // Under the same lock as the copy in the alert native, so an alert sees either the old
    // presenter or the new one in full.
    std::lock_guard lock(presenterLock);
    alertPresenter = std::move(presenter);
}

// A step that fails returns early without an exception, and the members after it keep their
// initial values. The other methods test scriptPlugin_, script_ or renderFunction_ for that
// reason, so a graphic without a composition.js can be constructed and does nothing.
ZUVScriptGraphic::ZUVScriptGraphic(const std::string &folder, ZUVCendroRenderProtocol *renderContext,
                                   ZUVPlugInEngine *engine)
    : engine_(engine), renderContext_(renderContext), folder_(withoutTrailingSlashes(folder)) {
    const std::string path = folder_ + "/composition.js";
    const std::optional<std::string> text = zuv::readFileBytes(path);
    if (!text) {
        ZUVCSLog("Error: could not load script graphic at %s", folder_.c_str());
        return;
    }
    scriptPlugin_ = ZUVJavaScript_createInstanceWithSize(engine_, kInstanceSize);
    if (!scriptPlugin_) return;
    // Must come before the natives are defined and the script runs, since both the natives and
    // errorCallback find the graphic through the user data.
    ZUVJavaScript_setUserData(scriptPlugin_, this);
    jsContext_ = ZUVJavaScript_getContext(scriptPlugin_);
    ZUVJavaScript_setErrorCallback(scriptPlugin_, errorCallback);
    ZUVJavaScript_defineNativeFunction(scriptPlugin_, Native::getAppBundlePath, "getAppBundlePath");
    ZUVJavaScript_defineNativeFunction(scriptPlugin_, Native::jsNativeShowAlert, "showAlert");
    ZUVJavaScript_defineNativeFunction(scriptPlugin_, Native::getAudioOutputDevice, "getAudioOutputDevice");
    ZUVJavaScript_defineNativeFunction(scriptPlugin_, Native::getAudioOutputDeviceUID, "getAudioOutputDeviceUID");
    // Without a render context the script has only the four natives above, and the property
    // objects are not made. objectsRooted_ is then not set, which keeps renderForFramerate and
    // setInput from calling the script.
    if (renderContext_) {
        if (profilingEnabled) {
            uint64_t debugContext = 0, fresh = 0;
            // The hook is set only if debugging could be enabled, and profiling_ is true only if
            // both worked. afterPlayoutAtFrame relies on it to know that there can be entries to
            // save.
            profiling_ = ZUVJavaScriptDebug_enableDebugging(scriptPlugin_, &debugContext, &fresh) == ZUVPLUGIN_NOERR &&
                         ZUVJavaScriptDebug_setFunctionHook(scriptPlugin_, profileHook, this) == ZUVPLUGIN_NOERR;
        }
        // The plugin's lock covers the definitions and the new objects together, since
        // makeScriptObjects works on engine objects directly.
        if (!failed(ZUVJavaScript_lock(scriptPlugin_))) {
            defineNatives();
            objectsRooted_ = makeScriptObjects();
            ZUVJavaScript_unlock(scriptPlugin_);
        }
    }
    {
        Block b;
        setSlot(&b, 0, folder_.c_str());
        if (failed(b.call(scriptPlugin_, kZUVJavaScriptAddPath)))
            ZUVCSLog("Error: could not add path %s to JavaScript plugin", folder_.c_str());
    }
    // If the bindings cannot be made, loading goes on without them.
    if (renderContext_ &&
        ZUVPlugInEngine_createPlugInInstanceByName(engine_, ZUVSCRIPTEDGL_PLUGIN_NAME, &openGLPlugin_) ==
            ZUVPLUGIN_NOERR &&
        openGLPlugin_) {
        ZUVScriptedGLSetupParams p{};
        p.m_scriptInstance = scriptPlugin_;
        p.m_context = renderContext_->CGLContextObj();
        ZUVPlugInEngine_callPlugInSelector(engine_, openGLPlugin_, kZUVScriptedGLSetup,
                                           reinterpret_cast<ZUVPlugInParams *>(&p));
    }
    // Set just before compiling. preFlight takes an empty path as the sign that loading never got
    // this far.
    scriptPath_ = path;
    script_ = ZUVJavaScript_compileScript(scriptPlugin_, text->data(), uint32_t(text->size()), scriptPath_.c_str(), 1);
    if (!script_) {
        ZUVCSLog("Could not compile script %s", folder_.c_str());
        return;
    }
    // The load limit covers the script's top-level code, which runs once here. It has to be set
    // before the run to have an effect on it.
    ZUVJavaScript_setTimeLimit(scriptPlugin_, ZUVJavaScript_timeLimitSetting(ZUVJAVASCRIPT_LOAD_TIME_LIMIT_KEY,
                                                                             kZUVJavaScriptDefaultTimeLimit));
    ZUVJavaScriptValue result = 0;
    if (failed(ZUVJavaScript_executeScript2(scriptPlugin_, script_, &result))) {
        ZUVCSLog("Could not execute script %s", scriptPath_.c_str());
        return;
    }
    // Until the first frame tells its period, callbacks get the limit of 25 frames a second.
    setRenderTimeLimit(1.0 / 25);
    // The functions stay rooted: the program may replace the globals that hold them.
    renderFunction_ = queryScriptFunction("render");
    onUIEventFunction_ = queryScriptFunction("onUIEvent");
    // The address of the member is registered and not just its value, so the member has to stay in
    // place until the destructor removes the root. A function the script lacks is 0 and is not
    // registered.
    if (renderFunction_) ZUVJavaScript_addRoot(scriptPlugin_, &renderFunction_, "render");
    if (onUIEventFunction_) ZUVJavaScript_addRoot(scriptPlugin_, &onUIEventFunction_, "onUIEvent");
    keys_ = 3;
}

void ZUVScriptGraphic::defineNatives() {
    const std::pair<const char *, ZUVJavaScriptNative> natives[] = {
        {"setInputPort", Native::jsNativeSetInputPort},
        {"stoppedOnFrame", Native::jsNativeStoppedOnFrame},
        {"createMovie", Native::jsNativeCreateMovie},
        {"releaseMovie", Native::releaseMovie},
        {"getMovieFrame", Native::jsNativeGetMovieFrame},
        {"setMovieLooped", Native::setMovieLooped},
        {"getVideoPipelineFrames", Native::getVideoPipelineFrames},
        {"createAudioStream", Native::jsNativeCreateAudioStream},
        {"fillAudioStream", Native::jsNativeFillAudioStream},
        {"startAudioStream", Native::startAudioStream},
        {"stopAudioStream", Native::stopAudioStream},
        {"releaseAudioStream", Native::releaseAudioStream},
        {"setVolume", Native::jsNativeSetVolume},
        {"getTimeUntilFrameOutput", Native::jsNativeGetTimeUntilFrameOutput},
        {"getAppBundlePath", Native::getAppBundlePath},
        {"getScheduleInformation", Native::jsNativeGetScheduleInformation},
        {"getBroadcastTimecode", Native::jsNativeGetBroadcastTimecode},
        {"setBroadcastTimecode", Native::jsNativeSetBroadcastTimecode},
    };
    for (const auto &[name, native] : natives)
        ZUVJavaScript_defineNativeFunction(scriptPlugin_, native, name);
}

// Makes one object per kind of call and roots it for the graphic's lifetime, so render, events,
// movies and schedule queries refill an existing object. The caller holds the plugin's lock. A
// failure stops at that kind, and the destructor later removes the roots of the ones already made.
bool ZUVScriptGraphic::makeScriptObjects() {
    struct Kind {
        ScriptObject *object;
        const char *const *names;
        size_t count;
        const char *root;
    };
    const Kind kinds[] = {
        {&renderProperties_, kRenderProperties, std::size(kRenderProperties), "renderProperties"},
        {&eventProperties_, kEventProperties, std::size(kEventProperties), "eventProperties"},
        {&movieProperties_, kMovieProperties, std::size(kMovieProperties), "movieProperties"},
        {&scheduleProperties_, kScheduleProperties, std::size(kScheduleProperties), "scheduleProperties"},
    };
    for (const Kind &kind : kinds) {
        JSObject *object = nullptr;
        if (failed(ZUVJavaScript_newObject(scriptPlugin_, nullptr, nullptr, nullptr, 0, &object)) || !object)
            return false;
        kind.object->object = object;
        // The object is kept a second time as raw value bits: these are what gets rooted and what
        // is passed as the argument to render and onUIEvent.
        kind.object->value = JS::ObjectValue(*object).asRawBits();
        if (failed(ZUVJavaScript_addRoot(scriptPlugin_, &kind.object->value, kind.root))) return false;
        // Defining the names as null up front lets the script find them on the object before the
        // host has filled them in.
        for (size_t i = 0; i < kind.count; ++i)
            ZUVJavaScript_defineProperty(scriptPlugin_, object, kind.names[i], JS::NullValue().asRawBits(), nullptr,
                                         nullptr, 0);
    }
    return true;
}

ZUVScriptGraphic::~ZUVScriptGraphic() {
    if (scriptPlugin_) {
        if (!failed(ZUVJavaScript_lock(scriptPlugin_))) {
            // Goes by each value and not by objectsRooted_, so roots are also removed when
            // makeScriptObjects stopped halfway. This must happen before the instance is freed,
            // because the engine holds the addresses of these members.
            for (ScriptObject *o : {&renderProperties_, &eventProperties_, &movieProperties_, &scheduleProperties_})
                if (o->value) ZUVJavaScript_removeRoot(scriptPlugin_, &o->value);
            if (renderFunction_) ZUVJavaScript_removeRoot(scriptPlugin_, &renderFunction_);
            if (onUIEventFunction_) ZUVJavaScript_removeRoot(scriptPlugin_, &onUIEventFunction_);
            ZUVJavaScript_unlock(scriptPlugin_);
        }
        // The script's last call. It comes before the plugins are freed and while movies and
        // streams still exist, so natives called from postFlight still find them.
        if (renderContext_) callSetUpFunction("postFlight", nullptr, 0);
    }
    // The OpenGL bindings go first: they were made for the script instance.
    if (openGLPlugin_) ZUVPlugInEngine_freePlugInInstance(engine_, openGLPlugin_);
    if (scriptPlugin_) ZUVPlugInEngine_freePlugInInstance(engine_, scriptPlugin_);
    // With scriptPlugin_ null, onScriptThread refuses its work, and releaseJSProfile below frees
    // the blocks directly on this thread.
    openGLPlugin_ = scriptPlugin_ = nullptr;
    {
        std::lock_guard lock(stateLock_);
        for (auto &controller : videoControllers_)
            controller.reset();
        for (auto &stream : audioStreams_)
            stream = {};
    }
    releaseJSProfile();
}

// ---- errors and script calls -------------------------------------------------------------------
int32_t ZUVScriptGraphic::errorCallback(ZUVPlugInEntry *instance, const char *message,
                                        const ZUVJavaScriptErrorReport *report) {
    auto *g = static_cast<ZUVScriptGraphic *>(ZUVJavaScript_getUserData(ZUVJavaScript_getContext(instance)));
    if (!g) return 0;
    const char *file = report && report->m_filename ? report->m_filename : nullptr;
    // The logged line is one above m_lineno, so 11 is shown as 12. 0 stands for an error that came
    // without a report.
    const uint32_t line = report ? report->m_lineno + 1 : 0;
    const std::string logged = std::string("JavaScript Error [line: ") + std::to_string(line) +
                               ", file: " + (file ? file : "unknown") + "]: " + (message ? message : "");
    uint64_t repeats = 0;
    {
        // The comparison uses the whole logged text including line and file, so the same message
        // from another line counts as a new error and starts again at 1.
        std::lock_guard lock(g->errorLock_);
        g->errorDescription_ = message ? message : "";
        g->errorFilename_ = file ? file : "";
        // A render that fails the same way fails every frame: the same error is logged the first
        // time and then at its 10th, 100th, 1000th… time, so that weeks on air do not fill the disk.
        repeats = logged == g->lastLoggedError_ ? ++g->errorRepeats_ : (g->errorRepeats_ = 1);
        g->lastLoggedError_ = logged;
    }
    g->errorLineNumber_ = line;
    // renderForFramerate reads these flags after its call to see whether the script ran out of
    // time.
    g->errorFlags_ = report ? report->m_flags : 0;
    // Finds the smallest power of ten that is not below the count. For 37 repeats it stops at 100,
    // which differs, so nothing is logged; for 100 it matches. The division in the condition keeps
    // the multiplication from overflowing.
    uint64_t power = 1;
    while (power < repeats && power <= UINT64_MAX / 10) power *= 10;
    if (repeats == 1) ZUVCSLog("%s", logged.c_str());
    else if (power == repeats) ZUVCSLog("%s (the same error %llu times)", logged.c_str(), (unsigned long long)repeats);
    return 0;
}

void ZUVScriptGraphic::clearScriptError() {
    {
        std::lock_guard lock(errorLock_);
        // lastLoggedError_ and errorRepeats_ are left alone on purpose of the count: this runs
        // before each render, and resetting them would log a repeating error on every frame.
        errorDescription_.clear();
        errorFilename_.clear();
    }
    errorLineNumber_ = 0;
    errorFlags_ = 0;
}

std::string ZUVScriptGraphic::errorDescription() const {
    // Returns a copy made under the lock, since errorCallback may replace the text at another
    // moment.
    std::lock_guard lock(errorLock_);
    return errorDescription_;
}
std::string ZUVScriptGraphic::errorFilename() const {
    std::lock_guard lock(errorLock_);
    return errorFilename_;
}

ZUVJavaScriptValue ZUVScriptGraphic::queryScriptFunction(const char *name) {
    // 0 means that there is no such function. Callers treat this as normal, because a script need
    // not define all the functions the host knows.
    if (!scriptPlugin_ || !script_ || !name) return 0;
    ZUVJavaScriptValue function = 0;
    if (ZUVJavaScript_functionExists(scriptPlugin_, nullptr, name, &function) != ZUVPLUGIN_NOERR) return 0;
    return function;
}

bool ZUVScriptGraphic::callScriptFunction(const char *name, const ZUVJavaScriptArgument *argv, uint32_t argc,
                                          bool restoreGLState, ZUVJavaScriptValue *returnValue) {
    // Cleared first, so that an error text found after the call belongs to this call. A function
    // that does not exist returns false with an empty error.
    clearScriptError();
    const ZUVJavaScriptValue function = queryScriptFunction(name);
    if (!function) return false;
    const bool gl = restoreGLState && renderContext_;
    // The context is locked before its state is pushed, and released in the reverse order below.
    // What the script changes in the OpenGL state is undone by popState, also when the call
    // failed, which is why err is tested only afterwards.
    if (gl) {
        renderContext_->lock();
        renderContext_->pushState();
    }
    ZUVJavaScriptValue result = 0;
    const ZUVErr err = ZUVJavaScript_executeFunctionDirect(scriptPlugin_, nullptr, function, argc, argv, &result);
    if (gl) {
        renderContext_->popState();
        renderContext_->unlock();
    }
    if (failed(err)) return false;
    // The value is handed out as raw bits without a root. A caller that needs the object or string
    // behind it must read it in the same job on the script thread, as stringResult does.
    if (returnValue) *returnValue = result;
    return true;
}

bool ZUVScriptGraphic::callSetUpFunction(const char *name, const ZUVJavaScriptArgument *argv, uint32_t argc) {
    if (!scriptPlugin_) return false;
    // Set-up functions may load images or movies, so they get the load limit and not the much
    // tighter one of a frame.
    ZUVJavaScript_setTimeLimit(scriptPlugin_, ZUVJavaScript_timeLimitSetting(ZUVJAVASCRIPT_LOAD_TIME_LIMIT_KEY,
                                                                             kZUVJavaScriptDefaultTimeLimit));
    const bool called = callScriptFunction(name, argv, argc, true, nullptr);
    // Puts the render limit back. setRenderTimeLimit would not do it, because it skips a limit
    // equal to renderTimeLimit_, and later renders would run under the load limit. 0 means no
    // render limit has been set yet.
    if (const uint32_t render = renderTimeLimit_.load()) ZUVJavaScript_setTimeLimit(scriptPlugin_, render);
    return called;
}

bool ZUVScriptGraphic::onScriptThread(const std::function<bool()> &work) {
    if (!scriptPlugin_) return false;
    // The job writes into this local by reference, which relies on performOnScriptThread returning
    // only when the work is finished. The result is false both when the job could not run and when
    // the work itself returned false.
    bool result = false;
    const ZUVErr err = zuv::javascript::performOnScriptThread(scriptPlugin_, [&] {
        result = work();
        return ZUVErr(ZUVPLUGIN_NOERR);
    });
    return !failed(err) && result;
}

// The string a function returns, read while its value is still safe from collection.
std::optional<std::string> ZUVScriptGraphic::stringResult(const char *name, const ZUVJavaScriptArgument *argv,
                                                          uint32_t argc) {
    std::optional<std::string> text;
    onScriptThread([&] {
        ZUVJavaScriptValue result = 0;
        if (!callScriptFunction(name, argv, argc, false, &result)) return false;
        const JS::Value value = JS::Value::fromRawBits(result);
        // Only a real string counts. A number, null or undefined gives nullopt, while an empty
        // string comes back as an empty text.
        if (!value.isString()) return false;
        JS::RootedValue rooted(jsContext_, value);
        text = valueText(jsContext_, rooted);
        return true;
    });
    return text;
}

// ---- the composition protocol ---------------------------------------------------------------------
void ZUVScriptGraphic::sendTrigger() {
    // The counterpart of stoppedOnFrame: the script is told to go on, then the waiting bit is
    // cleared with the other key bits left as they are. The messages are cleared altogether. Both
    // happen even if the script has no releaseStopFrame.
    callScriptFunction("releaseStopFrame", nullptr, 0, false, nullptr);
    keysStatus_ &= ~uint32_t(kStatusWaitingForTrigger);
    messageStatus_ = 0;
}

void ZUVScriptGraphic::stoppedOnFrame(int32_t) {
    // Called by the script through its native. Only the fact of stopping is recorded, in one bit
    // for the key status and one for the messages; the frame number is not used.
    keysStatus_ |= kStatusWaitingForTrigger;
    messageStatus_ |= kMessageStopFrame;
}

bool ZUVScriptGraphic::createMovieAtPath(JSContext *cx, const std::string &path, JS::Value *value) {
    std::lock_guard lock(stateLock_);
    int32_t found = -1;
    // Occupied slots are passed over, so movies that are already open keep their numbers. The loop
    // ends at the first slot that gets a controller.
    for (uint32_t slot = 0; slot < kSlots && found < 0; ++slot) {
        if (videoControllers_[slot] || !delegate_) continue;
        if (auto controller = delegate_->scriptGraphicVideoControllerForMovieAtPath(this, path)) {
            videoControllers_[slot] = std::move(controller);
            found = int32_t(slot);
        }
    }
    // With no controller the native still succeeds and its preset result stays, so the script sees
    // undefined.
    if (found < 0) return true;
    ZUVVideoController &controller = *videoControllers_[found];
    controller.prepareToReadAtTimecode(*ZUVProjectTimecode::timecodeWithFrames(0), nullptr);
    controller.updateSizeRenderAttributes(renderAttributes_);
    JSObject *movie = movieProperties_.object;
    // Slot 0 is reported as movie 1. This is the number getMovieFrame and setMovieLooped expect
    // back.
    if (!setNumber(cx, movie, "m_index", found + 1)) return false;
    const zuv::Value *width = renderAttributes_.find("movieWidth");
    const zuv::Value *height = renderAttributes_.find("movieHeight");
    if (width && height) {
        if (!setNumber(cx, movie, "m_width", double(int32_t(width->toInteger()))) ||
            !setNumber(cx, movie, "m_height", double(int32_t(height->toInteger()))))
            return false;
    }
    value->setObject(*movie);
    return true;
}

// The samples come as a typed array or an ArrayBuffer; the count of sample
// frames must fit into its bytes.
bool ZUVScriptGraphic::fillAudioStreamWithIndex(uint32_t slot, JSObject *samples, int32_t sampleCount) {
    // The two kinds need different calls for length and data below. Any other object fails the
    // native.
    const bool view = JS_IsArrayBufferViewObject(samples);
    if (!view && !JS::IsArrayBufferObject(samples)) return false;
    std::lock_guard lock(stateLock_);
    AudioStream &stream = audioStreams_[slot];
    // Filling a stream that was never made or has been released is ignored and not an error, so a
    // late call from the script does no harm to it.
    if (!stream.converter) return true;
    // 480 sample frames of 4 bytes need 1920 bytes. The count is in frames over all channels, not
    // in single samples.
    const size_t needed = size_t(sampleCount) * stream.bytesPerFrame;
    {
        // The data pointer is good only as long as the collector does not run, so nothing in this
        // block may call into the script engine. The converter takes the samples before the block
        // ends.
        JS::AutoCheckCannotGC nogc;
        bool shared = false;
        const size_t length = view ? JS_GetArrayBufferViewByteLength(samples) : JS::GetArrayBufferByteLength(samples);
        if (needed > length) return false;
        const void *bytes = view ? JS_GetArrayBufferViewData(samples, &shared, nogc)
                                 : JS::GetArrayBufferData(samples, &shared, nogc);
        // An empty buffer may have no data pointer, which is fine as long as no bytes are wanted.
        if (!bytes && needed) return false;
        if (sampleCount) stream.converter->fillBuffersIncoming(bytes, uint32_t(sampleCount));
    }
    // The first fill starts an auto-start stream, after its samples are in. stateLock_ is still
    // held here and startAudioStream takes it again, so the lock must be one that a thread can
    // take twice.
    if (stream.autoStart && !stream.started) startAudioStream(slot, true);
    return true;
}

bool ZUVScriptGraphic::getScheduleInformation(JSContext *cx, JS::Value *value) {
    zuv::Value attributes;
    {
        // The attributes are taken into a local under the lock, and the script object is filled
        // after it has been released.
        std::lock_guard lock(stateLock_);
        if (currentFrame_) attributes = currentFrame_->renderAttributes();
    }
    JSObject *object = scheduleProperties_.object;
    const zuv::Value *current = attributes.find("currentName");
    if (!current) {
        // Only m_valid is written here, and the other properties keep what an earlier call put
        // there. A script has to test m_valid before it uses them.
        if (!setBool(cx, object, "m_valid", false)) return false;
        value->setObject(*object);
        return true;
    }
    if (!setBool(cx, object, "m_valid", true) || !setString(cx, object, "m_currentName", current->toString()))
        return false;
    if (const zuv::Value *next = attributes.find("nextNames"); next && next->array()) {
        JS::RootedValueVector names(cx);
        for (const zuv::Value &name : *next->array()) {
            // At most 16 names are passed on, however long the schedule is.
            if (names.length() == 16) break;
            const std::string &text = name.toString();
            JSString *s = JS_NewStringCopyUTF8N(cx, JS::UTF8Chars(text.data(), text.size()));
            if (!s || !names.append(JS::StringValue(s))) return false;
        }
        JS::RootedObject array(cx, JS::NewArrayObject(cx, names));
        if (array) {
            JS::RootedValue v(cx, JS::ObjectValue(*array));
            if (!setProperty(cx, object, "m_nextNames", v)) return false;
        }
    }
    const char *numbers[][2] = {{"elapsedTime", "m_elapsedTime"},
                                {"remainingTime", "m_remainingTime"},
                                {"currentDuration", "m_currentDuration"},
                                {"percentageElapsed", "m_percentageElapsed"}};
    for (const auto &pair : numbers) {
        // A time that the frame does not carry is given as 0, so the script finds a number in each
        // of the four properties.
        const zuv::Value *v = attributes.find(pair[0]);
        if (!setNumber(cx, object, pair[1], v ? v->toReal() : 0.0)) return false;
    }
    value->setObject(*object);
    return true;
}

void ZUVScriptGraphic::setTime(double seconds) {
    // Only a jump to the very start has an effect. The index then stands before the first frame,
    // and the next first field counts it up to 0.
    if (seconds != 0.0) return;
    frameIndex_ = kNoFrame;
    keysStatus_ = 4;
}

void ZUVScriptGraphic::rewindTime(double, uint32_t frames) {
    const uint32_t index = frameIndex_.load();
    // Stops at 0, since the index is unsigned: from 10, going back 3 gives 7 and going back 15
    // gives 0.
    frameIndex_ = frames > index ? 0 : index - frames;
}

std::string ZUVScriptGraphic::file() const {
    return folder_;
}

ZUVProjectTimecode::Ptr ZUVScriptGraphic::currentTimecode() {
    std::lock_guard lock(stateLock_);
    return currentFrame_ ? currentFrame_->timecode() : nullptr;
}

// Render and event callbacks run on the render thread: a number of frame periods (a setting) each.
void ZUVScriptGraphic::setRenderTimeLimit(double framePeriod) {
    // Written as a negated comparison so that NaN is refused along with zero and negative periods.
    // Periods of more than a second are refused too, and the limit in force stays.
    if (!(framePeriod > 0) || framePeriod > 1) return;
    const uint32_t frames =
        ZUVJavaScript_timeLimitSetting(ZUVJAVASCRIPT_GRAPHIC_TIME_LIMIT_FRAMES_KEY, kZUVJavaScriptGraphicTimeLimitFrames);
    // The result is in milliseconds: with a setting of 5 frames, a period of 1/25 s gives 5 x 0.04
    // x 1000 = 200.
    const uint32_t limit = uint32_t(std::lround(frames * framePeriod * 1000));
    // This runs for each field rendered, so an unchanged limit returns without a call to the
    // plugin. 0 is never stored, because callSetUpFunction reads it as "no limit set yet".
    if (limit == renderTimeLimit_ || limit == 0) return;
    // Remembered only if the plugin took it, so a refused limit is tried again at the next render.
    if (!failed(ZUVJavaScript_setTimeLimit(scriptPlugin_, limit))) renderTimeLimit_ = limit;
}

void ZUVScriptGraphic::renderForFramerate(double timeStep, ZUVFrame *frame, int32_t interlacedField) {
    // objectsRooted_ becomes true only in a graphic with a render context, so renderContext_ is
    // used below without a test of its own.
    if (!renderFunction_ || !objectsRooted_ || offAir_) return;
    setRenderTimeLimit(timeStep);
    int32_t texture = 0;
    bool firstField = false;
    {
        // The lock ends with this block, before the script runs. Natives called from render, such
        // as getMovieFrame, take it themselves, possibly on the script's own thread, and would
        // wait forever if it were still held here.
        std::lock_guard lock(stateLock_);
        currentFrame_ = frame;
        if (frame) {
            const zuv::Value &attributes = frame->renderAttributes();
            if (const zuv::Value *first = attributes.find("firstField")) firstField = first->toBool();
            if (const zuv::Value *t = attributes.find("texture")) texture = int32_t(t->toInteger());
        }
    }
    // Counts frames and not fields: the second field of a frame leaves the index alone, so both
    // fields are rendered with the same m_frameIndex and differ in m_field.
    if (firstField) frameIndex_ = frameIndex_.load() + 1; // wraps from before the first frame to 0
    renderContext_->pushState();
    // The time limit test below looks at errorFlags_, so flags left by an earlier call have to go
    // first.
    clearScriptError();
    // Held from filling the property object to the end of the call. setInput takes the same lock,
    // so an event does not run between the two.
    if (!failed(ZUVJavaScript_lock(scriptPlugin_))) {
        const double index = double(frameIndex_.load());
        if (onScriptThread([&] {
                JSContext *cx = jsContext_;
                JSObject *o = renderProperties_.object;
                return setNumber(cx, o, "m_frameIndex", index) && setNumber(cx, o, "m_field", interlacedField) &&
                       setNumber(cx, o, "m_videoTexture", texture);
            })) {
            const ZUVJavaScriptValue argument = renderProperties_.value;
            ZUVJavaScript_executeFunctionDirectWithJSVals(scriptPlugin_, nullptr, renderFunction_, 1, &argument,
                                                          nullptr);
            // A render that ran out of time would hold every later frame as long: the graphic leaves the
            // output, and the track plays on without it.
            if ((errorFlags_ & kZUVJavaScriptReportTimeLimit) && !offAir_.exchange(true))
                ZUVCSLog("Script graphic %s took longer than %u ms to render and is taken off air",
                         folder_.c_str(), renderTimeLimit_.load());
        }
        ZUVJavaScript_unlock(scriptPlugin_);
    }
    renderContext_->popState();
}

void ZUVScriptGraphic::setInput(const ZUVProjectAttribute::Ptr &attribute, const std::string &key) {
    if (!attribute || !onUIEventFunction_ || !objectsRooted_ || offAir_) return;
    const int32_t type = attribute->type();
    // beforePlayoutOnTrack sets the index to 0, so button presses are dropped until playout has
    // moved past that frame. Other types are passed on.
    if (type == ZUVProjectAttributeTypeButton && frameIndex_.load() == 0) return;
    if (failed(ZUVJavaScript_lock(scriptPlugin_))) return;
    // Which properties are written depends on the type, and the rest keep their values from
    // earlier events. The script therefore has to look at m_type before it reads m_value, the
    // colour parts or the coordinates.
    if (onScriptThread([&] {
            JSContext *cx = jsContext_;
            JSObject *o = eventProperties_.object;
            if (!setString(cx, o, "m_key", key)) return false;
            // The range test guards the table of names against a type number it has no entry for.
            if (type >= 0 && type < int32_t(std::size(kTypeNames)) && !setString(cx, o, "m_type", kTypeNames[type]))
                return false;
            switch (type) {
            case ZUVProjectAttributeTypeString:
                return setString(cx, o, "m_value", attribute->stringValue().value_or(""));
            case ZUVProjectAttributeTypeInteger:
                return setNumber(cx, o, "m_value", attribute->integerValue());
            case ZUVProjectAttributeTypeDouble:
                return setNumber(cx, o, "m_value", attribute->doubleValue());
            case ZUVProjectAttributeTypeBool:
                return setBool(cx, o, "m_value", attribute->boolValue());
            case ZUVProjectAttributeTypeIndex:
                return setNumber(cx, o, "m_value", attribute->indexValue());
            case ZUVProjectAttributeTypeColor: {
                const zuv::Color c = attribute->colorValue().value_or(zuv::Color{});
                return setNumber(cx, o, "m_red", c.red) && setNumber(cx, o, "m_green", c.green) &&
                       setNumber(cx, o, "m_blue", c.blue) && setNumber(cx, o, "m_alpha", c.alpha);
            }
            case ZUVProjectAttributeTypeTouchpad:
                return setNumber(cx, o, "m_x", attribute->touchpadXValue()) &&
                       setNumber(cx, o, "m_y", attribute->touchpadYValue());
            }
            // A button ends up here: its key and type are all the script needs, so no value is
            // set.
            return true;
        })) {
        const ZUVJavaScriptValue argument = eventProperties_.value;
        ZUVJavaScript_executeFunctionDirectWithJSVals(scriptPlugin_, nullptr, onUIEventFunction_, 1, &argument,
                                                      nullptr);
    }
    ZUVJavaScript_unlock(scriptPlugin_);
}

void ZUVScriptGraphic::setInputPortsFromAttributes(const ZUVAttributeDictionary &attributes) {
    // Entries without an attribute and those not flagged as input are left out, so the script gets
    // events only for its input ports.
    for (const auto &[key, attribute] : attributes)
        if (attribute && (attribute->flags() & ZUVProjectAttributeFlagInput)) setInput(attribute, key);
}

void ZUVScriptGraphic::preFlight() {
    if (scriptPath_.empty() || !renderContext_) return;
    // Keeps the context locked while its size is read and the script is called. callScriptFunction
    // locks it again for the same call, so this lock has to be one that nests.
    renderContext_->lock();
    // The script's preFlight receives these in order: the context pointer, width, height, frames
    // per second and the folder.
    const ZUVJavaScriptArgument argv[] = {
        typed(kZUVJavaScriptArgPointer, uint64_t(uintptr_t(renderContext_->CGLContextObj()))),
        int32Argument(renderContext_->frameWidth()), int32Argument(renderContext_->frameHeight()),
        doubleArgument(ZUVProjectTimecode::realFramesPerSecond()), stringArgument(folder_)};
    callSetUpFunction("preFlight", argv, 5);
    renderContext_->unlock();
}

void ZUVScriptGraphic::beforePlayoutOnTrack(const std::string &track, ZUVFrame *frame) {
    {
        // The frame is set before init runs, so natives that init calls, such as
        // getScheduleInformation, already see it.
        std::lock_guard lock(stateLock_);
        currentFrame_ = frame;
    }
    frameIndex_ = 0;
    const ZUVJavaScriptArgument argv[] = {stringArgument(track)};
    callSetUpFunction("init", argv, 1);
    // Comes after init so that movies the script opened there are cued to frame 0 as well,
    // together with those still open from an earlier playout.
    std::lock_guard lock(stateLock_);
    for (auto &controller : videoControllers_)
        if (controller) controller->prepareToReadAtTimecode(*ZUVProjectTimecode::timecodeWithFrames(0), nullptr);
}

void ZUVScriptGraphic::taskVideoMediaForFrame(ZUVFrame *frame, ZUVTrackElement *, ZUVPerformanceTimer *timer) {
    // The movies that begin with this frame are collected under the lock, and the delegate hears
    // of them after its release. The shared pointers keep the controllers alive in between.
    std::vector<std::shared_ptr<ZUVVideoController>> started;
    {
        std::lock_guard lock(stateLock_);
        for (auto &controller : videoControllers_) {
            if (!controller) continue;
            controller->taskVideoMediaForFrame(frame, nullptr, timer);
            if (controller->isFirstFrame()) started.push_back(controller);
        }
    }
    if (delegate_)
        for (const auto &controller : started)
            delegate_->scriptGraphicStartPlayingVideoController(this, controller.get(), frame);
}

void ZUVScriptGraphic::afterPlayoutAtFrame(ZUVFrame *frame) {
    {
        std::lock_guard lock(stateLock_);
        currentFrame_ = frame;
    }
    // The script's free runs first, while its movies and audio streams are still there to be used.
    callSetUpFunction("free", nullptr, 0);
    std::vector<std::shared_ptr<ZUVVideoController>> playing;
    {
        std::lock_guard lock(stateLock_);
        // The movies are only reported as stopped and stay in their slots, where the next
        // beforePlayoutOnTrack finds them and cues them again. The destructor is what closes them.
        for (auto &controller : videoControllers_)
            if (controller) playing.push_back(controller);
    }
    if (delegate_)
        for (const auto &controller : playing)
            delegate_->scriptGraphicStopPlayingVideoController(this, controller.get(), frame);
    // Goes over all slots without looking: for an empty one startAudioStream returns at once and
    // no event is sent.
    for (uint32_t slot = 0; slot < kSlots; ++slot)
        releaseAudioStream(slot);
    if (profiling_ && profilingEnabled) {
        std::string base = folder_;
        const size_t slash = base.rfind('/');
        const size_t dot = base.rfind('.');
        // Cuts an extension off the folder's own name, but not a dot further up: "/a/show.x" gives
        // "/a/show (profile run 2).jsprofile" in run 2, and "/a.b/show" is left whole.
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.erase(dot);
        const std::string path = base + " (profile run " + std::to_string(profileRun_) + ").jsprofile";
        // The run number moves on only when a file was written, so the numbers have no gaps. The
        // entries are dropped in either case, and the next playout starts with none.
        if (saveJSProfileToFile(path)) ++profileRun_;
        releaseJSProfile();
    }
}

void ZUVScriptGraphic::resizeToWidth(int32_t width, int32_t height) {
    const ZUVJavaScriptArgument argv[] = {int32Argument(width), int32Argument(height)};
    callSetUpFunction("resize", argv, 2);
}

// ---- audio streams -----------------------------------------------------------------------------
void ZUVScriptGraphic::startAudioStream(uint32_t slot, bool start) {
    std::shared_ptr<ZUVAudioStreamInput> converter;
    {
        std::lock_guard lock(stateLock_);
        AudioStream &stream = audioStreams_[slot];
        // Returns when nothing would change, so a second start or a stop of a stream that is not
        // running sends no event.
        if (!stream.converter || stream.started == start) return;
        stream.started = start;
        // Copied so that the event below holds the converter itself and does not depend on the
        // slot, which may be emptied in the meantime.
        converter = stream.converter;
    }
    if (delegate_)
        delegate_->scriptGraphicAddAudioEvent(
            this, ZUVAudioEvent::audioEventWithType(start ? ZUVAudioEvent::kClipStart : ZUVAudioEvent::kSilence,
                                                    converter, currentTimecode(), nullptr));
}

void ZUVScriptGraphic::releaseAudioStream(uint32_t slot) {
    // Stopping comes first because the silence event needs the converter that is still in the
    // slot. Once emptied, the slot and its number can go to a new stream.
    startAudioStream(slot, false);
    std::lock_guard lock(stateLock_);
    audioStreams_[slot] = {};
}

// ---- metadata ------------------------------------------------------------------------------------
std::optional<std::string> ZUVScriptGraphic::parseConfigXML() {
    const ZUVJavaScriptArgument argv[] = {stringArgument(folder_),
                                          doubleArgument(ZUVProjectTimecode::realFramesPerSecond())};
    return stringResult("parseConfigXML", argv, 2);
}
std::optional<std::string> ZUVScriptGraphic::getMovieList() {
    return stringResult("getMovieList", nullptr, 0);
}
std::optional<std::string> ZUVScriptGraphic::getPosterImagePath() {
    return stringResult("getPosterImage", nullptr, 0);
}

std::optional<zuv::Value> ZUVScriptGraphic::getKeyframes() {
    std::optional<zuv::Value> keyframes;
    // The result is turned into a dictionary within the same job as the call, before the collector
    // can take the object away. keyframes stays empty if the function is missing, fails or returns
    // something other than an object; null counts as no object.
    onScriptThread([&] {
        ZUVJavaScriptValue result = 0;
        if (!callScriptFunction("getKeyframesObject", nullptr, 0, false, &result)) return false;
        const JS::Value value = JS::Value::fromRawBits(result);
        if (!value.isObject()) return false;
        JS::RootedObject object(jsContext_, &value.toObject());
        keyframes = JSObjToDictionary(object);
        return true;
    });
    return keyframes;
}

bool ZUVScriptGraphic::getCanBeAlsoController() {
    return onScriptThread([&] {
        // Only the boolean true counts. A script that returns 1 or "yes" is taken as a no, and so
        // is one without the function.
        ZUVJavaScriptValue result = 0;
        return callScriptFunction("getIsAlsoController", nullptr, 0, false, &result) &&
               JS::Value::fromRawBits(result).isTrue();
    });
}

std::optional<std::string> ZUVScriptGraphic::getDictionaryAsJSON(const zuv::Value &dictionary) {
    std::optional<std::string> text;
    onScriptThread([&] {
        // Goes through the script for the text: the dictionary becomes a script object, which
        // getObjectAsJSON turns into a string. The object is rooted because it has to survive
        // until that call has taken it.
        JS::RootedObject object(jsContext_, DictionaryToJSObj(dictionary, nullptr));
        if (!object) return false;
        const ZUVJavaScriptArgument argv[] = {typed(kZUVJavaScriptArgValue, JS::ObjectValue(*object).asRawBits())};
        ZUVJavaScriptValue result = 0;
        if (!callScriptFunction("getObjectAsJSON", argv, 1, false, &result)) return false;
        const JS::Value value = JS::Value::fromRawBits(result);
        if (!value.isString()) return false;
        JS::RootedValue rooted(jsContext_, value);
        text = valueText(jsContext_, rooted);
        return true;
    });
    return text;
}

// ---- conversions -----------------------------------------------------------------------------------
JSObject *ZUVScriptGraphic::DictionaryToJSObj(const zuv::Value &dictionary, JSObject *parent) {
    // The way back from JSObjToDictionary. An inner dictionary without "type" becomes a nested
    // object, and one with "type" is a single typed entry: name "size", type 4 and value 12.5
    // become the property size = 12.5. Plain strings and numbers are taken over under their key.
    // Null comes back when the value is no dictionary.
    const zuv::Value::Dictionary *entries = dictionary.dictionary();
    if (!entries || !jsContext_) return nullptr;
    JSContext *cx = jsContext_;
    (void)parent; // plain objects have no parent link in this engine
    JS::RootedObject object(cx, JS_NewPlainObject(cx));
    if (!object) return nullptr;
    for (const auto &[key, value] : *entries) {
        if (const zuv::Value::Dictionary *inner = value.dictionary()) {
            if (!value.find("type")) {
                JS::RootedObject nested(cx, DictionaryToJSObj(value, object));
                // An inner object that cannot be made leaves out its property, and the rest is
                // still converted.
                if (!nested) continue;
                JS::RootedValue v(cx, JS::ObjectValue(*nested));
                JS_SetProperty(cx, object, key.c_str(), v);
                continue;
            }
            const zuv::Value *name = value.find("name");
            const zuv::Value *entryValue = value.find("value");
            if (!name || !entryValue) {
                ZUVCSLog("error on key: %s", key.c_str());
                continue;
            }
            (void)inner;
            // These are the type numbers objectToDictionary stores: 5 is a boolean, 4 a number and
            // 3 a string. An entry of another type, such as a function, sets no property.
            const int64_t type = value.find("type")->toInteger(-1);
            const std::string propertyName = name->toString();
            if (type == 5) {
                // objectToDictionary stores booleans as the integers 0 and 1, so the numeric value
                // is passed along as the fallback.
                setBool(cx, object, propertyName.c_str(), entryValue->toBool(entryValue->toReal() != 0));
            } else if (type == 4) {
                // Numbers pass through single precision, so 0.1 arrives in the script as
                // 0.10000000149011612.
                setNumber(cx, object, propertyName.c_str(), double(float(entryValue->toReal())));
            } else if (type == 3) {
                setString(cx, object, propertyName.c_str(),
                          entryValue->isString() ? entryValue->toString()
                                                 : std::to_string(entryValue->toReal()));
            }
        } else if (value.isString()) {
            setString(cx, object, key.c_str(), value.toString());
        } else if (value.isNumber()) {
            setNumber(cx, object, key.c_str(), double(float(value.toReal())));
        }
    }
    return object;
}

namespace {

// The conversion of one object, with the objects being converted above it:
// a property that leads back to one of them is skipped.
std::optional<zuv::Value> objectToDictionary(JSContext *cx, JS::HandleObject object, std::vector<JSObject *> &open) {
    JS::Rooted<JS::IdVector> ids(cx, JS::IdVector(cx));
    if (!JS_Enumerate(cx, object, &ids)) {
        // An exception left pending would surface in a later, unrelated script call, so it is
        // cleared here and in the other failing branches below.
        JS_ClearPendingException(cx);
        return std::nullopt;
    }
    // Holds only the chain from the outermost object down to this one. An object that two branches
    // share is therefore converted twice, while a loop is cut. Each push needs its pop at the end,
    // which is why the early return comes before it.
    open.push_back(object);
    zuv::Value dictionary = zuv::Value::Dictionary{};
    JS::RootedId id(cx);
    JS::RootedValue idValue(cx), value(cx);
    for (size_t i = 0; i < ids.length(); ++i) {
        id = ids[i];
        if (!JS_IdToValue(cx, id, &idValue)) continue;
        const std::string name = valueText(cx, idValue);
        std::string key;
        // Double quotes are taken out of the key, so a property named a"b is stored as ab. The
        // messages print the name as it was.
        for (char c : name)
            if (c != '"') key += c;
        bool own = false;
        // Inherited properties are skipped, as are those whose test failed.
        if (!JS_HasOwnPropertyById(cx, object, id, &own) || !own) {
            JS_ClearPendingException(cx);
            std::printf("%s is not an own proerty, skip.\n", name.c_str());
            continue;
        }
        if (!JS_GetPropertyById(cx, object, id, &value)) {
            JS_ClearPendingException(cx);
            continue;
        }
        if (value.isUndefined()) continue;
        const JSType type = JS_TypeOfValue(cx, value);
        switch (type) {
        case JSTYPE_OBJECT: {
            // typeof null is "object" in JavaScript, so null lands in this case and has to be
            // sorted out before toObject, which needs a real object.
            if (value.isNull()) {
                std::printf("could not convert to object\n");
                break;
            }
            JS::RootedObject nested(cx, &value.toObject());
            std::optional<zuv::Value> inner;
            // inner stays empty for an object that is already open further up, and the property is
            // then left out with a message.
            if (std::find(open.begin(), open.end(), nested.get()) == open.end())
                inner = objectToDictionary(cx, nested, open);
            if (inner)
                dictionary[key] = std::move(*inner);
            else
                std::printf("could not create dict for property: %s\n", name.c_str());
            break;
        }
        case JSTYPE_FUNCTION:
        case JSTYPE_STRING:
        case JSTYPE_NUMBER:
        case JSTYPE_BOOLEAN: {
            // A simple value becomes a small dictionary of its own: size = 12 is stored under
            // "size" as name "size", type 4, value 12. DictionaryToJSObj recognises such entries
            // by their "type".
            zuv::Value entry = zuv::Value::Dictionary{};
            entry["name"] = zuv::Value(key);
            entry["type"] = zuv::Value(int64_t(type));
            if (type == JSTYPE_NUMBER) {
                double number = 0;
                if (!JS::ToNumber(cx, value, &number)) {
                    JS_ClearPendingException(cx);
                    std::printf("!JS_ValueToNumber\n");
                    // Goes on with the next property, so the half-filled entry is dropped.
                    continue;
                }
                entry["value"] = zuv::Value(number);
            } else if (type == JSTYPE_BOOLEAN) {
                entry["value"] = zuv::Value(int64_t(JS::ToBoolean(value) ? 1 : 0));
            } else {
                // Strings are stored as they are, functions as the text their conversion to a
                // string gives.
                entry["value"] = zuv::Value(valueText(cx, value));
            }
            dictionary[key] = std::move(entry);
            break;
        }
        // Symbols and big integers come here and are left out of the result.
        default:
            std::printf("JSTYPE_VOID | JSTYPE_OBJECT | default\n");
            break;
        }
    }
    open.pop_back();
    return dictionary;
}

} // namespace

std::optional<zuv::Value> ZUVScriptGraphic::JSObjToDictionary(JSObject *object) {
    if (!object || !jsContext_) return std::nullopt;
    JS::RootedObject rooted(jsContext_, object);
    // A new list for each outermost call, so nothing from an earlier conversion is mistaken for a
    // loop.
    std::vector<JSObject *> open;
    return objectToDictionary(jsContext_, rooted, open);
}

// ---- profiles ----------------------------------------------------------------------------------------
ZUVJSProfileEntry *ZUVScriptGraphic::nextProfileEntry() {
    // Entries live in a chain of fixed-size blocks, and a full block is followed by a new one.
    // Entries therefore never move, which profileHook relies on: it keeps pointers to them while
    // their functions are running.
    if (!currentProfileBlock_ || currentProfileBlock_->count == ZUVJSProfileBlock::kEntries) {
        auto *block = new ZUVJSProfileBlock();
        if (currentProfileBlock_)
            currentProfileBlock_->next = block;
        else
            firstProfileBlock_ = block;
        currentProfileBlock_ = block;
    }
    ZUVJSProfileEntry *entry = &currentProfileBlock_->entries[currentProfileBlock_->count++];
    // The entries are later saved as raw bytes, so the whole entry is zeroed, including any
    // padding between its fields.
    std::memset(entry, 0, sizeof *entry);
    return entry;
}

uint32_t ZUVScriptGraphic::profileHook(ZUVPlugInEntry *, const ZUVJavaScriptDebugStop *stop, void *closure) {
    auto *g = static_cast<ZUVScriptGraphic *>(closure);
    // The hook is called once when a function is entered and once when it is left. Entering
    // records the start and pushes the entry on profileStack_, and leaving pops it and fills in
    // the rest.
    if (stop->m_entering) {
        ZUVJSProfileEntry *entry = nullptr;
        if (g->frameIndex_.load() != kNoFrame && stop->m_functionName) {
            char name[80] = {};
            if (*stop->m_functionName) {
                std::snprintf(name, sizeof name, "%s", stop->m_functionName);
            } else if (stop->m_script) {
                // For a path without a slash rfind gives npos, and npos + 1 is 0, so the whole
                // path is taken.
                const size_t slash = g->scriptPath_.rfind('/');
                const std::string file = g->scriptPath_.empty() ? std::string("unnamed")
                                                                : g->scriptPath_.substr(slash + 1);
                std::snprintf(name, sizeof name, "unnamed:%s:%u", file.c_str(), stop->m_line);
            }
            if (*name) {
                entry = g->nextProfileEntry();
                std::memcpy(entry->name, name, sizeof name);
                // Holds the start time until the function is left, when it is replaced by the
                // difference.
                entry->duration = nowNanoseconds();
                ++g->frameStack_;
            }
        }
        // A null entry is pushed too, for calls that are not recorded. Otherwise leaving such a
        // call would pop the entry of the function around it.
        g->profileStack_.push_back(entry);
        return kZUVJavaScriptDebugContinue;
    }
    // Leaving a function that was entered before the hook began to see calls finds nothing to pop.
    if (g->profileStack_.empty()) return kZUVJavaScriptDebugContinue;
    ZUVJSProfileEntry *entry = g->profileStack_.back();
    g->profileStack_.pop_back();
    if (entry) {
        // Counted down first, so the outermost recorded call has depth 0. If it calls one other
        // function, that one is entered as the second, leaves with the count at 1 and gets depth
        // 1.
        --g->frameStack_;
        entry->depth = uint16_t(g->frameStack_);
        // Only the low 16 bits of the index are kept, so frame 65536 is recorded as 0.
        entry->frame = uint16_t(g->frameIndex_.load());
        entry->duration = nowNanoseconds() - entry->duration;
    }
    return kZUVJavaScriptDebugContinue;
}

bool ZUVScriptGraphic::saveJSProfileToFile(const std::string &path) {
    std::string bytes;
    // The hook writes the blocks on the script thread: read them there too.
    const auto collect = [&] {
        // Writes the used entries of each block in the order in which the functions were entered,
        // without a header.
        for (const ZUVJSProfileBlock *block = firstProfileBlock_; block; block = block->next)
            bytes.append(reinterpret_cast<const char *>(block->entries), size_t(block->count) * sizeof(ZUVJSProfileEntry));
        return true;
    };
    // collect always returns true, so false means the script thread could not be used, and the
    // blocks are then read on this thread.
    if (!onScriptThread(collect)) collect();
    // A run without entries writes no file, and its number is used for the next one.
    if (bytes.empty()) return false;
    return zuv::replaceFileContents(path, bytes);
}

void ZUVScriptGraphic::releaseJSProfile() {
    const auto release = [&] {
        for (ZUVJSProfileBlock *block = firstProfileBlock_; block;) {
            // Read before the delete, since the link is part of the block being freed.
            ZUVJSProfileBlock *next = block->next;
            delete block;
            block = next;
        }
        // With both ends null, nextProfileEntry starts a new chain at the next recorded call.
        firstProfileBlock_ = currentProfileBlock_ = nullptr;
        return true;
    };
    if (!onScriptThread(release)) release();
}
