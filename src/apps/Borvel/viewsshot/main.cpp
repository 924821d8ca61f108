// Shows the scheduling calendar and the player timeline in one window over a
// schedule held locally (three playlists today around 10:30, one of them
// looping, a hidden graphics track), then "-screenshot <file>" grabs the
// window from the display and quits (for the screenshot test).
#include "apps/Borvel/PlayerTimeline.h"
#include "apps/Borvel/SchedulingView.h"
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

// Puts the time of day onto today's date, so the schedule always surrounds the day on which the
// program runs. "10:30:00:00" becomes 10:30 today.
TC::Ptr today(const char *time) {
    return TC::timecodeCombiningDate(*TC::calendarDate(), *TC::timecodeWithString(time));
}

std::string track(const char *id, bool visible) {
    return std::string("<track><identifier>") + id + "</identifier><name>" + id + "</name><visible>" +
           (visible ? "1" : "0") + "</visible></track>";
}

// A playlist on the day with clips of the minutes one after the other on v0.
void schedule(ZUVProjectClient &project, const ZUVProjectNode::Ptr &day, const char *start, double minutes,
              const char *name, const QColor &colour, std::initializer_list<int> clips, int loops = 1) {
    // The container's length comes from minutes, not from the clips, so the clips may leave a gap
    // at its end. "Morning" lasts 60 minutes but holds 25 + 25, which leaves 10 minutes empty.
    auto list = project.containerAtTime(*today(start), *TC::timecodeWithSeconds(minutes * 60), zuv::gui::toColor(colour));
    list->setName(name);
    list->addTracksWithIdentifiers({"v0", "g0", "g1"});
    list->attributeForKey(zuvNodeContainerLoopKey)->setIntegerValue(loops);
    auto v0 = list->trackWithIdentifier("v0");
    // A running absolute time that each clip starts at and then pushes on by its own length. For
    // "Features", which starts at 10:00 with clips of 20 and 15 minutes, the clips start at 10:00
    // and 10:20 and the last one ends at 10:35.
    TC at = *today(start);
    int i = 0;
    for (int length : clips) {
        auto play = ZUVProjectPlay::create();
        play->setName(std::string(name) + " " + std::to_string(++i));
        play->setResource(play->name().value_or("") + ".mov", ZUVProjectResourceMovie);
        play->duration()->takeValues(*TC::timecodeWithSeconds(length * 60.0));
        v0->insertChildNode(play);
        play->startTime()->takeValues(at);
        at.addSeconds(uint32_t(length * 60));
    }
    day->insertChildNode(list);
}

} // namespace

int main(int argc, char **argv) {
    zuv::QuitSignals::block();
    auto &defaults = zuv::UserDefaults::standard();
    defaults.registerDefaults({{"screenshot", ""}});
    zuv::gui::Application app(argc, argv);
    TC::fps25();

    auto project = ZUVProjectClient::create();
    project->networkClientReceivedString(nullptr, "retRequestFormat SD PAL");
    // The client is fed the channel's answers directly, with no connection behind them. The track
    // g1 arrives with visible 0, which makes it the hidden one.
    project->networkClientReceivedString(
        nullptr, "<retRequestTracks>" + track("g1", false) + track("g0", true) + track("v0", true) + "</retRequestTracks>");
    ZUVProjectNode::Ptr day;
    // Nine days, from six days ago to two days ahead. The offset is split by sign because the day
    // counts are passed unsigned. The day at offset 0 is kept for the playlists.
    for (int offset = -6; offset <= 2; ++offset) {
        TC date = *TC::calendarDate();
        if (offset < 0) date.subtractDays(uint32_t(-offset));
        if (offset > 0) date.addDays(uint32_t(offset));
        auto made = ZUVProjectDay::dayForDate(date);
        project->insertChildNode(made);
        if (offset == 0) day = made;
    }
    schedule(*project, day, "09:00:00:00", 60, "Morning", QColor(60, 120, 220), {25, 25});
    schedule(*project, day, "10:00:00:00", 60, "Features", QColor(210, 60, 50), {20, 15});
    // Three loops of one 5 minute clip add up to the container's 15 minutes.
    schedule(*project, day, "11:15:00:00", 15, "Loop", QColor(60, 180, 90), {5}, 3);
    // 10:30 falls in the second clip of "Features", ten minutes after that clip starts.
    project->setScheduleTime(*today("10:30:00:00"), false);

    // Declared after the project, so the window and its views are destroyed before this function's
    // hold on the project ends. The views are owned through their Qt parents and need no delete.
    QMainWindow window;
    window.setWindowTitle("Borvel");
    auto *central = new QWidget;
    window.setCentralWidget(central);
    window.resize(1270, 680);
    window.move(0, 0);
    auto *timeline = new PlayerTimeline(central);
    timeline->setGeometry(0, 0, 1270, 170);
    timeline->setProject(project);
    timeline->awakeFromNib();
    timeline->recalculateHeight();
    timeline->setZoom(24);
    auto *calendar = new SchedulingView(central);
    // Starts 10 pixels below the timeline, which ends at 170, and reaches the window's lower edge:
    // 180 + 500 = 680.
    calendar->setGeometry(0, 180, 300, 500);
    calendar->setProject(project);
    calendar->awakeFromNib();
    window.show();

    const std::string screenshot = defaults.string("screenshot");
    // Without a file name nothing is grabbed and the window stays open for viewing by hand.
    if (!screenshot.empty()) zuv::gui::takeScreenshotWhenPainted(&window, screenshot);
    return app.exec();
}
