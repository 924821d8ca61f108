/*
 * Paints an importer's visible layers as one picture and repaints when the "visible" value of a
 * layer changes. setImporter moves the observer from the old importer's layers to the new one's,
 * and the destructor takes it off the last ones. paintEvent asks layeredImagePlacement for the
 * layout afresh each time, so it keeps no layout that could go stale.
 */
#include "apps/Ivrent/editor/PSDView.h"

#include "apps/Ivrent/editor/CanvasGeometry.h"
#include "apps/Ivrent/editor/CanvasLayers.h"
#include "apps/Ivrent/model/NotificationHelper.h"
#include "platform/gui/ZUVGUIEvents.h"

#include <QPainter>

class PSDView::Observer : public zuv::KeyValueObject {
  public:
    explicit Observer(PSDView &view) : view_(view) {}
    void observeValueForKeyPath(const std::string &, zuv::KeyValueObject &, const zuv::KeyValueChange &, void *) override {
        view_.update();
    }

  private:
    PSDView &view_;
};

PSDView::PSDView(QWidget *parent) : QWidget(parent), observer_(std::make_unique<Observer>(*this)) {}

// The members still exist while this body runs, so both the observer and the layers are there to
// be separated.
PSDView::~PSDView() { stopObserving(); }

void PSDView::stopObserving() {
    if (!importer_) return;
    for (const PSDLayer::Ptr &layer : importer_->layers()) NotificationHelper::removeObserver(*observer_, "visible", *layer);
}

void PSDView::setImporter(PSDLayerImporter::Ptr importer) {
    // Must come before importer_ is replaced, since it walks the old importer's layers. Setting
    // the same importer again therefore does not register twice.
    stopObserving();
    importer_ = std::move(importer);
    if (importer_)
        for (const PSDLayer::Ptr &layer : importer_->layers())
            NotificationHelper::addObserver(*observer_, "visible", zuv::KeyValueObservingOptionNew, nullptr, *layer);
    update();
}

void PSDView::paintEvent(QPaintEvent *) {
    if (!importer_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const auto placement = ivrent::canvas::layeredImagePlacement(*importer_, {float(width()), float(height())});
    // Later drawings cover earlier ones, so the order of the placements is the stacking order from
    // the bottom up.
    for (const ivrent::canvas::LayerPlacement &place : placement.layers) {
        const zuv::Image &image = importer_->layers()[place.layer]->image();
        const QImage picture = qImageFromPicture(image);
        // Placements measure y up from the bottom edge, Qt down from the top: a picture 50 high at
        // y 0 in a view 200 high starts at 150.
        const QRectF target =
            zuv::gui::flipped(QRectF(place.rect.x, place.rect.y, place.rect.width, place.rect.height), height());
        painter.setOpacity(place.opacity);
        painter.drawImage(target, picture);
    }
}
