// The composition runtime: a composition file loaded as a graph of patches
// and evaluated frame by frame.
//
// A patch (QCPatch) has input and output ports (QCPort); every patch has the
// input "_enable", time-based patches also "_time". Macro patches ("QCPatch")
// hold child patches, the connections between them and the ports they
// publish upward. Patch classes come from the registry (QCPatchRegistry);
// a class it does not know loads as an inert placeholder that keeps its port
// states and connections.
//
// Evaluation is pulled once per frame: consumers run every frame in node
// order, depth first through macros; an input pulls its source, and a patch
// runs at most once a frame. Processors run when an input changed (or every
// frame when they have a time base), providers whenever they are pulled,
// idle patches also when the time they asked for is due.
// The first execution after the start sees every input as changed. A patch's
// time is its parent's; a patch whose "timebase" is "external" takes its
// "_time" input; the root's time is the render time.
//
// Composition files are untrusted: macros nest at most 64 deep, a
// composition holds at most 100,000 patches and 400,000 connections (counted
// in the file before any patch is made), and an expression at most 4 KiB.
// Loading takes time in proportion to the patches and connections: children
// are found by their keys through a hashed index, and the cycle test walks
// only connections that lie on a cycle of the file's own graph. A connection to a missing node or port, a second
// one into an input, or one that would close a cycle is dropped with a log line.
//
// QCRenderer evaluates one composition on its rendering thread: inputs set
// from other threads are queued and applied at the next render; output
// observers run on the rendering thread after the frame. A renderer made for
// a GL context draws into the caller's framebuffer in the composition space
// (ZUVCompositionSpace.h) and leaves the GL state as it found it; a GL error
// inside a patch is logged with the patch's key and the frame goes on.
// Without a context, patches that draw do not run.
//
// Plug-in bundles add patch classes written against QCPlugIn (ZUVQCPlugIn.h);
// the registry loads them when it is first used.
//
// Image ports carry QCImage objects; an image a file stores in a port state
// (TIFF, PNG or JPEG data) is decoded at the first frame that needs it, up to
// the context's largest texture side and 256 MiB of pixels.
#pragma once

#include "platform/composition/ZUVCompositionFile.h"
#include "platform/composition/ZUVCompositionRenderer.h"
#include "platform/composition/ZUVQCImage.h"
#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zuv {

class QCPatch;

// Port kinds as the "portClass" names state them ("QCNumberPort" ...).
enum class QCPortType { Boolean, Index, Number, String, Color, Image, Structure, Virtual };

ZUV_EXPORT QCPortType portTypeForClassName(std::string_view portClass);
// The kind a port of the type is described as to clients (structures and virtual ports: Other).
ZUV_EXPORT CompositionPortType compositionPortType(QCPortType type);
// Converts a value for a port of the type: numbers, indexes, booleans and
// strings convert into each other; virtual ports take anything; null when
// the value cannot be converted.
ZUV_EXPORT Value convertPortValue(const Value &value, QCPortType type);
// Whether values of the source type can flow into the destination type.
ZUV_EXPORT bool portTypesConnect(QCPortType source, QCPortType destination);

class ZUV_EXPORT QCPort {
  public:
    QCPort(QCPatch &owner, std::string key, QCPortType type, bool output, Value value = Value());

    QCPatch &owner() const { return owner_; }
    const std::string &key() const { return key_; }
    QCPortType type() const { return type_; }
    bool isOutput() const { return output_; }
    const Value &value() const { return value_; }
    // Stores the value converted to the port's type; true when it changed.
    bool setValue(const Value &value);
    // The port this input takes its value from, or (for a macro's published
    // output) the child output it passes on.
    QCPort *source() const { return source_; }
    void setSource(QCPort *source) { source_ = source; }
    // Set when the value changed since the owner last ran.
    bool changed() const { return changed_; }
    void setChanged(bool changed) { changed_ = changed; }
    // The image of an image port; changed when another image or new contents
    // of the same image (its generation) arrive.
    const QCImage::Ptr &image() const { return image_; }
    bool setImage(const QCImage::Ptr &image);

    // Whether the value changed before the owner's current (or last) execution.
    bool changedForExecution() const { return executionChanged_; }

    // Attributes for hosts: display name, minimum, maximum, menu items.
    CompositionPortDescription description;

  private:
    QCPatch &owner_;
    std::string key_;
    QCPortType type_;
    bool output_;
    Value value_;
    QCPort *source_ = nullptr;
    bool changed_ = true;
    bool executionChanged_ = false;
    QCImage::Ptr image_;
    uint64_t imageGeneration_ = 0;
    bool imageDecoded_ = false; // the value's image data was tried
    friend class QCRenderer;
};

