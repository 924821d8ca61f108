// The analyzer's graph: a view that hands its drawing and the mouse to its
// document. Points are in the graph's own coordinates, y growing upwards
// from the bottom edge; one point is one time slice.
#pragma once

#include <QPainter>
#include <QWidget>

class ZUVLogGraph;

// What the graph asks of its document.
class ZUVLogGraphDelegate {
  public:
    virtual ~ZUVLogGraphDelegate() = default;
    // The painter is set up in the graph's coordinates (y up).
    virtual void graphViewDrawRect(ZUVLogGraph &graph, QPainter &painter, const QRectF &rect) = 0;
    virtual void graphViewMovedMouseToPoint(ZUVLogGraph &graph, QPointF point) = 0;
    // modifierFlags: the platform's modifier bits (0x80000 for Option/Alt).
    virtual void graphViewMouseClickedAtPoint(ZUVLogGraph &graph, QPointF point, uint32_t modifierFlags) = 0;
};

class ZUVLogGraph : public QWidget {
  public:
    static constexpr uint32_t kAlternateKeyMask = 0x80000;

    explicit ZUVLogGraph(QWidget *parent = nullptr);

    // Not owned.
    ZUVLogGraphDelegate *document() const { return document_; }
    void setDocument(ZUVLogGraphDelegate *document) { document_ = document; }

    // A widget position as a point of the graph (y up).
    QPointF graphPoint(QPointF widgetPosition) const;
    // Turns the painter's coordinates into the graph's (y up) over a device of the graph's height.
    static void flip(QPainter &painter, double height);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

  private:
    ZUVLogGraphDelegate *document_ = nullptr;
};
