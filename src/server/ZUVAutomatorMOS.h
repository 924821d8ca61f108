// ZUVAutomatorMOS: a channel's link to a newsroom system through the outside
// MOS gateway (a Java service that is not part of the suite). It holds the
// channel's "mos" settings, writes the gateway's "mosservice.properties" and
// "mos.command" into the channel's "MOS" folder, starts the gateway and the
// channel's MOS script ("zuvMOS.js", whose "mosStart" gets the settings) and
// stops both.
//
// The gateway is started without a shell: the Java program named by the user
// default "mosJavaPath" runs the archive "Nesmor.jar" as the leader of a
// process group of its own, in the MOS folder, and stop ends that group.
// "mos.command" is written with the same arguments for whoever wants to start
// the gateway by hand; the server never runs it. An archive or folder that
// others than its owner could change is not started.
#pragma once

#include "platform/base/zuv_export.h"
#include "server/ZUVAutomatorJavaScript.h"
#include "platform/base/ZUVXMLDocument.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

class ZUVAutomatorChannel;

class ZUV_EXPORT ZUVAutomatorMOS : public ZUVAutomatorJavaScriptDelegate {
  public:
    using Ptr = std::shared_ptr<ZUVAutomatorMOS>;
    static constexpr const char *kFolderName = "MOS";
    static constexpr const char *kScriptName = "zuvMOS.js";
    static constexpr const char *kArchiveName = "Nesmor.jar";
    static constexpr const char *kPropertiesName = "mosservice.properties";
    static constexpr const char *kCommandName = "mos.command";
    // The user defaults of the gateway's start: the Java program, and the
    // address its web service listens on (only Dravik's own newsroom plug-in
    // calls it).
    static constexpr const char *kJavaPathKey = "mosJavaPath";
    static constexpr const char *kDefaultJavaPath = "/usr/bin/java";
    static constexpr const char *kEndpointAddressKey = "mosEndpointAddress";
    static constexpr const char *kDefaultEndpointAddress = "127.0.0.1";

    // The settings of a "mos" element; the defaults without one.
    static Ptr initWithXML(const zuv::XMLNodePtr &element);
    ~ZUVAutomatorMOS() override;
    ZUVAutomatorMOS(const ZUVAutomatorMOS &) = delete;
    ZUVAutomatorMOS &operator=(const ZUVAutomatorMOS &) = delete;
    zuv::XMLNodePtr encodeToXML() const;

    // Starts the gateway (with internalServer) and the script from the
    // channel's "MOS" folder; a running gateway ignores it. YES when running.
    bool startForChannel(const ZUVAutomatorChannel &channel);
    bool startInFolder(const std::string &folder);
    // Stops the script and ends the gateway's process group.
    void stop();
    void cleanUp() { stop(); }
    bool isRunning() const;
    // The gateway's process id (its process group's id), or 0.
    pid_t gatewayProcess() const;

    // The two generated files, replaced whole; false when they cannot be written.
    bool writePropertiesFileToPath(const std::string &path) const;
    // The folder of the path is the MOS folder the command names.
    bool writeCommandFileToPath(const std::string &path) const;
    std::string propertiesText() const;
    std::string commandText(const std::string &folder) const;
    // The gateway's argument vector, the Java program's path first.
    std::vector<std::string> gatewayArguments(const std::string &folder) const;
    // A value as a Java properties file must hold it: no line break or
    // backslash can end the line or start another.
    static std::string escapePropertyValue(const std::string &value);

    // To the script's "engineStatusMessage" (any thread).
    void sendEngineStatus(const ZUVAutomatorJavaScript::EngineStatus &status);
    bool hasJSContext(const JSContext *context) const;
    std::shared_ptr<ZUVAutomatorJavaScript> javaScript() const;
    // "mosCommitObject"(folder, file name, seconds) when the script has it and
    // the file opens as a movie; whether it was called.
    bool commitMOSObject(const std::string &fileName, const std::string &folder);
    void javaScriptHasLogOutputAvailable(const std::string &) override {}

    // ---- settings ----
    const std::string &mosID() const { return mosID_; }
    void setMosID(std::string value) { mosID_ = std::move(value); }
    const std::string &mosIP() const { return mosIP_; }
    void setMosIP(std::string value) { mosIP_ = std::move(value); }
    uint32_t mosLowerPort() const { return mosLowerPort_; }
    void setMosLowerPort(uint32_t port) { mosLowerPort_ = port; }
    uint32_t mosUpperPort() const { return mosUpperPort_; }
    void setMosUpperPort(uint32_t port) { mosUpperPort_ = port; }
    uint32_t mosPort() const { return mosPort_; }
    void setMosPort(uint32_t port) { mosPort_ = port; }
    const std::string &ncsID() const { return ncsID_; }
    void setNcsID(std::string value) { ncsID_ = std::move(value); }
    uint32_t ncsLowerPort() const { return ncsLowerPort_; }
    void setNcsLowerPort(uint32_t port) { ncsLowerPort_ = port; }
    uint32_t ncsUpperPort() const { return ncsUpperPort_; }
    void setNcsUpperPort(uint32_t port) { ncsUpperPort_ = port; }
    const std::string &ncsHost() const { return ncsHost_; }
    void setNcsHost(std::string value) { ncsHost_ = std::move(value); }
    const std::string &ncsBuddyServerHost() const { return ncsBuddyServerHost_; }
    void setNcsBuddyServerHost(std::string value) { ncsBuddyServerHost_ = std::move(value); }
    bool autoStart() const { return autoStart_; }
    void setAutoStart(bool flag) { autoStart_ = flag; }
    bool verboseLogging() const { return verboseLogging_; }
    void setVerboseLogging(bool flag) { verboseLogging_ = flag; }
    bool internalServer() const { return internalServer_; }
    void setInternalServer(bool flag) { internalServer_ = flag; }
    const std::string &videoNameTemplate() const { return videoNameTemplate_; }
    void setVideoNameTemplate(std::string value) { videoNameTemplate_ = std::move(value); }
    const std::string &cgNameTemplate() const { return cgNameTemplate_; }
    void setCgNameTemplate(std::string value) { cgNameTemplate_ = std::move(value); }
    // Clears the gateway's tables at the next start (not saved).
    bool resetServer() const { return resetServer_; }
    void setResetServer(bool flag) { resetServer_ = flag; }

  private:
    ZUVAutomatorMOS() = default;
    // Ends the gateway's process group, when there is one.
    void endGateway();
    std::string endpoint() const;

    std::string mosID_ = "ZUV", mosIP_ = "localhost";
    uint32_t mosLowerPort_ = 10540, mosUpperPort_ = 10541, mosPort_ = 8096;
    std::string ncsID_;
    uint32_t ncsLowerPort_ = 10540, ncsUpperPort_ = 10541;
    std::string ncsHost_ = "localhost", ncsBuddyServerHost_;
    bool autoStart_ = false, verboseLogging_ = false, internalServer_ = true;
    std::string videoNameTemplate_ = "{itemSlug}", cgNameTemplate_ = "{cgid}";
    bool resetServer_ = false;

    // The running state: changed on the channel's owning thread, read by the
    // script's natives and the status relay.
    mutable std::mutex mutex_;
    bool running_ = false;
    std::shared_ptr<ZUVAutomatorJavaScript> script_;
    pid_t gateway_ = 0;
};
