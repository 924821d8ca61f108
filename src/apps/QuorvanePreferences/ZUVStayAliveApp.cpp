#include "apps/QuorvanePreferences/ZUVStayAliveApp.h"

#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVKeepAliveAgents.h"

#include <cstdio>
#include <sys/stat.h>

namespace keepalive = zuv::keepalive;

std::string ZUVStayAliveApp::restartLabel() const { return keepalive::restartLabel(launchctlLabel); }

std::string ZUVStayAliveApp::restartTitle() const {
    if (!restart) return "No restart";
    const int64_t day = restartDay >= 0 && restartDay <= 7 ? restartDay : 7;
    char title[96];
    std::snprintf(title, sizeof title, "%02i:%02i, %s", int(restartHour), int(restartMinute),
                  zuv::stayalive::kDayNames[day]);
    return title;
}

namespace zuv::stayalive {

const std::vector<Application> kApplications = {
    {"/Applications/Borvel/Cendro.app", "cendro", "com.quorvane.Borvel.Cendro", "borvel"},
    {"/Applications/Borvel/Dravik.app", "dravik", "com.quorvane.Borvel.Dravik", "borvel"},
    {"/Applications/Borvel/Borvel.app", "borvel", "com.quorvane.Borvel.Borvel", "borvel"},
    {"/Applications/Astrel/Cendro.app", "cendro", "com.quorvane.Astrel.Cendro", "astrel"},
    {"/Applications/Astrel/Dravik.app", "dravik", "com.quorvane.Astrel.Dravik", "astrel"},
    {"/Applications/Astrel/Astrel.app", "astrel", "com.quorvane.Astrel.Astrel", "astrel"},
    {"/Applications/Astrel/Fennit.app", "fennit", "com.quorvane.Astrel.Fennit", "astrel"},
    {"/Applications/Gorlan.app", "gorlan", "com.quorvane.Astrel.Gorlan", "astrel"},
    {"/Applications/Emvar/Emvar Engine QuickTime.app", "emvar Engine QuickTime", "com.quorvane.Emvar.EmvarEngineQT", "emvar"},
    {"/Applications/Emvar/Emvar Multi.app", "emvar Multi", "com.quorvane.Emvar.EmvarMulti", "emvar"},
    {"/Applications/Emvar Engine.app", "emvar Engine", "com.quorvane.emvar", "emvar"},
    {"/Applications/Emvar.app", "emvar", "com.quorvane.Emvar", "emvar"},
    {"/Applications/Halvex.app", "Halvex", "com.quorvane.Halvex", "Halvex"},
};

const char *const kDayNames[8] = {"Sundays",  "Mondays", "Tuesdays",  "Wednesdays",
                                  "Thursdays", "Fridays", "Saturdays", "Every day"};

bool isValidRestartTime(int64_t hour, int64_t minute) { return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59; }

namespace {

bool exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// An application is installed when its program file or its bundle is there.
bool isInstalled(const std::string &application) {
    return exists(folders::mapApplicationPath(application)) ||
           exists(folders::mapApplicationPath(application + "/Contents"));
}

void writeAndReload(const Value::Dictionary &agent) {
    keepalive::writeForLaunchctl(agent);
    keepalive::updateInLaunchctl(agent);
}

} // namespace

std::optional<ZUVStayAliveApp> addStayAliveApplication(const Application &row, const std::string &restartScript) {
    if (!isInstalled(row.application)) return std::nullopt;
    ZUVStayAliveApp entry;
    entry.application = row.application;
    entry.group = row.group;
    entry.name = row.name;
    entry.launchctlLabel = row.label;
    const Value::Dictionary agent = keepalive::launchctlDictionaryForLabel(entry.launchctlLabel, entry.application);
    entry.launchctlEnabled = keepalive::launchctlEnabled(agent);
    entry.path = keepalive::launchctlKeepAliveForPath(agent);
    const Value::Dictionary restart =
        keepalive::restartDictionaryForLabel(entry.restartLabel(), entry.launchctlLabel, restartScript);
    entry.restart = keepalive::launchctlEnabled(restart);
    entry.restartHour = keepalive::launchctlRestartHour(restart);
    entry.restartMinute = keepalive::launchctlRestartMinute(restart);
    entry.restartDay = keepalive::launchctlRestartDay(restart);
    return entry;
}

std::vector<ZUVStayAliveApp> installedApplications(const std::string &restartScript) {
    std::vector<ZUVStayAliveApp> entries;
    for (const Application &row : kApplications)
        if (std::optional<ZUVStayAliveApp> entry = addStayAliveApplication(row, restartScript))
            entries.push_back(std::move(*entry));
    return entries;
}

void updateStayAliveForApplication(ZUVStayAliveApp &entry, bool enabled, const std::string &restartScript) {
    Value::Dictionary agent = keepalive::launchctlDictionaryForLabel(entry.launchctlLabel, entry.application);
    entry.launchctlEnabled = enabled;
    keepalive::launchctlSetEnabled(agent, enabled);
    if (entry.path)
        keepalive::launchctlSetKeepAliveForPath(agent, *entry.path);
    else
        keepalive::launchctlSetKeepAlive(agent, true);
    writeAndReload(agent);
    if (!enabled) {
        entry.restart = false;
        updateStayAliveRestartForApplication(entry, restartScript);
    }
}

void updateStayAliveRestartForApplication(const ZUVStayAliveApp &entry, const std::string &restartScript) {
    Value::Dictionary restart =
        keepalive::restartDictionaryForLabel(entry.restartLabel(), entry.launchctlLabel, restartScript);
    keepalive::launchctlSetEnabled(restart, entry.restart);
    keepalive::launchctlSetRestartHour(restart, entry.restartHour, entry.restartMinute, entry.restartDay);
    writeAndReload(restart);
}

} // namespace zuv::stayalive
