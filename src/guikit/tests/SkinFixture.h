// A skin of the tests' own: a bundle folder with PNGs and the skin XML.
#pragma once

#include "platform/base/ZUVBundle.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVXMLDocument.h"

#include <QImage>

#include <filesystem>
#include <memory>
#include <string>

// Gives each skin test a folder of its own holding Kit.bundle, into which PNGs are written and
// from which the bundle is opened.
struct SkinFixture {
    zuv::test::TempFolder folder;
    // Initialised from folder, so it has to stay declared after it.
    std::string resources = folder.file("Kit.bundle/Contents/Resources");
    SkinFixture() { std::filesystem::create_directories(resources); }
    void addPNG(const std::string &name, const QImage &image) const {
        image.save(QString::fromStdString(resources + "/" + name + ".png"));
    }
    std::shared_ptr<zuv::Bundle> bundle() const { return zuv::Bundle::open(folder.file("Kit.bundle")); }
    // Adds the root element, so callers pass only its children; XML that fails to parse throws the
    // parser's message instead of returning null.
    static zuv::XMLNodePtr skin(const std::string &body) {
        std::string error;
        auto root = zuv::parseXML("<ZUVGUI>" + body + "</ZUVGUI>", &error);
        if (!root) throw std::runtime_error(error);
        return root;
    }
};

inline QImage solid(int w, int h, QColor color, QImage::Format format = QImage::Format_ARGB32) {
    QImage image(w, h, format);
    image.fill(color);
    return image;
}
