// The theme is built once per process: a test that needs a given theme runs
// one test of this program in a child process, with the program's stored
// preferences (real booleans) and command-line arguments of the case, and
// the case's name in an environment variable.
#pragma once

#include "ZUVTestSupport.h"
#include "ZUVUserDefaults.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <filesystem>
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

} // namespace zuv::gk2test
