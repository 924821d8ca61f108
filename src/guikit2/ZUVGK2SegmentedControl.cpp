#include "guikit2/ZUVGK2SegmentedControl.h"

#include "guikit2/ZUVGK2Additions.h"
#include "guikit2/ZUVGK2ImageAdditions.h"

#include <QMouseEvent>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace {

constexpr double disabledAlpha = 0.6;
constexpr double tabHeight = 29, tabShift = 10, capWidth = 4;

bool isCapsule(const QWidget *view) {
    const auto *control = dynamic_cast<const ZUVGK2SegmentedControl *>(view);
    return control && control->segmentStyle() == ZUVGK2SegmentStyleCapsule;
}

bool isSquare(const QWidget *view) {
    const auto *control = dynamic_cast<const ZUVGK2SegmentedControl *>(view);
    return control && (control->segmentStyle() == ZUVGK2SegmentStyleSmallSquare ||
                       control->segmentStyle() == ZUVGK2SegmentStyleTexturedSquare);
}

} // namespace

ZUVGK2LabelCell::ZUVGK2LabelCell() : ZUVGK2CellSet(zuvGK2NativeSegmentedControl) {}

ZUVGK2SegmentedCell::ZUVGK2SegmentedCell() : ZUVGK2CellSet(zuvGK2NativeSegmentedControl) {}

ZUVGK2LabelCell &ZUVGK2SegmentedCell::labelCell() {
    static ZUVGK2LabelCell *const shared = [] {
        ZUVGUIKit2::enterGUIKit2();
        auto *cell = new ZUVGK2LabelCell;
        // Segment labels are centred on one line, cut at the end.
        cell->alignment = Qt::AlignHCenter;
        cell->lineBreakMode = zuv::gui::LineBreak::TruncatingTail;
        cell->font = ZUVGUIKit2::stringAttributesWithColor(0, 0).font;
        return cell;
    }();
    return *shared;
}

std::vector<ZUVGK2SegmentedCell::Piece> ZUVGK2SegmentedCell::segmentPieces(int64_t position, int state, bool enabled,
                                                                          const QRectF &rect, const QWidget *view) {
    if (isCapsule(view)) {
        QRectF tab(rect.x(), rect.y(), rect.width(), tabHeight);
        const ZUVGK2NinePartImage *image = &zuvGK2Image_tabNormal;
        if (state == ZUVGK2SegmentBeforeSelected) {
            tab.setWidth(tab.width() - tabShift);
        } else if (state == ZUVGK2SegmentAfterSelected) {
            tab.adjust(tabShift, 0, 0, 0);
        } else if (state == ZUVGK2SegmentSelected) {
            if (position == ZUVGK2SegmentLast) {
                image = &zuvGK2Image_tabLeftSelected;
                tab.adjust(-tabShift, 0, 0, 0);
            } else if (position == ZUVGK2SegmentFirst) {
                image = &zuvGK2Image_tabRightSelected;
                tab.setWidth(tab.width() + tabShift);
            } else {
                image = &zuvGK2Image_tabSelected;
                tab.adjust(-tabShift, 0, tabShift, 0);
            }
        }
        return {{Piece::Tab, image, nullptr, tab, 1.0}};
    }

    const double alpha = enabled ? 1.0 : disabledAlpha;
    const bool pressed = state == ZUVGK2SegmentSelected;
    std::vector<Piece> pieces;
    QRectF rest = rect;
    if (!isSquare(view)) {
        if (position & ZUVGK2SegmentFirst) {
            pieces.push_back({Piece::LeftCap, nullptr,
                              pressed ? &zuvGK2Image_segmentedLeftButtonPressed : &zuvGK2Image_segmentedLeftButton,
                              QRectF(rest.x(), rest.y(), capWidth, rest.height()), alpha});
            rest.adjust(capWidth, 0, 0, 0);
        }
        if (position & ZUVGK2SegmentLast) {
            pieces.push_back({Piece::RightCap, nullptr,
                              pressed ? &zuvGK2Image_segmentedRightButtonPressed : &zuvGK2Image_segmentedRightButton,
                              QRectF(rest.right() - capWidth, rest.y(), capWidth, rest.height()), alpha});
            rest.adjust(0, 0, -capWidth, 0);
        }
    }
    pieces.push_back({Piece::Middle,
                      pressed ? &zuvGK2Image_segmentedMiddleButtonPressed : &zuvGK2Image_segmentedMiddleButton,
                      nullptr, rest, alpha});
    if (!(position & ZUVGK2SegmentLast))
        pieces.push_back({Piece::Separator, nullptr, &zuvGK2Image_segmentedButtonSeparator,
                          QRectF(rect.right() - 1, rest.y(), 1, rest.height()), alpha});
    return pieces;
}

