// Writes the seed corpus of the node XML fuzz target: trees of every node
// class and attribute type, as the encoder writes them.
// Usage: ZUVNodeXMLFuzzerSeeds <folder>
#include "core/cs/ZUVCoreServices.h"
#include "platform/base/ZUVFileIO.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectDay.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectRTNode.h"
#include "model/ZUVProjectTrack.h"
#include "model/ZUVProjectTrigger.h"
#include "model/ZUVProjectWorkflow.h"

#include <cstdio>
#include <string>

namespace {

using A = ZUVProjectAttribute;

// Makes a new play on each call, so the trees that use it share no nodes.
ZUVProjectPlay::Ptr playWithEveryType() {
    auto play = ZUVProjectPlay::create();
    play->setStandardAttributesWithStart(ZUVProjectTimecode::timecodeWithString("24.12.2023 10:00:00:00"),
                                         ZUVProjectTimecode::timecodeWithHours(0, 0, 30, 0));
    // The ampersand and angle brackets cannot stand as they are in XML text, so this name makes
    // the encoder escape them.
    play->setName("Clip & <Title>");
    play->setResource("News/Clip.mov", ZUVProjectResourceMovie);
    play->setAttribute(A::integerAttribute(-3, 0x2), "zuvPlayStatus");
    play->setAttribute(A::doubleAttribute(0.5, 0, 1, 0x12), "zuvLiveVolume");
    play->setAttribute(A::boolAttribute(true, 0), "zuvPlayLoop");
    play->setAttribute(A::indexAttribute(2, 8, std::vector<std::string>{"None", "Play Next", "Cue Next"}, 0x1),
                       "zuvNextAction");
    // Plain numbers and a timecode stand in one array, so the element type changes between
    // neighbours.
    play->setAttribute(A::arrayAttribute(ZUVProjectArray{1.5, ZUVProjectTimecode::timecodeWithHours(1), 2.5}, 0),
                       "zuvStopFrames");
    play->setAttribute(A::colorAttribute(zuv::Color::rgb(1, 0.5f, 0, 1), 0), "zuvColor");
    play->setAttribute(A::colorAttribute(zuv::Color::clear(), 0), "zuvTextColor");
    play->setAttribute(A::buttonAttributeWithFlags(0x2), "button");
    play->setAttribute(A::touchpadAttributeWithWithX(0.25, 1, 0x2), "pad");
    // A child node gives the seed a play with nested content, besides its attributes.
    play->insertChildNode(ZUVProjectTrigger::create());
    return play;
}

// Nests day, list, track and item, with a play under the video track and a workflow under the
// graphic track. The list carries two flags joined in one word.
ZUVProjectNode::Ptr day() {
    auto day = ZUVProjectDay::create();
    auto list = ZUVProjectContainer::create();
    list->setFlags(ZUVProjectNodeFlagLocked | ZUVProjectNodeFlagChained);
    day->insertChildNode(list);
    auto video = ZUVProjectVideoTrack::create("v0");
    list->insertChildNode(video);
    video->insertChildNode(playWithEveryType());
    auto graphic = ZUVProjectGraphicTrack::create("g0");
    list->insertChildNode(graphic);
    auto workflow = ZUVProjectWorkflow::create();
    workflow->setResource("Ingest", ZUVProjectResourceWorkflow);
    graphic->insertChildNode(workflow);
    return day;
}

// Builds a root with two containers: contents holds the play itself, schedule holds an entry that
// points to it by uid. The reference is thus a value in the text and not a nesting of nodes.
ZUVProjectNode::Ptr live() {
    auto root = ZUVProjectRTContainer::create();
    auto contents = ZUVProjectRTContainer::create(), schedule = ZUVProjectRTContainer::create();
    root->insertChildNode(contents);
    root->insertChildNode(schedule);
    contents->insertChildNode(playWithEveryType());
    auto entry = ZUVProjectRTNode::create();
    // The play must already be in contents here, because firstChildNode() is dereferenced to get
    // its uid.
    entry->setReferenceNode(contents->firstChildNode()->uid());
    entry->setTrackIdentifier("v0");
    entry->setOnStopframe(true);
    schedule->insertChildNode(entry);
    return root;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    // Both setup calls come before the first node or timecode is built, and they are the same two
    // the fuzz target makes when it initializes.
    zuvCS_initXPL();
    ZUVProjectTimecode::fps2997();
    const std::string folder = argv[1];
    // The trees are built while this array is filled, so it has to stay below the setup calls. The
    // flags vary what the encoder writes for similar trees: 0 sets no bit, 1 the lowest, and 7 the
    // three lowest.
    const struct {
        const char *name;
        ZUVProjectNode::Ptr node;
        uint32_t flags;
    } seeds[] = {{"day", day(), 0}, {"day-links-smpte-end", day(), 7}, {"live", live(), 0}, {"play", playWithEveryType(), 1}};
    for (const auto &seed : seeds) {
        const std::string text = zuv::XMLDocumentString(*seed.node->encodeToXMLWithFlags(seed.flags));
        std::string error;
        // The first failed write ends the program with 1, and seeds written before it stay in the
        // folder.
        if (!zuv::replaceFileContents(folder + "/" + seed.name + ".xml", text, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
