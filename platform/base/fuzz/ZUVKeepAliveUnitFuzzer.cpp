// Reads arbitrary bytes as an agent's service file (and, after a line "--",
// its timer file) into an agent dictionary. Whatever was read must be written
// back to unit files that read as the same dictionary, and command lines and
// schedules must come back as they went in.
#include "platform/base/ZUVKeepAliveAgents.h"

#include <cstdlib>
#include <string>

using namespace zuv::keepalive;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string input(reinterpret_cast<const char *>(data), size);
    std::string service = input;
    std::optional<std::string> timer;
    if (const size_t split = input.find("\n--\n"); split != std::string::npos) {
        service = input.substr(0, split);
        timer = input.substr(split + 4);
    }
    const zuv::Value::Dictionary agent = agentFromUnits(service, timer);
    const UnitFiles files = unitsFromAgent(agent, "fuzz.service");
    if (files.service.empty()) std::abort(); // what was read can always be written
    if (agentFromUnits(files.service, files.timer) != agent) std::abort();

    const std::vector<std::string> words = splitCommandLine(service);
    if (splitCommandLine(joinCommandLine(words)) != words) std::abort();
    if (const auto schedule = scheduleFromCalendar(input)) {
        const zuv::Value::Dictionary wrapped{{"StartCalendarInterval", *schedule}};
        if (scheduleFromCalendar(calendarFromSchedule(launchctlRestartHour(wrapped), launchctlRestartMinute(wrapped),
                                                      launchctlRestartDay(wrapped))) != schedule)
            std::abort();
    }
    return 0;
}
