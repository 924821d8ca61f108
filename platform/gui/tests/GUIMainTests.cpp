// The start of programs that show windows only where a display exists.
#include "platform/gui/ZUVGUIMain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets (or, for nullptr, unsets) an environment variable while it lives.
class ScopedVariable {
  public:
    ScopedVariable(const char *name, const char *value) : name_(name) {
        if (const char *old = std::getenv(name)) old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedVariable() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

  private:
    const char *name_;
    std::optional<std::string> old_;
};

} // namespace

TEST(GUIMain, WindowsOnlyWhereADisplayIsSetAndQtDrawsOnIt) {
    struct Case {
        const char *display, *wayland, *platform;
        bool windowed;
    } cases[] = {
        {nullptr, nullptr, nullptr, false},   {":5", nullptr, nullptr, true},        {nullptr, "wayland-0", nullptr, true},
        {":5", nullptr, "offscreen", false},  {":5", nullptr, "xcb", true},          {"", "", nullptr, false},
    };
    for (const Case &c : cases) {
        ScopedVariable display("DISPLAY", c.display), wayland("WAYLAND_DISPLAY", c.wayland),
            platform("QT_QPA_PLATFORM", c.platform);
        EXPECT_EQ(zuv::gui::displayAvailable(), c.windowed)
            << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-") << " " << (c.platform ? c.platform : "-");
        // Without a display the headless part runs and Qt is never started (this program's application stays as it is).
        if (!c.windowed) {
            int argc = 1;
            char name[] = "test";
            char *argv[] = {name, nullptr};
            bool windowedRan = false;
            EXPECT_EQ(zuv::gui::runWindowedOrHeadless(
                          argc, argv, zuv::gui::displayAvailable(),
                          [&](zuv::gui::Application &) { return windowedRan = true, 1; }, [] { return 7; }),
                      7);
            EXPECT_FALSE(windowedRan);
        }
    }
}
