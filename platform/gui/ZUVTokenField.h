// zuv::gui::TokenField: a line edit whose comma-separated entries (tokens)
// draw on rounded plates. The text stays plain and editable in place: typing
// a comma starts the next token. Plates take the palette's highlight colour.
#pragma once

#include "platform/base/zuv_export.h"

#include <QLineEdit>
#include <QRectF>
#include <QStringList>

#include <vector>

namespace zuv::gui {

class ZUV_EXPORT TokenField : public QLineEdit {
    Q_OBJECT
  public:
    // Entries are separated by this character.
    static constexpr char16_t TokenSeparator = u',';

    explicit TokenField(QWidget *parent = nullptr);

    // The entries, trimmed, without empty ones.
    QStringList tokens() const;
    // Sets the text to the entries joined by ", ".
    void setTokens(const QStringList &tokens);

    // Where each entry of the text sits: its first position and length.
    struct TokenRange {
        int start = 0;
        int length = 0;
    };
    static std::vector<TokenRange> tokenRanges(const QString &text);
    // The plates behind the entries, in the widget's coordinates.
    std::vector<QRectF> plateRects() const;

  protected:
    void paintEvent(QPaintEvent *event) override;
    // One plate, drawn over the text: a rounded rectangle of the highlight colour, see-through.
    virtual void drawPlate(QPainter &painter, const QRectF &plate) const;
};

} // namespace zuv::gui
