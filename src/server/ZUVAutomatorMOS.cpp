/*
 * Holds the settings of a channel's MOS gateway, runs the gateway process and drives the script
 * that talks to it. Settings come from XML and go into two generated files and the argument list.
 * A start writes the files, spawns the gateway, loads the script and calls its start function;
 * only then are script and process published together under the mutex. Stopping takes them back in
 * one step. Calls into the script work on a shared pointer of their own, outside the lock.
 */
#include "server/ZUVAutomatorMOS.h"

#include "server/ZUVAutomatorChannel.h"
#include "server/ZUVAutomatorValues.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/media/movie/ZUVMovie.h"
#include "platform/base/ZUVProcess.h"
#include "platform/base/ZUVUserDefaults.h"

#include <cstdio>
#include <filesystem>

namespace {

using zuvautomator::boolSetting;
using zuvautomator::integerSetting;
using zuvautomator::textFromBool;

std::string textSetting(const zuv::XMLNode &element, std::string_view name, const char *fallback) {
    return element.textFromSingleChildElementWithName(name, fallback);
}

uint32_t portSetting(const zuv::XMLNode &element, std::string_view name) {
    return uint32_t(integerSetting(element, name, 0));
}

std::string join(const std::string &folder, const char *name) { return folder + "/" + name; }

// Borrows the text's buffer: the string must stay alive and unchanged until the script call is
// over, so never pass a temporary. The length is in bytes, without the terminator.
ZUVJavaScriptArgument stringVariable(const std::string &text) {
    ZUVJavaScriptArgument variable{};
    variable.m_type = kZUVJavaScriptArgString;
    variable.m_length = uint32_t(text.size());
    variable.m_value = uint64_t(reinterpret_cast<uintptr_t>(text.c_str()));
    return variable;
}

// The four bytes go to the start of the zeroed value, so a negative number isn't sign-extended
// over the rest.
ZUVJavaScriptArgument int32Variable(int32_t value) {
    ZUVJavaScriptArgument variable{};
    variable.m_type = kZUVJavaScriptArgInt32;
    __builtin_memcpy(&variable.m_value, &value, sizeof value);
    return variable;
}

ZUVJavaScriptArgument boolVariable(bool value) {
    ZUVJavaScriptArgument variable{};
    variable.m_type = kZUVJavaScriptArgBool;
    const uint8_t byte = value ? 1 : 0;
    __builtin_memcpy(&variable.m_value, &byte, sizeof byte);
    return variable;
}

// Copies the bit pattern. A plain assignment to the integer field would convert the number and
// turn 2.5 into 2.
ZUVJavaScriptArgument doubleVariable(double value) {
    ZUVJavaScriptArgument variable{};
    variable.m_type = kZUVJavaScriptArgDouble;
    __builtin_memcpy(&variable.m_value, &value, sizeof value);
    return variable;
}

} // namespace

// ---- settings ------------------------------------------------------------------------------------------

ZUVAutomatorMOS::Ptr ZUVAutomatorMOS::initWithXML(const zuv::XMLNodePtr &element) {
    Ptr mos(new ZUVAutomatorMOS());
    // Without an element the caller still gets an object, with the members' initial values instead
    // of the fallbacks below.
    if (!element) return mos;
    const zuv::XMLNode &e = *element;
    mos->mosID_ = textSetting(e, "mosID", "");
    mos->mosIP_ = textSetting(e, "mosIP", "localhost");
    mos->mosLowerPort_ = portSetting(e, "mosLowerPort");
    mos->mosUpperPort_ = portSetting(e, "mosUpperPort");
    mos->mosPort_ = portSetting(e, "mosPort");
    mos->ncsID_ = textSetting(e, "ncsID", "");
    mos->ncsLowerPort_ = portSetting(e, "ncsLowerPort");
    mos->ncsUpperPort_ = portSetting(e, "ncsUpperPort");
    mos->ncsHost_ = textSetting(e, "ncsHost", "");
    mos->ncsBuddyServerHost_ = textSetting(e, "ncsBuddyServerHost", "");
    mos->autoStart_ = boolSetting(e, "autoStart", false);
    mos->verboseLogging_ = boolSetting(e, "verboseLogging", false);
    // On when the element is missing: settings that don't mention it make a start spawn the
    // gateway itself.
    mos->internalServer_ = boolSetting(e, "internalServer", true);
    mos->videoNameTemplate_ = textSetting(e, "videoNameTemplate", "{itemSlug}");
    mos->cgNameTemplate_ = textSetting(e, "cgNameTemplate", "{cgid}");
    return mos;
}

