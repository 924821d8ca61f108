#include "platform/base/ZUVKeepAliveAgents.h"
#include "platform/base/ZUVThreadPriority.h"
#include "platform/base/ZUVProcess.h"
#include "platform/base/ZUVStringHelpers.h"

#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVSystemLog.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace zuv::keepalive {

namespace {

// What every unit the agents write says of itself; lines of another
// description are the user's own.
constexpr const char *kDescription = "Quorvane agent";
constexpr const char *kWantedBy = "default.target";
constexpr const char *kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// A unit file's lines end at LF: a CR before it is a blank of the line.
constexpr std::string_view kUnitLineBlanks = " \t\r";

bool isRegularFile(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A label names files in one folder: it may not leave it.
bool isUsableLabel(const std::string &label) {
    return !label.empty() && label != "." && label != ".." && label.find('/') == std::string::npos &&
           label.find('\n') == std::string::npos && label.find('\0') == std::string::npos;
}

// "%" starts a specifier and "$" a variable in unit files: doubled, they are themselves.
std::string escapeSpecial(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '%' || c == '$') out.push_back(c);
        out.push_back(c);
    }
    return out;
}

std::string unescapeSpecial(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        if ((text[i] == '%' || text[i] == '$') && i + 1 < text.size() && text[i + 1] == text[i]) ++i;
    }
    return out;
}

// Values of the agent section: booleans and integers as written, the rest text.
Value scalarFromText(const std::string &text) {
    if (text == "true") return true;
    if (text == "false") return false;
    if (!text.empty() && text.size() < 20 && text.find_first_not_of("-0123456789") == std::string::npos) {
        errno = 0;
        char *end = nullptr;
        const long long number = std::strtoll(text.c_str(), &end, 10);
        if (errno == 0 && *end == 0 && std::to_string(number) == text) return int64_t(number);
    }
    return text;
}

std::optional<std::string> textFromScalar(const Value &value) {
    if (value.isBool()) return std::string(value.toBool() ? "true" : "false");
    if (value.isInteger()) return std::to_string(value.toInteger());
    if (value.isString()) return value.toString();
    return std::nullopt;
}

// An interactive job runs without the limits of background work: its service
// may raise its time-critical threads (ZUVThreadPriority.h) as far as they go.
std::vector<std::pair<std::string, std::string>> priorityLimits() {
    return {{"LimitRTPRIO", std::to_string(threadpriority::kRealTimePriority)},
            {"LimitNICE", std::to_string(threadpriority::kNiceValue)}};
}

bool isInteractive(const Value::Dictionary &agent) {
    auto found = agent.find("ProcessType");
    return found != agent.end() && found->second.isString() && found->second.toString() == "Interactive";
}

// A line the agent writes itself from "ProcessType".
bool isPriorityLimitLine(const std::string &key, const std::string &value) {
    for (const auto &[limit, text] : priorityLimits())
        if (key == limit && value == text) return true;
    return false;
}

bool isReservedAgentKey(const std::string &key) {
    return key == "KeepAlive" || key == "ProgramArguments" || key == "StartCalendarInterval" || key == kUnitLinesKey;
}

// Walks the key lines of a unit file: (section, key, value) with key and value trimmed.
template <typename Visit> void forEachUnitLine(const std::string &text, Visit visit) {
    std::istringstream lines(text);
    std::string section;
    bool inSection = false;
    for (std::string line; std::getline(lines, line);) {
        line = std::string(trimmed(line, kUnitLineBlanks));
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            inSection = true;
            visit(section, nullptr, nullptr);
            continue;
        }
        const size_t equals = line.find('=');
        if (!inSection || equals == std::string::npos) continue;
        const std::string key(trimmed(line.substr(0, equals), kUnitLineBlanks)),
            value(trimmed(line.substr(equals + 1), kUnitLineBlanks));
        if (!key.empty()) visit(section, &key, &value);
    }
}

