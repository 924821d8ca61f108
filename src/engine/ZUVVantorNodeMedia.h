// ZUVVantorNodeMedia: what a node puts on air when its track starts it: the
// decoder of a clip, a composition, live input, a workflow or recording, the
// audio events handed to the audio output, the reports left on the frame, and
// the start and end events and infinite-graphic control a node's attributes
// name. Called from the track callbacks (decode stage for "v" and "a"
// tracks, render stage for "g" and "e" tracks, the track's monitor held),
// beside which it is defined (ZUVVantorCallbacks.cpp).
#pragma once

#include "engine/ZUVAudioOutput.h"
#include "engine/ZUVVantorTrack.h"
#include "platform/base/zuv_export.h"
#include "preview/ZUVFrame.h"

#include <memory>
#include <string>

class ZUVVantor;
class ZUVVideoController;

class ZUV_EXPORT ZUVVantorNodeMedia {
  public:
    explicit ZUVVantorNodeMedia(ZUVVantor &engine) : engine_(engine) {}
    ZUVVantorNodeMedia(const ZUVVantorNodeMedia &) = delete;
    ZUVVantorNodeMedia &operator=(const ZUVVantorNodeMedia &) = delete;

    // A report element with the node's id, optionally its track and a
    // "timecode" child, appended to the frame's reports.
    static zuv::XMLNodePtr addReport(ZUVFrame *frame, const char *name, const std::string &uid,
                                     const std::string *trackID, const ZUVProjectTimecode *timecode);
    // A timecode as the reports and marks carry it: the XML form, with the date where the value has one.
    static std::string reportText(const ZUVProjectTimecode &timecode) { return timecode.XMLRepresentation(); }
    // A "playingNode" report with its "timecode" child, added to the frame.
    zuv::XMLNodePtr playingEventAtFrame(ZUVFrame *frame, const std::string &uid,
                                        const ZUVProjectTimecode &timecode);
    // Sends "preRollNode" at once.
    void preRollItem(const std::string &uid, const ZUVVantorTrack &track);

    // A decoder for an absolute file with the element's codec and growing
    // attributes (the track's current or next element).
    std::shared_ptr<ZUVVideoController>
    decoderForFile(const std::string &file, const ZUVTrackElementPtr &track, ZUVProjectAttribute::Ptr codec,
                   ZUVProjectAttribute::Ptr growing, bool preload, bool shouldHaveVideo);
    // An audio event (0 start, 1 stop) at the frame's timecode moved by the
    // setting audioFrameDelay, handed to the audio output; returned.
    ZUVAudioEvent::Ptr audioAddEventOfType(int32_t type,
                                           const std::shared_ptr<ZUVAudioController> &controller,
                                           const ZUVVantorTrack *track, ZUVFrame *frame,
                                           const zuv::XMLNodePtr &element);
    void setTrackInterlacedScaling(ZUVVantorTrack &track);

    // The start of a node's media: uid names the node in the reports, key the
    // resource it plays (the node's own, or the node its resource names).
    void startMovieOrAudio(ZUVVantorTrack &track, ZUVFrame *frame, const std::string &uid,
                           const std::string &key, const std::string &file, bool movie);
    void startComposition(ZUVVantorTrack &track, ZUVFrame *frame, const std::string &uid,
                          const std::string &key, const std::string &file, int32_t type);
    void startLiveInput(ZUVVantorTrack &track, ZUVFrame *frame);
    // A workflow (11) or ingest recording (12) goes on air with the frame.
    void startEventObject(ZUVVantorTrack &track, ZUVFrame *frame, const std::string &uid,
                          const std::string &key, const std::string &file, int32_t type);
    // A fresh decoder of the file under the UID, for the next play of the node
    // whose spent decoder a node that named it played.
    void reloadDecoder(const ZUVVantorTrack &track, const std::string &uid, const std::string &path,
                       int32_t type);
    // Infinite graphics go off while the track's node plays, as its attributes say.
    void checkInfiniteTrackControlForEngineTrack(ZUVVantorTrack &track, ZUVFrame *frame);
    // The start or end event named by the node's attribute under the key.
    void checkEvent(const std::string &key, ZUVFrame *frame, ZUVVantorTrack &track);

  private:
    ZUVVantor &engine_;
};
