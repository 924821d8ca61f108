// Writes the seed corpus of the Final Cut Pro XML fuzz target: small edits in
// both formats, with clips on several tracks, escapes in file URLs and
// rational times.
// Usage: FCPXMLFuzzerSeeds <folder>
#include "core/cs/ZUVCoreServices.h"
#include "platform/base/ZUVFileIO.h"

#include <cstdio>
#include <string>

// Exits with 2 when no folder is given, 1 when a seed cannot be written and 0 when both are in
// place.
int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    zuvCS_initXPL();
    const std::string folder = argv[1];
    // The first edit defines file "a" once and then refers to it by id alone, with Logo on a
    // second track over the same time as One. In the second, the clip lasts 3003/30000s, which is
    // three frames of 1001/30000s, and its offset equals the start of the sequence.
    const char *seeds[] = {
        "<xmeml version=\"5\"><sequence><name>Evening</name><media><video><track>"
        "<clipitem><name>One</name><file id=\"a\"><pathurl>file://localhost/media/a%20b.mov</pathurl></file>"
        "<in>10</in><out>20</out><start>100</start><end>110</end></clipitem>"
        "<clipitem><name>Two</name><file id=\"a\"/><in>0</in><out>50</out><start>110</start><end>160</end></clipitem>"
        "</track><track><clipitem><name>Logo</name><file id=\"a\"/><in>0</in><out>25</out><start>100</start>"
        "<end>110</end></clipitem></track></video></media></sequence></xmeml>",
        "<fcpxml version=\"1.1\"><project name=\"Late\"><resources>"
        "<format id=\"r1\" frameDuration=\"1001/30000s\"/><asset id=\"r2\" src=\"file:///media/x.mov\"/></resources>"
        "<sequence format=\"r1\" start=\"3600s\"><spine>"
        "<clip name=\"Shot\" start=\"10s\" duration=\"3003/30000s\" offset=\"3600s\"><video ref=\"r2\"/></clip>"
        "</spine></sequence></project></fcpxml>",
    };
    // Numbers the files from 0, giving seed-0.xml and seed-1.xml.
    int index = 0;
    for (const char *seed : seeds) {
        const std::string path = folder + "/seed-" + std::to_string(index++) + ".xml";
        // The first failure ends the run, and seeds written before it stay in the folder.
        if (!zuv::replaceFileContents(path, seed)) {
            fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