void ZUVGK2SegmentedCell::drawSegement(QPainter &painter, int64_t position, int state, bool enabled,
                                       const QRectF &rect, const QWidget *view) {
    for (const Piece &piece : segmentPieces(position, state, enabled, rect, view)) {
        if (piece.kind == Piece::Tab) {
            painter.fillRect(piece.rect, zuvGK2Color_windowBackground);
            piece.ninePart->draw(painter, piece.rect, QPainter::CompositionMode_SourceOver, 1.0, false);
        } else if (piece.ninePart) {
            piece.ninePart->draw(painter, piece.rect, QPainter::CompositionMode_SourceOver, piece.alpha, true);
        } else {
            piece.threePart->draw(painter, piece.rect, QPainter::CompositionMode_SourceOver, piece.alpha, true);
        }
    }
}

void ZUVGK2SegmentedCell::reportPresses(ZUVGK2SegmentedControl &control) {
    ZUVGK2SegmentedControlDelegate *delegate = control.delegate();
    if (control.trackingMode() != ZUVGK2SegmentMomentary || !delegate) return;
    int64_t pressed = -1;
    for (int i = 0; i < control.segmentCount() && pressed < 0; ++i)
        if (control.segment(i).enabled && control.segment(i).selected) pressed = i;
    if (pressed == lastSentClicked) return;
    if (lastSentClicked >= 0) delegate->segmentedControl(control, lastSentClicked, false);
    lastSentClicked = pressed;
    if (pressed >= 0) delegate->segmentedControl(control, pressed, true);
}

void ZUVGK2SegmentedCell::drawBackgroundWithFrame(QPainter &painter, const QRectF &frame,
                                                  ZUVGK2SegmentedControl &control) {
    reportPresses(control);
    if (isNative()) return;
    const int n = control.segmentCount();
    const bool momentary = control.trackingMode() == ZUVGK2SegmentMomentary;
    auto shownSelected = [&](int i) {
        const auto &segment = control.segment(i);
        return momentary ? segment.enabled && segment.selected : segment.selected;
    };
    for (int i = 0; i < n; ++i) {
        const int64_t position = (i == 0 ? ZUVGK2SegmentFirst : 0) | (i == n - 1 ? ZUVGK2SegmentLast : 0);
        int state = ZUVGK2SegmentNormal;
        if (shownSelected(i)) state = ZUVGK2SegmentSelected;
        else if (i > 0 && control.segment(i - 1).selected) state = ZUVGK2SegmentAfterSelected;
        else if (i < n - 1 && control.segment(i + 1).selected) state = ZUVGK2SegmentBeforeSelected;
        drawSegement(painter, position, state, enabled, control.rectForSegment(i, frame).intersected(frame),
                     &control);
    }
}

int ZUVGK2SegmentedCell::interiorBackgroundStyleForSegment(int64_t) const {
    return isNative() ? ZUVGK2BackgroundStyleLight : ZUVGK2BackgroundStyleDark;
}

ZUVGK2SegmentedControl::ZUVGK2SegmentedControl(QWidget *parent) : ZUVGK2ViewSet<QWidget>(parent) {
    if (!zuvGK2NativeSegmentedControl) cell_ = std::make_unique<ZUVGK2SegmentedCell>();
    zuvgk2Setup(zuvGK2NativeSegmentedControl);
}

ZUVGK2SegmentedControl::~ZUVGK2SegmentedControl() = default;

void ZUVGK2SegmentedControl::setSegmentCount(int count) {
    segments_.resize(size_t(std::max(count, 0)));
    updateGeometry();
    update();
}

void ZUVGK2SegmentedControl::setWidth(double width, int segment) {
    segments_.at(size_t(segment)).width = width;
    update();
}

void ZUVGK2SegmentedControl::setLabel(const QString &label, int segment) {
    segments_.at(size_t(segment)).label = label;
    update();
}

void ZUVGK2SegmentedControl::setImage(const QImage &image, int segment) {
    segments_.at(size_t(segment)).image = image;
    update();
}

void ZUVGK2SegmentedControl::setEnabled(bool enabled, int segment) {
    segments_.at(size_t(segment)).enabled = enabled;
    update();
}

void ZUVGK2SegmentedControl::setSelected(bool selected, int segment) {
    if (selected && trackingMode_ == ZUVGK2SegmentSelectOne)
        for (Segment &other : segments_) other.selected = false;
    segments_.at(size_t(segment)).selected = selected;
    update();
}

int ZUVGK2SegmentedControl::selectedSegment() const {
    for (int i = 0; i < segmentCount(); ++i)
        if (segments_[size_t(i)].selected) return i;
    return -1;
}

void ZUVGK2SegmentedControl::setSegmentStyle(int style) {
    segmentStyle_ = style;
    update();
}

void ZUVGK2SegmentedControl::invertButtonImages() {
    if (zuvGK2NativeSegmentedControl) return;
    for (Segment &segment : segments_)
        if (!segment.image.isNull()) segment.image = zuv::gk2::invertedImage(segment.image);
    update();
}