// Builds a unit file section by section; a value holding a line end makes it unusable.
class UnitWriter {
  public:
    void section(const std::string &name) {
        if (!text_.empty()) text_ += "\n";
        text_ += "[" + name + "]\n";
    }
    void line(const std::string &key, const std::string &value) {
        if (key.find('\n') != std::string::npos || value.find('\n') != std::string::npos) valid_ = false;
        text_ += key + "=" + value + "\n";
    }
    void lines(const Value::Dictionary &unitLines, const std::string &section) {
        auto found = unitLines.find(section);
        if (found == unitLines.end() || !found->second.array()) return;
        for (const Value &item : *found->second.array()) {
            if (!item.isString()) continue;
            if (item.toString().find('\n') != std::string::npos) valid_ = false;
            text_ += item.toString() + "\n";
        }
    }
    const std::string &text() const { return text_; }
    bool valid() const { return valid_; }

  private:
    std::string text_;
    bool valid_ = true;
};

const Value::Dictionary *dictionaryAt(const Value::Dictionary &agent, const char *key) {
    auto found = agent.find(key);
    return found == agent.end() ? nullptr : found->second.dictionary();
}

int64_t scheduleValue(const Value::Dictionary &agent, const char *key, int64_t fallback) {
    const Value::Dictionary *schedule = dictionaryAt(agent, "StartCalendarInterval");
    if (!schedule) return fallback;
    auto found = schedule->find(key);
    return found == schedule->end() ? fallback : found->second.toInteger(fallback);
}

std::string unitFolder() { return folders::userRoot() + "/systemd/user"; }

std::optional<Value::Dictionary> readAgent(const std::string &label) {
    if (!isUsableLabel(label)) return std::nullopt;
    const std::optional<std::string> service = readFileBytes(agentFile(label));
    if (!service) return std::nullopt;
    Value::Dictionary agent = agentFromUnits(*service, readFileBytes(agentUnitFile(label, "timer")));
    if (!agent.count("Label")) agent["Label"] = label;
    return agent;
}

std::string labelOf(const Value::Dictionary &agent) {
    auto found = agent.find("Label");
    return found != agent.end() && found->second.isString() ? found->second.toString() : std::string();
}

void logLine(const std::string &text) { systemlog::log(3, "Quorvane", text); }

// Runs the user's systemctl with the arguments and waits for it; a failure is
// logged with its status.
void runSystemctl(const std::vector<std::string> &arguments) {
    const char *configured = std::getenv("ZUV_SYSTEMCTL");
    std::vector<std::string> words{configured && *configured ? configured : "systemctl", "--user"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::string commandLine;
    for (const std::string &word : words) commandLine += (commandLine.empty() ? "" : " ") + word;
    std::string error;
    const pid_t task = zuv::startProgram(words, &error);
    const int status = task < 0 ? -1 : waitForTask(task);
    if (status < 0) logLine("Could not run " + commandLine + ": " + error.substr(error.find(": ") + 2));
    else if (status != 0) logLine(commandLine + " failed with status " + std::to_string(status));
}

} // namespace

int waitForTask(pid_t task) { return zuv::waitForProgram(task); }

std::string agentFile(const std::string &label) { return agentUnitFile(label, "service"); }

std::string agentUnitFile(const std::string &label, const std::string &extension) {
    return unitFolder() + "/" + label + "." + extension;
}

std::string restartLabel(const std::string &label) { return label + ".restart"; }

std::string executableForApplication(const std::string &application) {
    const std::string program = folders::mapApplicationPath(application);
    if (isRegularFile(program) || !application.ends_with(".app")) return program;
    return folders::mapApplicationPath(application + "/Contents/MacOS/applet");
}

// ---- unit text

std::vector<std::string> splitCommandLine(const std::string &text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i])) ++i;
        if (i >= text.size()) break;
        std::string word;
        if (text[i] == '"' || text[i] == '\'') {
            const char quote = text[i++];
            while (i < text.size() && text[i] != quote) {
                if (text[i] == '\\' && i + 1 < text.size() && std::strchr("\\\"'", text[i + 1])) ++i;
                word.push_back(text[i++]);
            }
            ++i; // the closing quote
        } else {
            while (i < text.size() && !isBlank(text[i])) {
                if (text[i] == '\\' && i + 1 < text.size() && std::strchr("\\\"' ", text[i + 1])) ++i;
                word.push_back(text[i++]);
            }
        }
        words.push_back(unescapeSpecial(word));
    }
    return words;
}

