// Inspector rows of the template settings: a row for one attribute key of the
// inspected nodes with an eye check box that decides whether the port is
// shown in a copy of the template, and the row of an image port with its
// picture view and frame.
#pragma once

#include "views/InspectorItem.h"

#include <QPointer>

#include <string>

class ZUVCheckbox;
class ZUVImageView;
class ZUVSunkenView;

class InspectorItemVisibleFlag : public InspectorItem {
  public:
    InspectorItemVisibleFlag(NodeList nodes, ZUVProjectAttribute::Ptr attribute, std::string key)
        : InspectorItem(std::move(nodes), std::move(attribute), std::move(key), nullptr) {}

    ZUVCheckbox *visible() const;
    void setVisible(ZUVCheckbox *box);
    // The eye is open (a row without an eye counts as shown).
    bool isPortVisible() const;

  private:
    QPointer<QWidget> visible_; // the eye, owned by the inspector group
};

class InspectorImageItem : public InspectorItemVisibleFlag {
  public:
    using InspectorItemVisibleFlag::InspectorItemVisibleFlag;

    const std::string &imagePath() const { return imagePath_; }
    void setImagePath(std::string path) { imagePath_ = std::move(path); }
    ZUVImageView *imageView() const { return imageView_; }
    void setImageView(ZUVImageView *view) { imageView_ = view; }
    ZUVSunkenView *sunkenView() const { return sunkenView_; }
    void setSunkenView(ZUVSunkenView *view) { sunkenView_ = view; }

  private:
    std::string imagePath_;
    ZUVImageView *imageView_ = nullptr;   // owned by the inspector group
    ZUVSunkenView *sunkenView_ = nullptr; // owned by the inspector group
};
