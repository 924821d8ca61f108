// Plug-in patches: patch classes that plug-in bundles bring to the
// composition runtime, written against QCPlugIn and its execution context
// QCPlugInContext.
//
// A class is described once (QCPlugInClass): its attributes, execution and
// time modes, the table of its property ports (key, type, attributes; in
// place of properties whose keys begin with "input" or "output"), the order
// of its ports and the keys of its settings. An instance reads its inputs
// with valueForInputKey and writes its outputs with setValueForOutputKey;
// it may add and remove ports at run time (in the setters of its settings,
// so that loading a composition re-creates them).
//
// Settings are values that are not ports: the class names them in plugInKeys
// (none: the class stores none); saving asks serializedValueForKey for each,
// loading hands each stored pair to setSerializedValue. The defaults go
// through valueForKey and setValueForKey, the instance's key-value access.
//
// In files a plug-in patch is a "QCPlugInPatch" whose "identifier" names the
// class, its settings stored under "plugInState" and its input values in the
// port states ("ivarInputPortStates" for property ports,
// "customInputPortStates" for ports added at run time).
//
// Bundles: "<Name>.plugin" folders holding Contents/Info.plist and the shared
// object Contents/Linux/<CFBundleExecutable>.so, which exports the C function
// "ZUVQCPlugInBundleRegister" (QCPlugInBundleRegisterFunction). Only bundles
// that nobody but their owner can change are loaded. The registry loads the
// bundles of "Library/Graphics/Quartz Composer Plug-Ins" under the system
// root, then the user root, then the program's own folder, once per process.
// A class registered twice keeps its first registration; a bundle whose
// registration fails is skipped with a log line.
//
// Everything here runs on the thread that renders the composition, with its
// GL context current, except loading and registration.
#pragma once

#include "platform/composition/ZUVQCComposition.h"
#include "platform/composition/ZUVQCImage.h"
#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuv {

// Patch attributes.
inline constexpr const char *QCPlugInAttributeNameKey = "name";
inline constexpr const char *QCPlugInAttributeDescriptionKey = "description";
inline constexpr const char *QCPlugInAttributeCopyrightKey = "copyright";
// Port attributes.
inline constexpr const char *QCPortAttributeNameKey = "name";
inline constexpr const char *QCPortAttributeDefaultValueKey = "defaultValue";
inline constexpr const char *QCPortAttributeMinimumValueKey = "minimumValue";
inline constexpr const char *QCPortAttributeMaximumValueKey = "maximumValue";
inline constexpr const char *QCPortAttributeMenuItemsKey = "menuItems";
inline constexpr const char *QCPortAttributeTypeKey = "type";

// The answer of executionTimeForContext when no execution is needed: the largest single-precision value.
inline constexpr double kQCPlugInNoExecutionTime = 3.4028234663852886e38;

enum class QCPlugInExecutionMode : uint32_t { Provider = 1, Processor = 2, Consumer = 3 };
enum class QCPlugInTimeMode : uint32_t { None = 0, Idle = 1, TimeBase = 2 };

class QCPlugIn;
class QCPlugInPatch;

struct QCPlugInPortSpec {
    std::string key;
    QCPortType type = QCPortType::Number;
    Value::Dictionary attributes;
};

struct ZUV_EXPORT QCPlugInClass {
    std::string name;
    Value::Dictionary attributes;
    QCPlugInExecutionMode executionMode = QCPlugInExecutionMode::Processor;
    QCPlugInTimeMode timeMode = QCPlugInTimeMode::None;
    // The property ports, in order of declaration.
    std::vector<QCPlugInPortSpec> ports;
    // sortedPropertyPortKeys: these first, the others after them in declaration order.
    std::vector<std::string> sortedPropertyPortKeys;
    // plugInKeys; none for a class without a list.
    std::optional<std::vector<std::string>> plugInKeys;
    std::function<std::unique_ptr<QCPlugIn>()> create;

    // attributesForPropertyPortWithKey: none for a key that is no property port.
    std::optional<Value::Dictionary> attributesForPropertyPortWithKey(std::string_view key) const;
};

