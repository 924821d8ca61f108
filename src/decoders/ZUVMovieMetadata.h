// ZUVMovieMetadata: the child process that answers the applications' metadata
// requests over two inherited pipes (the protocol of ZUVMovieMetadataServer),
// keeps a side-car "<movie>.xml" beside each movie and follows files that are
// still growing.
//
// A side-car shares its name with the operator's per-file metadata and with a
// saved node of the same name: only a file whose root element is "metadata" is
// read or updated as a side-car; any other file is left as it is and the movie
// is answered without one. A refresh request (1) rebuilds the side-car in
// place: its "field" elements and growing attribute are made anew, every other
// element stays.
#pragma once

#include "model/ZUVMovieMetadataServer.h"
#include "platform/base/ZUVXMLDocument.h"

#include <optional>
#include <string>
#include <vector>

class ZUVProject;

class ZUVMovieMetadataProcess {
  public:
    ZUVMovieMetadataProcess(ZUVMovieMetadataServer::Ptr endpoint, bool useSidecars, int growingDelay);
    // Answers requests until the pipe fails or a quit request (3, or above 6) comes.
    void run();

    // Writes the record into the side-car document (a new one when null) and the document to the path.
    static bool _updateSidecarXML(const std::string &sidecarPath, zuv::XMLNodePtr document,
                                  const ZUVMovieAttributes &attributes);
    // Sets the text of the root's "field" element with that key, appending one when there is none.
    static void _elementForKey(const std::string &key, zuv::XMLNode &document, const std::string &value);
    // The record a side-car's "field" elements hold, and whether it says the file grows.
    static ZUVMovieAttributes recordFromSidecar(const zuv::XMLNode &document, bool *growing);
    // An image file's picture scaled to fit the size; none for other files.
    static std::optional<zuv::Image> previewOfFileAtPath(const std::string &path, int32_t width, int32_t height);

  private:
    struct PendingFile {
        std::string filename;
        uint8_t request = 0;
        int delay = 0;
        std::string sidecar;
        ZUVMovieAttributes attr;
    };
    bool answerFileRequest(uint8_t code);
    void answerGrowingPoll();
    // Request 6: the frame rate (index) that lengths are counted at from now on.
    bool setFrameRate();
    std::optional<zuv::Image> extract(const std::string &path, bool withPoster, ZUVMovieAttributes &record);
    void watchGrowing(const std::string &path, uint8_t code, const std::string &sidecar,
                      const ZUVMovieAttributes &record);

    ZUVMovieMetadataServer::Ptr endpoint_;
    std::shared_ptr<ZUVProject> project_;
    bool useSidecars_;
    int growingDelay_;
    double refreshTime_ = 0;
    std::vector<PendingFile> pending_;
};

// The program: arguments request descriptor, answer descriptor, frame-rate
// index, side-car flag, growing delay. Always returns 0.
int zuvMovieMetadataMain(int argc, char **argv);
