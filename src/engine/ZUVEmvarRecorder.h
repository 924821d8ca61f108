// ZUVEmvarRecorder: an ingest recording item of the schedule. It locks the
// outside ingest application for the channel, loads the item's capture and
// destination presets and naming convention there, and asks it to start a
// recording when both the item has gone on air and the file name has come
// (event types 0 start and 2 timed), and to stop at the item's end (types 1
// stop and 2 timed).
//
// The engine triggers it from its output stage; the ingest client works on
// the main thread. The three flags and the start's test-and-set are guarded
// by one lock, so the start is requested once whichever path comes last.
#pragma once

#include "network/ZUVEmvarClient.h"
#include "preview/ZUVFrame.h"
#include "preview/ZUVGraphicRenderProtocol.h"
#include "platform/base/zuv_export.h"

#include <memory>
#include <mutex>
#include <string>

class ZUV_EXPORT ZUVEmvarRecorder : public ZUVFrameEventObject, public std::enable_shared_from_this<ZUVEmvarRecorder> {
  public:
    using Ptr = std::shared_ptr<ZUVEmvarRecorder>;
    // Event types ("zuvEMType").
    enum : uint32_t { kStartRecording = 0, kStopRecording = 1, kTimedRecording = 2 };

    // A recorder with a copy of the item's attributes.
    static Ptr initWithAttributes(const ZUVAttributeDictionary &attributes);
    // A recorder without attributes.
    static Ptr initWithElement();
    ~ZUVEmvarRecorder() override;

    // Checks the attributes and connects to the ingest application (on the
    // main thread); nothing when connected already.
    void connect();
    // "host:port" of the ingest application.
    std::string engineDescription() const;
    // Start: the item is on air; the start follows once configured. Stop: the
    // stop request, when configured.
    void trigger(bool start) override;
    // Requests the start of the recording once the item is on air and configured.
    void onStart();
    // Unlocks and disconnects the ingest application; the recorder and its
    // client live until the ingest application has confirmed.
    void cleanUp() override;

    const ZUVAttributeDictionary &attributes() const { return attributes_; }
    std::string filename() const;
    bool shouldStart() const;
    bool configured() const;
    bool started() const;

  private:
    // Main thread.
    void connectOnMainThread();
    void connectionStatus(int status);
    void namingConventionReceived(const ZUVNamingConvention::Ptr &convention);
    void filenameReceived(const std::string &filename);
    // The ingest client's calls happen on the main thread.
    void performOnMain(std::function<void(ZUVEmvarClient &client)> request);
    std::string attributeText(const ZUVProjectAttribute::Ptr &attribute) const;

    const ZUVAttributeDictionary attributes_;
    explicit ZUVEmvarRecorder(ZUVAttributeDictionary attributes) : attributes_(std::move(attributes)) {}

    mutable std::mutex mutex_; // the flags, the file name, the client and the attribute fields
    ZUVEmvarClient::Ptr client_;
    ZUVProjectAttribute::Ptr eventType_, engineIP_, enginePort_, namingConvention_, destinationPreset_, capturePreset_;
    std::string filename_;
    bool shouldStart_ = false;
    bool configured_ = false;
    bool started_ = false;
    bool connecting_ = false;
};
