// The channel's configuration document: the settings with their read
// defaults, the older layouts, repositories, decode strategies and saving.
#include "ServerTestSupport.h"
#include "ZUVAutomator.h"
#include "ZUVFolders.h"
#include "ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using servertest::FileSizeLimit;

namespace {

class ChannelConfigTest : public ::testing::Test {
  protected:
    std::string bundle() const { return folder.file("C.zuvchannel"); }
    std::string configFile() const { return bundle() + "/config.xml"; }
    ZUVAutomatorChannel::Ptr open(const std::string &config, std::vector<ZUVAutomatorLegacyClient::Ptr> *legacyClients = nullptr,
                                  const std::vector<ZUVAutomatorUser::Ptr> *legacyUsers = nullptr,
                                  const zuv::XMLNodePtr &legacyMOS = nullptr) {
        EXPECT_TRUE(zuv::test::writeFile(configFile(), config));
        return ZUVAutomatorChannel::initWithPath(bundle(), nullptr, legacyClients, legacyUsers, legacyMOS);
    }
    std::string saved() const { return zuv::test::readFile(configFile()); }
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
};

mode_t modeOf(const std::string &path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

} // namespace

TEST_F(ChannelConfigTest, ReadDefaultsOfADocumentWithOnlyTheChannelType) {
    struct Case {
        int channelType;
        int strategy;
    };
    for (Case c : {Case{1, 1}, Case{0, 2}}) {
        auto channel = open("<channel><channelType>" + std::to_string(c.channelType) + "</channelType></channel>");
        ASSERT_TRUE(channel);
        EXPECT_EQ(channel->channelType(), c.channelType);
        EXPECT_EQ(channel->port(), 0);
        for (const char *on : {"lowLatencyPlayout", "interlacedAwareScaling", "resyncEngines"})
            EXPECT_EQ(channel->settingText(on), "T") << on;
        for (const char *off : {"checkPlaylistDurations", "onlyRegisteredClients", "failoverEnabled", "isOffline"})
            EXPECT_EQ(channel->settingText(off), "F") << off;
        EXPECT_EQ(channel->settingText("maximumEngineResync"), "5");
        EXPECT_EQ(channel->settingText("liveInputIndex"), "1");
        EXPECT_EQ(channel->settingText("restartEngineMasterDrift"), "5");
        EXPECT_EQ(channel->settingText("restartEngineReconnects"), "3");
        EXPECT_FALSE(channel->settingText("watchFolder"));
        EXPECT_EQ(channel->liveInputConfiguration(), 1);
        EXPECT_EQ(channel->smpteColorCorrection(), 0);
        EXPECT_EQ(channel->uid().size(), 36u);
        ASSERT_EQ(channel->decodeCodecs().size(), 7u);
        EXPECT_EQ(channel->decodeCodecs()[0].name, "H.264");
        EXPECT_EQ(channel->decodeCodecs()[0].fourcc, 0x61766331u); // 'avc1'
        for (const auto &codec : channel->decodeCodecs()) EXPECT_EQ(codec.strategy, c.strategy);
        channel->cleanUp();
    }
}

TEST_F(ChannelConfigTest, LiveInputFromTheOlderElements) {
    struct Case {
        const char *elements;
        int live;
        int correction;
    };
    const Case cases[] = {
        {"<liveSDIInput>F</liveSDIInput>", 0, 2},
        {"<liveSDIInput>T</liveSDIInput><defaultOutput>7</defaultOutput>", 0, 2},
        {"<defaultOutput>1</defaultOutput>", 2, 0},
        {"<liveInputConfiguration>4</liveInputConfiguration><smpteColorCorrection>0</smpteColorCorrection>", 4, 0},
    };
    for (const Case &c : cases) {
        auto channel = open(std::string("<channel>") + c.elements + "</channel>");
        EXPECT_EQ(channel->liveInputConfiguration(), c.live) << c.elements;
        EXPECT_EQ(channel->smpteColorCorrection(), c.correction) << c.elements;
        channel->cleanUp();
    }
}

TEST_F(ChannelConfigTest, AFrameRateWithoutFormatIsReplacedByTheFormatAtTheFirstSave) {
    auto channel = open("<channel><frameRate>6</frameRate></channel>");
    EXPECT_EQ(channel->format(), "HD 720p59.94");
    EXPECT_TRUE(channel->requiresFormat());
    ASSERT_TRUE(channel->save());
    EXPECT_NE(saved().find("<format>HD 720p59.94</format>"), std::string::npos);
    EXPECT_EQ(saved().find("frameRate"), std::string::npos);
    channel->cleanUp();
    auto again = open(saved());
    EXPECT_FALSE(again->requiresFormat());
}

TEST_F(ChannelConfigTest, FloatingSlaveEngineGivesTheRedundancyMode) {
    struct Case {
        const char *elements;
        int mode;
    };
    const Case cases[] = {
        {"<floatingSlaveEngine>T</floatingSlaveEngine>", 2},
        {"<floatingSlaveEngine>F</floatingSlaveEngine><track><slave>e1</slave></track>", 1},
        {"<floatingSlaveEngine>F</floatingSlaveEngine><track><master>e1</master></track>", 0},
        {"<redundancyMode>1</redundancyMode>", 1},
    };
    for (const Case &c : cases) {
        auto channel = open(std::string("<channel>") + c.elements + "</channel>");
        EXPECT_EQ(channel->redundancyMode(), c.mode) << c.elements;
        channel->save();
        EXPECT_EQ(saved().find("floatingSlaveEngine"), std::string::npos);
        EXPECT_NE(saved().find("<redundancyMode>" + std::to_string(c.mode) + "</redundancyMode>"), std::string::npos);
        channel->cleanUp();
    }
}

TEST_F(ChannelConfigTest, UnknownElementsKeepTheirPlaceAndRecordElementsAreCarriedOver) {
    auto channel = open("<channel><first>1</first><tcpport>7000</tcpport><track><identifier>v0</identifier><name>Video 1</name>"
                        "<master>m</master></track>"
                        "<eas><messagePort>0</messagePort><masterVolume>0.25</masterVolume></eas><mid a=\"b\"/>"
                        "<clients><client><clientType>5</clientType></client></clients><workflows><project/></workflows>"
                        "<events><deviceSetting/></events><asRunLog><enabled>T</enabled></asRunLog><mos><x/></mos>"
                        "<defaultGapMovie><node/></defaultGapMovie><last/></channel>");
    channel->setEASMasterVolume(0.5);
    ASSERT_TRUE(channel->save());
    const std::string text = saved();
    // the unknown elements first, in their order, then the settings, then the records
    const size_t first = text.find("<first>1</first>"), mid = text.find("<mid a=\"b\"/>"), last = text.find("<last/>");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(mid, std::string::npos);
    ASSERT_NE(last, std::string::npos);
    EXPECT_LT(first, mid);
    EXPECT_LT(mid, last);
    EXPECT_LT(last, text.find("<format>"));
    for (const char *kept : {"<track><identifier>v0</identifier><name>Video 1</name><visible>T</visible><master>m</master></track>", "<clients><client>", "<workflows><project/>",
                             "<events><deviceSetting/>", "<asRunLog><enabled>T</enabled>", "<mos><x/></mos>",
                             "<defaultGapMovie><node/></defaultGapMovie>", "<eas><messagePort>0</messagePort><dataPort>0</dataPort><verboseLogging>F</verboseLogging><saveAlerts>F</saveAlerts>"
                             "<templateName>EAS.qtz</templateName><masterVolume>0.500000</masterVolume></eas>",
                             "<tcpport>7000</tcpport>", "<decode><codec fourcc=\"1635148593\" name=\"H.264\" strategy=\"2\"/>"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept;
    // a second save gives the same layout
    channel->save();
    EXPECT_EQ(saved(), text);
}

TEST_F(ChannelConfigTest, DecodeTableEntriesAndStrategies) {
    auto channel = open("<channel><decode><codec fourcc=\"1\" name=\"One\"/><codec fourcc=\"2\" name=\"Two\" strategy=\"2\"/>"
                        "</decode></channel>");
    ASSERT_EQ(channel->decodeCodecs().size(), 2u);
    EXPECT_EQ(channel->decodeCodecs()[0].strategy, 0); // no strategy: a separate decoder process
    const ZUVAutomatorChannel::Codec two = channel->decodeCodecs()[1];
    channel->setCodecDecodeStrategy(two, 1);
    EXPECT_EQ(channel->decodeCodecs()[1].strategy, 1);
    EXPECT_EQ(channel->decodeCodecs()[1].name, "Two");
    channel->setCodecDecodeStrategy({9, "None", 0}, 3);
    EXPECT_EQ(channel->encodeDecodeStrategiesToXML()->XMLString(),
              "<decode><codec fourcc=\"1\" name=\"One\" strategy=\"0\"/><codec fourcc=\"2\" name=\"Two\" strategy=\"1\"/></decode>");
}

TEST_F(ChannelConfigTest, OlderEnginesUsersAndLegacyMOS) {
    std::vector<ZUVAutomatorLegacyClient::Ptr> legacyClients;
    auto legacyUser = ZUVAutomatorUser::initWithName("anna");
    legacyUser->setPassword(std::string(40, 'a'));
    const std::vector<ZUVAutomatorUser::Ptr> legacyUsers{legacyUser};
    auto mos = zuv::parseXML("<gateway kind=\"old\"><host>h</host></gateway>");
    auto channel = open("<channel><engine><uid>E-1</uid><domain>local.</domain><type>_e._tcp</type><name>Eng</name></engine>"
                        "<track><master>local._e._tcpEng</master><slave>other</slave></track>"
                        "<engine><uid>E-2</uid><name>Two</name></engine><track><slave>(null)(null)Two</slave></track>"
                        "<user><name>root</name><rights>1</rights></user>"
                        "<channelUser><userUID>" + legacyUser->uid() + "</userUID><rights>1</rights></channelUser>"
                        "<channelUser><userUID>nobody</userUID></channelUser>"
                        "<users><user><name>bob</name></user></users><mos><new/></mos></channel>",
                        &legacyClients, &legacyUsers, mos);
    ASSERT_EQ(legacyClients.size(), 2u);
    EXPECT_EQ(legacyClients[0]->uid, "E-1");
    ASSERT_EQ(channel->users().size(), 3u);
    EXPECT_EQ(channel->users()[0]->name(), "root");
    EXPECT_EQ(channel->users()[1]->name(), "anna");
    EXPECT_EQ(channel->users()[1]->rights(), 1);
    EXPECT_EQ(channel->users()[1]->password(), std::string(40, 'a'));
    EXPECT_EQ(channel->users()[2]->name(), "bob");
    channel->save();
    const std::string text = saved();
    EXPECT_NE(text.find("<visible>T</visible><master>E-1</master><slave>other</slave></track>"), std::string::npos);
    EXPECT_NE(text.find("<visible>T</visible><slave>E-2</slave></track>"), std::string::npos);
    EXPECT_EQ(text.find("<engine>"), std::string::npos);
    EXPECT_EQ(text.find("channelUser"), std::string::npos);
    EXPECT_NE(text.find("<mos kind=\"old\"><host>h</host></mos>"), std::string::npos);
    EXPECT_NE(text.find("<name>anna</name><rights>1</rights><password>"), std::string::npos);
}

TEST_F(ChannelConfigTest, SavingKeepsThePreviousDocumentAndMakesBothPrivate) {
    auto channel = open("<channel><tcpport>6000</tcpport></channel>");
    chmod(configFile().c_str(), 0644);
    const std::string before = saved();
    channel->setPort(6001);
    ASSERT_TRUE(channel->save());
    EXPECT_EQ(zuv::test::readFile(configFile() + ".bak"), before);
    EXPECT_EQ(modeOf(configFile()), 0600u);
    EXPECT_EQ(modeOf(configFile() + ".bak"), 0600u);
    EXPECT_NE(saved().find("<tcpport>6001</tcpport>"), std::string::npos);
}

TEST_F(ChannelConfigTest, AFailedSaveIsReportedAndLeavesTheOldDocumentWhole) {
    auto channel = open("<channel><tcpport>6000</tcpport></channel>");
    const std::string before = saved();
    channel->setPort(6001);
    {
        FileSizeLimit limit(8);
        EXPECT_FALSE(channel->save());
    }
    EXPECT_EQ(saved(), before);
    EXPECT_EQ(channel->port(), 6001); // kept in memory
    EXPECT_TRUE(channel->save());
}

TEST_F(ChannelConfigTest, AnUnreadableDocumentGivesAChannelWithoutSettingsThatWritesNothing) {
    auto channel = open("<channel><tcpport>6000</tcp");
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->port(), 0);
    EXPECT_EQ(channel->format(), "HD 1080p23.98");
    EXPECT_TRUE(channel->requiresFormat());
    EXPECT_TRUE(channel->save());
    EXPECT_EQ(saved(), "<channel><tcpport>6000</tcp");
    EXPECT_FALSE(ZUVAutomatorChannel::initWithXML(configFile(), nullptr, nullptr, nullptr));
}

TEST_F(ChannelConfigTest, LegacyFoldersAreUpgradedOnceAndOnlyForTheirChannel) {
    auto channel = open("<channel><uid>me</uid><repositories><videoRepository>/held</videoRepository>"
                        "<graphicRepository>/g</graphicRepository></repositories></channel>");
    ASSERT_EQ(channel->repositories().size(), 2u);
    std::vector<ZUVAutomatorRepository::Ptr> target;
    const std::vector<ZUVAutomatorLegacyRepository> legacy = {
        {"/other", std::string("someone-else")}, {"/mine", std::string("me")}, {"/all", std::nullopt}, {"/held", std::nullopt}};
    channel->upgradeLegacyRepositories(legacy, target, ZUVAutomatorRepository::Video, false);
    ASSERT_EQ(target.size(), 2u);
    EXPECT_EQ(target[0]->path(), "/mine");
    EXPECT_EQ(target[1]->path(), "/all");
    channel->upgradeLegacyRepositories({{"/held", std::nullopt}}, target, ZUVAutomatorRepository::Audio, true);
    ASSERT_EQ(channel->repositories().size(), 3u);
    EXPECT_EQ(channel->repositories()[2]->type(), ZUVAutomatorRepository::Audio);
    channel->save();
    EXPECT_NE(saved().find("<repositories><videoRepository>/held</videoRepository><graphicRepository>/g</graphicRepository>"
                           "<audioRepository>/held</audioRepository></repositories>"),
              std::string::npos);
}

TEST(ChannelClass, RepositoryFormsAndDefaults) {
    zuv::test::TempRoots roots;
    EXPECT_FALSE(ZUVAutomatorRepository::defaultPathForType(5));
    EXPECT_EQ(ZUVAutomatorRepository::defaultPathForType(3), zuv::folders::homeFolder() + "/Documents/Playlists");
    EXPECT_EQ(ZUVAutomatorRepository::typeNames()[4], "Workflow Repository");
    auto graphics = ZUVAutomatorRepository::repositoryWithType(2, "/Graphics");
    EXPECT_EQ(graphics->encodeToXML()->XMLString(), "<repository type=\"graphic\">/Graphics</repository>");
    EXPECT_EQ(graphics->encodeToRepositoriesXML()->XMLString(), "<graphicRepository>/Graphics</graphicRepository>");
    EXPECT_FALSE(ZUVAutomatorRepository::repositoryWithType(5, "/x"));
}

TEST(ChannelClass, FormatsAndCSVFields) {
    EXPECT_TRUE(ZUVAutomatorChannel::isFormatUHDor4K("UHD 2160p50"));
    EXPECT_TRUE(ZUVAutomatorChannel::isFormatUHDor4K("4K 2160p25"));
    EXPECT_FALSE(ZUVAutomatorChannel::isFormatUHDor4K("HD 1080i25"));
    EXPECT_EQ(ZUVAutomatorChannel::csvFieldForString("say \"hi\"", true), "\"say \"\"hi\"\"\",");
    EXPECT_EQ(ZUVAutomatorChannel::csvFieldForString("", false), "\"\"");
}

TEST_F(ChannelConfigTest, NewChannelsGetAFreeNameTheirAttributesAndAPrivateDocument) {
    const std::string templateFile = std::string(ZUV_TEST_SOURCE_DIR) + "/resources/Channel.xml";
    const std::string wanted = folder.file("News.zuvchannel");
    ZUVAutomatorChannel::NewChannelAttributes attributes;
    attributes.channelType = 1;
    attributes.videoRepository = "/v";
    attributes.audioRepository = "/a";
    attributes.playlistRepository = "/p";
    attributes.defaultUser = ZUVAutomatorUser::initWithName("admin");
    attributes.format = "HD 720p50";
    std::string error;
    EXPECT_EQ(ZUVAutomatorChannel::createNewChannelAtPath(wanted, attributes, &error, templateFile), wanted) << error;
    EXPECT_EQ(ZUVAutomatorChannel::createNewChannelAtPath(wanted, attributes, &error, templateFile),
              folder.file("News (2).zuvchannel"));
    EXPECT_EQ(ZUVAutomatorChannel::createNewChannelAtPath(wanted, attributes, &error, templateFile),
              folder.file("News (3).zuvchannel"));
    const std::string config = wanted + "/config.xml";
    EXPECT_NE(zuv::test::readFile(config).find("<repositories><videoRepository>/v</videoRepository>"
                                               "<playlistRepository>/p</playlistRepository><audioRepository>/a</audioRepository>"),
              std::string::npos);
    EXPECT_EQ(modeOf(config), 0600u);
    struct stat info {};
    EXPECT_EQ(stat((wanted + "/Schedule").c_str(), &info), 0);
    EXPECT_EQ(stat((wanted + "/Events").c_str(), &info), 0);
    auto channel = ZUVAutomatorChannel::initWithPath(wanted, nullptr, nullptr, nullptr, nullptr);
    auto other = ZUVAutomatorChannel::initWithPath(folder.file("News (2).zuvchannel"), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(channel->channelType(), 1);
    EXPECT_EQ(channel->liveInputConfiguration(), 2);
    EXPECT_EQ(channel->format(), "HD 720p50");
    EXPECT_FALSE(channel->requiresFormat());
    EXPECT_NE(channel->uid(), other->uid());
    ASSERT_EQ(channel->repositories().size(), 3u); // read back in type order
    EXPECT_EQ(channel->repositories()[1]->path(), "/a");
    EXPECT_EQ(channel->repositories()[1]->type(), ZUVAutomatorRepository::Audio);
    EXPECT_EQ(channel->repositories()[2]->path(), "/p");
    ASSERT_EQ(channel->users().size(), 1u);
    EXPECT_EQ(channel->users()[0]->name(), "admin");

    EXPECT_FALSE(ZUVAutomatorChannel::createNewChannelAtPath(folder.file("X.zuvchannel"), attributes, &error,
                                                            folder.file("missing.xml")));
    EXPECT_NE(error.find("missing.xml"), std::string::npos);
}

TEST_F(ChannelConfigTest, ABackupBundleIsMadeOnceAndItsDocumentRewrittenOnEverySave) {
    auto channel = open("<channel><tcpport>6000</tcpport></channel>");
    zuv::test::TempFolder backups;
    channel->setBackupPath(backups.path());
    EXPECT_EQ(channel->backupPath(), backups.file("C.zuvchannel"));
    ASSERT_TRUE(zuv::test::writeFile(bundle() + "/Schedule/day.xml", "<day/>"));
    ASSERT_TRUE(channel->save());
    EXPECT_EQ(zuv::test::readFile(backups.file("C.zuvchannel/Schedule/day.xml")), "<day/>");
    channel->setPort(6002);
    ASSERT_TRUE(channel->save());
    EXPECT_EQ(zuv::test::readFile(backups.file("C.zuvchannel/config.xml")), saved());
    EXPECT_EQ(modeOf(backups.file("C.zuvchannel/config.xml")), 0600u);
    EXPECT_NE(saved().find("<backupFolder>" + backups.path() + "</backupFolder>"), std::string::npos);
    channel->setBackupPath(std::nullopt);
    EXPECT_FALSE(channel->backupPath());
}

TEST_F(ChannelConfigTest, RenamingSavingAsAndOfflineCopies) {
    auto channel = open("<channel><tcpport>6000</tcpport><uid>U</uid><mos><x/></mos>"
                        "<clients><client><clientType>0</clientType><uid>E</uid></client>"
                        "<client><clientType>1</clientType><uid>B</uid></client></clients>"
                        "<track><master>E</master><slave>E</slave><name>v0</name></track></channel>");
    ASSERT_TRUE(zuv::test::writeFile(folder.file("Taken.zuvchannel/config.xml"), "<channel/>"));
    EXPECT_FALSE(channel->renameAs("Taken"));
    EXPECT_EQ(channel->name(), "C");
    ASSERT_TRUE(channel->renameAs("Sports"));
    EXPECT_EQ(channel->path(), folder.file("Sports.zuvchannel"));
    EXPECT_TRUE(zuv::test::readFile(folder.file("C.zuvchannel/config.xml")).empty());

    ASSERT_TRUE(channel->saveAs(folder.file("Copy.zuvchannel")));
    EXPECT_EQ(channel->name(), "Copy");
    EXPECT_NE(zuv::test::readFile(folder.file("Copy.zuvchannel/config.xml")).find("<uid>U</uid>"), std::string::npos);

    std::string error;
    EXPECT_FALSE(channel->offlineChannelAtPath(folder.file("Taken.zuvchannel"), &error));
    auto offline = channel->offlineChannelAtPath(folder.file("Copy (offline).zuvchannel"), &error);
    ASSERT_TRUE(offline) << error;
    EXPECT_TRUE(offline->isOffline());
    EXPECT_NE(offline->uid(), "U");
    EXPECT_EQ(offline->port(), 5519);
    EXPECT_EQ(offline->workflowPort(), 0);
    const std::string text = zuv::test::readFile(folder.file("Copy (offline).zuvchannel/config.xml"));
    EXPECT_EQ(text.find("<mos>"), std::string::npos);
    EXPECT_EQ(text.find("<uid>E</uid>"), std::string::npos);
    EXPECT_NE(text.find("<uid>B</uid>"), std::string::npos);
    EXPECT_NE(text.find("<name>v0</name><visible>T</visible></track>"), std::string::npos);
}

TEST_F(ChannelConfigTest, AnInfiniteLiveBlockIsCheckedOnceAndEndedOffAir) {
    auto plain = open("<channel/>");
    EXPECT_TRUE(plain->checkedInfiniteLive());
    plain->cleanUp();
    auto channel = open("<channel><blockTimecode><tc>1</tc></blockTimecode></channel>");
    EXPECT_FALSE(channel->checkedInfiniteLive());
    EXPECT_TRUE(channel->checkedInfiniteLive());
    channel->save();
    EXPECT_NE(saved().find("<blockTimecode><tc>1</tc></blockTimecode>"), std::string::npos);
    channel->endActiveInfiniteLive();
    EXPECT_FALSE(channel->hasBlockTimecode());
    channel->save();
    EXPECT_EQ(saved().find("blockTimecode"), std::string::npos);
}