QRectF ZUVGK2SegmentedControl::rectForSegment(int segment, const QRectF &frame) const {
    double fixed = 0;
    int automatic = 0;
    for (const Segment &s : segments_) {
        if (s.width > 0) fixed += s.width;
        else ++automatic;
    }
    const double share = automatic ? std::max(0.0, frame.width() - fixed) / automatic : 0;
    double x = frame.x();
    for (int i = 0; i < segmentCount(); ++i) {
        const double width = segments_[size_t(i)].width > 0 ? segments_[size_t(i)].width : share;
        if (i == segment) return {x, frame.y(), width, frame.height()};
        x += width;
    }
    return {};
}

int ZUVGK2SegmentedControl::segmentAt(QPointF point) const {
    for (int i = 0; i < segmentCount(); ++i)
        if (rectForSegment(i, QRectF(rect())).contains(point)) return i;
    return -1;
}

QSize ZUVGK2SegmentedControl::sizeHint() const {
    const QFontMetrics metrics(ZUVGK2SegmentedCell::labelCell().font);
    int width = 0;
    for (const Segment &s : segments_)
        width += s.width > 0 ? int(s.width) : metrics.horizontalAdvance(s.label) + s.image.width() + 16;
    return {width, 24};
}

void ZUVGK2SegmentedControl::mousePressEvent(QMouseEvent *event) {
    const int segment = segmentAt(event->position());
    if (!isEnabled() || segment < 0 || !segments_[size_t(segment)].enabled) return;
    pressed_ = segment;
    // A momentary segment shows pressed while the button is down.
    if (trackingMode_ == ZUVGK2SegmentMomentary) setSelected(true, segment);
}

void ZUVGK2SegmentedControl::mouseReleaseEvent(QMouseEvent *event) {
    const int segment = pressed_;
    pressed_ = -1;
    if (segment < 0) return;
    const bool inside = segmentAt(event->position()) == segment;
    switch (trackingMode_) {
    case ZUVGK2SegmentMomentary: setSelected(false, segment); break;
    case ZUVGK2SegmentSelectAny:
        if (inside) setSelected(!segments_[size_t(segment)].selected, segment);
        break;
    default:
        if (inside) setSelected(true, segment);
    }
    if (inside) targetAction_.send(this);
}

void ZUVGK2SegmentedControl::paintEvent(QPaintEvent *) {
    QStylePainter painter(this);
    prepareText(painter);
    if (cell_) {
        cell_->enabled = isEnabled();
        cell_->drawBackgroundWithFrame(painter, QRectF(rect()), *this);
    }
    if (!cell_ || cell_->isNative()) drawNativeSegments(painter);
    drawLabels(painter);
}

void ZUVGK2SegmentedControl::drawNativeSegments(QPainter &painter) {
    for (int i = 0; i < segmentCount(); ++i) {
        QStyleOptionToolButton option;
        option.initFrom(this);
        option.rect = rectForSegment(i, QRectF(rect())).toRect();
        option.features = QStyleOptionToolButton::None;
        const Segment &s = segments_[size_t(i)];
        if (!s.enabled) option.state &= ~QStyle::State_Enabled;
        option.state |= QStyle::State_Raised | QStyle::State_AutoRaise;
        if (s.selected) option.state |= QStyle::State_On | QStyle::State_Sunken;
        style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &painter, this);
    }
}

// Each segment's image and label, centred side by side, in the shared label cell's colours.
void ZUVGK2SegmentedControl::drawLabels(QPainter &painter) {
    ZUVGK2LabelCell &label = ZUVGK2SegmentedCell::labelCell();
    for (int i = 0; i < segmentCount(); ++i) {
        const Segment &s = segments_[size_t(i)];
        const QRectF frame = rectForSegment(i, QRectF(rect()));
        label.enabled = isEnabled() && s.enabled;
        zuv::gui::TextAttributes attributes = label.textAttributes();
        if (!cell_ || cell_->isNative())
            attributes.color = palette().color(label.enabled ? QPalette::Active : QPalette::Disabled,
                                               QPalette::ButtonText);
        const double textWidth = s.label.isEmpty() ? 0 : QFontMetricsF(attributes.font).horizontalAdvance(s.label);
        const double imageWidth = s.image.isNull() ? 0 : s.image.width() + (textWidth > 0 ? 4 : 0);
        double x = frame.x() + (frame.width() - textWidth - imageWidth) / 2;
        if (!s.image.isNull()) {
            zuv::gk2::drawCenteredInRect(painter, s.image, QRectF(x, frame.y(), s.image.width(), frame.height()),
                                         QPainter::CompositionMode_SourceOver, label.enabled ? 1.0 : disabledAlpha);
            x += imageWidth;
        }
        if (textWidth > 0)
            zuv::gui::drawVerticallyCenteredInRect(painter, s.label, QRectF(x, frame.y(), textWidth + 1, frame.height()),
                                                   attributes);
    }
}
