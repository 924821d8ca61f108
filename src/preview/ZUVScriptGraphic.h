// ZUVScriptGraphic: a graphic drawn by a JavaScript program. The graphic is a
// folder whose "composition.js" runs in an instance of the script plug-in
// ("JavaScript PlugIn", on its own script thread); the program draws one
// graphics layer per output frame and may open movies and audio streams of
// its own through the natives the graphic defines. With a render context the
// graphic is a playout object (natives, script objects, OpenGL bindings,
// profiling); without one it only answers the program's metadata.
//
// Threads: the engine renders from its render stage with the render context
// locked; inputs arrive from other threads. The script instance's lock
// serialises "render", "onUIEvent" and the writing of the script objects;
// natives run on the script thread on behalf of the waiting caller.
#pragma once

#include "preview/ZUVAudioController.h"
#include "preview/ZUVAudioEvent.h"
#include "platform/media/ZUVAudioFormat.h"
#include "preview/ZUVCendroRenderProtocol.h"
#include "core/cs/ZUVCoreServices.h"
#include "preview/ZUVGraphicRenderProtocol.h"
#include "scripting/ZUVJavaScriptAPI.h"
#include "model/ZUVProjectTimecode.h"
#include "core/plugin/interfaces/ZUVScriptedGL.h"
#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class ZUVScriptGraphic;
class ZUVVideoController;

// ---- profiles ------------------------------------------------------------------------------
#pragma pack(push, 1)
// One finished call, as the profile file holds it (little-endian).
struct ZUVJSProfileEntry {
    uint64_t duration; // nanoseconds of the monotonic clock
    uint16_t depth;    // 0 for an outermost call
    uint16_t frame;    // low 16 bits of the frame index when the call returned
    char name[80];     // zero-terminated, 79 characters at most
};
#pragma pack(pop)
static_assert(sizeof(ZUVJSProfileEntry) == 92, "profile records are 92 bytes");

struct ZUVJSProfileBlock {
    static constexpr uint32_t kEntries = 12000;
    ZUVJSProfileBlock *next = nullptr;
    uint32_t count = 0;
    ZUVJSProfileEntry entries[kEntries];
};

// ---- what the graphic asks of its host ---------------------------------------------------
// The audio device of the host's output.
class ZUVScriptAudioDevice {
  public:
    virtual ~ZUVScriptAudioDevice() = default;
    virtual uint32_t deviceID() const = 0;
    virtual std::string deviceUID() const = 0;
};

// The host's answers. The defaults are those of a host without tracks, audio or master clock.
class ZUVScriptGraphicDelegate {
  public:
    virtual ~ZUVScriptGraphicDelegate() = default;
    virtual ZUVProjectAttribute::Ptr scriptGraphicAttributeForKey(ZUVScriptGraphic *, const std::string &) {
        return nullptr;
    }
    virtual void scriptGraphicChangedAttribute(ZUVScriptGraphic *, const ZUVProjectAttribute::Ptr &,
                                               const std::string &) {}
    virtual std::shared_ptr<ZUVVideoController> scriptGraphicVideoControllerForMovieAtPath(ZUVScriptGraphic *,
                                                                                          const std::string &) {
        return nullptr;
    }
    virtual std::shared_ptr<ZUVVideoController> scriptGraphicVideoControllerForTrack(ZUVScriptGraphic *,
                                                                                    const std::string &) {
        return nullptr;
    }
    virtual void scriptGraphicStartPlayingVideoController(ZUVScriptGraphic *, ZUVVideoController *, ZUVFrame *) {}
    virtual void scriptGraphicStopPlayingVideoController(ZUVScriptGraphic *, ZUVVideoController *, ZUVFrame *) {}
    virtual uint32_t scriptGraphicGetVideoPipelineFrames(ZUVScriptGraphic *) { return 1; }
    virtual std::shared_ptr<ZUVAudioStreamInput>
    scriptGraphicCreateAudioStreamWithDescription(ZUVScriptGraphic *, const ZUVAudioStreamDescription &) {
        return nullptr;
    }
    virtual void scriptGraphicAddAudioEvent(ZUVScriptGraphic *, const ZUVAudioEvent::Ptr &) {}
    virtual std::shared_ptr<ZUVScriptAudioDevice> scriptGraphicGetAudioOutputDevice(ZUVScriptGraphic *) {
        return nullptr;
    }
    virtual ZUVProjectTimecode::Ptr scriptGraphicGetMasterTimecode(ZUVScriptGraphic *) { return nullptr; }
    // The host's MIDI timecode mode; a host without MIDI timecode answers 0 and keeps no other.
    virtual int32_t broadcastTimecode() const { return 0; }
    virtual void setBroadcastTimecode(int32_t) {}
};

