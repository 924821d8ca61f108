// ZUVAutomatorChannelEAS: a channel's emergency alerts on air. A received
// alert becomes audio nodes on the EAS audio track and a graphic from the
// template on the EAS FX track; both tracks hand these nodes to the engines
// beside the stored schedule. When the engines report them finished they
// leave their track, and an alert without nodes is dropped with its files.
//
// Threads: the settings (server, tracks, template, volume) change on the main
// thread; alerts are scheduled and finished on the channel thread.
#pragma once

#include "platform/base/ZUVXMLDocument.h"
#include "platform/base/zuv_export.h"
#include "server/ZUVAutomatorTrack.h"
#include "server/ZUVEASServer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZUVAutomatorChannel;
class ZUVProjectAttributeReader;
class ZUVProjectQuery;
class ZUVProjectTimecode;

class ZUV_EXPORT ZUVAutomatorChannelEAS {
  public:
    explicit ZUVAutomatorChannelEAS(ZUVAutomatorChannel &channel) : channel_(channel) {}
    ZUVAutomatorChannelEAS(const ZUVAutomatorChannelEAS &) = delete;
    ZUVAutomatorChannelEAS &operator=(const ZUVAutomatorChannelEAS &) = delete;

    const ZUVEASServer::Ptr &easServer() const { return easServer_; }
    // The channel becomes the server's delegate.
    void setEASServer(ZUVEASServer::Ptr server);
    const ZUVAutomatorTrack::Ptr &easAudioTrack() const { return easAudioTrack_; }
    void setEASAudioTrack(ZUVAutomatorTrack::Ptr track) { easAudioTrack_ = std::move(track); }
    const ZUVAutomatorTrack::Ptr &easFXTrack() const { return easFXTrack_; }
    void setEASFXTrack(ZUVAutomatorTrack::Ptr track) { easFXTrack_ = std::move(track); }
    // The graphic template's file name in the EAS data folder (none once EAS is stopped).
    const std::optional<std::string> &easTemplateName() const { return easTemplateName_; }
    void setEASTemplateName(std::optional<std::string> name) { easTemplateName_ = std::move(name); }
    // The master volume of the alerts.
    double easMasterVolume() const { return easMasterVolume_; }
    void setEASMasterVolume(double volume) { easMasterVolume_ = volume; }
    // Copies the template into the data folder when it is missing there, then (re)starts the server.
    void startEAS();
    // Stops the server and forgets the EAS settings.
    void stopEAS();
    // On the channel thread: the alert's audio and graphic nodes on the EAS tracks, then a resend.
    void scheduleEASAlert(const ZUVEASAlert::Ptr &alert);
    // An engine finished a node of an EAS track: it leaves its track, and
    // alerts without nodes are removed with their files.
    void scheduleEASNodeFinished(const std::string &nodeID);
    bool isEASTrack(const std::string &identifier) const;
    // The EAS tracks' nodes as those tracks' direct nodes of a schedule query.
    void addEASNodesToQuery(ZUVProjectQuery &query) const;
    const std::vector<ZUVEASAlert::Ptr> &easAlerts() const { return easAlerts_; }
    // How EAS files become readers (the stored schedule's readers unless set).
    using ReaderFactory = std::function<std::unique_ptr<ZUVProjectAttributeReader>(const std::string &path)>;
    void setEASReaderFactory(ReaderFactory factory) { easReaderFactory_ = std::move(factory); }

    // The configuration's "eas" element (the tracks by identifier among the
    // channel's), and the element a save writes.
    void readEAS(const zuv::XMLNodePtr &element);
    zuv::XMLNodePtr encodeEASToXML() const;

  private:
    // One audio part from the record the message key names, at the running
    // start (moved on by its duration); whether a node was made.
    bool scheduleEASAudio(const std::string &key, const ZUVEASAlert &alert,
                          const std::optional<std::string> &alertID, ZUVProjectTimecode &start);
    std::unique_ptr<ZUVProjectAttributeReader> easReaderForFile(const std::string &path);
    static std::string easResourcePath(const std::string &name);

    ZUVAutomatorChannel &channel_;
    ZUVEASServer::Ptr easServer_;
    ZUVAutomatorTrack::Ptr easAudioTrack_, easFXTrack_;
    std::optional<std::string> easTemplateName_;
    double easMasterVolume_ = 0;
    std::vector<ZUVEASAlert::Ptr> easAlerts_; // channel thread
    ReaderFactory easReaderFactory_;
};
