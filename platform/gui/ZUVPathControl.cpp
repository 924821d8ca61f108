/*
 * Shows a path's components as clickable text, or hands the display to a child pop-up button.
 * setPath splits the path into components_, from which the text, the click areas, the size hint
 * and the pop-up's items are all derived. Whether popUp_ is null decides which of the two ways is
 * in use. A click on the text only emits componentClicked, while a choice in the pop-up shortens
 * the control's own path first.
 */
#include "platform/gui/ZUVPathControl.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

namespace zuv::gui {

namespace {
// Between two components of the standard style.
const QString separator = QStringLiteral(" \u25B8 ");
} // namespace

PathControl::PathControl(QWidget *parent) : QWidget(parent) {}

PathControl::~PathControl() = default;

void PathControl::setPath(const std::optional<std::filesystem::path> &path) {
    // path_ keeps the path as given; only the components come from the normalized form, which is
    // worked out from the text alone. "/a/b/../c/" gives "/", "a" and "c", the empty part after
    // the last slash being skipped.
    path_ = path;
    components_.clear();
    if (path)
        for (const auto &part : path->lexically_normal())
            if (!part.empty()) components_.push_back(QString::fromStdString(part.string()));
    if (popUp_) fillPopUp();
    updateGeometry();
    update();
}

std::optional<std::filesystem::path> PathControl::pathOfComponent(int index) const {
    if (index < 0 || index >= int(components_.size())) return std::nullopt;
    std::filesystem::path result;
    // Joining with /= adds separators only where needed: index 1 of "/", "usr", "lib" gives
    // "/usr", not "//usr".
    for (int i = 0; i <= index; ++i) result /= components_[size_t(i)].toStdString();
    return result;
}

void PathControl::setPathStyle(Style style) {
    if (style == style_) return;
    style_ = style;
    delete popUp_;
    popUp_ = nullptr;
    if (style == Style::PopUp) {
        popUp_ = new PopUpButton(this);
        popUp_->setGeometry(rect());
        connect(popUp_, &PopUpButton::selectionChanged, this, [this](int index) {
            // Item 0 is the last component; choosing another goes up the path.
            if (index <= 0) return;
            // With "/", "usr", "lib" the items run lib, usr, /, so item 1 becomes component 3 - 1
            // - 1 = 1 and the path "/usr". The path is set before the signal, so listeners already
            // see the new one.
            if (auto chosen = pathOfComponent(int(components_.size()) - 1 - index)) {
                setPath(chosen);
                emit componentClicked(*chosen);
            }
        });
        auto prepared = std::make_unique<PopUpButtonCell>(components_.empty() ? QString() : components_.back(), false);
        prepared->arrowPosition = PopUpButtonCell::ArrowAtBottom;
        prepared->bezelStyle = 1;
        prepared->bordered = true;
        prepared->font = font();
        // A cell that brings its own menu replaces the button's, so the items are added only once
        // the cell is in place.
        setPopUpButtonCell(std::move(prepared));
        fillPopUp();
        popUp_->show();
    }
    updateGeometry();
    update();
}

void PathControl::setPopUpButtonCell(std::unique_ptr<PopUpButtonCell> cell) {
    // Without a pop-up button the cell is simply destroyed.
    if (popUp_) popUp_->setCell(std::move(cell));
}

void PathControl::fillPopUp() {
    // Adding the first item and selecting item 0 both emit selectionChanged; blocked, a refill
    // does not look like a user's choice.
    QSignalBlocker block(popUp_);
    while (popUp_->numberOfItems()) popUp_->removeItemAtIndex(popUp_->numberOfItems() - 1);
    for (auto it = components_.rbegin(); it != components_.rend(); ++it) popUp_->addItemWithTitle(*it);
    popUp_->selectItemAtIndex(0);
}

TextAttributes PathControl::componentTextAttributes() const {
    TextAttributes attributes;
    attributes.font = font();
    attributes.color = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    attributes.lineBreak = LineBreak::Clipping;
    return attributes;
}

std::vector<QRectF> PathControl::componentRects() const {
    std::vector<QRectF> rects;
    // The font comes from the overridable attributes, so painted text and click areas stay aligned
    // when a subclass changes it. The separators lie in the gaps between the rects, where a click
    // hits no component.
    const QFontMetricsF metrics(componentTextAttributes().font);
    double x = 4;
    for (const QString &name : components_) {
        const double width = metrics.horizontalAdvance(name);
        rects.emplace_back(x, 0, width, height());
        x += width + metrics.horizontalAdvance(separator);
    }
    return rects;
}

QSize PathControl::sizeHint() const {
    if (popUp_) return popUp_->sizeHint().expandedTo(QSize(120, 0));
    const auto rects = componentRects();
    const double right = rects.empty() ? 0 : rects.back().right();
    return {int(right) + 8, QFontMetrics(font()).height() + 6};
}

void PathControl::paintEvent(QPaintEvent *) {
    if (popUp_) return;
    QPainter painter(this);
    const TextAttributes attributes = componentTextAttributes();
    const auto rects = componentRects();
    const QFontMetricsF metrics(attributes.font);
    for (size_t i = 0; i < rects.size(); ++i) {
        drawVerticallyCenteredInRect(painter, components_[i], rects[i], attributes);
        if (i + 1 < rects.size())
            drawVerticallyCenteredInRect(painter, separator,
                                         QRectF(rects[i].right(), 0, metrics.horizontalAdvance(separator), height()),
                                         attributes);
    }
}

void PathControl::mousePressEvent(QMouseEvent *event) {
    const auto rects = componentRects();
    for (size_t i = 0; i < rects.size(); ++i)
        if (rects[i].contains(event->position()))
            if (auto clicked = pathOfComponent(int(i))) return emit componentClicked(*clicked);
    // A press outside the components gets QWidget's default handling, which lets it pass on to the
    // parent.
    QWidget::mousePressEvent(event);
}

void PathControl::resizeEvent(QResizeEvent *event) {
    if (popUp_) popUp_->setGeometry(rect());
    QWidget::resizeEvent(event);
}

} // namespace zuv::gui
