// The channel's configuration document: reading every older layout, writing
// one fixed layout on the document last read, and saving it safely.
#include "server/ZUVAutomator.h"
#include "server/ZUVAutomatorChannel.h"
#include "server/ZUVAutomatorValues.h"
#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFileIO.h"
#include "model/ZUVPlaylistText.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectNode.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectTrack.h"
#include "platform/base/ZUVStringValues.h"
#include "platform/base/ZUVUserDefaults.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <string_view>
#include <unistd.h>

// The engines look for their channels' secrets where the server keeps the bundles.
static_assert(std::string_view(ZUVAutomator::kSettingsFolder) == ZUVChannelSecret::kChannelsFolder);

namespace {

// The suffix goes behind the full file name, so the previous document sits beside the current one.
// saveConfig overwrites it each time, which leaves one older version at most.
constexpr const char *kBackupSuffix = ".bak";

// Every element of the tree with one of the two names.
void forEachElementNamed(const zuv::XMLNodePtr &node, const char *a, const char *b,
                         const std::function<void(const zuv::XMLNodePtr &)> &visit) {
    // The walk starts below the given node, so the node itself is not visited. A callback runs
    // before the descent into its element, so it may replace that element's text without
    // disturbing the list being iterated here.
    for (const zuv::XMLNodePtr &child : node->children()) {
        if (!child->isElement()) continue;
        if (child->name() == a || child->name() == b) visit(child);
        forEachElementNamed(child, a, b, visit);
    }
}

// The copy has no tie to the document. updateConfig can then delete the original from the tree and
// add a copy of the held element without losing it. A missing element gives nullptr.
zuv::XMLNodePtr firstCopy(const zuv::XMLNode &root, const char *name) {
    zuv::XMLNodePtr found = root.firstElementForName(name);
    return found ? found->copy() : nullptr;
}

// No overwrite option is passed, so a file that already exists at the target ends the copy with an
// error. The error_code overload keeps the failure from throwing, and callers get its text through
// the optional error string.
bool copyFolder(const std::string &from, const std::string &to, std::string *error) {
    std::error_code failure;
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive, failure);
    if (failure && error) *error = failure.message();
    return !failure;
}

// The name keeps its extension: "/a/News.ext" gives "News.ext". backupPath relies on this to give
// the backup the same folder name as the bundle.
std::string bundleFolderName(const std::string &path) { return std::filesystem::path(path).filename().string(); }


} // namespace

// The plain settings: element, field and read default.
struct ZUVAutomatorChannel::SettingsTable {
    // A row ties an element name to a member pointer, so readSettings and settingText share one
    // table and a plain setting cannot be read under one name and written under another.
    struct Integer {
        const char *element;
        int32_t ZUVAutomatorChannel::*field;
        int32_t defaultValue;
    };
    struct Bool {
        const char *element;
        bool ZUVAutomatorChannel::*field;
        bool defaultValue;
    };
    // Text rows carry no default. A missing element leaves the optional unset, which stays
    // distinct from an element with empty text.
    struct Text {
        const char *element;
        std::optional<std::string> ZUVAutomatorChannel::*field;
    };
    // The order of the rows matters: readSettings goes through them by index and stops after the
    // first plainIntegers rows. A new setting with a plain default belongs before the last two
    // rows, with the count raised to match, and its name must also join writeOrder to be saved.
    static constexpr Integer integers[] = {
        {"channelType", &ZUVAutomatorChannel::channelType_, 0},
        {"tcpport", &ZUVAutomatorChannel::port_, 0},
        {"redundancyMode", &ZUVAutomatorChannel::redundancyMode_, 0},
        {"aspectRatio4to3in4to3", &ZUVAutomatorChannel::aspectRatio4to3in4to3_, 0},
        {"aspectRatio4to3in16to9", &ZUVAutomatorChannel::aspectRatio4to3in16to9_, 0},
        {"aspectRatio16to9in4to3", &ZUVAutomatorChannel::aspectRatio16to9in4to3_, 0},
        {"aspectRatio16to9in16to9", &ZUVAutomatorChannel::aspectRatio16to9in16to9_, 0},
        {"antiAliasedRendering", &ZUVAutomatorChannel::antiAliasedRendering_, 0},
        {"smpteColorCorrection", &ZUVAutomatorChannel::smpteColorCorrection_, 0},
        {"graphicEngine", &ZUVAutomatorChannel::graphicEngine_, 0},
        {"masterTimecodeOffset", &ZUVAutomatorChannel::frameOffset_, 0},
        {"maximumEngineResync", &ZUVAutomatorChannel::maximumEngineResync_, 5},
        {"liveInputIndex", &ZUVAutomatorChannel::liveInputIndex_, 1},
        {"workflowPort", &ZUVAutomatorChannel::workflowPort_, 0},
        {"restartEngineMasterDrift", &ZUVAutomatorChannel::restartEngineMasterDrift_, 5},
        {"restartEngineReconnects", &ZUVAutomatorChannel::restartEngineReconnects_, 3},
        // written only; read by their own rules
        {"liveInputConfiguration", &ZUVAutomatorChannel::liveInputConfiguration_, 0},
        {"timeModel", &ZUVAutomatorChannel::timeModel_, 0},
    };
    // Indexes 0 to 15 are read in the loop. liveInputConfiguration and timeModel, at 16 and 17,
    // are there for settingText alone.
    static constexpr size_t plainIntegers = 16; // the rows read through the table
    // Several of these default to true, so a document that lacks the element switches the feature
    // on. The next save then writes the value out explicitly.
    static constexpr Bool bools[] = {
        {"checkPlaylistDurations", &ZUVAutomatorChannel::checkPlaylistDurations_, false},
        {"lowLatencyPlayout", &ZUVAutomatorChannel::lowLatencyPlayout_, true},
        {"interlacedAwareScaling", &ZUVAutomatorChannel::interlacedAwareScaling_, true},
        {"resyncEngines", &ZUVAutomatorChannel::resyncEngines_, true},
        {"onlyRegisteredClients", &ZUVAutomatorChannel::onlyRegisteredClients_, false},
        {"failoverEnabled", &ZUVAutomatorChannel::failoverEnabled_, false},
        {"restEnabled", &ZUVAutomatorChannel::restEnabled_, false},
        {"verboseWorkflowLogging", &ZUVAutomatorChannel::verboseWorkflowLogging_, false},
        {"isOffline", &ZUVAutomatorChannel::isOffline_, false},
    };
    // "format" has a row so that settingText can write it, but readSettings skips it. readFormat
    // takes it instead, because a missing format has to be derived from the frame rate.
    static constexpr Text texts[] = {
        {"watchFolder", &ZUVAutomatorChannel::watchFolder_},
        {"watchFolderBackup", &ZUVAutomatorChannel::watchFolderBackup_},
        {"backupFolder", &ZUVAutomatorChannel::backupFolder_},
        {"defaultGapPlaylist", &ZUVAutomatorChannel::defaultGapPlaylistPath_},
        {"customScript", &ZUVAutomatorChannel::customScriptPath_},
        {"format", &ZUVAutomatorChannel::format_},
    };
    // The order in which a save replaces the settings.
    static constexpr const char *writeOrder[] = {
        "format", "channelType", "tcpport", "timeModel", "liveInputConfiguration", "liveInputIndex",
        "masterTimecodeOffset", "aspectRatio4to3in4to3", "aspectRatio4to3in16to9", "aspectRatio16to9in4to3",
        "aspectRatio16to9in16to9", "graphicEngine", "uid", "watchFolder", "watchFolderBackup", "backupFolder",
        "defaultGapPlaylist", "customScript", "redundancyMode", "blockTimecode", "checkPlaylistDurations",
        "maximumEngineResync", "resyncEngines", "onlyRegisteredClients", "isOffline", "lowLatencyPlayout",
        "interlacedAwareScaling", "antiAliasedRendering", "smpteColorCorrection", "failoverEnabled", "restEnabled",
        "workflowPort", "verboseWorkflowLogging", "restartEngineReconnects", "restartEngineMasterDrift"};
    // Children of the root that a save writes anew.
    static constexpr const char *rewritten[] = {
        "frameRate", "engine", "track", "user", "users", "clients", "events", "channelUser", "floatingSlaveEngine",
        "repositories", "asRunLog", "mos", "liveSDIInput", "defaultOutput", "eas", "workflows", "defaultGapMovie",
        "decode", "avfInProcess"};
};