enum class QCExecutionMode { Provider, Processor, Consumer };
enum class QCTimeMode { None, Idle, TimeBase };

class QCComposition;
class QCRenderer;

class ZUV_EXPORT QCPatch {
  public:
    QCPatch(std::string className, Value state);
    virtual ~QCPatch();
    QCPatch(const QCPatch &) = delete;
    QCPatch &operator=(const QCPatch &) = delete;

    const std::string &className() const { return className_; }
    const std::string &key() const { return key_; }
    // A child's new key is what its parent finds it by (a key a sibling has stays the sibling's).
    void setKey(std::string key);
    const Value &state() const { return state_; }
    QCPatch *parent() const { return parent_; }
    QCExecutionMode executionMode() const { return executionMode_; }
    QCTimeMode timeMode() const { return timeMode_; }
    bool isMacro() const { return macro_; }
    // Placeholders (unknown classes, patches this runtime cannot run) keep their ports and never run.
    bool isPlaceholder() const { return placeholder_; }

    const std::vector<std::unique_ptr<QCPort>> &inputs() const { return inputs_; }
    const std::vector<std::unique_ptr<QCPort>> &outputs() const { return outputs_; }
    QCPort *inputPort(std::string_view key) const;
    QCPort *outputPort(std::string_view key) const;

    // Children of a macro, in node order.
    const std::vector<std::unique_ptr<QCPatch>> &nodes() const { return nodes_; }
    QCPatch *nodeForKey(std::string_view key) const;
    // Adds a child; a child without a key, or with one a sibling has, is
    // keyed "<class>_<n>" with an n that no child of the macro has had.
    QCPatch &addNode(std::unique_ptr<QCPatch> patch);
    // Removes the child and every connection to or from it.
    bool removeNode(std::string_view key);

    // Whether the output of one child can feed the input of another: both
    // exist, the types convert, the input has no source yet and the
    // connection closes no cycle.
    bool canConnect(const QCPort &source, const QCPort &destination, std::string *why = nullptr) const;
    bool connect(QCPort &source, QCPort &destination, std::string *why = nullptr);

    // Patches that draw or read GL state; they run only with a context.
    virtual bool usesGL() const { return false; }
    // What the patch's drawing asks of the frame, as its inputs are set now
    // (see CompositionRenderer): a patch that draws may use the depth or
    // stencil buffer, and a patch may give other results in each field unless
    // its class knows better.
    virtual bool usesDepthOrStencil() const { return usesGL(); }
    virtual bool drawsBothFieldsAlike() const { return false; }
    // For macros that draw their nodes elsewhere (into an image): called before
    // the nodes render; false skips them. endSubpatches follows a true answer.
    virtual bool beginSubpatches(double) { return true; }
    virtual void endSubpatches() {}

    // The time of the last execution and how often the patch ran.
    double lastTime() const { return lastTime_; }
    uint64_t executions() const { return executions_; }

  protected:
    QCPort &addInput(const std::string &key, QCPortType type, Value value = Value());
    QCPort &addOutput(const std::string &key, QCPortType type, Value value = Value());
    // Removes a port and every connection to or from it (ports of the patch's
    // own making only; not "_enable" or "_time").
    bool removeInput(std::string_view key);
    bool removeOutput(std::string_view key);
    void setModes(QCExecutionMode execution, QCTimeMode time) {
        executionMode_ = execution;
        timeMode_ = time;
    }
    void markMacro() { macro_ = true; }
    void markPlaceholder() { placeholder_ = true; }
    // Computes the outputs; false when the execution failed.
    virtual bool execute(double time);
    // Called once when the composition starts, and once when its renderer goes.
    virtual void start() {}
    virtual void stop() {}
    // Makes the patch run at the next frame it is pulled in although no input changed.
    void setNeedsExecution() { due_ = true; }
    // The renderer running the patch (set before it starts; null before).
    QCRenderer *renderer() const { return renderer_; }
    // For patches of the idle time mode: the time (patch time) at which the
    // patch wants to run next; it runs in the first frame at or after it.
    // None: it runs only when pulled.
    virtual std::optional<double> executionTimeForTime(double) { return std::nullopt; }
    // The context of the renderer running the patch (set before it executes;
    // null without one). It is current while the patch runs.
    GLContext *glContext() const { return context_; }

  private:
    friend class QCComposition;
    friend class QCPatchRegistry;
    friend class QCRenderer;
    // Whether a path of connections leads from one child to another.
    bool reaches(const QCPatch &from, const QCPatch &to) const;
    // Whether a connection from the first child to the second would close a cycle.
    using CycleTest = std::function<bool(const QCPatch &from, const QCPatch &to)>;
    bool canConnect(const QCPort &source, const QCPort &destination, std::string *why,
                    const CycleTest &closesCycle) const;
    // Adds children in order: first their own keys (the first child with a
    // key keeps it), then made keys for the rest, none of which a child of
    // the file has.
    void addNodes(std::vector<std::unique_ptr<QCPatch>> children);
    void giveMadeKey(QCPatch &patch);
    void adopt(std::unique_ptr<QCPatch> patch);

