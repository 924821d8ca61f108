// A drawer: a panel that slides out of one edge of its parent window and
// follows the window while open. Its frame is painted by drawFrame, which
// subclasses may replace; the content widget fills the frame inside a margin.
#pragma once

#include "platform/base/zuv_export.h"

#include <QPointer>
#include <QWidget>

namespace zuv::gui {

class ZUV_EXPORT Drawer : public QWidget {
    Q_OBJECT
  public:
    enum class Edge { Left, Right, Bottom, Top };
    enum class State { Closed, Open };

    explicit Drawer(QSize contentSize, Edge preferredEdge = Edge::Left);
    ~Drawer() override;

    void setParentWindow(QWidget *window);
    QWidget *parentWindow() const { return parentWindow_; }
    void setContentView(QWidget *content);
    QWidget *contentView() const { return content_; }
    Edge edge() const { return edge_; }
    State state() const { return state_; }
    void open();
    void close();
    void toggle();

    static constexpr int frameMargin = 6;

  protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The frame behind the content; the platform draws a panel in the palette's window colour.
    virtual void drawFrame(QPainter &painter, const QRect &rect);

  private:
    void place();

    QPointer<QWidget> parentWindow_;
    QPointer<QWidget> content_;
    QSize contentSize_;
    Edge edge_;
    State state_ = State::Closed;
};

} // namespace zuv::gui
