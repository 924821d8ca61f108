// Shows Borvel's player window over a schedule held locally (three playlists
// on 2 March 2026 around 10:30, the schedule time at 10:30 of that day, no
// channel), then "-screenshot <file>" grabs the window from the display and
// quits (for the screenshot test).
#include "apps/Borvel/PlayerWindowController.h"
#include "platform/gui/ZUVDrawingAdditions.h"
#include "platform/gui/ZUVGUIApplication.h"
#include "platform/gui/ZUVGallery.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectDay.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectTrack.h"
#include "platform/base/ZUVQuitSignals.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QMainWindow>

namespace {

using TC = ZUVProjectTimecode;

// 2 March 2026 at the time (in the local zone).
TC::Ptr onTheDay(const char *time) {
    // Noon UTC keeps the date at 1 January in zones less than twelve hours either side of UTC; a
    // midnight value would already fall on 31 December west of it.
    TC date = *TC::timecodeWithDate(ZUVAbsoluteTime(788961600)); // 2026-01-01 12:00 UTC
    // 31 days of January and 28 of February make 59, so 60 days after 1 January is 2 March.
    date.addDays(60);
    return TC::timecodeCombiningDate(date, *TC::timecodeWithString(time));
}

// Lengths are in minutes, for the playlist and for its clips. The clips lie end to end from the
// playlist's start and need not fill it: 60 with {25, 25} leaves the last ten minutes empty.
void schedule(ZUVProjectClient &project, const ZUVProjectNode::Ptr &day, const char *start, double minutes,
              const char *name, const QColor &colour, std::initializer_list<int> clips) {
    auto list = project.containerAtTime(*onTheDay(start), *TC::timecodeWithSeconds(minutes * 60), zuv::gui::toColor(colour));
    list->setName(name);
    list->addTracksWithIdentifiers({"v0", "g0"});
    auto v0 = list->trackWithIdentifier("v0");
    TC at = *onTheDay(start);
    int i = 0;
    for (int length : clips) {
        auto play = ZUVProjectPlay::create();
        // The name comes first because the resource is built from it: "Morning 1" gives "Morning
        // 1.mov".
        play->setName(std::string(name) + " " + std::to_string(++i));
        play->setResource(play->name().value_or("") + ".mov", ZUVProjectResourceMovie);
        play->duration()->takeValues(*TC::timecodeWithSeconds(length * 60.0));
        v0->insertChildNode(play);
        // The clip takes the running time before it moves on, so clips of 25 minutes from 09:00
        // start at 09:00 and 09:25.
        play->startTime()->takeValues(at);
        at.addSeconds(uint32_t(length * 60));
    }
    day->insertChildNode(list);
}

} // namespace

int main(int argc, char **argv) {
    zuv::QuitSignals::block();
    auto &defaults = zuv::UserDefaults::standard();
    defaults.registerDefaults({{"screenshot", ""}, {"timelineLivePreview", true}});
    zuv::gui::Application app(argc, argv);
    TC::fps25();

    auto *window = new PlayerWindowController;
    ZUVProjectClient &project = *window->projectClient();
    // With no channel to answer, the replies are handed to the project directly. The track
    // identifiers match those the playlists use.
    project.networkClientReceivedString(nullptr, "retRequestFormat SD PAL");
    project.networkClientReceivedString(nullptr, "<retRequestTracks><track><identifier>g0</identifier><name>g0</name>"
                                                 "<visible>1</visible></track><track><identifier>v0</identifier>"
                                                 "<name>v0</name><visible>1</visible></track></retRequestTracks>");
    // The days are 1, 2 and 3 March; the outer two stay empty.
    for (int offset = -1; offset <= 1; ++offset) {
        TC date = *onTheDay("12:00:00:00");
        if (offset < 0) date.subtractDays(1);
        if (offset > 0) date.addDays(1);
        auto made = ZUVProjectDay::dayForDate(date);
        project.insertChildNode(made);
        if (offset == 0) {
            schedule(project, made, "09:00:00:00", 60, "Morning", QColor(60, 120, 220), {25, 25});
            // Its second clip runs from 10:20 to 10:35, so the schedule time of 10:30 falls inside
            // it.
            schedule(project, made, "10:00:00:00", 60, "Features", QColor(210, 60, 50), {20, 15});
            schedule(project, made, "11:15:00:00", 45, "Late", QColor(60, 180, 90), {30});
        }
    }
    // Clears these two bits and keeps the other flags.
    project.setFlags(project.flags() & ~uint32_t(ZUVProjectClientFlagFollowPlayout | ZUVProjectClientFlagFrozenPlayout));
    project.setScheduleTime(*onTheDay("10:30:00:00"), false);
    ZUVProjectEvent::sendScheduleTimeChangedEvent(project.scheduleTime(), true);
    window->window()->resize(1280, 860);
    window->window()->move(0, 0);
    window->window()->show();

    const std::string screenshot = defaults.string("screenshot");
    // Requested before the event loop starts, since the window is painted from that loop. Without
    // a file name the window simply stays open.
    if (!screenshot.empty()) zuv::gui::takeScreenshotWhenPainted(window->window(), screenshot);
    return app.exec();
}