// Turns the current value of a field into the text a save writes. The tables are searched in turn
// by element name, and nullopt means either an unset text or a name that no table knows.
std::optional<std::string> ZUVAutomatorChannel::settingText(const std::string &element) const {
    for (const auto &row : SettingsTable::integers)
        if (element == row.element) return std::to_string(this->*row.field);
    for (const auto &row : SettingsTable::bools)
        if (element == row.element) return zuvautomator::textFromBool(this->*row.field);
    for (const auto &row : SettingsTable::texts)
        if (element == row.element) return this->*row.field;
    // uid_ is a plain string and so fits no Text row, whose fields are optional strings. It is
    // answered here by name.
    if (element == "uid") return uid_;
    return std::nullopt;
}

// ---- reading -------------------------------------------------------------------------------

ZUVAutomatorChannel::Ptr ZUVAutomatorChannel::initWithXML(const std::string &configPath,
                                                          std::vector<ZUVAutomatorLegacyClient::Ptr> *legacyClients,
                                                          const std::vector<ZUVAutomatorUser::Ptr> *legacyUsers,
                                                          const zuv::XMLNodePtr &legacyMOS) {
    // An unreadable file and one that does not parse end the same way, with nullptr and no channel
    // made.
    const std::optional<std::string> bytes = zuv::readFileBytes(configPath);
    zuv::XMLNodePtr root = bytes ? zuv::parseXML(*bytes) : nullptr;
    if (!root) return nullptr;
    Ptr channel(new ZUVAutomatorChannel("", nullptr));
    // The document must be in place before readSettings runs. That method rewrites engine
    // references through config_ and then reads the tracks from root, which works because both are
    // the same tree.
    channel->config_ = root;
    channel->readSettings(*root, legacyClients, legacyUsers, legacyMOS);
    return channel;
}

