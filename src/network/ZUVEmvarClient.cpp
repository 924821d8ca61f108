/*
 * Turns method calls into XML requests and the replies back into calls of registered blocks. The
 * object is its own network delegate: once the connection is ready it asks for the lock, and the
 * outcome reaches the "connect" block as a status. A request that expects an answer first stores
 * its block in blocks_ under the root name of the reply, and networkClientReceivedString() finds
 * it by that name. Replies are not matched to single requests, so of two overlapping requests of
 * one kind the later block hears both answers.
 */
#include "network/ZUVEmvarClient.h"

#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVStringValues.h"
#include "network/ZUVXMLAdditions.h"

ZUVEmvarClient::Ptr ZUVEmvarClient::clientWithName(const std::string &name, const std::string &host, uint16_t port) {
    return Ptr(new ZUVEmvarClient(name, host, port));
}

// Passing this as the delegate relies on the order of the bases: the delegate base is listed first
// and so is already built when the client base gets the pointer.
ZUVEmvarClient::ZUVEmvarClient(const std::string &name, const std::string &host, uint16_t port)
    : ZUVNetworkClient(name, host, port, this) {
    setHeartbeatDisconnectTimeout(0);
    setHeartbeatProblemTimeout(0);
}

// The client base is destroyed after this class's own part; with the delegate cleared, an event
// raised then cannot call overrides that no longer exist.
ZUVEmvarClient::~ZUVEmvarClient() { setClientDelegate(nullptr); }

// ---- blocks ---------------------------------------------------------------------------------------

void ZUVEmvarClient::setBlock(const std::string &key, Block block) { blocks_[key] = std::move(block); }

template <class B> B ZUVEmvarClient::blockFor(const std::string &key) const {
    auto it = blocks_.find(key);
    if (it == blocks_.end()) return nullptr;
    // get_if yields null when the key holds another kind, so a missing key and a wrong kind both
    // end in an empty block, which callers must test before running it.
    const B *block = std::get_if<B>(&it->second);
    return block ? *block : nullptr;
}

void ZUVEmvarClient::sendStatus(int status) {
    if (StatusBlock block = blockFor<StatusBlock>("connect")) block(status);
}

// ---- connecting -----------------------------------------------------------------------------------

void ZUVEmvarClient::connect(StatusBlock block) {
    // Registered before connecting, so that even a failure reported at once reaches the block.
    setBlock("connect", std::move(block));
    connect();
}

void ZUVEmvarClient::disconnect(DoneBlock block) {
    setBlock("disconnect", DoneBlock([this, block = std::move(block)] {
                 // Emptying the table first also removes this very block, so a termination event
                 // raised by the close below finds nothing and the caller's block runs once. The
                 // code itself keeps running from the copy blockFor() made.
                 blocks_.clear();
                 disconnect();
                 if (block) block();
             }));
    requestLock(false);
}

// ---- requests -------------------------------------------------------------------------------------

zuv::XMLNodePtr ZUVEmvarClient::documentForCommand(const std::string &command) const {
    zuv::XMLNodePtr root = zuv::XMLNode::element(command);
    root->setAttribute("channel", name());
    return root;
}

void ZUVEmvarClient::send(const zuv::XMLNode &request) {
    std::string text = zuv::XMLDocumentString(request);
    writeData(std::vector<uint8_t>(text.begin(), text.end()));
}

void ZUVEmvarClient::requestLock(bool lock) {
    zuv::XMLNodePtr request = documentForCommand("requestLock");
    request->addChild(zuv::XMLNode::element("lock", lock ? "1" : "0"));
    request->addChild(zuv::XMLNode::element("channelIdentifier", name()));
    send(*request);
}

void ZUVEmvarClient::requestCapturePresets(ListBlock block) {
    setBlock("retRequestSettingFileNames", std::move(block));
    send(*documentForCommand("requestSettingFileNames"));
}

void ZUVEmvarClient::requestLoadCapturePreset(const std::string &name, uint32_t presetID) {
    // No block is registered, so the call ends with the send and the caller gets no answer;
    // starting and stopping a recording work the same way.
    zuv::XMLNodePtr request = documentForCommand("requestLoadCapturePreset");
    request->addChild(zuv::XMLNode::element("capturePresetName", name));
    request->addChild(zuv::XMLNode::element("capturePresetID", std::to_string(presetID)));
    send(*request);
}

void ZUVEmvarClient::requestDestinationPresets(ListBlock block) {
    // The key is the reply's root name, which differs from the request's:
    // requestDestinationSettingFileNames is answered by destinationPresets.
    setBlock("destinationPresets", std::move(block));
    send(*documentForCommand("requestDestinationSettingFileNames"));
}

void ZUVEmvarClient::requestLoadDestinationPreset(const std::string &name, uint32_t presetID) {
    zuv::XMLNodePtr request = documentForCommand("requestLoadDestinationPreset");
    request->addChild(zuv::XMLNode::element("destinationPresetName", name));
    request->addChild(zuv::XMLNode::element("destinationPresetID", std::to_string(presetID)));
    send(*request);
}

