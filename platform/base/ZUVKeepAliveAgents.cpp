#include "ZUVKeepAliveAgents.h"

#include "ZUVFileIO.h"
#include "ZUVFolders.h"

#include <sstream>

namespace zuv::keepalive {

namespace {

std::string trimmed(const std::string &text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

std::string agentFile(const std::string &label) { return folders::userRoot() + "/systemd/user/" + label + ".service"; }

Value::Dictionary launchctlDictionaryForLabel(const std::string &label, const std::string &application) {
    Value::Dictionary agent{{"Label", label}};
    const std::optional<std::string> unit =
        label.find('/') == std::string::npos ? readFileBytes(agentFile(label)) : std::nullopt;
    if (!unit) {
        agent["KeepAlive"] = true;
        agent["Disabled"] = true;
        agent["ProgramArguments"] = Value::Array{Value(application)};
        return agent;
    }
    bool keepAlive = false;
    Value::Array arguments;
    std::istringstream lines(*unit);
    for (std::string line; std::getline(lines, line);) {
        line = trimmed(line);
        const size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || line[0] == ';' || equals == std::string::npos) continue;
        const std::string key = trimmed(line.substr(0, equals)), value = trimmed(line.substr(equals + 1));
        if (key == "Restart") keepAlive = value != "no";
        if (key == "ExecStart") {
            std::istringstream words(value);
            for (std::string word; words >> word;) arguments.emplace_back(word);
        }
    }
    agent["KeepAlive"] = keepAlive;
    agent["Disabled"] = !keepAlive;
    agent["ProgramArguments"] = std::move(arguments);
    return agent;
}

bool launchctlEnabled(const Value::Dictionary &agent) {
    auto found = agent.find("Disabled");
    return found == agent.end() || !found->second.toBool();
}

} // namespace zuv::keepalive