void ZUVAutomatorChannel::readSettings(const zuv::XMLNode &root, std::vector<ZUVAutomatorLegacyClient::Ptr> *legacyClients,
                                       const std::vector<ZUVAutomatorUser::Ptr> *legacyUsers,
                                       const zuv::XMLNodePtr &legacyMOS) {
    using namespace zuvautomator;
    // This loop comes first because later steps depend on its results: channelType_ decides the
    // decode default, and redundancyMode_ may be replaced once the tracks are known.
    for (size_t i = 0; i < SettingsTable::plainIntegers; i++) {
        const auto &row = SettingsTable::integers[i];
        this->*row.field = int32_t(integerSetting(root, row.element, row.defaultValue));
    }
    for (const auto &row : SettingsTable::bools) this->*row.field = boolSetting(root, row.element, row.defaultValue);
    for (const auto &row : SettingsTable::texts)
        if (std::string(row.element) != "format") this->*row.field = root.textFromSingleChildElementWithName(row.element);
    // The optional is kept beside uid_ so that a missing element can be told from an empty one. A
    // missing one alone brings a new uid and the default backup folder further down.
    const std::optional<std::string> uid = root.textFromSingleChildElementWithName("uid");
    uid_ = uid.value_or("");
    // The gap playlist is read through its setter; an unreadable file keeps the path as configured.
    if (defaultGapPlaylistPath_) placeholders_.setDefaultGapPlaylistPath(defaultGapPlaylistPath_);

    // A present avfInProcess element decides. Without it the channel type does: type 0 passes true
    // and type 1 passes false, so channelType_ must already have been read.
    decodeStrategies_.readDecodeTable(root, root.textFromSingleChildElementWithName("avfInProcess")
                                                ? zuvautomator::boolSetting(root, "avfInProcess", false)
                                                : channelType_ == 0);

    // Live input, from the older elements when the current one is missing.
    if (root.textFromSingleChildElementWithName("liveInputConfiguration")) {
        liveInputConfiguration_ = int32_t(integerSetting(root, "liveInputConfiguration", 0));
    } else {
        liveInputConfiguration_ = 0;
        // In the older layout liveSDIInput switches the input on and defaultOutput selects it:
        // output 1 gives configuration 2, output 0 gives 1, and another number gives 0. With
        // neither element present the defaults are true and 0, so the result is 1.
        if (boolSetting(root, "liveSDIInput", true)) {
            const int64_t output = integerSetting(root, "defaultOutput", 0);
            liveInputConfiguration_ = output == 1 ? 2 : output == 0 ? 1 : 0;
        }
        // This replaces the colour correction the table loop read, and it depends on the live
        // input just derived. It must therefore follow both.
        validateSMPTEColorCorrection();
    }

    // A document without a uid gets one now, and the next save writes it, so this branch is taken
    // once for a document that is saved. The backup folder from the user defaults replaces the one
    // in the document only when backups are enabled and the path is not empty.
    if (!uid) {
        uid_ = ZUVProjectNode::generateUUID();
        const zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
        if (defaults.boolean("backupEnabled")) {
            const std::string folder = defaults.string("backupPath");
            if (!folder.empty()) backupFolder_ = folder;
        }
    }

    // Engines of the older layout: their records join the server's legacy
    // list and their uids replace their older keys in "master" and "slave".
    for (const zuv::XMLNodePtr &element : root.elementsForName("engine")) {
        // The cast is not checked at run time, so it holds only as long as engineFromXML returns
        // an engine record for an "engine" element.
        auto engine = std::static_pointer_cast<ZUVAutomatorLegacyEngine>(ZUVAutomatorLegacyClient::engineFromXML(*element));
        if (legacyClients) legacyClients->push_back(engine);
        const std::string key = engine->legacyKey();
        // References are searched at every depth of the document and must match the older key
        // exactly. This has to happen before the track loop, which then finds uids where the keys
        // stood.
        forEachElementNamed(config_, "master", "slave", [&](const zuv::XMLNodePtr &reference) {
            if (reference->stringValue() == key) reference->setStringValue(engine->uid);
        });
    }

    readUsers(root, legacyUsers);
    readClients(root);
    tracks_.clear();
    repositories_.clear(); // before the tracks: older engines named by a track bring their folders
    // The tracks' engines: the older layout's engine records become engines as they are named.
    legacyClients_ = legacyClients;
    // The results of engineWithUID are not used here. The calls are made for their effect, turning
    // the records that the tracks name into engines, and they need legacyClients_ to be set while
    // they run.
    for (const zuv::XMLNodePtr &element : root.elementsForName("track")) {
        const ZUVAutomatorTrack::Ptr track = ZUVAutomatorTrack::initWithXML(*element);
        tracks_.push_back(track);
        engineWithUID(track->masterUID());
        engineWithUID(track->slaveUID());
    }
    // The list belongs to the caller and is only borrowed, so the member is cleared once the
    // tracks are done and no dangling pointer stays behind. The upgrade that follows gets the list
    // as an argument.
    legacyClients_ = nullptr;
    upgradeLegacyClients(legacyClients);

    // The older floatingSlaveEngine element overrides redundancyMode: true gives 2, false gives 1
    // if some track names a slave, and 0 otherwise. It needs the tracks, so it cannot move up to
    // the table loop.
    if (root.textFromSingleChildElementWithName("floatingSlaveEngine")) {
        bool anySlave = false;
        for (const ZUVAutomatorTrack::Ptr &track : tracks_) anySlave = anySlave || track->slaveUID().has_value();
        redundancyMode_ = boolSetting(root, "floatingSlaveEngine", false) ? 2 : anySlave ? 1 : 0;
    }

    readRepositories(root);
    // Events, the as-run log and the gap movie are kept as XML elements. events() and asRunLog()
    // decode them on request, and updateConfig puts copies of them back.
    events_ = firstCopy(root, "events");
    asRunLog_ = firstCopy(root, "asRunLog");
    // MOS settings handed in by the caller win over the channel's own "mos" element, which is
    // looked at only when there are none.
    scripts_.setMOS(ZUVAutomatorMOS::initWithXML(legacyMOS ? legacyMOS : firstCopy(root, "mos")));
    eas_.readEAS(firstCopy(root, "eas"));
    // A channel of a bundle runs its workflows; a document read on its own carries them over.
    if (path_.empty())
        workflows_.carryWorkflowsElement(firstCopy(root, "workflows"));
    else
        workflows_.restoreWorkflows(root);
    defaultGapMovie_ = firstCopy(root, "defaultGapMovie");
    blockTimecode_ = firstCopy(root, "blockTimecode");
    timeModel_ = int32_t(integerSetting(root, "timeModel", 0));
    // Kept as text without a default, so that a document which never had the element does not gain
    // one on saving.
    scheduleLookAhead_ = root.textFromSingleChildElementWithName("scheduleLookahead");
}

void ZUVAutomatorChannel::readUsers(const zuv::XMLNode &root, const std::vector<ZUVAutomatorUser::Ptr> *legacyUsers) {
    // Three layouts are accepted and their users appended in this order: "user" elements directly
    // under the root, "channelUser" references, and "user" elements inside "users". A save writes
    // the last form only.
    users_.clear();
    for (const zuv::XMLNodePtr &element : root.elementsForName("user")) users_.push_back(ZUVAutomatorUser::initWithXML(*element));
    for (const zuv::XMLNodePtr &element : root.elementsForName("channelUser")) {
        const std::string uid = element->textFromSingleChildElementWithName("userUID", "");
        if (!legacyUsers) continue;
        for (const ZUVAutomatorUser::Ptr &user : *legacyUsers)
            if (user->uid() == uid) {
                // A channelUser element holds a uid and this channel's rights. The rights go on a
                // copy, because the same user in the caller's list may have other rights
                // elsewhere. A uid that matches no user adds nothing, and a missing rights element
                // counts as 0.
                ZUVAutomatorUser::Ptr assigned = user->copy();
                assigned->setRights(int32_t(zuvautomator::integerSetting(*element, "rights", 0)));
                users_.push_back(assigned);
                break;
            }
    }
    for (const zuv::XMLNodePtr &users : root.elementsForName("users"))
        for (const zuv::XMLNodePtr &element : users->elementsForName("user"))
            users_.push_back(ZUVAutomatorUser::initWithXML(*element));
}

// Appended after the playlist folders an older client record gave the channel.
void ZUVAutomatorChannel::readRepositories(const zuv::XMLNode &root) {
    const zuv::XMLNodePtr folders = root.firstElementForName("repositories");
    if (!folders) return;
    // Reading type by type groups the folders by type, with document order kept inside each type.
    // tagNames() must therefore hold an entry for every value below TypeCount.
    for (int32_t type = 0; type < ZUVAutomatorRepository::TypeCount; type++)
        for (const zuv::XMLNodePtr &element : folders->elementsForName(ZUVAutomatorRepository::tagNames()[type]))
            repositories_.push_back(ZUVAutomatorRepository::repositoryWithType(type, element->stringValue()));
}

void ZUVAutomatorChannel::readFormat(const zuv::XMLNode &root) {
    // A format in the document is taken as it stands. Otherwise one is looked up from the older
    // frameRate element, with 0 passed if that is missing too, and requiresFormat_ records that
    // the format was derived, not configured.
    format_ = root.textFromSingleChildElementWithName("format");
    if (format_) return;
    format_ = ZUVAutomator::formatForFrameRate(int32_t(zuvautomator::integerSetting(root, "frameRate", 0)));
    requiresFormat_ = true;
}

// ---- repositories and decode strategies -------------------------------------------------------

