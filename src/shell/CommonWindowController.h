// The base of the operator programs' main window controller: the connection
// to the channel (the network client and the project client that mirrors its
// schedule), the keys responder that turns device keys into playout commands,
// and the window's end. There is at most one at a time, reached through
// sharedWindowController(). It ends itself through closeAndReconnect: the
// window closes, the connection objects go, the delegate hears the reason and
// the controller is deleted once control is back in the event loop.
#pragma once

#include "PlayoutKeyResponder.h"
#include "ZUVNetworkClient.h"
#include "ZUVProjectClient.h"
#include "ZUVValue.h"
#include "zuv_export.h"

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <memory>
#include <string>

class CommonWindowController;

class ZUV_EXPORT CommonWindowControllerDelegate {
  public:
    virtual ~CommonWindowControllerDelegate();
    // The window has closed and the controller is about to go.
    virtual void windowControllerWillFinish(CommonWindowController &controller,
                                            const std::string &reason) = 0;
};

class ZUV_EXPORT CommonWindowController : public QObject,
                                          public ZUVNetworkClientDelegate,
                                          public PlayoutKeyResponderDelegate {
    Q_OBJECT
  public:
    // The reasons the window ends with.
    static constexpr const char *kConnectionLostReason = "Connection to dravik lost, please re-try";
    static constexpr const char *kLoggedOutReason = "User logged out";

    // The instance, or nullptr when none exists.
    static CommonWindowController *sharedWindowController();

    ~CommonWindowController() override;

    QMainWindow *window() const { return window_; }
    const ZUVProjectClient::Ptr &projectClient() const { return project_; }
    const ZUVNetworkClient::Ptr &networkClient() const { return netClient_; }
    PlayoutKeyResponder *keysResponder() const { return keysResponder_.get(); }
    void setDelegate(CommonWindowControllerDelegate *delegate) { delegate_ = delegate; }
    CommonWindowControllerDelegate *delegate() const { return delegate_; }

    // Drops the client set before (disconnected, with the channel-disconnected
    // event); a new client is handed to the project client and told ready at
    // once (it is logged in already).
    void setNetClient(ZUVNetworkClient::Ptr client);
    // Closes the window, drops the connection and tells the delegate the reason.
    void closeAndReconnect(const std::string &reason);
    // Stops the tick, drops the event registrations and the connection objects.
    void cleanUp();
    // At the program's end.
    virtual void applicationWillTerminate() {}

    // ---- PlayoutKeyResponderDelegate ----
    ZUVProjectClient *project() override { return project_.get(); }
    ZUVNetworkClient *netClient() override { return netClient_.get(); }

    // ---- ZUVNetworkClientDelegate ----
    void networkClientReceivedString(const ClientPtr &client, const std::string &text) override;
    void
    networkClientReceivedHeartbeatAtTimecode(const ClientPtr &client, const ZUVProjectTimecode::Ptr &timecode,
                                             const std::optional<std::string> &extendedInformation) override;
    void networkClientIsReady(const ClientPtr &client) override;
    void networkClientWasTerminated(const ClientPtr &client, bool willReconnect) override;

  protected:
    // Makes the shared instance, the project client and the window.
    explicit CommonWindowController(QMainWindow *window);

  private:
    QPointer<QMainWindow> window_;
    ZUVProjectClient::Ptr project_;
    ZUVNetworkClient::Ptr netClient_;
    std::unique_ptr<PlayoutKeyResponder> keysResponder_;
    CommonWindowControllerDelegate *delegate_ = nullptr;
    bool finishing_ = false;
};