std::string joinCommandLine(const std::vector<std::string> &words) {
    std::string line;
    for (const std::string &word : words) {
        const std::string escaped = escapeSpecial(word);
        bool quoted = escaped.empty() || escaped == ";";
        for (char c : escaped) quoted = quoted || isBlank(c) || c == '"' || c == '\'' || c == '\\';
        if (!line.empty()) line += " ";
        if (!quoted) {
            line += escaped;
            continue;
        }
        line += "\"";
        for (char c : escaped) {
            if (c == '\\' || c == '"') line += "\\";
            line += c;
        }
        line += "\"";
    }
    return line;
}

std::string calendarFromSchedule(int64_t hour, int64_t minute, int64_t day) {
    char time[32];
    std::snprintf(time, sizeof time, "*-*-* %02lld:%02lld:00", static_cast<long long>(hour),
                  static_cast<long long>(minute));
    return day >= 0 && day < kEveryDay ? std::string(kDayNames[day]) + " " + time : std::string(time);
}

std::optional<Value::Dictionary> scheduleFromCalendar(const std::string &calendar) {
    std::string rest = calendar;
    int64_t day = kEveryDay;
    for (int64_t d = 0; d < kEveryDay; ++d) {
        const std::string prefix = std::string(kDayNames[d]) + " ";
        if (rest.starts_with(prefix)) {
            day = d;
            rest = rest.substr(prefix.size());
            break;
        }
    }
    // "*-*-* HH:MM:00"
    if (rest.size() != 14 || !rest.starts_with("*-*-* ") || rest[8] != ':' || rest.compare(11, 3, ":00") != 0)
        return std::nullopt;
    auto twoDigits = [&](size_t at) -> int {
        if (!std::isdigit(static_cast<unsigned char>(rest[at])) || !std::isdigit(static_cast<unsigned char>(rest[at + 1])))
            return -1;
        return (rest[at] - '0') * 10 + (rest[at + 1] - '0');
    };
    const int hour = twoDigits(6), minute = twoDigits(9);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return std::nullopt;
    Value::Dictionary schedule{{"Hour", hour}, {"Minute", minute}};
    if (day != kEveryDay) schedule["Weekday"] = day;
    return schedule;
}

Value::Dictionary agentFromUnits(const std::string &service, const std::optional<std::string> &timer) {
    Value::Dictionary agent, unitLines;
    bool hasAgentSection = false;
    std::optional<std::string> restart, condition;
    std::optional<std::vector<std::string>> arguments;
    forEachUnitLine(service, [&](const std::string &section, const std::string *key, const std::string *value) {
        if (section == kAgentSection) {
            hasAgentSection = true;
            if (key && !isReservedAgentKey(*key)) agent[*key] = scalarFromText(*value);
            return;
        }
        if (!key) return;
        if (section == "Unit" && *key == "Description" && *value == kDescription) return;
        if (section == "Unit" && *key == "ConditionPathExists" && !condition && value->compare(0, 1, "/") == 0) {
            condition = unescapeSpecial(*value);
            return;
        }
        if (section == "Service" && *key == "ExecStart" && !arguments) {
            arguments = splitCommandLine(*value);
            return;
        }
        if (section == "Service" && *key == "Restart" && !restart) {
            restart = *value;
            return;
        }
        if (section == "Service" && isPriorityLimitLine(*key, *value)) return;
        if (section == "Install" && *key == "WantedBy" && *value == kWantedBy) return;
        Value &kept = unitLines[section];
        if (!kept.isArray()) kept = Value::Array{};
        kept.append(*key + "=" + *value);
    });
    if (arguments) {
        Value::Array words;
        for (const std::string &word : *arguments) words.emplace_back(word);
        agent["ProgramArguments"] = std::move(words);
    }
    if (condition)
        agent["KeepAlive"] = Value::Dictionary{{"PathState", Value::Dictionary{{*condition, true}}}};
    else if (restart)
        agent["KeepAlive"] = *restart != "no";
    // The older form has no agent section: its Restart= alone says whether it is on.
    if (!hasAgentSection) agent["Disabled"] = !(restart && *restart != "no");
    if (!unitLines.empty()) agent[kUnitLinesKey] = std::move(unitLines);
    if (timer) {
        std::optional<Value::Dictionary> schedule;
        forEachUnitLine(*timer, [&](const std::string &section, const std::string *key, const std::string *value) {
            if (key && section == "Timer" && *key == "OnCalendar" && !schedule) schedule = scheduleFromCalendar(*value);
        });
        if (schedule) agent["StartCalendarInterval"] = std::move(*schedule);
    }
    return agent;
}

