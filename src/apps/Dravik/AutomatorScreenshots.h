// Pictures of the channel window from the display, for the tests that look at
// it: the waits until what is shown has settled, the grabs of the screen, and
// the window shown with one of its views ("-screenshotShowing").
#pragma once

#include <QObject>

#include <functional>
#include <string>

class QWidget;
class AutomatorChannelWindowController;

namespace dravik::screenshots {

// Runs `then` once `ready` holds (and the painted picture has had 300 ms to reach the display), looking
// every 50 ms; the program ends with 3 after 20 seconds without it.
void whenReady(QObject *context, std::function<bool()> ready, std::function<void()> then, int tries = 400);
// Writes the part of the screen under the widget's window, or the whole screen, as PNG; false (logged) when
// it could not be written.
bool grabScreenUnder(QWidget &window, const std::string &file);
bool grabWholeScreen(QWidget &window, const std::string &file);

// The window with a view shown, written to the file once it is on the display, ending the program (0 when
// written): "users" the users of the selected channel; "engineSheet" the whole screen with the configuration
// sheet of the selected channel's first engine over the window.
void takeScreenshotShowing(AutomatorChannelWindowController &window, const std::string &what, const std::string &file);

} // namespace dravik::screenshots
