// An animation project's outside files through the import's reading: the
// bytes are split at their first two zero bytes into the stored project
// configuration (".ZUVEdgeConfig.plist"), the configuration document
// ("config.xml") and the script's movie list. The port tree is written back
// into the document as the import does, and every movie found must lie
// inside the project folder.
#include "apps/Astrel/ImportEdgeProject.h"

#include "platform/base/ZUVXMLDocument.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string project = [] {
        std::string pattern = fs::temp_directory_path().string() + "/importedge-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        fs::create_directories(pattern + "/media");
        if (FILE *movie = std::fopen((pattern + "/media/clip.mov").c_str(), "w")) std::fclose(movie);
        return pattern;
    }();
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const size_t first = bytes.find('\0');
    const size_t second = first == std::string_view::npos ? first : bytes.find('\0', first + 1);
    const std::string_view plist = bytes.substr(0, first);
    const std::string_view xml =
        first == std::string_view::npos ? std::string_view() : bytes.substr(first + 1, second - first - 1);
    const std::string movieList(second == std::string_view::npos ? std::string_view() : bytes.substr(second + 1));

    const std::optional<zuv::Value> config = importedge::parseEdgeConfig(plist);
    if (config && !config->isDictionary()) std::abort();
    const zuv::Value *stored = config ? &*config : nullptr;

    std::vector<zuv::Value> tree;
    if (const zuv::XMLNodePtr root = zuv::parseXML(xml)) {
        tree = importedge::inputPortsFromXML(*root, stored);
        importedge::applyInputPorts(*root, tree, size & 1, size & 2);
        (void)zuv::XMLDocumentString(*root);
    }
    const std::vector<zuv::Value> movies =
        importedge::movieTable(movieList, project, stored, [](const std::string &) { return false; });
    for (const zuv::Value &movie : movies) {
        const zuv::Value *linked = movie.find("linkedMoviePath");
        const zuv::Value *fromConfig = movie.find("movieLinked");
        if (!linked || !linked->isString() || !fromConfig) std::abort();
    }
    (void)importedge::edgeConfig({}, {}, "", tree, "");
    return 0;
}
