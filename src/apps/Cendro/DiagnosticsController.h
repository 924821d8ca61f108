// DiagnosticsController: the engine's two floating panels. The diagnostics
// panel shows the stage timings, the buffer level, the timecodes, the dropped
// and resynchronised frames, the render and output devices and the playing
// movie; the streaming panel the streaming sink's buffers, drops, byte rate
// and encoder. Both are fed from the output thread once per frame
// (onOutputFrame) and refreshed once per second (update); the diagnostics can
// be saved as a "cendro" XML document.
//
// onOutputFrame touches only the counters, the latest timecode and the timing
// views' rings; every change of a control is queued on the main thread.
#pragma once

#include "apps/Cendro/CendroDiagnosticsView.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/base/ZUVXMLDocument.h"

#include <QObject>

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <string>

class QLabel;
class QWidget;
class ZUVFrame;
class ZUVGK2LevelIndicator;
class ZUVVantor;

class DiagnosticsController : public QObject {
    Q_OBJECT
  public:
    // Frames before this one are never counted as dropped (the output settles).
    static constexpr uint32_t kFirstCountedFrame = 50;

    DiagnosticsController();
    ~DiagnosticsController() override;

    // Fills the static fields from the engine (or "None, Video Only" and the like without one).
    void setEngine(ZUVVantor *engine);
    void updateStreamingOutput();
    void show(bool visible);
    void showStreaming(bool visible);

    // Output thread, every output frame.
    void onOutputFrame(ZUVFrame &frame);
    // Main thread, every second.
    void update();
    // Tag 0: the four timing views, the dropped and resync counts and the reset time; tag 1: the stream size.
    void reset(int tag);

    zuv::XMLNodePtr encodeDiagnostics() const;
    bool writeDiagnostics(const std::string &path, std::string *error = nullptr) const;
    // The save panel ("xml"), then writeDiagnostics.
    void saveDiagnostics();
    // The engine's current log file in the desktop's viewer.
    static void showLogs();
    static std::string currentLogPath();
    void cleanUp();

    QWidget *diagnosticsPanel() const { return diagnosticsPanel_; }
    QWidget *streamingDiagnosticsPanel() const { return streamingDiagnosticsPanel_; }
    // The text fields by their names ("mode", "currentMovie", "masterTimecodeOffsetLabel", ...).
    QLabel *field(const std::string &name) const;
    CendroDiagnosticsView *timerView(uint32_t field) const { return timers_[field]; }
    ZUVGK2LevelIndicator *bufferLevelIndicator() const { return bufferLevel_; }
    uint32_t droppedFrames() const { return droppedFrames_; }
    uint32_t outputFrames() const { return outputFrames_; }
    uint32_t resyncFrames() const { return resyncFrames_; }

  private:
    QLabel *addField(QWidget *panel, const std::string &name, const QString &caption);
    void setText(const std::string &name, const std::string &text);
    void updateFrame(const std::string &timecode, float bufferStatus, const std::string &reference,
                     const std::string &offset);
    void updateStreamingFrame(float input, float muxer, const std::array<uint64_t, 4> &drops);

    QWidget *diagnosticsPanel_ = nullptr, *streamingDiagnosticsPanel_ = nullptr;
    ZUVGK2LevelIndicator *bufferLevel_ = nullptr, *streamingInputLevel_ = nullptr, *streamingMuxerLevel_ = nullptr;
    std::array<CendroDiagnosticsView *, 5> timers_{};
    std::map<std::string, QLabel *> fields_;
    std::atomic<ZUVVantor *> engine_{nullptr};

    std::atomic<uint32_t> droppedFrames_{0}, outputFrames_{0}, resyncFrames_{0};
    mutable std::mutex timecodeLock_;
    ZUVProjectTimecode lastTimecode_;
    std::atomic<bool> firstFrame_{true}, firstStreamingDiagnostics_{true};
};
