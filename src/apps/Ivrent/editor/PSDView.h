// The picture of the layered-image import sheet: the visible layers of the
// importer composited at their places and opacities (the first layer on
// top), scaled to fit and sitting in the bottom-left corner. It redraws when
// a layer is shown or hidden. Main thread only.
#pragma once

#include "platform/base/zuv_export.h"

#include "apps/Ivrent/model/PSDLayerImporter.h"
#include "platform/base/ZUVKeyValueObserving.h"

#include <QWidget>

#include <memory>

class ZUV_EXPORT PSDView : public QWidget {
    Q_OBJECT
  public:
    explicit PSDView(QWidget *parent = nullptr);
    ~PSDView() override;
    const PSDLayerImporter::Ptr &importer() const { return importer_; }
    // Stops following the previous importer's layers, follows the new one's (none: an empty picture).
    void setImporter(PSDLayerImporter::Ptr importer);

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    class Observer;
    void stopObserving();
    PSDLayerImporter::Ptr importer_;
    std::unique_ptr<Observer> observer_;
};