void ZUVAutomatorChannel::upgradeLegacyRepositories(const std::vector<ZUVAutomatorLegacyRepository> &legacy,
                                                    std::vector<ZUVAutomatorRepository::Ptr> &target, int32_t type,
                                                    bool addToChannel) {
    for (const ZUVAutomatorLegacyRepository &folder : legacy) {
        // A record without a channel applies to every channel. One that names a channel is taken
        // only when it names this uid, so uid_ must be settled before this runs.
        if (folder.channel && *folder.channel != uid_) continue;
        // A folder counts as held when both type and path match, so one path may still serve as a
        // video and as an audio folder. With addToChannel set, a folder listed twice is added
        // once, since the second round finds the first.
        bool held = false;
        for (const ZUVAutomatorRepository::Ptr &repository : repositories_)
            held = held || (repository->type() == type && repository->path() == folder.folder);
        if (held) continue;
        ZUVAutomatorRepository::Ptr repository = ZUVAutomatorRepository::repositoryWithType(type, folder.folder);
        if (!repository) continue;
        // Without addToChannel the channel's own list stays unchanged, and the caller decides what
        // becomes of the folders collected in target.
        if (!addToChannel) {
            target.push_back(repository);
            continue;
        }
        std::lock_guard guard(repositoriesMutex_);
        repositories_.push_back(repository);
    }
}

// Returns a copy of the list, so a caller can go through it without holding the mutex while
// another thread adds a folder. The repository objects themselves are shared, not copied.
std::vector<ZUVAutomatorRepository::Ptr> ZUVAutomatorChannel::repositoryList() const {
    std::lock_guard guard(repositoriesMutex_);
    return repositories_;
}

std::vector<std::string> ZUVAutomatorChannel::missingRepositoryFolders() const {
    std::vector<std::string> missing;
    // Working on the snapshot keeps the disk checks outside the lock, where a slow volume would
    // hold up other users of the list. A path held under two types is reported once.
    for (const ZUVAutomatorRepository::Ptr &repository : repositoryList())
        if (!repository->folderExists() && std::find(missing.begin(), missing.end(), repository->path()) == missing.end())
            missing.push_back(repository->path());
    return missing;
}

void ZUVAutomatorChannel::sortRepositoriesByType(std::vector<ZUVAutomatorRepository::Ptr> &repositories) {
    // The sort must be stable: folders of one type keep the order in which they were added.
    std::stable_sort(repositories.begin(), repositories.end(),
                     [](const ZUVAutomatorRepository::Ptr &a, const ZUVAutomatorRepository::Ptr &b) {
                         return a->type() < b->type();
                     });
}

void ZUVAutomatorChannel::addRepository(const ZUVAutomatorRepository::Ptr &repository) {
    if (!repository) return;
    // Adding and sorting happen under one lock, so repositoryList() cannot return a list with the
    // new folder still out of place.
    std::lock_guard guard(repositoriesMutex_);
    repositories_.push_back(repository);
    sortRepositoriesByType(repositories_);
}

void ZUVAutomatorChannel::updatedRepositoryFolder() {
    std::vector<ZUVAutomatorEngine::Ptr> engines;
    {
        // The engines are copied under the lock and told to quit after it is released.
        // quitWithRestart is thus free to take its time, or to need the same mutex, without
        // blocking the channel.
        std::lock_guard guard(enginesMutex_);
        engines = engines_;
    }
    for (const ZUVAutomatorEngine::Ptr &engine : engines) engine->quitWithRestart(true);
}

// ---- consistency rules and export helpers ------------------------------------------------------

bool ZUVAutomatorChannel::isFormatUHDor4K(const std::string &format) {
    // The test looks at the start of the text and is case-sensitive: "UHD50" passes, "HD50" and
    // "uhd50" do not.
    return format.starts_with("UHD") || format.starts_with("4K");
}

void ZUVAutomatorChannel::validateSMPTEColorCorrection() {
    // "SD" may stand anywhere in the format. A channel with no format yet counts as not SD.
    const bool sd = format_ && format_->find("SD") != std::string::npos;
    const int32_t live = liveInputConfiguration_;
    // The correction is 2 for live inputs 0, 3 and 4 unless the format is SD, and 0 otherwise. So
    // input 3 gives 2, the same input with an SD format gives 0, and input 1 gives 0 with either.
    smpteColorCorrection_ = (live == 0 || live == 3 || live == 4) && !sd ? 2 : 0;
}

std::string ZUVAutomatorChannel::csvFieldForString(const std::string &text, bool withComma) {
    return ZUVPlaylistText::csvFieldForString(text, withComma);
}

// ---- writing -----------------------------------------------------------------------------------

zuv::XMLNodePtr ZUVAutomatorChannel::updateConfig() {
    // The document last read is edited in place, so elements that this class does not know survive
    // a save. The caller gets that same tree, not a copy; offlineChannelAtPath makes its own copy
    // before changing it.
    if (!config_) return nullptr;
    zuv::XMLNode &root = *config_;
    for (const char *element : SettingsTable::writeOrder) {
        // blockTimecode is a whole element, not a text, so it cannot pass through settingText. The
        // old one is removed in every case, which is how a block ended by endActiveInfiniteLive
        // disappears from the document.
        if (std::string(element) == "blockTimecode") {
            root.removeChildElementsWithName(element);
            if (blockTimecode_) root.addChild(blockTimecode_->copy());
            continue;
        }
        root.replaceSingleChildElementWithName(element, settingText(element));
    }
    if (scheduleLookAhead_) root.replaceSingleChildElementWithName("scheduleLookahead", scheduleLookAhead_);

    // The removal must come before the additions below, or every save would add a second set of
    // tracks, users and clients. It also drops older elements such as frameRate, engine and
    // floatingSlaveEngine, whose values readSettings has already carried into the current fields.
    for (const char *element : SettingsTable::rewritten) root.removeChildElementsWithName(element);

    for (const ZUVAutomatorTrack::Ptr &track : tracks_) root.addChild(track->encodeToXML());
    zuv::XMLNodePtr users = zuv::XMLNode::element("users");
    for (const ZUVAutomatorUser::Ptr &user : users_) users->addChild(user->encodeToXML());
    root.addChild(users);
    root.addChild(encodeClientsToXML());
    zuv::XMLNodePtr folders = zuv::XMLNode::element("repositories");
    for (const ZUVAutomatorRepository::Ptr &repository : repositories_) folders->addChild(repository->encodeToRepositoriesXML());
    root.addChild(folders);
    // The mutex covers events_, asRunLog_ and defaultGapMovie_, which their setters may swap from
    // another thread. Copies go into the tree, so the held elements stay untouched when the next
    // save clears the document.
    std::unique_lock documents(documentsMutex_);
    root.addChild(events_ ? events_->copy() : zuv::XMLNode::element("events"));
    if (asRunLog_) root.addChild(asRunLog_->copy());
    // The gap movie is copied while the lock is held but added further down, after the workflows.
    // This keeps its place in the document without holding the mutex while MOS, EAS and workflows
    // are encoded.
    const zuv::XMLNodePtr gapMovie = defaultGapMovie_ ? defaultGapMovie_->copy() : nullptr;
    documents.unlock();
    if (const ZUVAutomatorMOS::Ptr &mos = scripts_.mos()) root.addChild(mos->encodeToXML());
    if (eas_.easServer()) root.addChild(eas_.encodeEASToXML());
    root.addChild(workflows_.encodeWorkflowsToXML());
    if (gapMovie) root.addChild(gapMovie);
    root.addChild(decodeStrategies_.encodeDecodeStrategiesToXML());
    return config_;
}

