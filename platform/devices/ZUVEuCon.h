// The control-surface kit as the operator application uses it: a narrow
// stand-in for the kit classes (EuConManager, EuCon, EuNode, EuProcessor,
// the controls and their primitives). An application publishes one node with
// processors; each processor holds controls; a control has numbered
// attributes, primitives (value tables, current index, texts, LEDs) and a
// switch mode. What the operator does on a surface comes back as event 43
// (control id, element index, value; ticks for a wheel) to the processor's
// Callback, on the kit's own thread.
//
// The maker's client library is not part of this system: the only surface
// is the simulated one that tests install (EuConSimulatedSurface).
// EuConManager::Initialize answers kEuErrNoClientLibrary without it.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

using EuErr = int32_t;
enum : EuErr {
    kEuErrNone = 0,
    kEuErrNoClientLibrary = -1, // no surface software on this machine
    kEuErrNotInitialized = -2,
    kEuErrAlreadyRegistered = -3,
    kEuErrNotRegistered = -4,
};

// The one event the kit hands to processors: a control was changed.
inline constexpr int32_t kEuEventControlChanged = 43;

struct EuEvent {
    int32_t type = kEuEventControlChanged;
    uint32_t controlID = 0;
    uint32_t elementIndex = 0;
    double value = 0; // 1 means pressed
    int32_t ticks = 0;               // wheels: ticks turned (negative backwards)
    int32_t ticksPerRevolution = 0;  // wheels
};

// Numbered attributes (numbers or texts), a name and a persistence ID; frozen
// while being built. Safe to read from the kit's thread while the
// application changes it.
class ZUV_EXPORT EuObject {
  public:
    using AttributeValue = std::variant<int64_t, std::string>;
    // The attribute that holds the name of controls and processors.
    static constexpr uint32_t kNameAttribute = 5;

    virtual ~EuObject();
    void SetAttribute(uint32_t number, int64_t value);
    void SetAttribute(uint32_t number, const std::string &text);
    bool HasAttribute(uint32_t number) const;
    // 0 when unset or a text.
    int64_t GetAttribute(uint32_t number) const;
    std::string GetTextAttribute(uint32_t number) const;
    void SetName(const std::string &name) { SetAttribute(NameAttribute(), name); }
    std::string Name() const { return GetTextAttribute(NameAttribute()); }
    void SetPersistenceID(const std::string &id);
    std::string PersistenceID() const;
    void Freeze();
    void Thaw();
    bool IsFrozen() const;

  protected:
    virtual uint32_t NameAttribute() const { return kNameAttribute; }
    mutable std::mutex mutex_;

  private:
    std::map<uint32_t, AttributeValue> attributes_;
    std::string persistenceID_;
    bool frozen_ = false;
};

// One primitive of a control: its kind and element count, a value table, the
// current index (an LED's on/off), a text, and attributes of its own (25: LED colour).
class ZUV_EXPORT EuPrimitiveControl : public EuObject {
  public:
    void Init(uint32_t kind, uint32_t count);
    uint32_t Kind() const;
    uint32_t Count() const;
    // Values interpolated from `from` to `to`; steps 0 leaves the count to the kit.
    void SetValueTable(double from, double to, uint32_t steps = 0);
    std::vector<double> ValueTable() const;
    void SetCurrentIndex(uint32_t index);
    uint32_t CurrentIndex() const;
    void SetText(const std::string &text);
    std::string Text() const;

  private:
    uint32_t kind_ = 0, count_ = 0, currentIndex_ = 0;
    double from_ = 0, to_ = 0;
    uint32_t steps_ = 0;
    std::string text_;
};

// The primitive of a switch: its LED is the current index.
class ZUV_EXPORT EuPrimitiveSwitch : public EuPrimitiveControl {};

class ZUV_EXPORT EuControl : public EuObject {
  public:
    // The attribute that says what a control does on the surface.
    static constexpr uint32_t kFunctionAttribute = 35;

    void SetID(uint32_t id);
    uint32_t ID() const;
    // The primitive at the index, made on first use.
    EuPrimitiveControl &Primitive(uint32_t index);
    void SetSwitchMode(int32_t mode);
    int32_t SwitchMode() const;

  protected:
    virtual std::unique_ptr<EuPrimitiveControl> MakePrimitive() const;

