#include "ZUVVantorTrack.h"

ZUVVantorTrack::Ptr ZUVVantorTrack::engineTrackWithIdentifier(const std::string &identifier, ZUVVantor *delegate) {
    return std::make_shared<ZUVVantorTrack>(identifier, delegate);
}