UnitFiles unitsFromAgent(const Value::Dictionary &agent, const std::string &unitName) {
    UnitFiles files;
    static const Value::Dictionary none;
    const Value::Dictionary *unitLines = dictionaryAt(agent, kUnitLinesKey);
    if (!unitLines) unitLines = &none;
    const std::optional<std::string> folder = launchctlKeepAliveForPath(agent);
    auto keepAlive = agent.find("KeepAlive");
    const bool hasKeepAlive = keepAlive != agent.end();
    bool valid = true;

    UnitWriter service;
    service.section("Unit");
    service.line("Description", kDescription);
    if (folder) service.line("ConditionPathExists", escapeSpecial(*folder));
    service.lines(*unitLines, "Unit");
    service.section("Service");
    if (auto found = agent.find("ProgramArguments"); found != agent.end()) {
        std::vector<std::string> words;
        if (const Value::Array *array = found->second.array())
            for (const Value &word : *array)
                if (word.isString()) words.push_back(word.toString());
        service.line("ExecStart", joinCommandLine(words));
    }
    if (hasKeepAlive) service.line("Restart", folder || keepAlive->second.toBool() ? "always" : "no");
    if (isInteractive(agent))
        for (const auto &[key, value] : priorityLimits()) service.line(key, value);
    service.lines(*unitLines, "Service");
    if (hasKeepAlive || unitLines->count("Install")) {
        service.section("Install");
        if (hasKeepAlive) service.line("WantedBy", kWantedBy);
        service.lines(*unitLines, "Install");
    }
    for (const auto &[section, lines] : *unitLines) {
        if (section == "Unit" || section == "Service" || section == "Install" || section == kAgentSection) continue;
        if (section.find('\n') != std::string::npos) valid = false;
        service.section(section);
        service.lines(*unitLines, section);
    }
    service.section(kAgentSection);
    for (const auto &[key, value] : agent) {
        if (isReservedAgentKey(key)) continue;
        if (std::optional<std::string> text = textFromScalar(value)) service.line(key, *text);
    }
    files.service = service.text();
    valid = valid && service.valid();

    if (folder) {
        UnitWriter path;
        path.section("Unit");
        path.line("Description", kDescription);
        path.section("Path");
        path.line("PathExists", escapeSpecial(*folder));
        path.line("Unit", unitName);
        path.section("Install");
        path.line("WantedBy", kWantedBy);
        files.path = path.text();
        valid = valid && path.valid();
    }
    if (dictionaryAt(agent, "StartCalendarInterval")) {
        const int64_t hour = launchctlRestartHour(agent), minute = launchctlRestartMinute(agent),
                      day = launchctlRestartDay(agent);
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || day < 0 || day > kEveryDay) valid = false;
        UnitWriter timerUnit;
        timerUnit.section("Unit");
        timerUnit.line("Description", kDescription);
        timerUnit.section("Timer");
        timerUnit.line("OnCalendar", calendarFromSchedule(hour, minute, day));
        timerUnit.line("Unit", unitName);
        timerUnit.section("Install");
        timerUnit.line("WantedBy", "timers.target");
        files.timer = timerUnit.text();
    }
    if (!valid) files.service.clear();
    return files;
}

// ---- the agents

Value::Dictionary launchctlDictionaryForLabel(const std::string &label, const std::string &application) {
    Value::Dictionary agent;
    if (std::optional<Value::Dictionary> read = readAgent(label)) {
        agent = std::move(*read);
    } else {
        agent["KeepAlive"] = true;
        agent["Disabled"] = true;
        agent["Label"] = label;
        agent["ProgramArguments"] = Value::Array{Value(executableForApplication(application))};
    }
    agent["ProcessType"] = "Interactive";
    agent["LowPriorityIO"] = false;
    agent["LowPriorityBackgroundIO"] = false;
    return agent;
}