// Writes each setting under the name initWithXML reads, so a new setting has to be added in both.
// The request to reset the server is left out and doesn't survive a save.
zuv::XMLNodePtr ZUVAutomatorMOS::encodeToXML() const {
    zuv::XMLNodePtr element = zuv::XMLNode::element("mos");
    const auto text = [&](const char *name, const std::string &value) { element->addChild(zuv::XMLNode::element(name, value)); };
    const auto port = [&](const char *name, uint32_t value) { text(name, std::to_string(value)); };
    text("mosID", mosID_);
    text("mosIP", mosIP_);
    port("mosLowerPort", mosLowerPort_);
    port("mosUpperPort", mosUpperPort_);
    port("mosPort", mosPort_);
    text("ncsID", ncsID_);
    port("ncsLowerPort", ncsLowerPort_);
    port("ncsUpperPort", ncsUpperPort_);
    text("ncsHost", ncsHost_);
    text("ncsBuddyServerHost", ncsBuddyServerHost_);
    text("autoStart", textFromBool(autoStart_));
    text("verboseLogging", textFromBool(verboseLogging_));
    text("internalServer", textFromBool(internalServer_));
    text("videoNameTemplate", videoNameTemplate_);
    text("cgNameTemplate", cgNameTemplate_);
    return element;
}

// The script holds this object as its delegate by plain pointer, so it has to be stopped before
// the members go.
ZUVAutomatorMOS::~ZUVAutomatorMOS() { stop(); }

// ---- the generated files ------------------------------------------------------------------------------

std::string ZUVAutomatorMOS::escapePropertyValue(const std::string &value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        // Unsigned, because a byte from 0x80 up could be negative as a plain char and would then
        // be taken for a control character below.
        const unsigned char c = static_cast<unsigned char>(value[i]);
        switch (c) {
        // A properties reader treats a single backslash as an escape: unescaped, "C:\new" would be
        // read with a line break in it.
        case '\\': out += "\\\\"; break;
        // A raw line break would end the entry, and the rest of the value would be read as a key
        // of its own.
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\f': out += "\\f"; break;
        case ' ':
            // A leading blank would be taken for the separator's.
            out += i == 0 ? "\\ " : " ";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04X", unsigned(c));
                out += escaped;
            } else {
                out += char(c);
            }
        }
    }
    return out;
}

std::string ZUVAutomatorMOS::propertiesText() const {
    std::string text;
    // Only the value is escaped; keys have to be literals without blanks, '=' or ':'.
    const auto line = [&](const char *key, const std::string &value) { text += std::string(key) + "=" + escapePropertyValue(value) + "\n"; };
    const auto port = [&](const char *key, uint32_t value) { line(key, std::to_string(value)); };
    line("mos.mosid", mosID_);
    line("mos.ncsid", ncsID_);
    line("mos.socketclient01", ncsHost_);
    port("mos.socketclientport01_low", ncsLowerPort_);
    port("mos.socketclientport01_high", ncsUpperPort_);
    port("mos.socketserverport_low", mosLowerPort_);
    port("mos.socketserverport_high", mosUpperPort_);
    line("mos.messagepolling", "true");
    line("mos.showwindow", "false");
    // The buddy server shares the main server's port range. Without a buddy host its keys are left
    // out altogether, not written empty.
    if (!ncsBuddyServerHost_.empty()) {
        line("mos.socketbuddy", ncsBuddyServerHost_);
        port("mos.socketbuddyport_low", ncsLowerPort_);
        port("mos.socketbuddyport_high", ncsUpperPort_);
    }
    return text;
}

std::string ZUVAutomatorMOS::endpoint() const {
    std::string host = zuv::UserDefaults::standard().string(kEndpointAddressKey, kDefaultEndpointAddress);
    // "::1" becomes "[::1]", which keeps the address apart from the port's colon. The setting must
    // therefore be a bare host: "name:80" would be bracketed too.
    if (host.find(':') != std::string::npos) host = "[" + host + "]"; // an IPv6 address
    return "endpoint=http://" + host + ":" + std::to_string(mosPort_) + "/MosService?wsdl";
}