// The document holds password digests: it and its previous version are
// readable by their owner only.
bool ZUVAutomatorChannel::saveConfig() {
    // A stopping channel lets go of its paths: what it wrote before stays as it was.
    if (mode_ >= ModeStopping) return false;
    if (!updateConfig()) return true; // an unreadable document is never overwritten
    const std::string file = path_ + "/" + kConfigFileName;
    const std::string backup = file + kBackupSuffix;
    std::string error;
    // The old file has to be read before it is replaced. A first save finds none and keeps no
    // backup. If the backup cannot be written, that is logged and the save goes on.
    if (const std::optional<std::string> previous = zuv::readFileBytes(file)) {
        if (!zuv::replacePrivateFileContents(backup, *previous, &error))
            ZUVCSLogLevel(kZUVLogError, "Could not keep the previous configuration of channel %s: %s", name().c_str(),
                          error.c_str());
    }
    // The text is made once and used for both the bundle and its backup folder, so the two
    // documents hold the same bytes.
    const std::string bytes = zuv::XMLDocumentString(*config_);
    // A failure here returns before the backup folder is touched, so the backup keeps the last
    // document that was saved successfully.
    if (!zuv::replacePrivateFileContents(file, bytes, &error)) {
        ZUVCSLogLevel(kZUVLogError, "Could not save the configuration of channel %s: %s", name().c_str(), error.c_str());
        return false;
    }
    // This backup is a folder, a second bundle under the configured backup path, not the ".bak"
    // file above. Its first save copies the whole bundle, and later ones replace only the
    // configuration. Its failures are logged but do not make the save fail, since the channel's
    // own file is already written.
    if (const std::optional<std::string> backup = backupPath()) {
        if (!std::filesystem::exists(*backup) && !copyFolder(path_, *backup, &error)) {
            ZUVCSLogLevel(kZUVLogError, "Error creating backup channel: %s", error.c_str());
            return true;
        }
        // Copying the bundle brings its lock file along, and the backup must not keep it. The
        // result is ignored because in later saves there is usually nothing to remove.
        std::remove((*backup + "/" + kLockFileName).c_str());
        const std::string backupFile = *backup + "/" + kConfigFileName;
        if (!zuv::replacePrivateFileContents(backupFile, bytes, &error))
            ZUVCSLogLevel(kZUVLogError, "Could not save the backup configuration of channel %s: %s", name().c_str(),
                          error.c_str());
    }
    return true;
}

// ---- new channels ------------------------------------------------------------------------------

// ---- the MOS folder's resources -----------------------------------------------------------------------

std::string ZUVAutomatorChannel::mosResourcesFolder() {
    return zuv::Bundle::main()->resourcePath() + "/" + ZUVAutomatorMOS::kFolderName;
}

void ZUVAutomatorChannel::checkUpdatedMOSResourceFrom(const std::string &source, const std::string &destination,
                                                      const std::string &resource, bool noUpdates) const {
    namespace fs = std::filesystem;
    const std::string from = source + "/" + resource, to = destination + "/" + resource;
    std::error_code error;
    // A resource the program does not bring (the gateway's own archive) is not refreshed.
    if (!fs::exists(from, error)) return;
    // symlink_status does not follow links, so a link whose target is gone counts as present and
    // is not treated as a missing resource. A resource that is really absent is copied even when
    // noUpdates is set.
    if (!fs::exists(fs::symlink_status(to, error))) {
        if (!fs::copy_file(from, to, error))
            ZUVCSLogLevel(kZUVLogError, "Could not update MOS resource %s with error: %s", resource.c_str(),
                          error.message().c_str());
        return;
    }
    if (noUpdates) return;
    // Size is the only sign of a change: a resource with another byte count is replaced, and one
    // with the same count is left alone without its content being read.
    const std::uintmax_t sourceSize = fs::file_size(from, error);
    if (error) {
        ZUVCSLogLevel(kZUVLogError, "Could not read attributes for MOS resource %s with error: %s", resource.c_str(),
                      error.message().c_str());
        return;
    }
    const std::uintmax_t destinationSize = fs::file_size(to, error);
    if (error) {
        ZUVCSLogLevel(kZUVLogError, "Could not read size for MOS resource %s", resource.c_str());
        return;
    }
    if (sourceSize == destinationSize) return;
    // copy_file refuses to write over an existing file, so the old one must go first. If the copy
    // then fails, the next run finds the resource missing and copies it through the branch above.
    if (!fs::remove(to, error)) {
        ZUVCSLogLevel(kZUVLogError, "Could not delete MOS resource %s with error: %s", resource.c_str(),
                      error.message().c_str());
        return;
    }
    if (!fs::copy_file(from, to, error))
        ZUVCSLogLevel(kZUVLogError, "Could not update MOS resource %s with error: %s", resource.c_str(),
                      error.message().c_str());
}

void ZUVAutomatorChannel::updateMOSResources() const {
    const std::string source = mosResourcesFolder(), folder = path_ + "/" + ZUVAutomatorMOS::kFolderName;
    std::error_code error;
    // In a bundle that already has the folder, the script is refreshed whenever its size differs,
    // while the archive is only supplied if it is missing. A bundle without the folder gets all of
    // it, provided the program brings one.
    if (std::filesystem::is_directory(folder, error)) {
        checkUpdatedMOSResourceFrom(source, folder, ZUVAutomatorMOS::kScriptName, false);
        checkUpdatedMOSResourceFrom(source, folder, ZUVAutomatorMOS::kArchiveName, true);
        return;
    }
    if (!std::filesystem::is_directory(source, error)) return;
    std::string failure;
    if (!copyFolder(source, folder, &failure))
        ZUVCSLogLevel(kZUVLogError, "Could not copy the MOS resources into %s: %s", folder.c_str(), failure.c_str());
}

std::string ZUVAutomatorChannel::templatePath() { return zuv::Bundle::main()->pathForResource("Channel", "xml"); }

