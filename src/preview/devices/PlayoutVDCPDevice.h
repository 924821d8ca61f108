// PlayoutVDCPDevice: the operator application as a video disk that an
// automation controller drives over a serial line with VDCP. The controller
// lists the movie clips of the live show's folders, asks their durations,
// cues one into the live schedule, plays and stills what is on the first
// video track, and polls status and the remaining time of what plays.
//
// The device has no key map: play and still are the fixed manager keys
// "Play Video 1" and "Skip Video 1", sent to the delegate. The line is an
// instance of the "Serial Port" plug-in; a thread of its own reads and answers
// the frames through the process-wide listener.
//
// The show belongs to the main thread: the clip lookups of the listener
// thread run on the main run loop while the listener thread waits.
#pragma once

#include "preview/devices/PlayoutDevice.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectTimecode.h"
#include "preview/devices/VDCP/vdcpListener.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ZUVPlugInEngine;
struct ZUVPlugInEntry;
class PlayoutKeyResponderDelegate;

// The one listener of the process and whether it is set up on an open port.
ZUV_EXPORT extern vdcpListener g_vdcp_listener;
ZUV_EXPORT extern std::atomic<bool> g_vdcp_ready;

class ZUV_EXPORT PlayoutVDCPDevice : public PlayoutDevice {
  public:
    // Opens the port through plugIns' "Serial Port" and starts the listener
    // thread. responder: the delegate that gets the keys, normally the
    // window's PlayoutKeyResponder, which also loads cued clips; show: the
    // project client the clips come from. Neither is owned.
    PlayoutVDCPDevice(const std::string &serialPort, int baudRate, int dataBits, int stopBits, bool parityEnabled,
                      bool parityOdd, PlayoutKeyResponderProtocol *responder, PlayoutKeyResponderDelegate *show,
                      ZUVPlugInEngine *plugIns);
    // Ends the listener thread (within a read's wait), then frees the plug-ins.
    ~PlayoutVDCPDevice() override;

    // ---- one frame of the listener's request buffer, on the listener thread -------------------------------
    void dispatchCommand(vdcpListener *listener);
    void systemCommand(vdcpListener *listener);
    void immediateCommand(vdcpListener *listener);
    void presetSelectCommand(vdcpListener *listener);
    void senseRequestCommand(vdcpListener *listener);
    void presetSelectCommandVarID(vdcpListener *listener);
    void senseRequestCommandVarID(vdcpListener *listener);

    // ---- show actions ---------------------------------------------------------------------------------------
    void commandPlay();
    void commandStill();
    void commandContinue() { commandPlay(); }

    // ---- clips (any thread; the show is read on the main thread) ------------------------------------------------
    // Names of the movie plays one level inside the live folders, in folder order, then child order.
    std::vector<std::string> clipIDs();
    ZUVProjectPlay::Ptr clipWithID(const char *clipID);
    bool getClipInfo(const char *clipID, int *hours, int *mins, int *secs, int *frames);
    // Loads the clip into the live schedule when it is there and not scheduled yet.
    bool requestClip(const char *clipID);

    // The listener callbacks of this device (the device is the user data).
    void installCallbacks(vdcpListener *listener);

    ZUVProjectTimecode remainingTime() const;
    void setRemainingTime(const ZUVProjectTimecode &time);
    bool isPlaying() const { return isPlaying_.load(); }
    void setIsPlaying(bool playing) { isPlaying_.store(playing); }
    bool isPaused() const { return isPaused_.load(); }
    void setIsPaused(bool paused) { isPaused_.store(paused); }
    ZUVPlugInEntry *serialPluginInstance() const { return serialPluginInstance_; }

  protected:
    // A device without a line or thread: the dispatch alone, for tests and the fuzz target.
    PlayoutVDCPDevice(PlayoutKeyResponderProtocol *responder, PlayoutKeyResponderDelegate *show);

  private:
    void task();
    // Runs work on the main thread and waits for it; false when the device is
    // being released before it ran (work then does not run).
    bool onMain(const std::function<void()> &work);
    // Waits up to ms; true when the device is being released.
    bool waitCancelled(int ms);
    bool cancelled() const { return cancelled_.load(); }
    ZUVPlugInEntry *createPlugIn(const char *name);
    int readBytes(uint8_t *buffer, int count);
    int writeBytes(const uint8_t *buffer, int count);
    void sendKey(uint32_t managerKey);

    std::vector<std::string> clipIDsOnMain() const;
    ZUVProjectPlay::Ptr clipWithIDOnMain(const std::string &clipID) const;

    PlayoutKeyResponderDelegate *show_ = nullptr;
    ZUVPlugInEngine *plugIns_ = nullptr;
    ZUVPlugInEntry *vdcpPluginInstance_ = nullptr;
    ZUVPlugInEntry *serialPluginInstance_ = nullptr;
    ZUVPlugInEntry *hostWatchPluginInstance_ = nullptr;
    std::atomic<bool> isPlaying_{false};
    std::atomic<bool> isPaused_{false};
    mutable std::mutex timeMutex_;
    ZUVProjectTimecode remainingTime_;
    std::mutex cancelMutex_;
    std::condition_variable cancelSignal_;
    std::atomic<bool> cancelled_{false};
    // Blocks handed to the main thread run only while this lives.
    std::shared_ptr<PlayoutVDCPDevice *> alive_;
    std::thread thread_;
};
