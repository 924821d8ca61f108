// The theme is built once per process: a test that needs a given theme runs
// one test of this program in a child process, with the program's stored
// preferences (real booleans) and command-line arguments of the case, and
// the case's name in an environment variable.
#pragma once

#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zuv::gk2test {

inline void expectChildPasses(const std::string &test, const char *caseVariable, const std::string &caseName,
                              const zuv::Value::Dictionary &stored, const std::vector<std::string> &arguments = {}) {
    zuv::test::TempFolder folder;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string domain = std::filesystem::path(self).filename().string();
    std::filesystem::create_directories(folder.path() + "/Preferences");
    zuv::UserDefaults preferences(domain, folder.path() + "/Preferences/" + domain + ".plist");
    for (const auto &[key, value] : stored) preferences.set(key, value);
    std::string error;
    ASSERT_TRUE(preferences.synchronize(&error)) << error;

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZUV_USER_ROOT", QString::fromStdString(folder.path()));
    env.insert(caseVariable, QString::fromStdString(caseName));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QStringList childArguments{QString::fromStdString("--gtest_filter=" + test), "--gtest_also_run_disabled_tests"};
    for (const auto &a : arguments) childArguments << QString::fromStdString(a);
    child.start(QString::fromStdString(self), childArguments);
    ASSERT_TRUE(child.waitForFinished(120000)) << "the child did not end";
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// The stored preferences of a situation named by its ending: "Light" for the
// light skin, "NativeDark" for the native dark rule, anything else dark.
inline zuv::Value::Dictionary storedForSituation(const std::string &name) {
    if (name.ends_with("Light")) return {{"zuvgk2IsDark", false}};
    if (name.ends_with("NativeDark")) return {{"zuvgk2NativeDark", true}, {"zuvgk2NativeDerid", false}};
    return {};
}

// In the child: runs the case the environment variable names, after the theme starts.
inline void runChildCase(const char *caseVariable, const std::map<std::string, std::function<void()>> &cases,
                         const std::function<void()> &enterKit) {
    const char *name = std::getenv(caseVariable);
    ASSERT_TRUE(name);
    const auto found = cases.find(name);
    ASSERT_NE(found, cases.end()) << name;
    enterKit();
    found->second();
}

} // namespace zuv::gk2test