std::optional<std::string> ZUVAutomatorChannel::createNewChannelAtPath(const std::string &path,
                                                                       const NewChannelAttributes &attributes,
                                                                       std::string *error, const std::string &templateFile) {
    namespace fs = std::filesystem;
    std::string free = path;
    const fs::path wanted(path);
    // A taken name gets a number from 2 up: "News.ext", "News (2).ext", "News (3).ext". Each try
    // is built from the wanted path, not from the last try, so the numbers do not pile up. A
    // dangling link also counts as taken.
    for (int number = 2; fs::exists(fs::symlink_status(free)); number++)
        free = (wanted.parent_path() / (wanted.stem().string() + " (" + std::to_string(number) + ")" +
                                        wanted.extension().string()))
                   .string();
    std::error_code failure;
    // The empty entry makes the bundle folder itself, with any missing parents. The comma leaves
    // the decision to the error code, because create_directories also returns false when the
    // folder was already there.
    for (const char *folder : {"", "/Events", "/Schedule"})
        if (fs::create_directories(free + folder, failure), failure) {
            if (error) *error = free + folder + ": " + failure.message();
            return std::nullopt;
        }
    Ptr channel = initWithXML(templateFile, nullptr, nullptr, nullptr);
    if (!channel) {
        if (error) *error = "the channel template " + templateFile + " cannot be read";
        return std::nullopt;
    }
    if (attributes.channelType) channel->channelType_ = *attributes.channelType;
    // The live input follows the channel type, whatever the template says: type 1 gives
    // configuration 2, other types give 1. The type must therefore be set first.
    channel->liveInputConfiguration_ = channel->channelType_ == 1 ? 2 : 1;
    // The table points at the optional attributes, so a folder the caller did not ask for is
    // skipped and the template's own repositories stay as they were read.
    const std::pair<const std::optional<std::string> *, int32_t> folders[] = {
        {&attributes.videoRepository, ZUVAutomatorRepository::Video},
        {&attributes.graphicRepository, ZUVAutomatorRepository::Graphic},
        {&attributes.playlistRepository, ZUVAutomatorRepository::Playlist},
        {&attributes.audioRepository, ZUVAutomatorRepository::Audio},
        {&attributes.workflowRepository, ZUVAutomatorRepository::Workflow}};
    for (const auto &[folder, type] : folders) {
        if (!*folder) continue;
        // A path that starts with a slash is used as given and is not created here. Only plain
        // names lead to a new folder.
        std::string path = **folder;
        if (!path.starts_with('/')) {
            // A plain name: the folder of that name inside the bundle, made with it.
            if (path.empty() || path == "." || path == ".." || path.find('/') != std::string::npos) {
                // An empty name and "." would mean the bundle itself, and ".." its parent. A name
                // with a slash, such as "a/b", is refused as well, so the new folder lies directly
                // inside the bundle.
                if (error) *error = "\"" + path + "\" is no folder name";
                return std::nullopt;
            }
            // The name is joined to the bundle path that was actually chosen, so "Clips" in a
            // bundle renamed to "News (2).ext" ends up in that bundle and not in the one that
            // already had the name.
            path = free + "/" + path;
            if (fs::create_directories(path, failure), failure) {
                if (error) *error = path + ": " + failure.message();
                return std::nullopt;
            }
        }
        channel->repositories_.push_back(ZUVAutomatorRepository::repositoryWithType(type, path));
    }
    if (attributes.defaultUser) channel->users_.push_back(attributes.defaultUser);
    if (attributes.masterIP) {
        // Without a master address the channel starts with no engine from here. The third argument
        // joins host and port, so host "studio" with port 7000 gives "studio:7000".
        ZUVAutomatorEngine::Ptr engine =
            ZUVAutomatorEngine::initWithHostName(*attributes.masterIP, uint32_t(attributes.masterPort),
                                                 *attributes.masterIP + ":" + std::to_string(attributes.masterPort),
                                                 ZUVAutomatorClient::Engine);
        engine->setVideoDevice(attributes.masterDevice);
        channel->addClient(engine);
        // The format has to be set before validateEngineBuffer, which does nothing while format_
        // is empty and would leave a UHD or 4K engine with its larger buffer.
        if (attributes.format) channel->format_ = attributes.format;
        channel->validateEngineBuffer();
        for (const ZUVAutomatorTrack::Ptr &track : channel->tracks_) track->setMasterUID(engine->uid());
    }
    zuv::XMLNodePtr document = channel->updateConfig();
    // The format is written again because format_ is set above only when there is a master. This
    // way the requested format reaches the document without one too.
    document->replaceSingleChildElementWithName("format", attributes.format);
    const std::string file = free + "/" + kConfigFileName;
    if (!zuv::replacePrivateFileContents(file, zuv::XMLDocumentString(*document), error)) return std::nullopt;
    // The secret the channel's engines obey, made with the bundle.
    if (!ZUVChannelSecret::bundleSecret(free, error)) return std::nullopt;
    // The caller must use the returned path, since it differs from the requested one when that
    // name was taken.
    return free;
}

// ---- backups, renaming, copies -------------------------------------------------------------------


void ZUVAutomatorChannel::setBackupPath(const std::optional<std::string> &folder) { backupFolder_ = folder; }

std::optional<std::string> ZUVAutomatorChannel::backupPath() const {
    // Both a backup folder and a bundle path are needed. With folder "/Backup" and bundle
    // "/c/News.ext" the result is "/Backup/News.ext", so the backup's place changes whenever the
    // bundle is renamed.
    if (!backupFolder_ || path_.empty()) return std::nullopt;
    return *backupFolder_ + "/" + bundleFolderName(path_);
}

bool ZUVAutomatorChannel::renameAs(const std::string &name) {
    namespace fs = std::filesystem;
    // Renames one bundle inside its own parent folder and updates the given path only on success.
    // The name comes without an extension, which is added here. An existing target, even a
    // dangling link, is refused, so no other bundle is replaced.
    const auto moved = [&name](std::string &bundle) {
        const std::string target = (fs::path(bundle).parent_path() / (name + "." + ZUVAutomator::kChannelExtension)).string();
        std::error_code failure;
        if (fs::exists(fs::symlink_status(target)) || (fs::rename(bundle, target, failure), failure)) return false;
        bundle = target;
        return true;
    };
    // This must be worked out before the move: backupPath() depends on path_, which the first call
    // of moved changes, and afterwards it would name a backup that does not exist yet.
    const std::optional<std::string> oldBackup = backupPath();
    if (!moved(path_)) return false;
    if (oldBackup && fs::exists(*oldBackup)) {
        std::string backup = *oldBackup;
        if (!moved(backup)) return false;
    }
    // The delegate is cleared before the stop, so the old service cannot call back into the
    // channel while it ends. broadcast() follows only if a service was running.
    if (const ZUVNetworkServer::Ptr service = takeNetService()) {
        service->setDelegate(nullptr);
        service->stop();
        broadcast();
    }
    return true;
}

