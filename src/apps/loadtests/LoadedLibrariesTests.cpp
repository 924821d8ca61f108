// What the built programs and widget kits load, as the dynamic loader resolves
// it (ldd): Astrel and Borvel never the output engine, which Cendro does load;
// the widget kits none of the suite's libraries but the platform's.
#include "apps/loadtests/LoadedLibrariesTestPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

// The suite's libraries ("libZUV...") that ldd lists for the file; a library
// it cannot find fails the test.
std::set<std::string> suiteLibrariesLoadedBy(const std::string &path) {
    const std::string command = "ldd '" + path + "'";
    std::set<std::string> loaded;
    FILE *ldd = popen(command.c_str(), "r");
    EXPECT_NE(ldd, nullptr) << command;
    if (!ldd) return loaded;
    char line[4096];
    while (fgets(line, sizeof line, ldd)) {
        const std::string text(line);
        EXPECT_EQ(text.find("not found"), std::string::npos) << path << ": " << text;
        std::istringstream fields(text);
        std::string name;
        if (fields >> name && name.rfind("libZUV", 0) == 0) loaded.insert(name);
    }
    EXPECT_EQ(pclose(ldd), 0) << command;
    return loaded;
}

constexpr const char *kEngine = "libZUVEngine.so";

} // namespace

TEST(LoadedLibraries, AstrelAndBorvelLoadTheViewsButNotTheEngine) {
    for (const char *program : {LOADED_ASTREL_PATH, LOADED_BORVEL_PATH}) {
        const std::set<std::string> loaded = suiteLibrariesLoadedBy(program);
        EXPECT_TRUE(loaded.count("libZUVOperatorViews.so")) << program;
        EXPECT_FALSE(loaded.count(kEngine)) << program << " loads the output engine";
    }
}

TEST(LoadedLibraries, CendroLoadsTheEngine) {
    EXPECT_TRUE(suiteLibrariesLoadedBy(LOADED_CENDRO_PATH).count(kEngine));
}

TEST(LoadedLibraries, TheWidgetKitsLoadOnlyThePlatformOfTheSuite) {
    for (const char *kit : {LOADED_GUIKIT_PATH, LOADED_GUIKIT2_PATH}) {
        const std::set<std::string> loaded = suiteLibrariesLoadedBy(kit);
        EXPECT_TRUE(loaded.count("libZUVPlatformGUI.so")) << kit;
        for (const std::string &library : loaded)
            EXPECT_EQ(library.rfind("libZUVPlatform", 0), 0u) << kit << " loads " << library;
    }
}
