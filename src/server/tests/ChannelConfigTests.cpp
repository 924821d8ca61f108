// The channel's configuration document: the settings with their read
// defaults, the older layouts, repositories, decode strategies and saving.
#include "server/tests/ServerTestSupport.h"
#include "server/ZUVAutomator.h"
#include "platform/base/ZUVFolders.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectTrack.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <sys/stat.h>

using servertest::FileSizeLimit;

namespace {

// Google Test builds a fresh fixture object for each test, so the two temporary members are new
// each time and one test's bundle cannot show up in another. The members are destroyed in reverse
// order of declaration, so the folder goes before the roots that were set up ahead of it.
class ChannelConfigTest : public ::testing::Test {
  protected:
    std::string bundle() const { return folder.file("C.zuvchannel"); }
    std::string configFile() const { return bundle() + "/config.xml"; }
    // Writes the text to config.xml and then loads the bundle from disk, so a test sees the same
    // reading path as a stored channel. A second call overwrites the document, which the tests
    // that loop over cases depend on. The legacy client list is a non-const pointer because
    // loading also appends to it: engines found in the older layout come back to the caller
    // through it. The write is checked with EXPECT because a fatal ASSERT cannot be used in a
    // function that returns a value.
    ZUVAutomatorChannel::Ptr open(const std::string &config, std::vector<ZUVAutomatorLegacyClient::Ptr> *legacyClients = nullptr,
                                  const std::vector<ZUVAutomatorUser::Ptr> *legacyUsers = nullptr,
                                  const zuv::XMLNodePtr &legacyMOS = nullptr) {
        EXPECT_TRUE(zuv::test::writeFile(configFile(), config));
        return ZUVAutomatorChannel::initWithPath(bundle(), nullptr, legacyClients, legacyUsers, legacyMOS);
    }
    // Reads the file again on each call instead of asking the channel, so an assertion on it
    // proves what reached the disk and not what the object holds in memory.
    std::string saved() const { return zuv::test::readFile(configFile()); }
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
};

// Masks off the file type bits so that the result compares directly with an octal mode such as
// 0600. The struct starts zeroed, so a path that stat cannot read does not yield leftover stack
// contents, and the comparison with the expected mode fails.
mode_t modeOf(const std::string &path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

} // namespace

// The document names just the channel type, so the other values checked here come from the
// reader's own defaults. Changing one of them changes how existing documents that lack the element
// are understood, not just how new channels start.
TEST_F(ChannelConfigTest, ReadDefaultsOfADocumentWithOnlyTheChannelType) {
    struct Case {
        int channelType;
        int strategy;
    };
    // The default decode strategy depends on the channel type: type 1 gives strategy 1 to the
    // seven default codecs, and type 0 gives them strategy 2.
    for (Case c : {Case{1, 1}, Case{0, 2}}) {
        auto channel = open("<channel><channelType>" + std::to_string(c.channelType) + "</channelType></channel>");
        ASSERT_TRUE(channel);
        EXPECT_EQ(channel->channelType(), c.channelType);
        EXPECT_EQ(channel->port(), 0);
        // Flags are compared as the texts T and F, the form in which they also stand in the
        // document.
        for (const char *on : {"lowLatencyPlayout", "interlacedAwareScaling", "resyncEngines"})
            EXPECT_EQ(channel->settingText(on), "T") << on;
        for (const char *off : {"checkPlaylistDurations", "onlyRegisteredClients", "failoverEnabled", "isOffline"})
            EXPECT_EQ(channel->settingText(off), "F") << off;
        EXPECT_EQ(channel->settingText("maximumEngineResync"), "5");
        EXPECT_EQ(channel->settingText("liveInputIndex"), "1");
        EXPECT_EQ(channel->settingText("restartEngineMasterDrift"), "5");
        EXPECT_EQ(channel->settingText("restartEngineReconnects"), "3");
        // A setting without a default comes back as an empty optional, which callers must tell
        // apart from an empty text.
        EXPECT_FALSE(channel->settingText("watchFolder"));
        EXPECT_EQ(channel->liveInputConfiguration(), 1);
        EXPECT_EQ(channel->smpteColorCorrection(), 0);
        // The document has no uid, so one is made while reading. 36 characters is the length of a
        // UUID in text form: 32 hexadecimal digits and 4 hyphens.
        EXPECT_EQ(channel->uid().size(), 36u);
        ASSERT_EQ(channel->decodeStrategies().decodeCodecs().size(), 7u);
        EXPECT_EQ(channel->decodeStrategies().decodeCodecs()[0].name, "H.264");
        // The four characters are packed with the first in the highest byte: 0x61 is a, 0x76 is v,
        // 0x63 is c and 0x31 is 1. In decimal this is 1635148593, the number that a saved document
        // carries in the fourcc attribute.
        EXPECT_EQ(channel->decodeStrategies().decodeCodecs()[0].fourcc, 0x61766331u); // 'avc1'
        for (const auto &codec : channel->decodeStrategies().decodeCodecs()) EXPECT_EQ(codec.strategy, c.strategy);
        // The next pass opens the same bundle path again, so this channel is wound down before its
        // pointer goes out of scope.
        channel->cleanUp();
    }
}

// Older documents described the live input through liveSDIInput or defaultOutput. Reading has to
// turn these into the two present settings, the live input configuration and the colour
// correction, because the rest of the channel asks for those.
TEST_F(ChannelConfigTest, LiveInputFromTheOlderElements) {
    struct Case {
        const char *elements;
        int live;
        int correction;
    };
    // The presence of liveSDIInput decides the first two rows: F alone and T together with an
    // output of 7 both end as input 0 with correction 2. A document with just defaultOutput 1
    // gives input 2 and no correction. The last row holds the present elements, which are taken as
    // they stand, so an explicit correction of 0 stays 0.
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

// The old frameRate number is translated while reading, here 6 to HD 720p59.94, and the document
// itself changes at the first save. The old element must then be gone, otherwise the file would
// carry two statements about the same thing.
TEST_F(ChannelConfigTest, AFrameRateWithoutFormatIsReplacedByTheFormatAtTheFirstSave) {
    auto channel = open("<channel><frameRate>6</frameRate></channel>");
    EXPECT_EQ(channel->format(), "HD 720p59.94");
    // This is true although format() already returns a usable value: it reports that the document
    // had no format element of its own, not that the channel lacks a format.
    EXPECT_TRUE(channel->requiresFormat());
    ASSERT_TRUE(channel->save());
    EXPECT_NE(saved().find("<format>HD 720p59.94</format>"), std::string::npos);
    EXPECT_EQ(saved().find("frameRate"), std::string::npos);
    channel->cleanUp();
    // The argument is read from disk before open() writes it back to the same path, so the channel
    // is loaded from exactly the text it saved. With a format element present the flag is now
    // false.
    auto again = open(saved());
    EXPECT_FALSE(again->requiresFormat());
}

// The older yes/no element has to be widened to three modes, and F alone is not enough to choose
// between two of them, so the tracks are consulted as well.
TEST_F(ChannelConfigTest, FloatingSlaveEngineGivesTheRedundancyMode) {
    struct Case {
        const char *elements;
        int mode;
    };
    // T gives mode 2 without a look at the tracks. F gives 1 if a track names a slave, and 0 if
    // the track has just a master. A document that already has redundancyMode keeps its number.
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
        // The translated element must not survive the save, since a later read would find both the
        // old and the new description of the redundancy.
        EXPECT_EQ(saved().find("floatingSlaveEngine"), std::string::npos);
        EXPECT_NE(saved().find("<redundancyMode>" + std::to_string(c.mode) + "</redundancyMode>"), std::string::npos);
        channel->cleanUp();
    }
}

// Elements that the reader does not know must survive a load and a save, so that a document
// written by other software does not lose content here. The input mixes three unknown elements
// (first, mid, last) with known settings and records, to show that the unknown ones keep their
// order among themselves even though they are gathered at the front.
TEST_F(ChannelConfigTest, UnknownElementsKeepTheirPlaceAndRecordElementsAreCarriedOver) {
    auto channel = open("<channel><first>1</first><tcpport>7000</tcpport><track><identifier>v0</identifier><name>Video 1</name>"
                        "<master>m</master></track>"
                        "<eas><messagePort>0</messagePort><masterVolume>0.25</masterVolume></eas><mid a=\"b\"/>"
                        "<clients><client><clientType>5</clientType></client></clients><workflows><project flags=\"260\" host=\"127.0.0.1\" port=\"1\"/></workflows>"
                        "<events><deviceSetting/></events><asRunLog><enabled>T</enabled></asRunLog><mos><mosID>N1</mosID></mos>"
                        "<defaultGapMovie><node/></defaultGapMovie><last/></channel>");
    // Changing the volume from 0.25 to 0.5 shows that the eas element is written from the live
    // object and not copied from the text that was read. Saved volumes have six decimals, hence
    // 0.500000 below.
    channel->eas().setEASMasterVolume(0.5);
    ASSERT_TRUE(channel->save());
    const std::string text = saved();
    // the unknown elements first, in their order, then the settings, then the records
    const size_t first = text.find("<first>1</first>"), mid = text.find("<mid a=\"b\"/>"), last = text.find("<last/>");
    // The presence checks come first and are fatal because find() returns npos for a missing text,
    // and npos is the largest size_t: a missing later element would otherwise pass the order
    // comparison.
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(mid, std::string::npos);
    ASSERT_NE(last, std::string::npos);
    EXPECT_LT(first, mid);
    EXPECT_LT(mid, last);
    EXPECT_LT(last, text.find("<format>"));
    // Known records are rebuilt, not copied, so they gain their defaults and a fixed order: the
    // track gets a visible flag, the project gets its attributes in the writer's order along with
    // webSocket, maxHeapSize and file, and the mos element gets a host address. The clients
    // element stays, though its one record is dropped.
    for (const char *kept : {"<track><identifier>v0</identifier><name>Video 1</name><visible>T</visible><master>m</master></track>", "<clients/>",
                             "<workflows><project flags=\"260\" port=\"1\" host=\"127.0.0.1\" webSocket=\"0\" maxHeapSize=\"0\" file=\"\"/></workflows>",
                             "<events><deviceSetting/>", "<asRunLog><enabled>T</enabled>", "<mos><mosID>N1</mosID><mosIP>localhost</mosIP>",
                             "<defaultGapMovie><node/></defaultGapMovie>", "<eas><messagePort>0</messagePort><dataPort>0</dataPort><verboseLogging>F</verboseLogging><saveAlerts>F</saveAlerts>"
                             "<templateName>EAS.qtz</templateName><masterVolume>0.500000</masterVolume></eas>",
                             "<tcpport>7000</tcpport>", "<decode><codec fourcc=\"1635148593\" name=\"H.264\" strategy=\"2\"/>"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept;
    // a client record of an unknown type is dropped
    EXPECT_EQ(text.find("<clientType>5</clientType>"), std::string::npos);
    // a second save gives the same layout
    channel->save();
    // Equality of the complete text shows that saving settles after one pass: defaults are not
    // added twice and unknown elements do not move again.
    EXPECT_EQ(saved(), text);
}

// A decode element in the document replaces the built-in table instead of adding to it, so two
// entries remain here and not the seven defaults plus two.
TEST_F(ChannelConfigTest, DecodeTableEntriesAndStrategies) {
    auto channel = open("<channel><decode><codec fourcc=\"1\" name=\"One\"/><codec fourcc=\"2\" name=\"Two\" strategy=\"2\"/>"
                        "</decode></channel>");
    ASSERT_EQ(channel->decodeStrategies().decodeCodecs().size(), 2u);
    EXPECT_EQ(channel->decodeStrategies().decodeCodecs()[0].strategy, 0); // no strategy: a separate decoder process
    // Taken as a copy, so the argument of the next call does not refer into the table which that
    // call changes.
    const ZUVAutomatorChannel::Codec two = channel->decodeStrategies().decodeCodecs()[1];
    channel->decodeStrategies().setCodecDecodeStrategy(two, 1);
    EXPECT_EQ(channel->decodeStrategies().decodeCodecs()[1].strategy, 1);
    EXPECT_EQ(channel->decodeStrategies().decodeCodecs()[1].name, "Two");
    // A codec with fourcc 9 is not in the table. The call must leave the table as it is and not
    // append an entry, which the two-element XML below confirms.
    channel->decodeStrategies().setCodecDecodeStrategy({9, "None", 0}, 3);
    EXPECT_EQ(channel->decodeStrategies().encodeDecodeStrategiesToXML()->XMLString(),
              "<decode><codec fourcc=\"1\" name=\"One\" strategy=\"0\"/><codec fourcc=\"2\" name=\"Two\" strategy=\"1\"/></decode>");
}

// Covers the layouts in which engines and users stood directly below the channel or in a separate
// list, and in which the MOS settings lived in another document. These inputs reach the channel
// through the optional arguments of open().
TEST_F(ChannelConfigTest, OlderEnginesUsersAndLegacyMOS) {
    std::vector<ZUVAutomatorLegacyClient::Ptr> legacyClients;
    auto legacyUser = ZUVAutomatorUser::initWithName("anna");
    legacyUser->setPassword(std::string(40, 'a'));
    const std::vector<ZUVAutomatorUser::Ptr> legacyUsers{legacyUser};
    auto mos = zuv::parseXML("<gateway kind=\"old\"><mosID>OLD</mosID><ncsHost>h</ncsHost></gateway>");
    // Older tracks name an engine by domain, type and name joined together, so local. with _e._tcp
    // and Eng gives local._e._tcpEng, which must become the uid E-1. The second engine has neither
    // domain nor type, and each missing part appears as (null) in the track's text. The slave
    // called other matches no engine and keeps its text. The channelUser entries are looked up by
    // uid in the legacy user list.
    auto channel = open("<channel><engine><uid>E-1</uid><domain>local.</domain><type>_e._tcp</type><name>Eng</name></engine>"
                        "<track><master>local._e._tcpEng</master><slave>other</slave></track>"
                        "<engine><uid>E-2</uid><name>Two</name></engine><track><slave>(null)(null)Two</slave></track>"
                        "<user><name>root</name><rights>1</rights></user>"
                        "<channelUser><userUID>" + legacyUser->uid() + "</userUID><rights>1</rights></channelUser>"
                        "<channelUser><userUID>nobody</userUID></channelUser>"
                        "<users><user><name>bob</name></user></users><mos><new/></mos></channel>",
                        &legacyClients, &legacyUsers, mos);
    // Both engines of the document have been handed out through the pointer. They do not return as
    // engine elements in the saved text, so the caller's list is where they continue to exist.
    ASSERT_EQ(legacyClients.size(), 2u);
    EXPECT_EQ(legacyClients[0]->uid, "E-1");
    // Three users result from four entries: root directly from the channel, anna through her uid,
    // and bob from the users element. The channelUser with the uid nobody finds no legacy user and
    // adds nothing. The name and password of anna come from the legacy user, and her rights come
    // from the channel's entry.
    ASSERT_EQ(channel->users().size(), 3u);
    EXPECT_EQ(channel->users()[0]->name(), "root");
    EXPECT_EQ(channel->users()[1]->name(), "anna");
    EXPECT_EQ(channel->users()[1]->rights(), 1);
    EXPECT_EQ(channel->users()[1]->password(), std::string(40, 'a'));
    EXPECT_EQ(channel->users()[2]->name(), "bob");
    channel->save();
    const std::string text = saved();
    // The tracks now refer to engines by uid, which also covers the engine whose old reference
    // contained (null) twice.
    EXPECT_NE(text.find("<visible>T</visible><master>E-1</master><slave>other</slave></track>"), std::string::npos);
    EXPECT_NE(text.find("<visible>T</visible><slave>E-2</slave></track>"), std::string::npos);
    EXPECT_EQ(text.find("<engine>"), std::string::npos);
    EXPECT_EQ(text.find("channelUser"), std::string::npos);
    // the legacy document's settings win over the channel's own element
    EXPECT_NE(text.find("<mos><mosID>OLD</mosID>"), std::string::npos);
    // Content of the legacy document is carried over as well as its settings, even though its root
    // element has a different name.
    EXPECT_NE(text.find("<ncsHost>h</ncsHost>"), std::string::npos);
    EXPECT_NE(text.find("<name>anna</name><rights>1</rights><password>"), std::string::npos);
}

// Saving replaces the document but keeps the one before it under the same name with .bak added.
// Both can contain user records, so both must end up readable and writable by their owner alone.
TEST_F(ChannelConfigTest, SavingKeepsThePreviousDocumentAndMakesBothPrivate) {
    auto channel = open("<channel><tcpport>6000</tcpport></channel>");
    // The mode is loosened first, so that 0600 after the save is proven to be the work of the
    // save, for the kept copy too, and not the mode the file happened to have.
    chmod(configFile().c_str(), 0644);
    const std::string before = saved();
    channel->setPort(6001);
    ASSERT_TRUE(channel->save());
    EXPECT_EQ(zuv::test::readFile(configFile() + ".bak"), before);
    EXPECT_EQ(modeOf(configFile()), 0600u);
    EXPECT_EQ(modeOf(configFile() + ".bak"), 0600u);
    EXPECT_NE(saved().find("<tcpport>6001</tcpport>"), std::string::npos);
}

// A write that fails midway must not damage the stored document. The old text has to be intact,
// the caller has to learn of the failure, and the new value has to stay in memory so that the save
// can be repeated.
TEST_F(ChannelConfigTest, AFailedSaveIsReportedAndLeavesTheOldDocumentWhole) {
    auto channel = open("<channel><tcpport>6000</tcpport></channel>");
    const std::string before = saved();
    channel->setPort(6001);
    {
        // The limit applies inside this block, and 8 is far below the length of the document, so
        // the write cannot finish. Leaving the block ends the limit, which is why the last save of
        // the test succeeds.
        FileSizeLimit limit(8);
        EXPECT_FALSE(channel->save());
    }
    EXPECT_EQ(saved(), before);
    EXPECT_EQ(channel->port(), 6001); // kept in memory
    EXPECT_TRUE(channel->save());
}

// Loading by path still gives a channel when the XML does not parse, so the bundle remains usable
// in memory with default values. Such a channel must not save over the damaged file, because that
// would destroy whatever can still be recovered from it.
TEST_F(ChannelConfigTest, AnUnreadableDocumentGivesAChannelWithoutSettingsThatWritesNothing) {
    auto channel = open("<channel><tcpport>6000</tcp");
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->port(), 0);
    EXPECT_EQ(channel->format(), "HD 1080p23.98");
    EXPECT_TRUE(channel->requiresFormat());
    // True here means that nothing failed, not that something was written: the next check finds
    // the broken text unchanged.
    EXPECT_TRUE(channel->save());
    EXPECT_EQ(saved(), "<channel><tcpport>6000</tcp");
    // The two ways of loading differ on the same file: by path the caller gets a channel with
    // defaults, while initWithXML gives nothing, so its callers must check the result.
    EXPECT_FALSE(ZUVAutomatorChannel::initWithXML(configFile(), nullptr, nullptr, nullptr));
}

// A legacy folder can carry the uid of the channel it belongs to, or no uid, in which case it is
// meant for whichever channel is being upgraded. The channel's own uid is fixed as me, so that
// both cases can be told apart.
TEST_F(ChannelConfigTest, LegacyFoldersAreUpgradedOnceAndOnlyForTheirChannel) {
    auto channel = open("<channel><uid>me</uid><repositories><videoRepository>/held</videoRepository>"
                        "<graphicRepository>/g</graphicRepository></repositories></channel>");
    ASSERT_EQ(channel->repositories().size(), 2u);
    std::vector<ZUVAutomatorRepository::Ptr> target;
    // Of the four entries, the first belongs to another channel and the last is a path the channel
    // already holds as a video folder. That leaves /mine, whose uid matches, and /all, which has
    // none.
    const std::vector<ZUVAutomatorLegacyRepository> legacy = {
        {"/other", std::string("someone-else")}, {"/mine", std::string("me")}, {"/all", std::nullopt}, {"/held", std::nullopt}};
    channel->upgradeLegacyRepositories(legacy, target, ZUVAutomatorRepository::Video, false);
    ASSERT_EQ(target.size(), 2u);
    EXPECT_EQ(target[0]->path(), "/mine");
    EXPECT_EQ(target[1]->path(), "/all");
    // Here /held is accepted although the channel has that path for video: the call differs in its
    // type, Audio, and in its last argument. The folder ends up in the channel's own list, as the
    // third repository, and is therefore part of the next save.
    channel->upgradeLegacyRepositories({{"/held", std::nullopt}}, target, ZUVAutomatorRepository::Audio, true);
    ASSERT_EQ(channel->repositories().size(), 3u);
    EXPECT_EQ(channel->repositories()[2]->type(), ZUVAutomatorRepository::Audio);
    channel->save();
    EXPECT_NE(saved().find("<repositories><videoRepository>/held</videoRepository><graphicRepository>/g</graphicRepository>"
                           "<audioRepository>/held</audioRepository></repositories>"),
              std::string::npos);
}

// Types are small numbers, and 5 is the first value refused: it has no default path and no
// repository can be made with it. A repository has two XML forms, one that names its type in an
// attribute and one that carries it in the element name, as the channel's repositories element
// does.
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
    // The flag asks for the separating comma after the field. Quotes inside the text are doubled
    // and the field is then wrapped in quotes, the usual CSV form. An empty text still gives a
    // pair of quotes, so the number of columns in a line stays the same.
    EXPECT_EQ(ZUVAutomatorChannel::csvFieldForString("say \"hi\"", true), "\"say \"\"hi\"\"\",");
    EXPECT_EQ(ZUVAutomatorChannel::csvFieldForString("", false), "\"\"");
}

// Creation never writes over an existing bundle: it picks the next free name and returns the path
// it really used. Callers must go on with the returned path and not with the one they asked for.
TEST_F(ChannelConfigTest, NewChannelsGetAFreeNameTheirAttributesAndAPrivateDocument) {
    // The real template from the source tree is used, found through a macro that the build has to
    // define.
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
    // The new document lists the playlist folder before the audio folder, while the loaded channel
    // orders them by type, so the index checks further down expect audio second and playlists
    // third.
    EXPECT_NE(zuv::test::readFile(config).find("<repositories><videoRepository>/v</videoRepository>"
                                               "<playlistRepository>/p</playlistRepository><audioRepository>/a</audioRepository>"),
              std::string::npos);
    EXPECT_EQ(modeOf(config), 0600u);
    struct stat info {};
    // The Schedule and Events folders belong to a new bundle from the start and do not wait for a
    // first stored day or event.
    EXPECT_EQ(stat((wanted + "/Schedule").c_str(), &info), 0);
    EXPECT_EQ(stat((wanted + "/Events").c_str(), &info), 0);
    auto channel = ZUVAutomatorChannel::initWithPath(wanted, nullptr, nullptr, nullptr, nullptr);
    auto other = ZUVAutomatorChannel::initWithPath(folder.file("News (2).zuvchannel"), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(channel->channelType(), 1);
    EXPECT_EQ(channel->liveInputConfiguration(), 2);
    EXPECT_EQ(channel->format(), "HD 720p50");
    EXPECT_FALSE(channel->requiresFormat());
    // Both bundles come from one template, so the uid has to be made anew for each. Legacy folders
    // are matched to channels by this value, and two channels that shared it could not be told
    // apart.
    EXPECT_NE(channel->uid(), other->uid());
    ASSERT_EQ(channel->repositories().size(), 3u); // read back in type order
    EXPECT_EQ(channel->repositories()[1]->path(), "/a");
    EXPECT_EQ(channel->repositories()[1]->type(), ZUVAutomatorRepository::Audio);
    EXPECT_EQ(channel->repositories()[2]->path(), "/p");
    ASSERT_EQ(channel->users().size(), 1u);
    EXPECT_EQ(channel->users()[0]->name(), "admin");

    // A missing template gives an empty result, and the error names the file so that the user can
    // see what was not found.
    EXPECT_FALSE(ZUVAutomatorChannel::createNewChannelAtPath(folder.file("X.zuvchannel"), attributes, &error,
                                                            folder.file("missing.xml")));
    EXPECT_NE(error.find("missing.xml"), std::string::npos);
}

// A repository named without a path is a folder of the new bundle, made with it; a name that would lead
// out of the bundle is refused.
TEST_F(ChannelConfigTest, ANewChannelsRepositoryByNameIsAFolderOfItsBundle) {
    // Two repositories are requested in different forms: Video is a bare name and is resolved
    // against the bundle, while /g is already a path and is kept as it is.
    const std::string templateFile = std::string(ZUV_TEST_SOURCE_DIR) + "/resources/Channel.xml";
    ZUVAutomatorChannel::NewChannelAttributes attributes;
    attributes.videoRepository = "Video";
    attributes.graphicRepository = "/g";
    std::string error;
    const std::optional<std::string> made =
        ZUVAutomatorChannel::createNewChannelAtPath(folder.file("Own.zuvchannel"), attributes, &error, templateFile);
    ASSERT_TRUE(made) << error;
    EXPECT_TRUE(std::filesystem::is_directory(*made + "/Video"));
    auto channel = ZUVAutomatorChannel::initWithPath(*made, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(channel->repositories().size(), 2u);
    // The loaded channel reports the full path of the folder inside the bundle, so its users need
    // not know that the repository was given by name.
    EXPECT_EQ(channel->repositories()[0]->path(), *made + "/Video");
    EXPECT_EQ(channel->repositories()[1]->path(), "/g");
    // The same attributes object is reused and just the video entry changes, so a refusal can be
    // traced to the name under test.
    for (const char *name : {"..", "../Video", ""}) {
        attributes.videoRepository = name;
        EXPECT_FALSE(ZUVAutomatorChannel::createNewChannelAtPath(folder.file("Bad.zuvchannel"), attributes, &error,
                                                                templateFile))
            << name;
    }
    // This is where ../Video would land when resolved from a bundle in the test folder. Its
    // absence shows that the name was refused before a directory was created.
    EXPECT_FALSE(std::filesystem::exists(folder.file("Video")));
}

// The engine draws its tracks in the order it is given them, the first at the
// back: a new channel's engine gets its video at the back and its graphic
// layers over it, each layer over the one before (g1 over g0), as the
// channel's own add operations lay them.
TEST_F(ChannelConfigTest, ANewChannelsEngineDrawsItsGraphicLayersOverItsVideoInLayerOrder) {
    ZUVAutomatorChannel::NewChannelAttributes attributes;
    // The address and port give the new channel its master engine, the single engine whose track
    // list is examined below.
    attributes.masterIP = "127.0.0.1";
    attributes.masterPort = 5509;
    std::string error;
    const std::optional<std::string> made = ZUVAutomatorChannel::createNewChannelAtPath(
        folder.file("Layers.zuvchannel"), attributes, &error, std::string(ZUV_TEST_SOURCE_DIR) + "/resources/Channel.xml");
    ASSERT_TRUE(made) << error;
    auto channel = ZUVAutomatorChannel::initWithPath(*made, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(channel);
    ASSERT_EQ(channel->engines().size(), 1u);
    const std::vector<std::string> drawn =
        channel->engineRoles().tracksForAutomatorEngine(*channel->engines()[0]);
    // Gives the position of a track in the drawing order. A track that is not there gives the
    // length of the list, so a comparison with drawn.size() doubles as a check for presence.
    const auto at = [&](const char *identifier) {
        return std::find(drawn.begin(), drawn.end(), identifier) - drawn.begin();
    };
    ASSERT_LT(at("v0"), ptrdiff_t(drawn.size())) << "the template has its video track on the engine";
    // Holds the position of the layer just checked, so each graphic layer is compared with its
    // direct predecessor and not merely with the video. If g2 came before g1, the positions of g0,
    // g1 and g2 would be 1, 3 and 2, and g2 would fail against 3 although it lies above v0 at 0.
    ptrdiff_t below = at("v0");
    for (const char *layer : {"g0", "g1", "g2", "g3"}) {
        ASSERT_LT(at(layer), ptrdiff_t(drawn.size())) << layer << " is on the engine";
        EXPECT_GT(at(layer), below) << layer << " is drawn over v0 and the layers before it";
        below = at(layer);
    }
}

// The secret the channel's engines obey: made with a new bundle, made for an
// older bundle when its engines first need it, private, and never replaced.
TEST_F(ChannelConfigTest, TheEngineSecretIsMadeWithTheBundleOrOnItsFirstUseAndKept) {
    const std::string templateFile = std::string(ZUV_TEST_SOURCE_DIR) + "/resources/Channel.xml";
    ZUVAutomatorChannel::NewChannelAttributes attributes;
    attributes.masterIP = "127.0.0.1";
    attributes.masterPort = 5509;
    std::string error;
    const std::optional<std::string> made =
        ZUVAutomatorChannel::createNewChannelAtPath(folder.file("N.zuvchannel"), attributes, &error, templateFile);
    ASSERT_TRUE(made) << error;
    // The leading slash lets the name be appended directly to either of the two bundle paths used
    // below.
    const std::string secretFile = std::string("/") + ZUVChannelSecret::kFileName;
    EXPECT_EQ(modeOf(*made + secretFile), 0600u);
    const std::string text = zuv::test::readFile(*made + secretFile);
    // The file has 65 characters, and the first one that is not a lower-case hexadecimal digit
    // stands at index 64: 64 digits followed by one closing character.
    EXPECT_EQ(text.size(), 65u);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), 64u);
    EXPECT_NE(zuv::test::readFile(*made + "/config.xml").find("<clients>"), std::string::npos);
    // The secret must not leak into the document. The search uses the 64 digits without the
    // closing character, because with it a secret embedded in an element would not be found.
    EXPECT_EQ(zuv::test::readFile(*made + "/config.xml").find(text.substr(0, 64)), std::string::npos);

    // This bundle is written by hand without a secret file, like one made before secrets existed.
    // Opening it must not create the file, which the stat below confirms.
    auto older = open("<channel><clients><client><uid>E</uid><clientType>0</clientType></client></clients></channel>");
    ASSERT_TRUE(older);
    ASSERT_EQ(older->engines().size(), 1u);
    struct stat info {};
    EXPECT_NE(stat((bundle() + secretFile).c_str(), &info), 0);
    // The first request makes the secret and stores it. The second request and a direct read of
    // the file must give the same value, since an engine that already holds it would no longer
    // match a replaced one. The secret of the other bundle differs, so each bundle has its own.
    const std::optional<ZUVChannelSecret::Secret> first = older->automatorEngineChannelSecret(*older->engines()[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(modeOf(bundle() + secretFile), 0600u);
    EXPECT_EQ(older->automatorEngineChannelSecret(*older->engines()[0]), first);
    EXPECT_EQ(ZUVChannelSecret::readSecretFile(bundle() + secretFile), first);
    EXPECT_NE(ZUVChannelSecret::readSecretFile(*made + secretFile), first);
}

// The first save with a backup folder copies the complete bundle, and later saves bring its
// config.xml up to date, so the copy can stand in for the original.
TEST_F(ChannelConfigTest, ABackupBundleIsMadeOnceAndItsDocumentRewrittenOnEverySave) {
    auto channel = open("<channel><tcpport>6000</tcpport></channel>");
    zuv::test::TempFolder backups;
    // The setter takes the folder that holds the backups, while backupPath() returns the bundle
    // inside it, named like the channel's own bundle. The document stores the folder, not the
    // derived bundle path.
    channel->setBackupPath(backups.path());
    EXPECT_EQ(channel->backupPath(), backups.file("C.zuvchannel"));
    // The schedule file is placed before the first save, so that finding it in the backup proves
    // that the copy covers more than the configuration document.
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

// One channel goes through three operations, each building on the state left by the one before:
// renaming moves the bundle, saving under a new path leaves the channel working on the copy, and
// the offline copy is a separate channel.
TEST_F(ChannelConfigTest, RenamingSavingAsAndOfflineCopies) {
    auto channel = open("<channel><tcpport>6000</tcpport><uid>U</uid><mos><x/></mos>"
                        "<clients><client><clientType>0</clientType><uid>E</uid></client>"
                        "<client><clientType>1</clientType><uid>B</uid></client></clients>"
                        "<track><master>E</master><slave>E</slave><name>v0</name></track></channel>");
    // An existing bundle with the wanted name blocks both the renaming and the offline copy
    // further down. The refused rename must leave the channel's name untouched.
    ASSERT_TRUE(zuv::test::writeFile(folder.file("Taken.zuvchannel/config.xml"), "<channel/>"));
    EXPECT_FALSE(channel->renameAs("Taken"));
    EXPECT_EQ(channel->name(), "C");
    ASSERT_TRUE(channel->renameAs("Sports"));
    EXPECT_EQ(channel->path(), folder.file("Sports.zuvchannel"));
    // Reading the old place yields an empty text, which shows that the bundle was moved and not
    // duplicated.
    EXPECT_TRUE(zuv::test::readFile(folder.file("C.zuvchannel/config.xml")).empty());

    ASSERT_TRUE(channel->saveAs(folder.file("Copy.zuvchannel")));
    EXPECT_EQ(channel->name(), "Copy");
    // Saving under another path keeps the uid U: the copy continues the same channel, in contrast
    // to the offline copy below, which gets an identity of its own.
    EXPECT_NE(zuv::test::readFile(folder.file("Copy.zuvchannel/config.xml")).find("<uid>U</uid>"), std::string::npos);

    std::string error;
    EXPECT_FALSE(channel->offlineChannelAtPath(folder.file("Taken.zuvchannel"), &error));
    // The offline copy must not interfere with the running channel, so it gets a new uid and its
    // own ports and loses the MOS settings and the engine record E. The client record B is no
    // engine and stays.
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
    // The closing tag follows directly after the visible flag, which shows that both references to
    // the removed engine are gone. A track that kept them would point at an engine that no longer
    // exists in the document.
    EXPECT_NE(text.find("<name>v0</name><visible>T</visible></track>"), std::string::npos);
}

// The query changes state: for a channel with a block timecode the first call answers false and
// marks the check as done, so the second answers true. Without a block there is nothing to check,
// and the first call already gives true. Asking just to look would therefore use up the check.
TEST_F(ChannelConfigTest, AnInfiniteLiveBlockIsCheckedOnceAndEndedOffAir) {
    auto plain = open("<channel/>");
    EXPECT_TRUE(plain->checkedInfiniteLive());
    plain->cleanUp();
    auto channel = open("<channel><blockTimecode><tc>1</tc></blockTimecode></channel>");
    EXPECT_FALSE(channel->checkedInfiniteLive());
    EXPECT_TRUE(channel->checkedInfiniteLive());
    // Having been checked does not end the block: it is still written. It leaves the document at
    // the first save after endActiveInfiniteLive() has cleared it in memory.
    channel->save();
    EXPECT_NE(saved().find("<blockTimecode><tc>1</tc></blockTimecode>"), std::string::npos);
    channel->endActiveInfiniteLive();
    EXPECT_FALSE(channel->hasBlockTimecode());
    channel->save();
    EXPECT_EQ(saved().find("blockTimecode"), std::string::npos);
}

TEST_F(ChannelConfigTest, OlderClientsBecomeClientRecordsBeforeTheEnginesWithTheirFolders) {
    // Builds a legacy client with common values, so that the deviations set afterwards stand out.
    // The name is the uid with an N in front, as in NA and NB in the expected document.
    auto record = [](int32_t type, const char *uid) {
        auto legacy = std::make_shared<ZUVAutomatorLegacyClient>();
        legacy->clientType = type;
        legacy->uid = uid;
        legacy->name = std::string("N") + uid;
        legacy->hostName = "studio";
        legacy->port = 77;
        return legacy;
    };
    std::vector<ZUVAutomatorLegacyClient::Ptr> legacyClients{record(0, "E"), record(1, "A"), record(2, "B"), record(3, "X")};
    // Each list exercises one rule: /v-other belongs to another channel and is dropped, /v matches
    // the uid me and stays with its client, and a playlist folder without a uid applies to
    // whichever channel reads it.
    legacyClients[1]->videoRepositories = {{"/v-other", std::string("someone-else")}, {"/v", std::string("me")}};
    legacyClients[1]->playlistRepositories = {{"/p1", std::nullopt}};
    legacyClients[2]->playlistRepositories = {{"/p2", std::nullopt}};
    legacyClients[2]->sendHeartbeats = false;
    legacyClients[2]->hostName.reset();
    auto channel = open("<channel><uid>me</uid><clients><client><uid>ENG</uid><clientType>0</clientType></client></clients>"
                        "<repositories><videoRepository>/doc</videoRepository></repositories></channel>",
                        &legacyClients);
    ASSERT_TRUE(channel);
    // The first record's playlist folders are the channel's, before the document's.
    ASSERT_EQ(channel->repositories().size(), 2u);
    // The playlist folder of record A moves up to the channel and stands ahead of /doc, while the
    // one of record B stays in that client's own record as /p2.
    EXPECT_EQ(channel->repositories()[0]->path(), "/p1");
    EXPECT_EQ(channel->repositories()[0]->type(), ZUVAutomatorRepository::Playlist);
    EXPECT_EQ(channel->repositories()[1]->path(), "/doc");
    ASSERT_TRUE(channel->save());
    // The expected text is one unbroken run, which fixes the order as well: A opens the list, B
    // follows, and the engine of the document comes directly after them. The records of type 0 and
    // 3 do not appear in this stretch. B has no host name element at all, because its host was
    // reset, instead of an empty one.
    EXPECT_NE(saved().find("<clients>"
                           "<client><uid>A</uid><name>NA</name><clientType>1</clientType><sendHeartbeats>T</sendHeartbeats>"
                           "<overrideRepositories>T</overrideRepositories><hostName>studio</hostName><port>77</port>"
                           "<repositories><videoRepository>/v</videoRepository></repositories></client>"
                           "<client><uid>B</uid><name>NB</name><clientType>2</clientType><sendHeartbeats>F</sendHeartbeats>"
                           "<overrideRepositories>T</overrideRepositories><port>77</port>"
                           "<repositories><playlistRepository>/p2</playlistRepository></repositories></client>"
                           "<client><uid>ENG</uid>"),
              std::string::npos)
        << saved();
}

// The template holds two bare tracks and no clients, so the engine and the track references found
// afterwards must have been added during creation.
TEST_F(ChannelConfigTest, ANewChannelsMasterEngineServesEveryTrack) {
    const std::string templateFile = folder.file("Template.xml");
    ASSERT_TRUE(zuv::test::writeFile(templateFile, "<channel><track><identifier>v0</identifier></track>"
                                                   "<track><identifier>g0</identifier></track></channel>"));
    struct Case {
        const char *format;
        bool halfSecondBuffer;
    };
    // The format sets the video buffer of the new engine: half a second for the UHD format and two
    // seconds for the HD one. Both passes ask for the same bundle name, so the second gets another
    // free name and the test has to work with the returned path.
    for (Case c : {Case{"UHD 2160p25", true}, Case{"HD 1080i25", false}}) {
        SCOPED_TRACE(c.format);
        ZUVAutomatorChannel::NewChannelAttributes attributes;
        attributes.format = c.format;
        attributes.masterIP = "127.0.0.1";
        attributes.masterPort = 5509;
        attributes.masterDevice = 2;
        const std::optional<std::string> made =
            ZUVAutomatorChannel::createNewChannelAtPath(folder.file("M.zuvchannel"), attributes, nullptr, templateFile);
        ASSERT_TRUE(made);
        // The written document is examined first and the loaded channel afterwards, so that a
        // default filled in while reading cannot hide an element that creation left out.
        const zuv::XMLNodePtr document = zuv::parseXML(zuv::test::readFile(*made + "/config.xml"));
        ASSERT_TRUE(document);
        const std::vector<zuv::XMLNodePtr> engines = document->nodesForXPath("/channel/clients/client");
        ASSERT_EQ(engines.size(), 1u);
        const zuv::XMLNode &engine = *engines[0];
        // No name was given for the engine, so it is made from address and port.
        EXPECT_EQ(engine.textFromSingleChildElementWithName("name"), "127.0.0.1:5509");
        EXPECT_EQ(engine.textFromSingleChildElementWithName("hostName"), "127.0.0.1");
        EXPECT_EQ(engine.textFromSingleChildElementWithName("port"), "5509");
        EXPECT_EQ(engine.textFromSingleChildElementWithName("clientType"), "0");
        EXPECT_EQ(engine.textFromSingleChildElementWithName("videoDevice"), "2");
        EXPECT_EQ(engine.textFromSingleChildElementWithName("videoBufferSeconds"),
                  c.halfSecondBuffer ? "0.500000" : "2.000000");
        const std::optional<std::string> uid = engine.textFromSingleChildElementWithName("uid");
        ASSERT_TRUE(uid);
        auto channel = ZUVAutomatorChannel::initWithPath(*made, nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(channel->tracks().size(), 2u);
        // A track without a master would have no engine to play it, so both tracks must refer to
        // the uid just read from the document.
        for (const auto &track : channel->tracks()) EXPECT_EQ(track->masterUID(), uid);
    }
}

TEST_F(ChannelConfigTest, UHDChannelsKeepNoEngineBufferAboveHalfASecond) {
    // The three engine records cover the sources of a buffer: E1 has the present element, E2 the
    // older videoBuffer, and E3 has none and falls back to 2 seconds. E1 also lacks a clientType
    // and still counts as an engine. The record of type 1 carries a buffer of 3 that must play no
    // part.
    const std::string clients = "<clients><client><uid>C</uid><clientType>1</clientType><videoBufferSeconds>3</videoBufferSeconds></client>"
                                "<client><uid>E1</uid><videoBufferSeconds>2.000000</videoBufferSeconds></client>"
                                "<client><uid>E2</uid><clientType>0</clientType><videoBuffer>0.25</videoBuffer></client>"
                                "<client><uid>E3</uid><clientType>0</clientType></client></clients>";
    struct Case {
        const char *format;
        std::vector<float> buffers;
    };
    // The limit is a ceiling and not a fixed value: with the 4K format 2.0 becomes 0.5, while 0.25
    // is below it and stays. The HD format leaves the three values alone.
    for (const Case &c : {Case{"HD 1080i25", {2.0f, 0.25f, 2.0f}}, Case{"4K 2160p25", {0.5f, 0.25f, 0.5f}}}) {
        SCOPED_TRACE(c.format);
        auto channel = open(std::string("<channel><format>") + c.format + "</format>" + clients + "</channel>");
        ASSERT_TRUE(channel);
        channel->validateEngineBuffer();
        ASSERT_EQ(channel->engines().size(), 3u);
        for (size_t index = 0; index < 3; index++) EXPECT_FLOAT_EQ(channel->engines()[index]->videoBuffer(), c.buffers[index]);
        ASSERT_TRUE(channel->save());
        channel.reset(); // its lock on the bundle goes with it
        // The reloaded channel is compared without another call to validateEngineBuffer(), so
        // matching values prove that the limited buffers were stored and not worked out again.
        channel = ZUVAutomatorChannel::initWithPath(bundle(), nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(channel);
        ASSERT_EQ(channel->engines().size(), 3u);
        for (size_t index = 0; index < 3; index++) EXPECT_FLOAT_EQ(channel->engines()[index]->videoBuffer(), c.buffers[index]);
        ASSERT_EQ(channel->clients().size(), 1u); // a client record has no engine buffer
    }
}

// Switching the channel type rewrites the type of the client records, but engine records share the
// same type field and must be left out, or the channel would lose its engines.
TEST_F(ChannelConfigTest, TheChannelTypeGivesTheClientsTheirTypeAndPlayoutDropsTheLiveSchedule) {
    auto channel = open("<channel><format>HD 1080i25</format><channelType>1</channelType><clients>"
                        "<client><uid>A</uid><clientType>2</clientType></client>"
                        "<client><uid>E</uid><clientType>0</clientType></client></clients></channel>");
    // Written after the channel has been opened, so that its removal can be attributed to the type
    // change below and not to loading.
    ASSERT_TRUE(zuv::test::writeFile(bundle() + "/Schedule/live.xml", "<node/>"));
    channel->setChannelType(1); // the same type keeps the live schedule
    EXPECT_TRUE(std::filesystem::exists(bundle() + "/Schedule/live.xml"));
    channel->setChannelType(0);
    EXPECT_EQ(channel->channelType(), 0);
    EXPECT_FALSE(std::filesystem::exists(bundle() + "/Schedule/live.xml"));
    ASSERT_EQ(channel->clients().size(), 1u);
    ASSERT_EQ(channel->engines().size(), 1u);
    EXPECT_EQ(channel->clients()[0]->clientType(), ZUVAutomatorClient::Borvel);
    EXPECT_EQ(channel->engines()[0]->clientType(), ZUVAutomatorClient::Engine);
    ASSERT_TRUE(channel->save());
    // The record had no name and is written with an empty name element, so the new type follows
    // directly after it.
    EXPECT_NE(saved().find("<uid>A</uid><name/><clientType>1</clientType>"), std::string::npos) << saved();
    channel->setChannelType(1);
    EXPECT_EQ(channel->clients()[0]->clientType(), ZUVAutomatorClient::Astrel);
    EXPECT_EQ(channel->engines()[0]->clientType(), ZUVAutomatorClient::Engine);
}

TEST_F(ChannelConfigTest, TheChannelThreadResendsTheScheduleForANewChannelType) {
    // The override replaces the real resend with a counter and counts a call just when it arrives
    // on the schedule thread, so a resend made directly on the caller's thread would not satisfy
    // the test. The counter is atomic because one thread raises it while the test thread reads it.
    struct Resending : ZUVAutomatorChannel {
        Resending(std::string path, ZUVAutomator *automator) : ZUVAutomatorChannel(std::move(path), automator) {}
        void scheduleResend() override { resentOnScheduleThread += isOnScheduleThread() ? 1 : 0; }
        std::atomic<int> resentOnScheduleThread{0};
    };
    // Declared before the channel, which holds its address, and therefore destroyed after it.
    ZUVAutomator automator;
    auto channel = std::shared_ptr<Resending>(new Resending(folder.file("R.zuvchannel"), &automator));
    channel->setChannelType(1); // no channel thread yet: nothing to resend
    channel->start();
    channel->setChannelType(0);
    // The setter returns before the other thread has necessarily run, so the count is polled. The
    // expected value of exactly 1 also covers the change made before start(), which must not leave
    // a second resend behind.
    EXPECT_TRUE(zuv::test::waitUntil([&] { return channel->resentOnScheduleThread == 1; }));
    // Done while the derived object and the automator are still complete, because the override
    // uses a member that is destroyed ahead of the base class part.
    channel->cleanUp();
}

// Builds a day in memory with a list, a video track of two plays and a graphic track, and exports
// it in both forms. The plain form copies the stored day file, while the CSV form is put together
// from the plays of the main video track.
TEST_F(ChannelConfigTest, ADayIsExportedAsItsStoredFileOrAsCSVLinesOfItsMainVideo) {
    // Called for its effect, not its result: the frame counts below assume 25 frames a second, so
    // 25 * 60 is one minute and 250 frames are the 00:00:10:00 expected in the CSV lines.
    ZUVProjectTimecode::fps25();
    std::filesystem::create_directories(bundle() + "/Schedule");
    auto channel = open("<channel><format>HD 1080i25</format></channel>");
    const ZUVProjectServer::Ptr &store = channel->project();
    const auto date = ZUVProjectTimecode::timecodeWithString("3.2.2026 00:00:00:00");
    const ZUVProjectNode::Ptr day = store->dayNodeForDate(*date, true);
    ASSERT_TRUE(day);
    auto list = ZUVProjectContainer::create();
    list->startTime()->takeValues(*ZUVProjectTimecode::timecodeWithString("3.2.2026 10:00:00:00"));
    list->duration()->takeValues(ZUVProjectTimecode::withFrames(25 * 60));
    auto video = ZUVProjectVideoTrack::create("v0");
    auto graphic = ZUVProjectGraphicTrack::create("g0");
    list->insertChildNode(video);
    list->insertChildNode(graphic);
    day->insertChildNode(list, nullptr, false);
    // The first name contains quotes, to show that both the name and the path are escaped in the
    // CSV. The test for an empty track gives the first play 10:00:00 and the second 10:00:10, the
    // moment at which the first ten seconds end.
    for (const char *name : {"say \"hi\"", "news"}) {
        auto play = ZUVProjectPlay::create();
        play->startTime()->takeValues(*ZUVProjectTimecode::timecodeWithString(video->childNodes().empty() ? "3.2.2026 10:00:00:00"
                                                                                                         : "3.2.2026 10:00:10:00"));
        play->setName(name);
        play->setResource(std::string("/media/") + name + ".mov", ZUVProjectResourceMovie);
        play->duration()->takeValues(ZUVProjectTimecode::withFrames(250));
        video->insertChildNode(play);
    }
    // This play must not appear in the CSV, since it lies on the graphic track.
    auto graphicPlay = ZUVProjectPlay::create();
    graphicPlay->setName("logo");
    graphic->insertChildNode(graphicPlay);
    // The plain export copies the day's file, so the day has to be written to disk before the
    // comparison below can find one.
    store->saveDirty(false);

    const std::string copied = folder.file("copy.xml");
    EXPECT_EQ(channel->savePlaylistForDate(*date, copied, false), ZUVAutomatorChannel::ExportDone);
    EXPECT_EQ(zuv::test::readFile(copied), zuv::test::readFile(*store->schedulePathForDate(*date)));
    EXPECT_EQ(channel->savePlaylistForDate(*date, folder.file("list.csv"), true), ZUVAutomatorChannel::ExportDone);
    const auto first = video->childNodes()[0]->startTime();
    const auto second = video->childNodes()[1]->startTime();
    // The CSV goes to a file with the extension txt even though csv was requested. A line holds
    // name, start, date, duration and path, has no comma after the last field, and ends with a
    // carriage return and line feed. The date is written month first, so 3.2.2026, the third of
    // February, becomes 02/03/2026.
    EXPECT_EQ(zuv::test::readFile(folder.file("list.txt")),
              "\"say \"\"hi\"\"\",\"" + first->description() + "\",\"02/03/2026\",\"00:00:10:00\",\"/media/say \"\"hi\"\".mov\"\r\n"
              "\"news\",\"" + second->description() + "\",\"02/03/2026\",\"00:00:10:00\",\"/media/news.mov\"\r\n");

    // Nothing stored for another day; a target that cannot be written.
    const auto other = ZUVProjectTimecode::timecodeWithString("4.2.2026 00:00:00:00");
    // These checks have to come before the day is created further down. The three results let a
    // caller tell a day with no content stored from a target that cannot be written, here because
    // its folder is missing.
    EXPECT_EQ(channel->savePlaylistForDate(*other, folder.file("none.xml"), false), ZUVAutomatorChannel::ExportNothingStored);
    EXPECT_EQ(channel->savePlaylistForDate(*other, folder.file("none.csv"), true), ZUVAutomatorChannel::ExportNothingStored);
    EXPECT_EQ(channel->savePlaylistForDate(*date, folder.file("missing/list.csv"), true), ZUVAutomatorChannel::ExportNotWritten);
    // An empty day gives an empty file.
    store->dayNodeForDate(*other, true);
    // The same date that just counted as not stored is now exported, because a day node exists for
    // it. The node is enough for the CSV form, without a save in between, and a day without plays
    // gives a file with no lines instead of an error.
    EXPECT_EQ(channel->savePlaylistForDate(*other, folder.file("empty.csv"), true), ZUVAutomatorChannel::ExportDone);
    EXPECT_EQ(zuv::test::readFile(folder.file("empty.txt")), "");
}
