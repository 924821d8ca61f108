#include "platform/gui/ZUVDrawingAdditions.h"
#include "platform/gui/ZUVGUIApplication.h"
#include "guikit2/gallery/ZUVGalleryPages.h"
#include "platform/gui/ZUVLayer.h"

#include <QPainter>

using namespace zuv::gui;

namespace {

QColor hex(const char *text) {
    auto color = zuv::colorWithHexRepresentation(text);
    return color ? toQColor(*color) : QColor(Qt::magenta);
}

std::shared_ptr<Layer> layer(const QRectF &frame, const char *color) {
    auto l = Layer::create();
    l->setFrame(frame);
    l->setBackgroundColor(hex(color));
    return l;
}

// A layer that draws its own title, top-down from its top-left corner.
class TitleLayer : public Layer {
  public:
    static std::shared_ptr<TitleLayer> create(QString title) {
        auto l = std::shared_ptr<TitleLayer>(new TitleLayer);
        l->title_ = std::move(title);
        return l;
    }
    void drawInContext(QPainter &p) override {
        TextAttributes attributes;
        attributes.font = QFont(Application::UIFontFamily);
        attributes.font.setPixelSize(13);
        attributes.color = hex("#ffffffff");
        attributes.fontSmoothing = false;
        drawVerticallyCenteredInRect(p, title_, QRectF(8, 0, bounds().width() - 16, bounds().height()), attributes);
    }

  private:
    QString title_;
};

QImage badge() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(QRect(0, 0, 32, 16), hex("#e94b3cff")); // red on top: the image stands upright
    p.fillRect(QRect(0, 16, 32, 16), hex("#2d9cdbff"));
    return image;
}

} // namespace

QWidget *makeLayersPage() {
    auto *host = new LayerHostWidget;
    host->setFixedSize(480, 360);
    auto root = Layer::create();
    root->setBackgroundColor(hex("#1e1f22ff"));
    host->setLayer(root);

    // Layer geometry is bottom-up: this bar lies along the bottom of the window.
    auto bar = TitleLayer::create(QStringLiteral("bottom bar, drawn by the layer"));
    bar->setFrame(QRectF(0, 0, 480, 32));
    bar->setBackgroundColor(hex("#3c3f45ff"));
    root->addSublayer(bar);

    // Rounded, bordered cards.
    auto card = layer(QRectF(20, 200, 200, 140), "#2f6f4fff");
    card->setCornerRadius(12);
    card->setBorderWidth(3);
    card->setBorderColor(hex("#9be3b5ff"));
    root->addSublayer(card);
    auto inner = layer(QRectF(20, 20, 80, 50), "#f2c94cff");
    card->addSublayer(inner);

    // Clipping: the child reaches past its parent, which cuts it at its bounds.
    auto clip = layer(QRectF(250, 200, 200, 140), "#4f3f6fff");
    clip->setMasksToBounds(true);
    root->addSublayer(clip);
    auto spill = layer(QRectF(120, 70, 140, 100), "#bb6bd9ff");
    clip->addSublayer(spill);

    // Opacity: two half-transparent layers overlap.
    auto left = layer(QRectF(20, 60, 120, 100), "#2d9cdbff");
    left->setOpacity(0.5);
    root->addSublayer(left);
    auto right = layer(QRectF(80, 90, 120, 100), "#eb5757ff");
    right->setOpacity(0.5);
    root->addSublayer(right);

    // Image contents, and an anchor point at the bottom-right corner.
    auto image = Layer::create();
    image->setContents(badge());
    image->setBounds(QRectF(0, 0, 64, 64));
    image->setAnchorPoint(QPointF(1, 0));
    image->setPosition(QPointF(460, 52));
    root->addSublayer(image);
    auto small = Layer::create();
    small->setContents(badge());
    small->setFrame(QRectF(300, 52, 32, 32));
    small->setBorderWidth(1);
    small->setBorderColor(hex("#ffffffff"));
    root->addSublayer(small);
    return host;
}
