// Keep-alive agents: the per-user agents that keep the suite's programs
// running and restart them on a schedule, kept as systemd user units.
//
// An agent is a dictionary in the launchd form ("Label", "ProgramArguments",
// "Disabled", "KeepAlive", "StartCalendarInterval", ...). The agent of a
// label lives in "<user root>/systemd/user/" (with the default user root one
// of the folders systemd reads user units from):
//
//   <label>.service  ExecStart= from "ProgramArguments", Restart= from
//                    "KeepAlive", LimitRTPRIO= and LimitNICE= from a
//                    "ProcessType" of "Interactive" (what an engine needs to
//                    raise its threads' priority, ZUVThreadPriority.h); a
//                    "KeepAlive" folder condition adds
//                    ConditionPathExists= and
//   <label>.path     PathExists= that folder, starting the service when it appears;
//   <label>.timer    OnCalendar= from "StartCalendarInterval", starting the service.
//
// Keys that have no systemd line ("Label", "Disabled", "ProcessType", the I/O
// keys and any other) live in the service's section [X-Quorvane-Agent], which
// systemd ignores. Lines of the service file that the agent does not write
// itself are kept in the dictionary under kUnitLinesKey and written back, so
// what a user added survives rewrites. A service file without that section is
// the older form: its agent is enabled when it has a Restart= other than "no".
//
// Reloading runs the program named by ZUV_SYSTEMCTL (default "systemctl") with
// "--user": daemon-reload, disable --now of the agent's units, then enable
// --now of its timer, path or service unless it is disabled.
#pragma once

#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zuv::keepalive {

// The section of the service file holding the keys systemd has no line for.
inline constexpr const char *kAgentSection = "X-Quorvane-Agent";
// Lines of other sections kept as read: { section: [ "Key=value", ... ] }.
inline constexpr const char *kUnitLinesKey = "UnitLines";
// Every day, in place of a weekday (0 Sunday ... 6 Saturday).
inline constexpr int64_t kEveryDay = 7;

// "<user root>/systemd/user/<label>.service".
ZUV_EXPORT std::string agentFile(const std::string &label);
// The same folder, the label and the given extension ("path", "timer").
ZUV_EXPORT std::string agentUnitFile(const std::string &label, const std::string &extension);
// The restart agent's label: the label followed by ".restart".
ZUV_EXPORT std::string restartLabel(const std::string &label);

// The program an application runs: the program file its path maps to, or,
// when that does not exist, the "applet" in its bundle.
ZUV_EXPORT std::string executableForApplication(const std::string &application);

// The keep-alive agent of a label, read from its unit files or built new
// (disabled, kept alive always, running the application's program). Either
// way "ProcessType" is "Interactive" and both I/O keys are false.
ZUV_EXPORT Value::Dictionary launchctlDictionaryForLabel(const std::string &label, const std::string &application);
// The restart agent of a restart label, read, or built new: disabled, running
// the restart script with the keep-alive agent's file, no schedule yet.
ZUV_EXPORT Value::Dictionary restartDictionaryForLabel(const std::string &restartLabel,
                                                       const std::string &applicationLabel,
                                                       const std::string &restartScript);

// Not disabled: a missing "Disabled" counts as enabled.
ZUV_EXPORT bool launchctlEnabled(const Value::Dictionary &agent);
ZUV_EXPORT void launchctlSetEnabled(Value::Dictionary &agent, bool enabled);
ZUV_EXPORT void launchctlSetKeepAlive(Value::Dictionary &agent, bool keepAlive);
// Kept alive while the folder exists.
ZUV_EXPORT void launchctlSetKeepAliveForPath(Value::Dictionary &agent, const std::string &folder);
// The folder of a folder condition; none without one.
ZUV_EXPORT std::optional<std::string> launchctlKeepAliveForPath(const Value::Dictionary &agent);
// Hour, minute and a day 0-6 (Sunday first) or kEveryDay.
ZUV_EXPORT void launchctlSetRestartHour(Value::Dictionary &agent, int64_t hour, int64_t minute, int64_t day);
ZUV_EXPORT int64_t launchctlRestartHour(const Value::Dictionary &agent);
ZUV_EXPORT int64_t launchctlRestartMinute(const Value::Dictionary &agent);
ZUV_EXPORT int64_t launchctlRestartDay(const Value::Dictionary &agent);

// Writes the agent's unit files (through replaceFileContents); false without
// a usable "Label" or when a file cannot be written.
ZUV_EXPORT bool writeForLaunchctl(const Value::Dictionary &agent);
// Reloads the agent in the user's systemd; a run that fails is logged.
ZUV_EXPORT void updateInLaunchctl(const Value::Dictionary &agent);
// Returns when the started task (a child's process id) has ended, with its
// exit status; at once, with -1, for none (0 or -1).
ZUV_EXPORT int waitForTask(pid_t task);

// ---- the unit text (what the files hold), for the functions above and for tests

struct UnitFiles {
    std::string service;
    std::optional<std::string> path;  // with a folder condition
    std::optional<std::string> timer; // with a schedule
};

// The agent a service file describes, with the schedule of its timer file
// (when given); the label is not set unless the file names it.
ZUV_EXPORT Value::Dictionary agentFromUnits(const std::string &service, const std::optional<std::string> &timer);
// The unit files of an agent; unitName is its service's file name.
ZUV_EXPORT UnitFiles unitsFromAgent(const Value::Dictionary &agent, const std::string &unitName);

// ExecStart= words: quoting and escapes as systemd reads them.
ZUV_EXPORT std::vector<std::string> splitCommandLine(const std::string &text);
ZUV_EXPORT std::string joinCommandLine(const std::vector<std::string> &words);
// OnCalendar= of a schedule, and back (none for any other form).
ZUV_EXPORT std::string calendarFromSchedule(int64_t hour, int64_t minute, int64_t day);
ZUV_EXPORT std::optional<Value::Dictionary> scheduleFromCalendar(const std::string &calendar);

} // namespace zuv::keepalive