    std::string className_;
    std::string key_;
    Value state_;
    QCPatch *parent_ = nullptr;
    QCExecutionMode executionMode_ = QCExecutionMode::Processor;
    QCTimeMode timeMode_ = QCTimeMode::None;
    bool macro_ = false;
    bool placeholder_ = false;
    bool externalTime_ = false;
    std::vector<std::unique_ptr<QCPort>> inputs_;
    std::vector<std::unique_ptr<QCPort>> outputs_;
    std::vector<std::unique_ptr<QCPatch>> nodes_;
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    std::unordered_map<std::string, QCPatch *, KeyHash, std::equal_to<>> nodesByKey_;
    // The ports by key, so that a patch with many ports (a placeholder keeps
    // every port its file names) finds each one at once.
    using PortsByKey = std::unordered_map<std::string, QCPort *, KeyHash, std::equal_to<>>;
    PortsByKey inputsByKey_, outputsByKey_;
    // The next number a made key of a class begins its search at.
    std::unordered_map<std::string, size_t> nextKeyNumber_;
    uint64_t frame_ = 0;        // last frame the patch was pulled in
    uint64_t timeFrame_ = 0;    // frame of time_
    double time_ = 0;
    double lastTime_ = 0;
    uint64_t executions_ = 0;
    bool started_ = false;
    bool due_ = false;
    GLContext *context_ = nullptr;
    QCRenderer *renderer_ = nullptr;
};

// What the registry tells about a patch class.
struct QCPatchClassInfo {
    std::string name;
    std::string displayName;
    QCExecutionMode executionMode = QCExecutionMode::Processor;
    QCTimeMode timeMode = QCTimeMode::None;
    // Makes a patch from its state.
    std::function<std::unique_ptr<QCPatch>(const Value &state)> factory;
};

class ZUV_EXPORT QCPatchRegistry {
  public:
    // The process's registry, holding the built-in classes.
    static QCPatchRegistry &shared();

    void registerClass(QCPatchClassInfo info);
    // Registers the class unless one of that name exists; false (nothing
    // changed) when it does.
    bool registerClassIfNew(QCPatchClassInfo info);
    std::optional<QCPatchClassInfo> infoForClass(std::string_view name) const;
    std::optional<std::string> displayNameForClass(std::string_view name) const;
    // A patch of the class (state as the file gives it); null for an unknown class.
    std::unique_ptr<QCPatch> makePatch(std::string_view name, const Value &state) const;
    // An inert placeholder for the class that keeps its port states.
    static std::unique_ptr<QCPatch> makePlaceholder(const std::string &name, Value state);

  private:
    QCPatchRegistry();
    mutable std::mutex mutex_;
    std::map<std::string, QCPatchClassInfo, std::less<>> classes_;
};

class ZUV_EXPORT QCComposition {
  public:
    using Ptr = std::shared_ptr<QCComposition>;

    static constexpr int kMaximumMacroDepth = 64;
    static constexpr size_t kMaximumNodes = 100000;
    static constexpr size_t kMaximumConnections = 400000;

    // None (with the reason) for what is no composition: unreadable, no
    // dictionary, no "rootPatch" dictionary, or over the limits.
    static Ptr compositionWithFile(const std::string &path, std::string *error = nullptr);
    // The file the composition was read from; empty for one made from data.
    const std::string &path() const { return path_; }
    static Ptr compositionWithData(const Value::Data &data, std::string *error = nullptr);
    static Ptr compositionWithDictionary(const Value &dictionary, std::string *error = nullptr);

    ~QCComposition();

    // The top-level "name", else empty.
    const std::string &name() const { return name_; }
    // Classes that loaded as placeholders because the registry does not know them.
    const std::set<std::string> &unknownClasses() const { return unknownClasses_; }
    // Connections and published ports dropped while loading.
    size_t droppedConnections() const { return dropped_; }

    std::vector<std::string> inputKeys() const;
    std::vector<std::string> outputKeys() const;
    std::optional<CompositionPortDescription> attributesForInputKey(std::string_view key) const;
    std::optional<CompositionPortDescription> attributesForOutputKey(std::string_view key) const;

    QCPatch &rootPatch() const { return *root_; }
    const Value &dictionary() const { return file_->dictionary(); }
    // The stop-frame patch's user information (see CompositionFile::userInfo).
    Value::Dictionary userInfo() const { return file_->userInfo(); }

