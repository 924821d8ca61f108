// Exported animation projects for the import's tests: a folder named like
// the project holding "<name>.an", "<name>.html", "<name>_edge.js" (a stage
// of colour kEdgeStageFill with a text, a filled rectangle and a movie),
// "<name>_edgeActions.js", a poster and a small movie "media/logo.mov".
#pragma once

#include "platform/media/movie/testsupport/ZUVMovieMaker.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace astreltest {

inline constexpr const char *kEdgeStageFill = "rgba(0,128,255,1)";

// An exported animation project: stage colour, a text, a filled rectangle and a movie.
inline std::string makeEdgeProject(const std::string &parent, const std::string &name, bool controller = true,
                                   bool withMovie = true) {
    const std::string folder = parent + "/" + name;
    std::filesystem::create_directories(folder + "/media");
    std::filesystem::create_directories(folder + "/images");
    zuv::test::writeFile(folder + "/" + name + ".an", "{}");
    zuv::test::writeFile(folder + "/" + name + ".html", "<html></html>");
    zuv::test::writeFile(folder + "/images/poster.png", "png");
    zuv::test::writeFile(folder + "/" + name + "_edge.js",
                         "(function ($, Edge, compId) {\n"
                         "  var symbols = { stage: { content: { fill: '" + std::string(kEdgeStageFill) + "', dom: [\n"
                         "    { id: 'Title', type: 'text', text: 'Tom & \"Jerry\"' },\n"
                         "    { id: 'Box', type: 'rect', fill: 'rgba(255,0,0,1)' },\n"
                         "    { id: 'Logo', type: 'video', source: ['media/logo.mov'] } ] } } };\n"
                         "  Edge.registerCompositionDefn(compId, symbols, {}, [], [], { poster: 'images/poster.png', "
                         "controller: " +
                             std::string(controller ? "true" : "false") +
                             ", loop: true });\n"
                             "})(AdobeEdge.$, AdobeEdge, 'EDGE-1');\n");
    zuv::test::writeFile(folder + "/" + name + "_edgeActions.js",
                         "(function ($, Edge, compId) { Edge.Symbol.bindElementAction(compId, 'stage', 'document', "
                         "'compositionReady', function () {}); })(AdobeEdge.$, AdobeEdge, 'EDGE-1');\n");
    if (!withMovie) return folder;
    zuv::media::test::MovieSpec spec;
    spec.width = 32;
    spec.height = 32;
    spec.frames = 4;
    spec.bFrames = 0;
    EXPECT_TRUE(zuv::media::test::makeMovie(folder + "/media/logo.mov", spec));
    return folder;
}

} // namespace astreltest