bool ZUVAutomatorChannel::saveAs(const std::string &path) {
    std::string error;
    if (!copyFolder(path_, path, &error)) {
        ZUVCSLogLevel(kZUVLogError, "%s", error.c_str());
        return false;
    }
    // The lock file that came with the copy is removed before lockBundle is called. Done later,
    // this would delete the lock file of the bundle now in use.
    std::remove((path + "/" + kLockFileName).c_str());
    // From here on the channel belongs to the new folder. The path must change before locking and
    // saving, because saveConfig builds its file names from it.
    path_ = path;
    // the lock goes with the bundle the channel now writes
    if (lockFd_ >= 0) ::close(lockFd_);
    lockBundle(nullptr);
    return save();
}

ZUVAutomatorChannel::Ptr ZUVAutomatorChannel::offlineChannelAtPath(const std::string &path, std::string *error) {
    if (std::filesystem::exists(std::filesystem::symlink_status(path))) return nullptr;
    if (!copyFolder(path_, path, error)) return nullptr;
    std::remove((path + "/" + kLockFileName).c_str());
    if (!updateConfig()) return nullptr;
    // The changes below go into a copy, so the running channel keeps its engines, uid and port in
    // config_. updateConfig has just brought that document up to date, so unsaved settings reach
    // the offline channel too.
    zuv::XMLNodePtr document = config_->copy();
    for (const zuv::XMLNodePtr &clients : document->elementsForName("clients"))
        for (const zuv::XMLNodePtr &client : clients->elementsForName("client"))
            if (client->textFromSingleChildElementWithName("clientType") == "0") client->removeFromParent();
    // The tracks lose their master and slave references together with the clients taken out above,
    // so the copy is not tied to this channel's engines.
    for (const zuv::XMLNodePtr &track : document->elementsForName("track")) {
        track->removeChildElementsWithName("master");
        track->removeChildElementsWithName("slave");
    }
    // The copy needs a port of its own beside the channel it came from. Without an automator to
    // ask, the first channel port is used.
    document->replaceSingleChildElementWithName(
        "tcpport", std::to_string(automator_ ? automator_->nextAvailableChannelPort() : ZUVAutomator::kFirstChannelPort));
    // A uid of its own keeps the copy apart from this channel wherever records are matched by uid,
    // as upgradeLegacyRepositories does.
    document->replaceSingleChildElementWithName("uid", ZUVProjectNode::generateUUID());
    document->replaceSingleChildElementWithName("isOffline", std::string("T"));
    document->replaceSingleChildElementWithName("workflowPort", std::string("0"));
    if (zuv::XMLNodePtr mos = document->firstElementForName("mos")) mos->removeFromParent();
    const std::string file = path + "/" + kConfigFileName;
    // The new document replaces the one that came with the folder copy. It has to be on disk
    // before initWithPath opens the bundle.
    if (!zuv::replacePrivateFileContents(file, zuv::XMLDocumentString(*document), error)) return nullptr;
    return initWithPath(path, automator_, nullptr, nullptr, nullptr);
}

int ZUVAutomatorChannel::loadPlaylist(const std::string &path) {
    // The path is captured by value because the work may run after this call has returned. The
    // result is 0 in every case and says nothing about whether the playlist could be loaded.
    performOnScheduleThread(WorkItem::ScheduleLoadPlaylist, [this, path] { scheduleLoadPlaylist(path); });
    return 0;
}

// ---- settings the channel thread reads ----------------------------------------------------------------------

void ZUVAutomatorChannel::setFrameOffset(int32_t frames) {
    // The setters below follow this pattern: the field is changed through readOnScheduleThread, so
    // the channel thread does not see it change in the middle of its work. The lambda captures its
    // argument by reference, which requires the call to finish before the setter returns. The
    // document gets the new value at the next updateConfig.
    readOnScheduleThread([&] { frameOffset_ = frames; });
}

void ZUVAutomatorChannel::setResyncEngines(bool resync) {
    readOnScheduleThread([&] { resyncEngines_ = resync; });
}

void ZUVAutomatorChannel::setMaximumEngineResync(int32_t frames) {
    readOnScheduleThread([&] { maximumEngineResync_ = frames; });
}

void ZUVAutomatorChannel::setRestartEngineMasterDrift(int32_t frames) {
    readOnScheduleThread([&] { restartEngineMasterDrift_ = frames; });
}

void ZUVAutomatorChannel::setRestartEngineReconnects(int32_t count) {
    readOnScheduleThread([&] { restartEngineReconnects_ = count; });
}

void ZUVAutomatorChannel::setLowLatencyPlayout(bool lowLatency) {
    readOnScheduleThread([&] { lowLatencyPlayout_ = lowLatency; });
}

void ZUVAutomatorChannel::setAspectRatios(int32_t fourThreeIn4to3, int32_t fourThreeIn16to9, int32_t sixteenNineIn4to3,
                                          int32_t sixteenNineIn16to9) {
    // The four ratios change in one step, so the channel thread does not work with a mix of old
    // and new values.
    readOnScheduleThread([&] {
        aspectRatio4to3in4to3_ = fourThreeIn4to3;
        aspectRatio4to3in16to9_ = fourThreeIn16to9;
        aspectRatio16to9in4to3_ = sixteenNineIn4to3;
        aspectRatio16to9in16to9_ = sixteenNineIn16to9;
    });
}

void ZUVAutomatorChannel::setAntiAliasedRendering(int32_t samples) {
    readOnScheduleThread([&] { antiAliasedRendering_ = samples; });
}

void ZUVAutomatorChannel::setLiveInputConfiguration(int32_t configuration) {
    // Only the input changes here. The colour correction keeps its value, because
    // validateSMPTEColorCorrection is not called.
    readOnScheduleThread([&] { liveInputConfiguration_ = configuration; });
}

void ZUVAutomatorChannel::setLiveInputIndex(int32_t index) {
    readOnScheduleThread([&] { liveInputIndex_ = index; });
}

void ZUVAutomatorChannel::setSMPTEColorCorrection(int32_t correction) {
    readOnScheduleThread([&] { smpteColorCorrection_ = correction; });
}

void ZUVAutomatorChannel::setInterlacedAwareScaling(bool flag) {
    readOnScheduleThread([&] { interlacedAwareScaling_ = flag; });
}

void ZUVAutomatorChannel::setGraphicEngine(int32_t engine) {
    readOnScheduleThread([&] { graphicEngine_ = engine; });
}

void ZUVAutomatorChannel::setCheckPlaylistDurations(bool flag) {
    readOnScheduleThread([&] { checkPlaylistDurations_ = flag; });
}

