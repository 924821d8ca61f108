// ZUVSystemChecker: one pass of checks of what harms playout on a machine,
// run on a background thread: sleep timers, the network service order, card
// audio as system sound, the system version, the graphics chips and the model.
// It then copies Borvel's and Astrel's legacy events into the suite's support
// folder. Each finding is a report paragraph, an error or a warning with
// advice, handed to the delegate on the main thread; a closing line gives the
// two counts.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class ZUVSystemChecker;

// What the checker asks of its window side.
class ZUVSystemCheckerDelegate {
  public:
    virtual ~ZUVSystemCheckerDelegate() = default;
    // One piece of report text (main thread).
    virtual void systemCheckLog(const std::string &text) = 0;
    // The pass is over (pass thread).
    virtual void systemCheckerFinished(ZUVSystemChecker &checker) = 0;
    // The machine's system profile as property-list bytes (pass thread).
    virtual std::optional<std::string> systemProfile() = 0;
};

class ZUVSystemChecker : public std::enable_shared_from_this<ZUVSystemChecker> {
  public:
    // The running system's name and version numbers, from os-release.
    struct SystemVersion {
        std::string id, name;
        int major = 0, minor = 0, patch = 0;
    };

    static std::shared_ptr<ZUVSystemChecker> create() {
        return std::shared_ptr<ZUVSystemChecker>(new ZUVSystemChecker);
    }
    // Starts a pass on a new thread, which holds the checker until the pass
    // ends; returns at once.
    static void runWithDelegate(const std::shared_ptr<ZUVSystemCheckerDelegate> &delegate);

    // The pass.
    void runBackground();
    // Hands the text to the delegate on the main thread: at once on the main
    // thread, else queued without waiting, in the order logged.
    void log(const std::string &text);
    // One default-device test of the audio system object's property.
    void checkAudioProperty(uint32_t selector, const std::string &description);
    // Copies one application's legacy events when its events folder is missing.
    void copyLegacyEventsForApplication(const std::string &application);

    // The delegate is not kept alive by the checker.
    std::shared_ptr<ZUVSystemCheckerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ZUVSystemCheckerDelegate> &delegate) { delegate_ = delegate; }
    uint32_t warnings() const { return warnings_; }
    uint32_t errors() const { return errors_; }

    static SystemVersion systemVersion();
    // The folders of the legacy events, mapped for this machine.
    static std::string legacyEventsSource(const std::string &application);
    static std::string legacyEventsDestination(const std::string &application);

  private:
    ZUVSystemChecker() = default;
    void checkPowerSettings(const class ZUVDynamicStore &store);
    void checkServiceOrder(const class ZUVDynamicStore &store);
    void checkSystemVersion();
    void checkHardware();
    void finding(bool error, const std::string &text);

    std::weak_ptr<ZUVSystemCheckerDelegate> delegate_;
    uint32_t warnings_ = 0;
    uint32_t errors_ = 0;
};
