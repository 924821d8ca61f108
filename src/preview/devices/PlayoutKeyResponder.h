// PlayoutKeyResponder: turns the manager keys, jog steps and shuttle speeds
// of the window's control devices, and the operator's clicks on live nodes,
// into actions on the show: channel commands per track, loading of the
// selection into the live schedule, and transport actions on the local
// preview. One per main window.
//
// The project client is used on the main thread only: an entry called on
// another thread (a device's reading thread) is handed to the main run loop
// without waiting, in the order of arrival. Jog steps from other threads are
// coalesced: while one waits for the main thread, further ones are dropped.
#pragma once

#include "preview/devices/PlayoutDevice.h"
#include "model/ZUVProjectNode.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZUVNetworkClient;
class ZUVProjectClient;

// What the responder reaches the show through: the project client and its channel connection.
class ZUV_EXPORT PlayoutKeyResponderDelegate {
  public:
    virtual ~PlayoutKeyResponderDelegate();
    virtual ZUVProjectClient *project() = 0;
    virtual ZUVNetworkClient *netClient() = 0;
};

// The local preview's transport as the responder drives it.
class ZUV_EXPORT PlayoutPreviewTransport : public PlayoutKeySender {
  public:
    virtual double previewSpeed() const = 0;
    virtual void setPreviewSpeed(double speed) = 0;
    virtual void jogFrames(int32_t frames) = 0;
    virtual void markInPoint() = 0;
    virtual void markOutPoint() = 0;
    virtual void jumpToInPoint() = 0;
    virtual void jumpToOutPoint() = 0;
};

// The workbench's list, moved by the list keys.
class ZUV_EXPORT PlayoutListNavigation {
  public:
    virtual ~PlayoutListNavigation();
    virtual void selectUp() = 0;
    virtual void selectDown() = 0;
};

// Event modifier bits of clicks and keys.
enum : uint32_t {
    kPlayoutModifierShift = 0x20000,
    kPlayoutModifierControl = 0x40000,
    kPlayoutModifierOption = 0x80000,
    kPlayoutModifierCommand = 0x100000,
};

// Node flags of live schedule entries.
enum : uint32_t {
    kPlayoutEntryPlayWhenLoaded = 0x8,
    kPlayoutEntryCueWhenLoaded = 0x10,
    kPlayoutNodeIsEventOfAnother = 0x400,
};

class ZUV_EXPORT PlayoutKeyResponder : public PlayoutKeyResponderProtocol {
  public:
    using NodeList = std::vector<ZUVProjectNode::Ptr>;

    // The Load and On Air states.
    enum KeyState : int {
        kKeyStateIdle = 0,
        kKeyStateLoadHeld = 1,
        kKeyStateLoadUsed = 2,
        kKeyStateOnAirHeld = 3,
        kKeyStateOnAirUsed = 4,
    };

    // keyMode 0: a track key acts on the entries of its track; 1: it loads and plays the selection.
    PlayoutKeyResponder(PlayoutKeyResponderDelegate *delegate, int keyMode);
    // On the main thread: blocks handed over and not yet run are dropped.
    ~PlayoutKeyResponder() override;

    void setPreview(PlayoutPreviewTransport *preview) { preview_ = preview; }
    PlayoutPreviewTransport *preview() const { return preview_; }
    void setWbInterfaceController(PlayoutListNavigation *list) { wbInterfaceController_ = list; }
    PlayoutListNavigation *wbInterfaceController() const { return wbInterfaceController_; }
    int keyMode() const { return keyMode_; }
    int currentKeyState() const { return currentKeyState_; }
    bool blockJogShuttle() const { return blockJogShuttle_.load(); }

    // ---- device reports (any thread) ------------------------------------------------------------------
    void keyDown(PlayoutKeySender *sender, uint32_t managerKey) override;
    void keyUp(PlayoutKeySender *sender, uint32_t managerKey) override;
    void jogFrames(PlayoutKeySender *sender, int32_t frames) override;
    void shuttleSpeed(PlayoutKeySender *sender, int32_t speed) override;
    // A held Load or On Air counts as used: its key-up loads nothing.
    void heldKeyUsedElsewhere(PlayoutKeySender *sender) override;
    // A window button whose tag is a manager key (there is no key-up).
    void controlAction(uint32_t tag) { keyDown(nullptr, tag); }

    // ---- loading (any thread) ----------------------------------------------------------------------------
    void load();  // the selection, no play
    void onAir(); // the selection, played
    void loadFolder(const ZUVProjectNode::Ptr &folder);
    void loadNodesToTrack(const std::optional<std::string> &track, bool play, bool cue);
    // Main thread only.
    void loadChildrenFrom(const NodeList &nodes, const std::optional<std::string> &track, bool play, bool cue,
                          ZUVProjectClient *project);
    // Appends the live entries for the node (none when it is already scheduled,
    // of another kind than the track, or its track is locked). Main thread only.
    void loadNode(const ZUVProjectNode::Ptr &node, NodeList &array, const std::optional<std::string> &track,
                  bool play, bool cue, ZUVProjectClient *project);

    // ---- track commands (any thread) ---------------------------------------------------------------------
    void sendCommandForTrack(const std::string &track);
    void playTrack(const std::string &track) { trackCommand("playtrack ", track); }
    void skipTrack(const std::string &track) { trackCommand("skiptrack ", track); }
    void cueTrack(const std::string &track) { trackCommand("cuedtrack ", track); }
    // "skiptrack 5 <track>": the track is cued again.
    void recueTrack(const std::string &track);
    void nextTrack(const std::string &track) { trackCommand("nexttrack ", track); }
    void startTrack(const std::string &track) { trackCommand("starttrack ", track); }
    void endTrack(const std::string &track) { trackCommand("endtrack ", track); }
    void pauseTrack(const std::string &track) { trackCommand("pausetrack ", track); }
    void resumeTrack(const std::string &track) { trackCommand("resumetrack ", track); }

    // ---- main thread only -----------------------------------------------------------------------------------
    bool isTrackLocked(const std::string &track) const;
    // True when an action was taken.
    bool clickedNode(const ZUVProjectNode::Ptr &node, uint32_t modifierFlags);
    bool clickedMultiSelectionNode(const ZUVProjectNode::Ptr &node, uint32_t modifierFlags);
    // The sender itself when it is a preview, else the window's preview.
    PlayoutPreviewTransport *previewViewForSender(PlayoutKeySender *sender) const;
    void setShuttleSpeed(double speed, PlayoutPreviewTransport *preview);

  private:
    // Hands the block to the main thread when called elsewhere (true), else false.
    bool handOver(std::function<void()> block);
    void keyDownOnMain(PlayoutPreviewTransport *senderPreview, uint32_t managerKey);
    void keyUpOnMain(PlayoutPreviewTransport *senderPreview, uint32_t managerKey);
    void jogOnMain(PlayoutPreviewTransport *senderPreview, int32_t frames);
    void trackCommand(const char *command, const std::string &track);
    void sendChannelMessage(const std::string &message);
    void holdSpeed(PlayoutPreviewTransport *senderPreview, double speed);
    ZUVProjectClient *project() const;

    PlayoutKeyResponderDelegate *delegate_;
    const int keyMode_;
    PlayoutPreviewTransport *preview_ = nullptr;
    PlayoutListNavigation *wbInterfaceController_ = nullptr;
    int currentKeyState_ = kKeyStateIdle;
    double previousShuttleSpeed_ = 0;
    std::atomic<bool> blockJogShuttle_{false};
    // Blocks handed to the main thread run only while this lives.
    std::shared_ptr<PlayoutKeyResponder *> self_;
};