void ZUVAutomatorChannel::setTimeModel(int32_t model) {
    readOnScheduleThread([&] {
        timeModel_ = model;
        // An open project keeps its own time model, so it is changed in the same step as the
        // channel's. Without a project the value is just stored.
        if (project_) project_->setTimeModel(uint32_t(model));
    });
}

std::vector<ZUVEventDeviceSetting::Ptr> ZUVAutomatorChannel::events() const {
    std::lock_guard lock(documentsMutex_);
    // The settings are decoded anew on each call. Changing a returned object does not affect the
    // channel until the list is handed back through setEvents.
    return events_ ? ZUVEventDeviceSetting::deviceSettingsFromXML(*events_) : std::vector<ZUVEventDeviceSetting::Ptr>();
}

void ZUVAutomatorChannel::setEvents(const std::vector<ZUVEventDeviceSetting::Ptr> &events) {
    // The element is built completely before the lock is taken, so the mutex is held only for the
    // swap. Null entries are skipped, and an empty list leaves an empty "events" element.
    zuv::XMLNodePtr element = zuv::XMLNode::element("events");
    for (const ZUVEventDeviceSetting::Ptr &event : events)
        if (event) element->addChild(event->encodeToXML());
    std::lock_guard lock(documentsMutex_);
    events_ = element;
}

std::unique_ptr<ZUVAsRunLog> ZUVAutomatorChannel::asRunLog() const {
    std::lock_guard lock(documentsMutex_);
    // Without a stored log the result is nullptr, not an empty log, so callers have to check it.
    return asRunLog_ ? ZUVAsRunLog::initWithXML(*asRunLog_) : nullptr;
}

void ZUVAutomatorChannel::setAsRunLog(const ZUVAsRunLog &log) {
    zuv::XMLNodePtr element = log.encodeToXML();
    std::lock_guard lock(documentsMutex_);
    asRunLog_ = element;
}

void ZUVAutomatorChannel::setDefaultGapMovie(const ZUVProjectNode::Ptr &node) {
    // A null node leaves the element empty and thereby clears the gap movie, and the next save
    // writes none. Otherwise the node is wrapped in "defaultGapMovie", because updateConfig adds
    // the held element directly under the root.
    zuv::XMLNodePtr element;
    if (node) {
        element = zuv::XMLNode::element("defaultGapMovie");
        element->addChild(node->encodeToXML());
    }
    std::lock_guard lock(documentsMutex_);
    defaultGapMovie_ = element;
}

bool ZUVAutomatorChannel::hasDefaultGapMovie() const {
    std::lock_guard lock(documentsMutex_);
    return defaultGapMovie_ != nullptr;
}

// ---- channel type and infinite live ----------------------------------------------------------------

void ZUVAutomatorChannel::validateEngineBuffer() {
    // Only UHD and 4K formats have this limit; other formats keep the buffer they have.
    if (!format_ || !isFormatUHDor4K(*format_)) return;
    for (const ZUVAutomatorEngine::Ptr &engine : engines_)
        if (engine->videoBuffer() > 0.5f) engine->setVideoBuffer(0.5f);
}

void ZUVAutomatorChannel::setChannelType(int32_t type) {
    // The old type must still be in channelType_ here, since only a change from another type to 0
    // removes the realtime schedule. The removal runs on the schedule thread, which works with the
    // project.
    if (type == 0 && channelType_ != 0 && project_) readOnScheduleThread([this] { project_->removeRealtimeSchedule(); });
    channelType_ = type;
    // The resend is queued after the type has changed, so it works with the new one. A channel
    // without a schedule thread has nothing to resend.
    if (hasScheduleThread()) performOnScheduleThread(WorkItem::ScheduleResend, [this] { scheduleResend(); });
    for (const ZUVAutomatorClient::Ptr &client : clients_)
        client->setClientType(type == 1 ? ZUVAutomatorClient::Astrel : ZUVAutomatorClient::Borvel);
}

int32_t ZUVAutomatorChannel::savePlaylistForDate(const ZUVProjectTimecode &date, const std::string &path, bool plainText) {
    // This stays the answer for each early way out: no project, no stored schedule, an unreadable
    // file, or no node for the day.
    int32_t result = ExportNothingStored;
    if (!project_) return result;
    // The lambda fills result by reference, so the call must have finished before the return
    // below. Running it on the schedule thread keeps the project still while the day is read.
    readOnScheduleThread([&] {
        std::string text;
        std::string target = path;
        if (!plainText) {
            // This form copies the stored schedule file byte for byte to the given path, without
            // going through the project's nodes.
            const std::optional<std::string> stored = project_->schedulePathForDate(date);
            const std::optional<std::string> bytes = stored ? zuv::readFileBytes(*stored) : std::nullopt;
            if (!bytes) return;
            text = *bytes;
        } else {
            const ZUVProjectNode::Ptr day = project_->dayNodeForDate(date, false);
            if (!day) return;
            // Only plays on the "v0" track of the day's containers become lines, in the order of
            // the nodes. Other nodes and containers without that track are passed over.
            for (const ZUVProjectNode::Ptr &child : day->childNodes()) {
                auto container = std::dynamic_pointer_cast<ZUVProjectContainer>(child);
                const ZUVProjectNode::Ptr video = container ? container->trackWithIdentifier("v0") : nullptr;
                if (!video) continue;
                for (const ZUVProjectNode::Ptr &node : video->childNodes())
                    if (auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(node))
                        text += ZUVPlaylistText::lineForPlay(*play, [](const ZUVProjectTimecode &start) {
                            return start.descriptionWithCalendarFormat("%m/%d/%Y");
                        });
            }
            // The text form always gets the extension "txt": "/x/day.xml" becomes "/x/day.txt",
            // and a path without an extension has one added.
            target = std::filesystem::path(path).replace_extension("txt").string();
        }
        std::string error;
        // Success is assumed first and withdrawn if the write fails. A day that exists but has no
        // plays is still exported in the text form, as an empty file.
        result = ExportDone;
        if (!zuv::replaceFileContents(target, text, &error)) {
            ZUVCSLogLevel(kZUVLogError, "Could not export the schedule to %s: %s", target.c_str(), error.c_str());
            result = ExportNotWritten;
        }
    });
    return result;
}

bool ZUVAutomatorChannel::checkedInfiniteLive() {
    // With a blockTimecode element present, the first call returns false and later calls return
    // true. Without one the answer is true and the flag stays clear, so a block that appears later
    // is still reported once.
    if (!blockTimecode_ || checkedInfiniteLive_) return true;
    checkedInfiniteLive_ = true;
    return false;
}

void ZUVAutomatorChannel::endActiveInfiniteLive() {
    // The block is dropped in every mode but 3. Since updateConfig removes the element and adds it
    // back only if one is held, the next save also takes it out of the document.
    if (mode_ != 3) blockTimecode_.reset();
}
