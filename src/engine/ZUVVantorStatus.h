// ZUVVantorStatus: what the engine tells about its health. The heartbeat and
// the buffer level, the periodic health entry (with the system management
// controller's readings), each output frame's diagnostics and proxy picture,
// the restart on master drift, the as-run log, the snapshot the diagnostics
// window shows, and the debug aids. Main thread unless said otherwise.
#pragma once

#include "core/cs/ZUVCSSMC.h"
#include "engine/ZUVVantorDiagnosticsRecorder.h"
#include "model/ZUVAsRunLog.h"
#include "platform/base/ZUVXMLDocument.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class ZUVVantor;
class ZUVVantorTrack;
namespace zuv {
class RunLoopTimer;
}

class ZUV_EXPORT ZUVVantorStatus {
  public:
    // Reads the settings diagnosticsLogRate and enablePluginDiagnostics and
    // opens the system management controller; the proxy pictures go out on
    // the engine's control port.
    explicit ZUVVantorStatus(ZUVVantor &engine);
    ~ZUVVantorStatus();
    ZUVVantorStatus(const ZUVVantorStatus &) = delete;
    ZUVVantorStatus &operator=(const ZUVVantorStatus &) = delete;

    // The share of the pipeline rendered and waiting for output (any thread).
    float frameBufferStatus() const;
    // Once per second of output: the output time and the buffer level, in Play mode once output runs.
    void sendHeartbeat();
    // The periodic health entry; configuration starts it, it repeats every diagnosticsLogRate seconds.
    void logDiagnostics();
    // Configuration: the reset date is now, the first entry is written and the repeat starts.
    void startDiagnostics();
    // Tear-down: the repeat stops; later the controller closes.
    void stopDiagnostics();
    void closeSMC();
    // The output stage's diagnostics for one output frame: the records, and
    // the proxy picture performed on the main thread when it is due.
    void recordFrameDiagnostics(ZUVFrame &frame, bool preRolling);
    // Output stage, after each normally output frame: once the frame's offset
    // to the house clock reaches the engine's restartDriftFrames, restarts
    // (once, on the main thread).
    void checkMasterDrift(int32_t offsetFrames);
    bool restartedOnDrift() const { return restartedOnDrift_.load(); }
    ZUVVantorDiagnosticsRecorder &diagnostics() { return *diagnostics_; }
    // "resetdiagnostics": the records start again from now.
    void resetDiagnostics();
    double lastResetDate() const { return lastResetDate_; }
    double diagnosticsLogRate() const { return diagnosticsLogRate_; }
    bool enablePluginDiagnostics() const { return enablePluginDiagnostics_; }
    bool hasSMC() const { return smcOpen_; }
    uint32_t smcFanCount() const { return smcFanCount_; }

    // The as-run log the channel server configured ("asRunLog"), or null.
    ZUVAsRunLog *asRunLog() const { return asRunLog_.get(); }
    // A new as-run log from the "asRunLog" document; one that does not parse is ignored.
    void configureAsRunLog(const std::string &document);
    // Writes the finished node to the as-run log, when there is one (any stage).
    void logAsRun(const ZUVVantorTrack &track, const std::string &filename);

    // A snapshot: an element "engine" with the last playlist update kept
    // ("lastScheduleUpdate", its arrival in "time") and every track's state.
    zuv::XMLNodePtr encodeToXML() const;
    // Debug aids: a '2vuy' picture whose every 16-bit word is the value
    // (caller owns it; none when it cannot be made), and a picture's rows
    // written to a new file of that plain name in the folder; false with the
    // reason when the name is not a plain file name, the file exists already
    // or cannot be written.
    static ZUVPixelBufferRef createPixelBufferWithSize(int32_t width, int32_t height, uint16_t value);
    static bool writePixelBuffer(ZUVPixelBufferRef buffer, const std::string &folder, const std::string &name,
                                 std::string *error = nullptr);

  private:
    ZUVVantor &engine_;
    std::atomic<bool> restartedOnDrift_{false};
    double lastResetDate_ = 0;
    std::unique_ptr<ZUVVantorDiagnosticsRecorder> diagnostics_;
    std::shared_ptr<zuv::RunLoopTimer> diagnosticsTimer_;
    double diagnosticsLogRate_ = 0;
    bool enablePluginDiagnostics_ = false;
    ZUVCSSMC smcConnection_{};
    bool smcOpen_ = false;
    uint32_t smcFanCount_ = 0;
    // The as-run log is replaced on the main thread and written by the stages.
    mutable std::mutex asRunLogMutex_;
    std::unique_ptr<ZUVAsRunLog> asRunLog_;
};
