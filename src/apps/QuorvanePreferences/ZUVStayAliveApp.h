// The stay-alive side of Quorvane Preferences: one entry per installed
// application of the suite's table, mirroring its keep-alive and restart
// agents, and the operations that apply an entry's state to them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ZUVStayAliveApp {
    std::string group;
    std::string application;    // "/Applications/..." as the table names it
    std::string launchctlLabel; // the keep-alive agent's label
    std::string name;
    std::optional<std::string> path; // the folder that keeps it alive; none: always
    bool launchctlEnabled = false;
    bool restart = false;
    int64_t restartHour = 0;
    int64_t restartMinute = 0;
    int64_t restartDay = 7; // 0 Sunday ... 6 Saturday, 7 every day

    std::string restartLabel() const;
    // "No restart", or the schedule as "07:05, Mondays".
    std::string restartTitle() const;
};

namespace zuv::stayalive {

struct Application {
    const char *application, *name, *label, *group;
};
// The suite's applications, in the order they are offered.
extern const std::vector<Application> kApplications;

// The day names, indexed by the restart day.
extern const char *const kDayNames[8];

// Hours and minutes a restart sheet accepts (a timer at another time never runs).
bool isValidRestartTime(int64_t hour, int64_t minute);

// The entry of an application read from its agents; none when the
// application is not installed. Reading writes nothing.
std::optional<ZUVStayAliveApp> addStayAliveApplication(const Application &row, const std::string &restartScript);
// The entries of every installed application, in table order.
std::vector<ZUVStayAliveApp> installedApplications(const std::string &restartScript);

// Applies the entry's stay-alive state as enabled: writes and reloads the
// keep-alive agent; turning it off also turns the scheduled restart off.
void updateStayAliveForApplication(ZUVStayAliveApp &entry, bool enabled, const std::string &restartScript);
// Applies the entry's restart state to its restart agent.
void updateStayAliveRestartForApplication(const ZUVStayAliveApp &entry, const std::string &restartScript);

} // namespace zuv::stayalive
