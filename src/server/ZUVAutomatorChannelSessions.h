// ZUVAutomatorChannelSessions: the sessions of a channel's clients: who may
// open one, the login dialogue (with the wait after wrong passwords), the
// read-only commands held until the login, and the sessions' turns on the
// channel thread.
//
// A name no user has is answered as a user with a password would be, so that
// the answers tell no names. The channel thread serves the sessions' work in
// turn, a run of turns at a time, so that one session's flood or long request
// holds another's for at most one item. Each item holds its stream's input
// while it waits.
//
// Threads: sessions open, log in and end on the main thread; the session map
// is read from any thread under its mutex. The work queue has a mutex of its
// own; its items run on the channel thread.
#pragma once

#include "network/ZUVNetworkStream.h"
#include "platform/base/zuv_export.h"
#include "server/ZUVAutomatorClient.h"
#include "server/ZUVAutomatorUser.h"
#include "server/ZUVLoginFailures.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ZUVAutomatorChannel;

class ZUV_EXPORT ZUVAutomatorChannelSessions {
  public:
    explicit ZUVAutomatorChannelSessions(ZUVAutomatorChannel &channel) : channel_(channel) {}
    ZUVAutomatorChannelSessions(const ZUVAutomatorChannelSessions &) = delete;
    ZUVAutomatorChannelSessions &operator=(const ZUVAutomatorChannelSessions &) = delete;

    // A new stream: refused ("notRegistered", "wrongFormatBorvel",
    // "wrongFormatAstrel") or accepted under its client record.
    void streamIsReady(const ZUVNetworkStream::Ptr &stream);
    // The session ends: its record and user are told, its waiting work is dropped.
    void streamWasTerminated(const ZUVNetworkStream::Ptr &stream);
    // The user a session named last, and whether it was sent "authorized".
    ZUVAutomatorUser::Ptr userForStream(const ZUVNetworkStream &stream) const;
    bool isStreamAuthorized(const ZUVNetworkStream &stream) const;
    // The client record of a logged-in session (none otherwise).
    ZUVAutomatorClient::Ptr authorizedClient(const ZUVNetworkStream &stream) const;
    // The client record of the session, logged in or not.
    ZUVAutomatorClient::Ptr clientOfStream(const ZUVNetworkStream &stream) const;
    void authorizeStream(const ZUVNetworkStream::Ptr &stream);
    // "user <name>" and "password <digest>".
    void loginUser(const ZUVNetworkStream::Ptr &stream, const std::string &name);
    void loginPassword(const ZUVNetworkStream::Ptr &stream, const std::string &digest);
    // A read-only command sent before the login: kept (a few, short) until it.
    void holdCommand(const ZUVNetworkStream::Ptr &stream, const std::string &text);
    // Main thread: the wrong passwords per peer address.
    ZUVLoginFailures &loginFailures() { return loginFailures_; }

    // Hands a session's work to the channel thread, in the session's turn.
    // The preparation, when given, runs first on a thread beside the channel's;
    // the work is ready once prepared.
    void queueSessionWork(const ZUVNetworkStream::Ptr &stream, std::function<void()> work,
                          std::function<void()> prepare = nullptr);

  private:
    // What a session is: its record, whether it was accepted, the user it
    // named last, and whether it was sent "authorized".
    struct Session {
        ZUVAutomatorClient::Ptr client;
        bool accepted = false;
        ZUVAutomatorUser::Ptr user;
        bool unknownUser = false;
        bool authorized = false;
        std::vector<std::string> heldCommands;
        size_t heldBytes = 0;
    };
    static constexpr size_t kHeldCommands = 32, kHeldCommandBytes = 4096;
    void checkPassword(const ZUVNetworkStream::Ptr &stream, const std::string &digest);

    struct SessionWork {
        std::function<void()> work;
        std::shared_ptr<void> hold;
        std::shared_ptr<std::atomic<bool>> ready; // none: ready
    };
    static constexpr int kSessionTurnsPerRun = 100;
    static constexpr double kSessionRunSeconds = 0.02;
    void serveSessionWork();
    void wakeSessionWork();
    void dropSessionWork(const ZUVNetworkStream *stream);

    ZUVAutomatorChannel &channel_;
    ZUVLoginFailures loginFailures_;
    mutable std::mutex sessionsMutex_;
    std::map<const ZUVNetworkStream *, Session> sessions_;
    std::mutex sessionWorkMutex_; // the three fields below
    std::map<const ZUVNetworkStream *, std::deque<SessionWork>> sessionWork_;
    std::deque<const ZUVNetworkStream *> sessionTurns_;
    bool sessionServePosted_ = false;
};
