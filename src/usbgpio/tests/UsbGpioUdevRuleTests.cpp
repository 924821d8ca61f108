// The udev rule that lets the logged-in user open the boxes.
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

TEST(UsbGpioUdevRule, GrantsTheSeatUserTheBoxesOnly) {
    const std::string rules =
        zuv::test::readFile(std::string(ZUV_TEST_SOURCE_DIR) + "/udev/70-usbgpio.rules");
    std::vector<std::string> active;
    std::istringstream lines(rules);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#') active.push_back(line);
    ASSERT_EQ(active.size(), 1u);
    const std::string &rule = active[0];
    // udev compares the attributes as the kernel prints them: four
    // lower-case hexadecimal digits without a prefix.
    EXPECT_NE(rule.find("SUBSYSTEM==\"usb\""), std::string::npos);
    EXPECT_NE(rule.find("ATTR{idVendor}==\"0743\""), std::string::npos);
    EXPECT_NE(rule.find("ATTR{idProduct}==\"0005\""), std::string::npos);
    EXPECT_NE(rule.find("TAG+=\"uaccess\""), std::string::npos);
    EXPECT_EQ(rule.find("MODE=\"0666\""), std::string::npos)
        << "access for the seat's user, not for everyone";
    // Every key is a comparison or an assignment of a quoted value.
    const std::regex pair(R"re(\s*[A-Za-z]+(\{[A-Za-z_]+\})?(==|\+=|=)"[^"]*"\s*(,|$))re");
    std::string rest = rule;
    std::smatch m;
    while (!rest.empty() && std::regex_search(rest, m, pair, std::regex_constants::match_continuous))
        rest = m.suffix();
    EXPECT_TRUE(rest.empty()) << "left unparsed: " << rest;
}