  private:
    uint32_t id_ = 0;
    int32_t switchMode_ = 0;
    std::map<uint32_t, std::unique_ptr<EuPrimitiveControl>> primitives_;
};

class ZUV_EXPORT EuControlSwitch : public EuControl {
  public:
    void SetLEDOverride(bool on);
    bool LEDOverride() const;
    // Primitive 0's current index.
    void SetLED(bool on) { Primitive(0).SetCurrentIndex(on ? 1 : 0); }
    bool LED() { return Primitive(0).CurrentIndex() != 0; }

  protected:
    std::unique_ptr<EuPrimitiveControl> MakePrimitive() const override;

  private:
    bool ledOverride_ = false;
};

// Soft keys: switches in an array, each known to the surface by its index.
class ZUV_EXPORT EuControlSwitchArray : public EuControl {
  public:
    // The switch's index in the array.
    uint32_t AddSwitch(EuControlSwitch *control);
    void RemoveSwitch(EuControlSwitch *control);
    size_t SwitchCount() const;
    // Null when no switch has that index any more.
    EuControlSwitch *Switch(uint32_t index) const;

  private:
    std::vector<EuControlSwitch *> switches_; // a removed switch leaves its index empty
};

class ZUV_EXPORT EuControlWheel : public EuControl {};

class ZUV_EXPORT EuControlTextDisplay : public EuControl {
  public:
    void SetText(const std::string &text) { Primitive(0).SetText(text); }
    std::string Text() { return Primitive(0).Text(); }
};

// A group of controls with a callback; registered with a node.
class ZUV_EXPORT EuProcessor : public EuObject {
  public:
    void AddControl(EuControl *control);
    void RemoveControl(EuControl *control);
    // The first control added with that id, or null.
    EuControl *Control(uint32_t id) const;
    size_t ControlCount() const;
    // On the kit's thread.
    virtual void Callback(const EuEvent &event);

  private:
    std::vector<EuControl *> controls_;
};

class ZUV_EXPORT EuNode : public EuObject {
  public:
    EuErr RegisterProcessor(EuProcessor *processor);
    EuErr UnregisterProcessor(EuProcessor *processor);
    std::vector<EuProcessor *> Processors() const;
    virtual void Callback(const EuEvent &event);

  protected:
    // A node's name is attribute 1.
    uint32_t NameAttribute() const override { return 1; }
};

// The application's connection to the surfaces: the registered nodes.
class ZUV_EXPORT EuCon {
  public:
    static EuCon *GetInstance();
    EuErr RegisterNode(EuNode *node, const std::string &name);
    EuErr UnregisterNode(EuNode *node);
};

class EuConSimulatedSurface;

class ZUV_EXPORT EuConManager {
  public:
    // Starts the kit and its thread; the two values are the kit's own
    // (thread priority and a second setting) and are kept as given. Each
    // successful call is matched by one Destroy.
    static EuErr Initialize(int32_t threadPriority, uint32_t setting);
    // The last Destroy stops the kit's thread: when it returns, no callback runs.
    static void Destroy();
    static bool IsInitialized();
    // The values of the last Initialize.
    static std::pair<int32_t, uint32_t> InitializeArguments();
    // Installs the surface the kit talks to (null: none, as on a machine without the surface software).
    static void SetSurface(std::shared_ptr<EuConSimulatedSurface> surface);
};

// A surface that tests install and operate: presses and wheel turns go to the
// kit's thread as events of the named processor; texts and LEDs are read back.
class ZUV_EXPORT EuConSimulatedSurface {
  public:
    // False when no registered processor has that persistence ID (or the kit is not running).
    bool Press(const std::string &processor, uint32_t controlID, uint32_t elementIndex, double value);
    bool Turn(const std::string &processor, uint32_t controlID, int32_t ticks, int32_t ticksPerRevolution);
    // Waits until every event sent has been handled.
    bool WaitUntilDelivered(double seconds = 10);

    // The persistence IDs of the registered processors, in registration order.
    std::vector<std::string> Processors() const;
    std::string NodeName() const;
    // Primitive 0 of the processor's control; empty / -1 when there is none.
    std::string Text(const std::string &processor, uint32_t controlID) const;
    int LED(const std::string &processor, uint32_t controlID) const;
};