  private:
    friend class QCRenderer;
    QCComposition() = default;
    // Loads a file that loadable() took; the composition keeps the dictionary.
    static Ptr loaded(Value dictionary, std::string *error);
    // Whether the dictionary is a composition file within the limits.
    static bool loadable(const Value &dictionary, std::string *error);
    bool load(Value dictionary, std::string *error);
    static bool withinLimits(const Value &root, std::string *error);
    std::unique_ptr<QCPatch> loadPatch(const Value &dictionary, int depth, std::string *error);
    void loadConnections(QCPatch &macro, const Value &state);
    void loadPublished(QCPatch &macro, const Value &state, bool outputs);

    CompositionFile::Ptr file_;
    std::string path_;
    std::unique_ptr<QCPatch> root_;
    std::string name_;
    std::set<std::string> unknownClasses_;
    size_t nodeCount_ = 0;
    size_t connectionCount_ = 0;
    size_t dropped_ = 0;
};

class ZUV_EXPORT QCRenderer : public CompositionRenderer {
  public:
    // Starts every patch of the composition (so start effects exist before the
    // first frame). With a context, the renderer draws on it; its patches' GL
    // objects go with the renderer, under the context's lock.
    // Hosts may give user information before the patches start.
    explicit QCRenderer(QCComposition::Ptr composition, std::shared_ptr<GLContext> context = nullptr,
                        const Value::Dictionary &userInfo = {});
    ~QCRenderer() override;

    const QCComposition &composition() const { return *composition_; }

    std::vector<std::string> inputKeys() const override;
    std::vector<std::string> outputKeys() const override;
    // Queued for the next render; false for a key that is no input or a value the port cannot take.
    bool setValue(const Value &value, const std::string &inputKey) override;
    Value valueForInputKey(const std::string &key) const override;
    Value valueForOutputKey(const std::string &key) const override;
    // Evaluates the graph at the time and publishes the outputs.
    bool renderAtTime(double time, const Value &arguments) override;
    // Asked of every patch of the graph (on the rendering thread, between
    // renders): the depth or stencil buffer only when a patch uses it, both
    // fields at once only when every patch draws them alike.
    bool usesDepthOrStencil() const override;
    bool drawsBothFieldsAlike() const override;

    // The user information the renderer shares with its patches (the
    // stop-frame patch publishes its duration and stop frames there when it
    // starts, which the constructor does). Safe from any thread.
    Value::Dictionary userInfo() const;
    Value userInfoValue(std::string_view key) const;
    void setUserInfoValue(const Value &value, const std::string &key);

    // The composition's file location for its patches: the user information
    // "com.quorvane.Ivrent.file" (a path or a file URL) when set, else the
    // file the composition was read from; empty for neither.
    std::string compositionPath() const;
    // The arguments of the render in progress (null outside one).
    const Value &arguments() const { return arguments_ ? *arguments_ : kNoArguments; }
    GLContext *glContext() const { return context_.get(); }

    // Editing a running graph (call on the rendering thread, between renders).
    std::unique_ptr<QCPatch> makePatch(const std::string &className) const;
    QCPatch &rootPatch() { return composition_->rootPatch(); }

    // The image of a published image output after the last render (rendering thread).
    QCImage::Ptr imageForOutputKey(const std::string &key) const;

    // The picture just drawn: the viewport of the bound framebuffer, top row
    // first (call on the rendering thread, after a render). None without a context.
    std::optional<Image> snapshot() const;

  private:
    void start(QCPatch &patch);
    void stop(QCPatch &patch);
    void pullPort(QCPort &port);
    void runPatch(QCPatch &patch);
    double timeOf(QCPatch &patch);
    void renderMacro(QCPatch &macro);
    void renderSubpatches(QCPatch &macro);
    void decodeImageValue(QCPort &port);
    void checkGLError(const QCPatch &patch);
    void evaluate(double time);

    static constexpr int kMaximumPullDepth = 2000;
    QCComposition::Ptr composition_;
    std::shared_ptr<GLContext> context_;
    int depth_ = 0;
    bool depthLogged_ = false;
    uint64_t frame_ = 0;
    double renderTime_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Value> pendingInputs_;
    std::map<std::string, Value> inputValues_;
    std::map<std::string, Value, std::less<>> outputValues_;
    std::vector<QCPort *> changedOutputs_;
    mutable std::mutex userInfoMutex_;
    Value::Dictionary userInfo_;
    const Value *arguments_ = nullptr;
    static const Value kNoArguments;
};

// The user-information key under which a host names the composition's file.
inline constexpr const char *kCompositionUserInfoFileKey = "com.quorvane.Ivrent.file";

} // namespace zuv