// What "showAlert" shows; absent buttons and text are empty.
struct ZUVScriptAlert {
    std::string message, defaultButton, alternateButton, otherButton, informativeText;
    int32_t iconType = 0;
};
// Shows the alert modally (a GUI program's presenter) and answers its result.
using ZUVScriptAlertPresenter = std::function<int32_t(const ZUVScriptAlert &)>;

// ---- the graphic -----------------------------------------------------------------------------
class ZUV_EXPORT ZUVScriptGraphic : public ZUVCompositionProtocol {
  public:
    static constexpr uint32_t kNoFrame = 0xFFFFFFFFu;
    static constexpr uint32_t kSlots = 32;
    static constexpr uint32_t kInstanceSize = 0x800000;

    // Loads the folder's "composition.js" into an instance of the engine's script
    // plug-in. Always answers a graphic; a failed load leaves keys() 0.
    ZUVScriptGraphic(const std::string &folder, ZUVCendroRenderProtocol *renderContext,
                     ZUVPlugInEngine *engine = &g_plugin_engine);
    ~ZUVScriptGraphic() override;
    ZUVScriptGraphic(const ZUVScriptGraphic &) = delete;
    ZUVScriptGraphic &operator=(const ZUVScriptGraphic &) = delete;

    static void setJavaScriptProfilingEnabled(bool enabled);
    static bool javaScriptProfilingEnabled();
    // The presenter of "showAlert" (null: log the message and answer 1).
    static void setAlertPresenter(ZUVScriptAlertPresenter presenter);

    void setDelegate(ZUVScriptGraphicDelegate *delegate) { delegate_ = delegate; }
    ZUVScriptGraphicDelegate *delegate() const { return delegate_; }

    // ---- the composition protocol ----
    uint32_t keys() const override { return keys_.load(); }
    uint32_t keysStatus() const override { return keysStatus_.load(); }
    uint32_t messageStatus() const override { return messageStatus_.load(); }
    void setMessageStatus(uint32_t status) override { messageStatus_ = status; }
    void sendTrigger() override;
    void setTime(double seconds) override;
    void rewindTime(double seconds, uint32_t frames) override;
    void renderForFramerate(double timeStep, ZUVFrame *frame, int32_t interlacedField) override;
    void setInputPortsFromAttributes(const ZUVAttributeDictionary &attributes) override;
    std::string file() const override;
    void taskVideoMediaForFrame(ZUVFrame *frame, ZUVTrackElement *track, ZUVPerformanceTimer *timer) override;
    void beforePlayoutOnTrack(const std::string &track, ZUVFrame *frame) override;
    void afterPlayoutAtFrame(ZUVFrame *frame) override;

    // ---- playout hooks ----
    void preFlight();
    void resizeToWidth(int32_t width, int32_t height);
    void setInput(const ZUVProjectAttribute::Ptr &attribute, const std::string &key);

    // ---- metadata (no render context needed) ----
    std::optional<std::string> parseConfigXML();
    std::optional<std::string> getMovieList();
    std::optional<std::string> getPosterImagePath();
    std::optional<zuv::Value> getKeyframes();
    bool getCanBeAlsoController();
    std::optional<std::string> getDictionaryAsJSON(const zuv::Value &dictionary);

    // ---- script calls ----
    // The function of that name, or 0 without instance, script or such function.
    ZUVJavaScriptValue queryScriptFunction(const char *name);
    bool callScriptFunction(const char *name, const ZUVJavaScriptArgument *argv, uint32_t argc,
                            bool restoreGLState, ZUVJavaScriptValue *returnValue);
    // A set-up call (preFlight, init, resize, free, postFlight): it opens movies and textures,
    // so it runs under the loading limit, not a frame's.
    bool callSetUpFunction(const char *name, const ZUVJavaScriptArgument *argv, uint32_t argc);
    void clearScriptError();

    // The last script error.
    std::string errorDescription() const;
    std::string errorFilename() const;
    uint32_t errorLineNumber() const { return errorLineNumber_.load(); }
    uint32_t errorFlags() const { return errorFlags_.load(); }
    uint32_t frameIndex() const { return frameIndex_.load(); }

    // ---- conversions (on the script thread) ----
    // A new plain object from the dictionary (null for a non-dictionary).
    JSObject *DictionaryToJSObj(const zuv::Value &dictionary, JSObject *parent);
    // The object's properties as entry dictionaries; nullopt for a null object.
    std::optional<zuv::Value> JSObjToDictionary(JSObject *object);