// The first entry is the Java program itself, which startInFolder also uses as the path to spawn.
// The order counts: Java options stand before "-jar", and what follows the archive goes to the
// gateway.
std::vector<std::string> ZUVAutomatorMOS::gatewayArguments(const std::string &folder) const {
    std::vector<std::string> arguments{zuv::UserDefaults::standard().string(kJavaPathKey, kDefaultJavaPath),
                                       "-Xmx2048m", "-jar", join(folder, kArchiveName), endpoint(),
                                       "workingdir=" + folder};
    if (resetServer_) arguments.push_back("cleartables=true");
    return arguments;
}

std::string ZUVAutomatorMOS::commandText(const std::string &folder) const {
    // For a start by hand: every argument single-quoted, as the gateway gets it.
    const auto quoted = [](const std::string &text) {
        std::string out = "'";
        // A single quote can't be escaped within single quotes, so it closes them, adds a quoted
        // one and opens them again: it's becomes 'it'\''s'.
        for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    };
    std::string text = "#!/bin/bash\ncd " + quoted(folder) + "\n";
    const std::vector<std::string> arguments = gatewayArguments(folder);
    for (size_t i = 0; i < arguments.size(); ++i) text += (i ? " " : "") + quoted(arguments[i]);
    return text;
}

bool ZUVAutomatorMOS::writePropertiesFileToPath(const std::string &path) const {
    return zuv::replaceFileContents(path, propertiesText());
}

// The file's own folder becomes the gateway's: for "/a/mos/run" the text changes to "/a/mos" and
// looks for the archive there.
bool ZUVAutomatorMOS::writeCommandFileToPath(const std::string &path) const {
    return zuv::replaceFileContents(path, commandText(std::filesystem::path(path).parent_path().string()));
}

// ---- start and stop ------------------------------------------------------------------------------------

bool ZUVAutomatorMOS::startForChannel(const ZUVAutomatorChannel &channel) {
    return startInFolder(join(channel.path(), kFolderName));
}

bool ZUVAutomatorMOS::startInFolder(const std::string &folder) {
    // A running gateway isn't restarted, so changed settings take effect only after a stop and a
    // new start.
    if (isRunning()) return true;
    // Stays 0 when the gateway is run elsewhere; only the script is started then.
    pid_t gateway = 0;
    if (internalServer_) {
        std::string reason;
        // The folder is checked along with the archive, because whoever may write to the folder
        // can swap the archive in it.
        if (!zuv::isChangeableOnlyByOwner(folder, &reason) ||
            !zuv::isChangeableOnlyByOwner(join(folder, kArchiveName), &reason)) {
            ZUVCSLogLevel(kZUVLogError, "MOS: Could not start bash task (%s)", reason.c_str());
            return false;
        }
        // Both files are written anew on each start with the internal server, so changes made to
        // them by hand are lost.
        if (!writePropertiesFileToPath(join(folder, kPropertiesName))) {
            ZUVCSLogLevel(kZUVLogError, "MOS: Could not write properties file");
            return false;
        }
        if (!writeCommandFileToPath(join(folder, kCommandName))) {
            ZUVCSLogLevel(kZUVLogError, "MOS: Could not write command file");
            return false;
        }
        // The gateway is spawned straight from the arguments; the command file just written isn't
        // run here.
        const std::vector<std::string> arguments = gatewayArguments(folder);
        gateway = zuv::spawnProcessGroup(arguments.front(), arguments, folder, &reason);
        if (gateway <= 0) {
            ZUVCSLogLevel(kZUVLogError, "MOS: Could not start bash task (%s)", reason.c_str());
            return false;
        }
        ZUVCSLog("MOS: Started bash task");
    }
    // A later failure ends the gateway again: nothing else would reach it.
    const auto fail = [gateway](const char *message) {
        ZUVCSLogLevel(kZUVLogError, "%s", message);
        zuv::endProcessGroup(gateway);
        return false;
    };
    const ZUVAutomatorJavaScript::Ptr script = ZUVAutomatorJavaScript::create();
    // Set before the load, which turns logging on and evaluates the text, so that output of this
    // first run already has a receiver.
    script->setDelegate(this);
    if (!script->loadScriptAtPath(join(folder, kScriptName), false, true)) return fail("MOS: Could not load JavaScript");
    // The script receives these by position, so their order is part of its interface. The strings
    // are borrowed from the members, which must not change during the call.
    const ZUVJavaScriptArgument variables[] = {
        stringVariable(mosIP_),         int32Variable(int32_t(mosPort_)),  stringVariable(mosID_),
        stringVariable(ncsID_),         int32Variable(1),                  boolVariable(verboseLogging_),
        stringVariable(videoNameTemplate_), stringVariable(cgNameTemplate_),
    };
    // No status means the script lacks the function; a negative one means that the call failed.
    // Both end the gateway again.
    const std::optional<ZUVErr> status = script->callFunction("mosStart", variables, uint32_t(std::size(variables)));
    if (!status) return fail("MOS: Could not find start function");
    if (int32_t(*status) < 0) return fail("MOS: Could not start JavaScript");
    {
        // Set in one step, so that no reader sees a running gateway without its script. Until here
        // javaScript() answers null, and engine statuses sent during the start are dropped.
        std::lock_guard lock(mutex_);
        running_ = true;
        script_ = script;
        gateway_ = gateway;
    }
    // Cleared only after a successful start: if the start fails, the next one asks for the tables
    // to be cleared again.
    resetServer_ = false;
    return true;
}