Value::Dictionary restartDictionaryForLabel(const std::string &restartLabel, const std::string &applicationLabel,
                                            const std::string &restartScript) {
    if (std::optional<Value::Dictionary> read = readAgent(restartLabel)) return std::move(*read);
    return Value::Dictionary{{"Disabled", true},
                             {"Label", restartLabel},
                             {"ProgramArguments", Value::Array{Value(restartScript), Value(agentFile(applicationLabel))}}};
}

bool launchctlEnabled(const Value::Dictionary &agent) {
    auto found = agent.find("Disabled");
    return found == agent.end() || !found->second.toBool();
}

void launchctlSetEnabled(Value::Dictionary &agent, bool enabled) { agent["Disabled"] = !enabled; }

void launchctlSetKeepAlive(Value::Dictionary &agent, bool keepAlive) { agent["KeepAlive"] = keepAlive; }

void launchctlSetKeepAliveForPath(Value::Dictionary &agent, const std::string &folder) {
    agent["KeepAlive"] = Value::Dictionary{{"PathState", Value::Dictionary{{folder, true}}}};
}

std::optional<std::string> launchctlKeepAliveForPath(const Value::Dictionary &agent) {
    const Value::Dictionary *keepAlive = dictionaryAt(agent, "KeepAlive");
    if (!keepAlive) return std::nullopt;
    auto pathState = keepAlive->find("PathState");
    if (pathState == keepAlive->end() || !pathState->second.dictionary() || pathState->second.dictionary()->empty())
        return std::nullopt;
    return pathState->second.dictionary()->begin()->first;
}

void launchctlSetRestartHour(Value::Dictionary &agent, int64_t hour, int64_t minute, int64_t day) {
    Value::Dictionary schedule{{"Hour", hour}, {"Minute", minute}};
    if (day != kEveryDay) schedule["Weekday"] = day;
    agent["StartCalendarInterval"] = std::move(schedule);
}

int64_t launchctlRestartHour(const Value::Dictionary &agent) { return scheduleValue(agent, "Hour", 0); }
int64_t launchctlRestartMinute(const Value::Dictionary &agent) { return scheduleValue(agent, "Minute", 0); }
int64_t launchctlRestartDay(const Value::Dictionary &agent) { return scheduleValue(agent, "Weekday", kEveryDay); }

bool writeForLaunchctl(const Value::Dictionary &agent) {
    const std::string label = labelOf(agent);
    if (!isUsableLabel(label)) return false;
    const UnitFiles files = unitsFromAgent(agent, label + ".service");
    if (files.service.empty()) {
        logLine("The agent " + label + " holds a value no unit file can hold; it is not written");
        return false;
    }
    if (!folders::makeFolders(unitFolder())) logLine("Could not create the folder " + unitFolder());
    std::string error;
    bool written = replaceFileContents(agentFile(label), files.service, &error);
    if (written && files.path) written = replaceFileContents(agentUnitFile(label, "path"), *files.path, &error);
    if (written && files.timer) written = replaceFileContents(agentUnitFile(label, "timer"), *files.timer, &error);
    if (!written) logLine("Could not write the agent " + label + ": " + error);
    return written;
}

void updateInLaunchctl(const Value::Dictionary &agent) {
    const std::string label = labelOf(agent);
    if (!isUsableLabel(label)) return;
    const std::string service = label + ".service", path = label + ".path", timer = label + ".timer";
    const bool hasPath = isRegularFile(agentUnitFile(label, "path")),
               hasTimer = isRegularFile(agentUnitFile(label, "timer"));
    runSystemctl({"daemon-reload"});
    std::vector<std::string> disable{"disable", "--now", service};
    if (hasPath) disable.push_back(path);
    if (hasTimer) disable.push_back(timer);
    runSystemctl(disable);
    if (!launchctlEnabled(agent)) return;
    if (hasTimer && dictionaryAt(agent, "StartCalendarInterval"))
        runSystemctl({"enable", "--now", timer});
    else if (hasPath && launchctlKeepAliveForPath(agent))
        runSystemctl({"enable", "--now", path});
    else if (agent.count("KeepAlive")) // a restart agent runs by its timer only
        runSystemctl({"enable", "--now", service});
}

} // namespace zuv::keepalive
