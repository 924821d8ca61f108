// The desktop's application for a MIME type, from generated settings and
// application folders.
#include "platform/gui/ZUVDesktopApplications.h"

#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

namespace {

const char *const kType = "application/x-animation-project";

std::string entry(const std::string &types, const std::string &extra = {}) {
    return "[Desktop Entry]\nType=Application\nName=Tool\nExec=tool %f\nMimeType=" + types + "\n" + extra;
}

} // namespace

TEST(DesktopApplications, TheDefaultComesFromTheListsElseFromTheEntriesThatDeclareTheType) {
    zuv::test::TempFolder config, local, system;
    const zuv::desktop::SearchDirs dirs{{config.path()}, {local.path(), system.path()}};
    auto app = [&](const std::string &name) { return system.file("applications/" + name); };
    // No application knows the type.
    EXPECT_EQ(zuv::desktop::applicationForMimeType(kType, dirs), "");
    EXPECT_EQ(zuv::desktop::applicationForMimeType("", dirs), "");

    // One declares it (an entry that is hidden or no application does not count).
    zuv::test::writeFile(app("animate.desktop"), entry(std::string(kType) + ";"));
    zuv::test::writeFile(app("aaa-hidden.desktop"), entry(kType, "Hidden=true\n"));
    zuv::test::writeFile(app("aab-link.desktop"),
                         "[Desktop Entry]\nType=Link\nURL=http://localhost/\nMimeType=" + std::string(kType) + "\n");
    EXPECT_EQ(zuv::desktop::applicationForMimeType(kType, dirs), app("animate.desktop"));

    // The system's list names another as default; a vendor prefix may be a folder.
    zuv::test::writeFile(app("maker/edge.desktop"), entry("text/plain;"));
    zuv::test::writeFile(system.file("applications/mimeapps.list"),
                         "[Default Applications]\n" + std::string(kType) + "=missing.desktop;maker-edge.desktop;\n");
    EXPECT_EQ(zuv::desktop::applicationForMimeType(kType, dirs), app("maker/edge.desktop"));

    // The user's settings come first, and what they remove is never taken.
    zuv::test::writeFile(config.file("mimeapps.list"),
                         "[Removed Associations]\n" + std::string(kType) + "=maker-edge.desktop;animate.desktop\n");
    EXPECT_EQ(zuv::desktop::applicationForMimeType(kType, dirs), "");
    zuv::test::writeFile(local.file("applications/other.desktop"), entry("image/png;"));
    zuv::test::writeFile(config.file("mimeapps.list"), "# mine\n[Added Associations]\n" + std::string(kType) +
                                                           "=other.desktop;\n[Default Applications]\nimage/png=x\n");
    EXPECT_EQ(zuv::desktop::applicationForMimeType(kType, dirs), app("maker/edge.desktop"));
    zuv::test::writeFile(config.file("mimeapps.list"),
                         "[Default Applications]\n" + std::string(kType) + " = other.desktop\n");
    EXPECT_EQ(zuv::desktop::applicationForMimeType(kType, dirs), local.file("applications/other.desktop"));
}
