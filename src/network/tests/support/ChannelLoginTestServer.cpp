/*
 * Plays the server side of a channel login on 127.0.0.1. The application id is judged when a
 * stream becomes ready, and the "user" and "password" messages are judged as they arrive. The user
 * name is kept between those two messages in one field for the whole server, so logins have to run
 * one after another.
 */
#include "network/tests/support/ChannelLoginTestServer.h"

namespace zuv::test {

ChannelLoginTestServer::ChannelLoginTestServer(bool borvelChannel) : borvelChannel_(borvelChannel) {
    server_ = ZUVNetworkServer::serverWithName("channel", 0);
    server_->setListenAddress("127.0.0.1");
    server_->setDelegate(this);
    ZUVNetworkError error;
    started_ = server_->start(&error);
}

ChannelLoginTestServer::~ChannelLoginTestServer() {
    // Cleared before the stop, so that stopping brings no callback to an object that is being
    // destroyed.
    server_->setDelegate(nullptr);
    server_->stop();
}

void ChannelLoginTestServer::networkServiceNetworkStreamIsReady(ZUVNetworkServer &, const ZUVNetworkStream::Ptr &stream) {
    const std::string app = stream->peerAppID().value_or("");
    // An accepted application gets no answer here: "astrel" on an Astrel channel hears nothing
    // until it sends its user name.
    if (app != "astrel" && app != "borvel") stream->writeString("notRegistered");
    else if (app == "astrel" && borvelChannel_) stream->writeString("wrongFormatBorvel");
    else if (app == "borvel" && !borvelChannel_) stream->writeString("wrongFormatAstrel");
}

void ChannelLoginTestServer::networkServiceNetworkStreamReceivedString(ZUVNetworkServer &,
                                                                       const ZUVNetworkStream::Ptr &stream,
                                                                       const std::string &text) {
    received.push_back(text);
    if (text.starts_with("user ")) {
        user_ = text.substr(5);
        auto it = users.find(user_);
        if (it == users.end()) stream->writeString("notAuthorized");
        else if (!it->second.empty()) stream->writeString("passwordRequired");
        else authorize(*stream);
    } else if (text.starts_with("password ")) {
        auto it = users.find(user_);
        // Position 9 is the first character after "password ".
        if (it != users.end() && text.substr(9) == it->second) authorize(*stream);
        else stream->writeString("notAuthorized");
    }
}

void ChannelLoginTestServer::authorize(ZUVNetworkStream &stream) {
    stream.writeString("authorized");
    stream.writeString("resetRepositories");
    for (const std::string &r : repositories) stream.writeString(r);
    stream.writeString("format 1080i50");
    stream.writeString("channelConnected");
}

} // namespace zuv::test
