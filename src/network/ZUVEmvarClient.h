// ZUVEmvarClient: the client of the outside ingest application, which
// records for the channels. It speaks the channel stream protocol: it locks
// the recorder for one channel (its name), asks for capture presets,
// destination presets and naming conventions, loads or updates them, and
// starts and stops recordings with metadata.
//
// Every request is an XML document named after the request, with the
// attribute "channel" holding the client's name. Replies are read by their
// root element's name and handed to the block registered for that reply; a
// block stays registered until a request of the same kind replaces it or the
// client disconnects. Requests are sent and blocks run on the main thread.
//
// The ingest application sends no heartbeats: the heartbeat monitor is off,
// and there are no retries.
#pragma once

#include "network/ZUVNamingConvention.h"
#include "network/ZUVNetworkClient.h"

#include <functional>
#include <map>
#include <variant>

class ZUV_EXPORT ZUVEmvarClient : public ZUVNetworkClientDelegate, public ZUVNetworkClient {
  public:
    using Ptr = std::shared_ptr<ZUVEmvarClient>;

    // Status codes of the "connect" block.
    enum : int {
        kStatusLocked = 0,           // the recorder is locked for this channel
        kStatusOccupied = 1,         // another channel holds the recorder
        kStatusConnectionFailed = 2, // the connection could not be made
    };

    using StatusBlock = std::function<void(int status)>;
    using DoneBlock = std::function<void()>;
    using ListBlock = std::function<void(const std::vector<std::string> &list)>;
    using ConventionBlock = std::function<void(const ZUVNamingConvention::Ptr &convention)>;
    using TextBlock = std::function<void(const std::string &text)>;

    static Ptr clientWithName(const std::string &name, const std::string &host, uint16_t port);
    ~ZUVEmvarClient() override;

    // Registers the block under "connect" and connects; the block hears 0, 1 or 2.
    void connect(StatusBlock block);
    // Releases the lock; when the ingest application confirms, the block table
    // is emptied, the connection closed and the block run.
    void disconnect(DoneBlock block);
    using ZUVNetworkClient::connect;
    using ZUVNetworkClient::disconnect;

    void requestLock(bool lock);
    void requestCapturePresets(ListBlock block);
    void requestLoadCapturePreset(const std::string &name, uint32_t presetID);
    void requestDestinationPresets(ListBlock block);
    void requestLoadDestinationPreset(const std::string &name, uint32_t presetID);
    void requestNamingConventions(ListBlock block);
    void requestLoadNamingConvention(const std::string &name, ConventionBlock block);
    void requestUpdateNamingConvention(const ZUVNamingConvention &convention, bool resetCounter, TextBlock block);
    void requestStartRecordingWithFilename(const std::string &filename, const zuv::Value::Dictionary &metadata);
    void requestStopRecordingWithMetadata(const zuv::Value::Dictionary &metadata);

    // A request's root element, with the attribute "channel".
    zuv::XMLNodePtr documentForCommand(const std::string &command) const;
    // Runs the "connect" block with the code when one is registered.
    void sendStatus(int status);

    // The client's own events.
    void networkClientIsReady(const ClientPtr &client) override;
    void networkClientConnectError(const ClientPtr &client, int code, bool willRetry) override;
    void networkClientWasTerminated(const ClientPtr &client, bool willReconnect) override;
    void networkClientReceivedString(const ClientPtr &client, const std::string &text) override;

  private:
    using Block = std::variant<StatusBlock, DoneBlock, ListBlock, ConventionBlock, TextBlock>;

    ZUVEmvarClient(const std::string &name, const std::string &host, uint16_t port);
    void send(const zuv::XMLNode &request);
    void setBlock(const std::string &key, Block block);
    // The block registered under the key when it is of that kind (a copy, so
    // that it may replace or clear the table while it runs).
    template <class B> B blockFor(const std::string &key) const;
    void handleConfirmLock(const zuv::XMLNode &reply);
    void handleList(const std::string &key, const zuv::XMLNode &reply, const char *itemName);

    std::map<std::string, Block> blocks_; // main thread
};