    // ---- profiles ----
    bool saveJSProfileToFile(const std::string &path);
    void releaseJSProfile();
    uint32_t profileRun() const { return profileRun_; }

    // ---- the natives' operations (on the script thread) ----
    // Each answers the native's success and writes the program's result through value.
    void stoppedOnFrame(int32_t frame);
    // Opens the movie in the first free slot: the movie properties object, or undefined.
    bool createMovieAtPath(JSContext *cx, const std::string &path, JS::Value *value);
    // Hands sampleCount sample frames of a typed array or ArrayBuffer to stream slot 0 to 31.
    bool fillAudioStreamWithIndex(uint32_t slot, JSObject *samples, int32_t sampleCount);
    // The schedule properties object, from the current output frame.
    bool getScheduleInformation(JSContext *cx, JS::Value *value);
    ZUVPlugInEntry *scriptInstance() const { return scriptPlugin_; }
    ZUVPlugInEntry *openGLInstance() const { return openGLPlugin_; }

    struct Native; // the natives' side

  private:
    struct ScriptObject {
        JSObject *object = nullptr;
        ZUVJavaScriptValue value = 0;
    };
    struct AudioStream {
        std::shared_ptr<ZUVAudioStreamInput> converter;
        bool autoStart = false;
        bool started = false;
        uint32_t bytesPerFrame = 0;
    };

    static int32_t errorCallback(ZUVPlugInEntry *instance, const char *message,
                                 const ZUVJavaScriptErrorReport *report);
    static uint32_t profileHook(ZUVPlugInEntry *instance, const ZUVJavaScriptDebugStop *stop, void *closure);
    void defineNatives();
    bool makeScriptObjects();
    std::optional<std::string> stringResult(const char *name, const ZUVJavaScriptArgument *argv, uint32_t argc);
    // Runs work on the script thread; answers its result.
    bool onScriptThread(const std::function<bool()> &work);
    void releaseAudioStream(uint32_t slot);
    void startAudioStream(uint32_t slot, bool start);
    ZUVProjectTimecode::Ptr currentTimecode();
    ZUVJSProfileEntry *nextProfileEntry();

    ZUVPlugInEngine *engine_;
    ZUVScriptGraphicDelegate *delegate_ = nullptr;
    ZUVPlugInEntry *scriptPlugin_ = nullptr;
    ZUVPlugInEntry *openGLPlugin_ = nullptr;
    JSScript *script_ = nullptr;
    JSContext *jsContext_ = nullptr;
    ZUVJavaScriptValue renderFunction_ = 0, onUIEventFunction_ = 0;
    ZUVCendroRenderProtocol *renderContext_;
    ScriptObject renderProperties_, eventProperties_, movieProperties_, scheduleProperties_;
    void setRenderTimeLimit(double framePeriod);
    bool objectsRooted_ = false;
    // Set when a render ran past its time limit: the graphic is then drawn no more, as one that failed to load.
    std::atomic<bool> offAir_{false};
    std::atomic<uint32_t> renderTimeLimit_{0}; // what the instance's limit was last set to for rendering
    std::string folder_, scriptPath_;

    mutable std::mutex errorLock_;
    std::string errorDescription_, errorFilename_;
    std::atomic<uint32_t> errorLineNumber_{0}, errorFlags_{0};
    std::string lastLoggedError_; // the last error's log line, and how many times in a row it came
    uint64_t errorRepeats_ = 0;

    std::atomic<uint32_t> messageStatus_{0}, keysStatus_{0}, keys_{0};
    std::atomic<uint32_t> frameIndex_{kNoFrame};

    // The movie and audio slots, the render attributes and the current frame:
    // natives reach them on the script thread, the host's hooks on its own.
    // Never held across a script call.
    std::recursive_mutex stateLock_;
    zuv::Value renderAttributes_ = zuv::Value::Dictionary{};
    std::shared_ptr<ZUVVideoController> videoControllers_[kSlots];
    AudioStream audioStreams_[kSlots];
    ZUVFrame *currentFrame_ = nullptr;

    // Profiles: touched by the hook on the script thread and by the hooks that
    // write them between calls.
    bool profiling_ = false;
    uint32_t profileRun_ = 0;
    ZUVJSProfileBlock *firstProfileBlock_ = nullptr, *currentProfileBlock_ = nullptr;
    std::vector<ZUVJSProfileEntry *> profileStack_; // running calls; null for one not recorded
    uint32_t frameStack_ = 0;
};
