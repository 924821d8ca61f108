// ZUVAudioReader: audio files (and movies dropped on audio tracks) become audio plays.
#pragma once

#include "model/ZUVAVReader.h"

#include <memory>

// Takes its constructors and the shared clip handling from ZUVAVReader and adds what is particular
// to audio plays.
class ZUV_EXPORT ZUVAudioReader : public ZUVAVReader {
  public:
    static std::unique_ptr<ZUVAudioReader> readerWithFile(const std::string &path,
                                                          const ZUVProjectAttributeReaderExtendedAttributes *settings,
                                                          const ZUVMovieAttributes *attributes);
    using ZUVAVReader::ZUVAVReader;

    // The same letter that setAttributesForNode tests the track for; the two have to agree, or
    // offered tracks would be refused.
    std::vector<std::string> trackPrefixes() const override { return {"a"}; }
    bool setAttributesForNode(ZUVProjectPlay &node, const std::string &trackPrefix) override;
};
