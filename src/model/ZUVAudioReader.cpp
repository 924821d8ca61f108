/*
 * Fills a play node from an audio file: timing, volumes, audio tracks, resource and name. The base
 * class supplies the in and out points and the track handling.
 */
#include "model/ZUVAudioReader.h"

#include "model/ZUVProjectPlay.h"

namespace {
using TC = ZUVProjectTimecode;
using A = ZUVProjectAttribute;
} // namespace

std::unique_ptr<ZUVAudioReader> ZUVAudioReader::readerWithFile(const std::string &path,
                                                               const ZUVProjectAttributeReaderExtendedAttributes *settings,
                                                               const ZUVMovieAttributes *attributes) {
    return std::make_unique<ZUVAudioReader>(path, settings, attributes);
}

bool ZUVAudioReader::setAttributesForNode(ZUVProjectPlay &node, const std::string &trackId) {
    // Tested before anything is set, so a refused track leaves the node unchanged.
    if (!isTrackOfKind(trackId, 'a')) return false;
    TC::Ptr in, out;
    const TC::Ptr length = getInPoint(&in, &out);
    setClipTiming(node, in, out, length);
    // Both volumes start at 1.0, the top of their range from 0.0 to 1.0.
    node.setAttribute(A::doubleAttribute(1.0, 0.0, 1.0, 0), zuvNodeVolumeKey);
    node.setAttribute(A::doubleAttribute(1.0, 0.0, 1.0, 0), zuvNodeLiveVolumeKey);
    setAudioTracks(node);
    node.setResource(file(), ZUVProjectResourceAudio);
    node.setAttribute(A::stringAttribute(ZUVProjectFileDisplayName(file()), 0), zuvNodeNameKey);
    return true;
}