void ZUVAutomatorMOS::stop() {
    ZUVAutomatorJavaScript::Ptr script;
    pid_t gateway = 0;
    {
        // The first caller takes script and process away; a second one finds running_ false and
        // returns, so nothing is ended twice.
        std::lock_guard lock(mutex_);
        if (!running_) return;
        running_ = false;
        script = std::move(script_);
        gateway = gateway_;
        gateway_ = 0;
    }
    // Done outside the lock, since stopping waits for queued status calls and other threads may
    // ask for the state meanwhile. The script ends before the gateway it works with.
    if (script) script->stopScript();
    zuv::endProcessGroup(gateway);
}

// Tells that a start went through and no stop has followed, not that the gateway process is still
// alive.
bool ZUVAutomatorMOS::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

pid_t ZUVAutomatorMOS::gatewayProcess() const {
    std::lock_guard lock(mutex_);
    return gateway_;
}

// The copy keeps the host alive for the caller even if stop() lets go of it right after the lock
// is released.
ZUVAutomatorJavaScript::Ptr ZUVAutomatorMOS::javaScript() const {
    std::lock_guard lock(mutex_);
    return script_;
}

// ---- the script ----------------------------------------------------------------------------------------

bool ZUVAutomatorMOS::hasJSContext(const JSContext *context) const {
    const ZUVAutomatorJavaScript::Ptr script = javaScript();
    return script && script->hasJSContext(context);
}

void ZUVAutomatorMOS::sendEngineStatus(const ZUVAutomatorJavaScript::EngineStatus &status) {
    if (const ZUVAutomatorJavaScript::Ptr script = javaScript()) script->sendEngineStatus(status);
}

// True means that the script's function was found and called, whatever status the call gave. False
// means no running script, no such function, or a movie that can't be opened or timed.
bool ZUVAutomatorMOS::commitMOSObject(const std::string &fileName, const std::string &folder) {
    const ZUVAutomatorJavaScript::Ptr script = javaScript();
    // Asked first, so that no movie is opened for a script that doesn't take objects.
    if (!script || !script->hasFunction("mosCommitObject")) return false;
    const std::unique_ptr<zuv::media::Movie> movie = zuv::media::Movie::open(join(folder, fileName.c_str()));
    // The time scale is the divisor below, so zero has to be turned away here.
    if (!movie || movie->timeScale() <= 0) return false;
    // The length goes over in seconds: a duration of 1500 at a time scale of 1000 gives 1.5. The
    // cast comes before the division to keep the fraction.
    const ZUVJavaScriptArgument variables[] = {stringVariable(folder), stringVariable(fileName),
                                               doubleVariable(double(movie->duration()) / movie->timeScale())};
    return script->callFunction("mosCommitObject", variables, uint32_t(std::size(variables))).has_value();
}