// What an executing plug-in gets of its host.
class ZUV_EXPORT QCPlugInContext {
  public:
    enum class PixelFormat { BGRA8, ARGB8 };
    struct Bounds {
        double x = 0, y = 0, width = 0, height = 0;
    };
    // The one colour space of the runtime.
    static constexpr const char *kColorSpaceSRGB = "sRGB";
    using ReleaseCallback = void (*)(const void *address, void *context);

    explicit QCPlugInContext(QCPlugInPatch &patch) : patch_(patch) {}

    // The renderer's GL context (null without one); current while the patch executes.
    GLContext *CGLContextObj() const;
    // The area the composition draws into, in composition units (x from -1 to
    // +1, y from -h to +h); empty without a context.
    Bounds bounds() const;
    std::string colorSpace() const { return kColorSpaceSRGB; }
    // The composition's file location (a path); none for a composition without a file.
    std::optional<std::string> compositionURL() const;
    // The user information the renderer shares with its patches.
    Value userInfoValue(std::string_view key) const;
    void setUserInfoValue(const Value &value, const std::string &key);
    Value::Dictionary userInfo() const;
    void logMessage(const std::string &message) const;

    // An output image over pixels in memory: the callback gets the address
    // and the release context when the image goes. Colour matching is kept
    // as asked and changes nothing (everything is sRGB). None for sizes that
    // are not positive or rows too short for the width.
    QCImage::Ptr outputImageProviderFromBuffer(PixelFormat format, int32_t width, int32_t height,
                                               const void *baseAddress, size_t rowBytes,
                                               ReleaseCallback release, void *releaseContext,
                                               const std::string &colorSpace, bool shouldColorMatch);
    // An output image over a texture of the renderer's context, width x height
    // pixels. A '2vuy' texture (QCImage::k2vuyTextureFormat) holds two pixels
    // per texel across and is handed on as it is, with its texel size.
    QCImage::Ptr outputImageProviderFromTexture(GLuint name, GLenum target, int32_t width, int32_t height,
                                                bool flipped, ReleaseCallback release, void *releaseContext,
                                                const std::string &colorSpace, bool shouldColorMatch,
                                                uint32_t textureFormat = 0);

  private:
    QCPlugInPatch &patch_;
};

class ZUV_EXPORT QCPlugIn {
  public:
    QCPlugIn() = default;
    virtual ~QCPlugIn();
    QCPlugIn(const QCPlugIn &) = delete;
    QCPlugIn &operator=(const QCPlugIn &) = delete;

    // Called once the instance has its property ports; false refuses the instance.
    virtual bool init() { return true; }

    const QCPlugInClass &plugInClass() const;

    // Key-value access to the settings; null and nothing for keys the class does not have.
    virtual Value valueForKey(const std::string &key) const;
    virtual void setValueForKey(const Value &value, const std::string &key);
    // Settings as stored: by default valueForKey when that is a property-list value.
    virtual Value serializedValueForKey(const std::string &key) const;
    virtual void setSerializedValue(const Value &value, const std::string &key);
    // The settings view: none in this runtime (no program of the suite edits patches).
    virtual void *createViewController() { return nullptr; }

    virtual bool startExecution(QCPlugInContext &) { return true; }
    virtual void enableExecution(QCPlugInContext &) {}
    virtual bool execute(QCPlugInContext &context, double time, const Value &arguments) = 0;
    virtual void disableExecution(QCPlugInContext &) {}
    virtual void stopExecution(QCPlugInContext &) {}
    // Idle patches: the time they must execute next (the time given: at once;
    // kQCPlugInNoExecutionTime: not for the passing of time).
    virtual double executionTimeForContext(QCPlugInContext &, double, const Value &) {
        return kQCPlugInNoExecutionTime;
    }

    // What the instance's drawing asks of the frame as its inputs are set now
    // (see CompositionRenderer; asked on the rendering thread between
    // executions). The safe side unless the class knows better: it may use
    // the depth or stencil buffer and draw each field differently.
    virtual bool usesDepthOrStencil() const { return true; }
    virtual bool drawsBothFieldsAlike() const { return false; }