void ZUVEmvarClient::requestNamingConventions(ListBlock block) {
    setBlock("namingConventions", std::move(block));
    send(*documentForCommand("requestNamingConventions"));
}

void ZUVEmvarClient::requestLoadNamingConvention(const std::string &name, ConventionBlock block) {
    setBlock("loadedNamingConvention", std::move(block));
    zuv::XMLNodePtr request = documentForCommand("requestNamingConvention");
    request->addChild(zuv::XMLNode::element("name", name));
    send(*request);
}

void ZUVEmvarClient::requestUpdateNamingConvention(const ZUVNamingConvention &convention, bool resetCounter,
                                                   TextBlock block) {
    setBlock("retRequestFilename", std::move(block));
    zuv::XMLNodePtr request = documentForCommand("updateNamingConvention");
    request->setAttribute("resetCounter", resetCounter ? "1" : "0");
    request->addChild(convention.encodeToXML());
    send(*request);
}

void ZUVEmvarClient::requestStartRecordingWithFilename(const std::string &filename,
                                                       const zuv::Value::Dictionary &metadata) {
    zuv::XMLNodePtr request = documentForCommand("requestRecordingWithMetadata");
    request->addChild(zuv::XMLNode::element("proposedFilename", filename));
    request->addChild(XMLWithRootTag(metadata, "metadata"));
    send(*request);
}

void ZUVEmvarClient::requestStopRecordingWithMetadata(const zuv::Value::Dictionary &metadata) {
    zuv::XMLNodePtr request = documentForCommand("stopRecordingWithMetadata");
    request->addChild(XMLWithRootTag(metadata, "metadata"));
    send(*request);
}

// ---- the client's events ----------------------------------------------------------------------------

void ZUVEmvarClient::networkClientIsReady(const ClientPtr &) { requestLock(true); }

void ZUVEmvarClient::networkClientConnectError(const ClientPtr &, int, bool) { sendStatus(kStatusConnectionFailed); }

// An application that closes the connection while the lock is being given up
// holds no lock any more: the wait for its confirmation ends, and the client
// does not connect again to lock the channel once more.
void ZUVEmvarClient::networkClientWasTerminated(const ClientPtr &, bool) {
    // With no release under way the key is missing and nothing runs.
    if (DoneBlock block = blockFor<DoneBlock>("disconnect")) block();
}

void ZUVEmvarClient::networkClientReceivedString(const ClientPtr &, const std::string &text) {
    std::string error;
    zuv::XMLNodePtr reply = zuv::parseXML(text, &error);
    if (!reply) {
        ZUVCSLog("Error %s parsing incoming emvar response", error.c_str());
        return;
    }
    const std::string &root = reply->name();
    if (root == "retConfirmLock") {
        handleConfirmLock(*reply);
    } else if (root == "channelOccupied") {
        sendStatus(kStatusOccupied);
    } else if (root == "retRequestSettingFileNames" || root == "destinationPresets") {
        handleList(root, *reply, "preset");
    } else if (root == "namingConventions") {
        handleList(root, *reply, "namingConventionName");
    } else if (root == "loadedNamingConvention") {
        ConventionBlock block = blockFor<ConventionBlock>(root);
        zuv::XMLNodePtr element = reply->firstElementForName("namingConvention");
        // The block runs even without a namingConvention element, then with null, so the caller is
        // not left waiting.
        if (block) block(element ? ZUVNamingConvention::conventionWithXMLElement(*element) : nullptr);
    } else if (root == "retRequestFilename") {
        if (TextBlock block = blockFor<TextBlock>(root)) block(reply->stringValue());
    }
}

void ZUVEmvarClient::handleConfirmLock(const zuv::XMLNode &reply) {
    const bool locked = zuv::boolValue(reply.textFromSingleChildElementWithName("lock", ""));
    // A release is accepted without comparing the channel identifier; when no disconnect is
    // pending it has no effect.
    if (!locked) {
        if (DoneBlock block = blockFor<DoneBlock>("disconnect")) block();
    } else if (reply.textFromSingleChildElementWithName("channelIdentifier") == name()) {
        // Reached just when the confirmation names this client; one for another channel brings no
        // status.
        sendStatus(kStatusLocked);
    }
}

void ZUVEmvarClient::handleList(const std::string &key, const zuv::XMLNode &reply, const char *itemName) {
    ListBlock block = blockFor<ListBlock>(key);
    if (!block) return;
    std::vector<std::string> list;
    for (const zuv::XMLNodePtr &item : reply.elementsForName(itemName)) {
        std::string text = item->stringValue();
        // An item whose text is "-" is left out, so places in the list can differ from those in
        // the reply: "News", "-", "Sport" arrives as two names, with "Sport" at index 1 rather
        // than 2.
        if (text != "-") list.push_back(std::move(text));
    }
    // Runs for an empty list too, so the caller learns that there is nothing to choose from.
    block(list);
}
