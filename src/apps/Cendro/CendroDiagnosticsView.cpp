/*
 * Turns one chosen per-frame measurement into samples for the base view's statistics and exports
 * the totals as XML. setField picks the row of kFields that gives title and element name,
 * onOutputFrame adds the matching value of each frame, and encodeToXML writes what has
 * accumulated.
 */
#include "apps/Cendro/CendroDiagnosticsView.h"

#include "preview/ZUVFrame.h"

namespace {

struct FieldDescription {
    const char *title;
    const char *element;
};
// Indexed by the Field enum, so the rows must keep its order; a null element makes encodeToXML
// return null.
constexpr FieldDescription kFields[] = {{"Decode Quicktime", "quicktime"},
                                        {"Render", "render"},
                                        {"Compress Frame", "compress"},
                                        {"Output Frame", "output"},
                                        {"Stream Size (KiB)", nullptr}};

} // namespace

CendroDiagnosticsView::CendroDiagnosticsView(QWidget *parent) : ZUVDiagnosticsView(parent) { setField(Quicktime); }

void CendroDiagnosticsView::setField(uint32_t field) {
    // Any value above 4 becomes StreamSize, so field_ stays a valid index into kFields.
    field_ = std::min<uint32_t>(field, StreamSize);
    setTitle(QString::fromUtf8(kFields[field_].title));
}

void CendroDiagnosticsView::onOutputFrame(ZUVFrame &frame) {
    switch (field_) {
    case Quicktime: addSample(frame.timeQuicktime()); break;
    case Render: addSample(frame.timeRender()); break;
    case Compress: addSample(frame.timeCompressed()); break;
    case Output: addSample(frame.timeOut()); break;
    default: {
        const uint64_t bytes = frame.streamOutputBytes();
        uint64_t previous;
        {
            std::lock_guard guard(lock_);
            previous = previousSample_;
            previousSample_ = bytes;
        }
        // The shift drops the remainder: a count going from 2000 to 5000 bytes adds a sample of 2.
        addSample(uint32_t((bytes - previous) >> 10));
    }
    }
}

zuv::XMLNodePtr CendroDiagnosticsView::encodeToXML() const {
    if (!kFields[field_].element) return nullptr;
    auto element = zuv::XMLNode::element(kFields[field_].element);
    element->addChild(zuv::XMLNode::element("maximumTime", std::to_string(long(maximumTime()))));
    element->addChild(zuv::XMLNode::element("totalTime", std::to_string(long(totalTime()))));
    element->addChild(zuv::XMLNode::element("totalSamples", std::to_string(long(totalSamples()))));
    return element;
}