    // Ports.
    Value valueForInputKey(std::string_view key) const;
    QCImage::Ptr imageForInputKey(std::string_view key) const;
    // Whether the input changed since the last execution (every input at the first after a start).
    bool didValueForInputKeyChange(std::string_view key) const;
    bool setValueForOutputKey(const Value &value, std::string_view key);
    bool setImageForOutputKey(const QCImage::Ptr &image, std::string_view key);
    Value valueForOutputKey(std::string_view key) const;
    void addInputPortWithType(QCPortType type, const std::string &key, const Value::Dictionary &attributes);
    void addOutputPortWithType(QCPortType type, const std::string &key, const Value::Dictionary &attributes);
    void removeInputPortForKey(const std::string &key);
    void removeOutputPortForKey(const std::string &key);

    // The stored form of the patch: "plugInState" with serializedValueForKey of
    // each of plugInKeys (no entry for a class without a list).
    Value::Dictionary plugInState() const;
    // The whole patch dictionary as a file stores it.
    Value patchDictionary(const std::string &key) const;
    // Makes the patch execute again at the next frame although no input changed.
    void forceRendering();

    QCPlugInPatch *patch() const { return patch_; }

  private:
    friend class QCPlugInPatch;
    QCPlugInPatch *patch_ = nullptr;
};

// The runtime's patch for a plug-in instance.
class ZUV_EXPORT QCPlugInPatch final : public QCPatch {
  public:
    // Null when the class makes no instance or its init refuses.
    static std::unique_ptr<QCPlugInPatch> make(const QCPlugInClass &plugInClass, const Value &state);
    ~QCPlugInPatch() override;

    QCPlugIn &plugIn() const { return *plugIn_; }
    const QCPlugInClass &plugInClass() const { return class_; }
    bool isDynamicPort(const QCPort &port) const;

    bool usesDepthOrStencil() const override { return plugIn_->usesDepthOrStencil(); }
    bool drawsBothFieldsAlike() const override { return plugIn_->drawsBothFieldsAlike(); }

  protected:
    bool execute(double time) override;
    void start() override;
    void stop() override;
    std::optional<double> executionTimeForTime(double time) override;

  private:
    friend class QCPlugIn;
    friend class QCPlugInContext;
    QCPlugInPatch(const QCPlugInClass &plugInClass, const Value &state);
    QCPort &addPort(QCPortType type, const std::string &key, const Value::Dictionary &attributes, bool output,
                    bool dynamic);
    const Value &hostArguments() const;

    QCPlugInClass class_;
    std::unique_ptr<QCPlugIn> plugIn_;
    std::unique_ptr<QCPlugInContext> context_;
    std::vector<const QCPort *> dynamicPorts_;
    bool running_ = false;
    bool enabled_ = false;
};

// Registers a plug-in class with the registry (first registration wins).
ZUV_EXPORT bool registerPlugInClass(QCPatchRegistry &registry, QCPlugInClass plugInClass);

// The function a bundle exports, called once when it loads.
extern "C" {
typedef bool (*QCPlugInBundleRegisterFunction)(zuv::QCPatchRegistry *registry);
}
inline constexpr const char *kQCPlugInBundleRegisterFunctionName = "ZUVQCPlugInBundleRegister";

// loadPlugInAtPath: loads one "*.plugin" bundle into the registry; false
// (with the reason, also logged) when it is no bundle, others could change
// it, it cannot be loaded or its registration fails. A bundle loads once per
// process (by its folder); loading it again answers true.
ZUV_EXPORT bool loadPlugInAtPath(QCPatchRegistry &registry, const std::string &path,
                                 std::string *error = nullptr);
// The folders bundles load from, in order: the system root's and the user
// root's "Library/Graphics/Quartz Composer Plug-Ins", then the program's folder.
ZUV_EXPORT std::vector<std::string> plugInFolders();
// Loads every "*.plugin" of the folders, in name order; the bundles loaded.
ZUV_EXPORT std::vector<std::string> loadStandardPlugIns(QCPatchRegistry &registry);

} // namespace zuv
