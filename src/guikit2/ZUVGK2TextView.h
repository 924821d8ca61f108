// ZUVGK2TextView: the kit's multi-line text view, and the field editor of the
// kit's windows. While dark it shows the window background, the control text
// colour and the theme's insertion point (a one-point caret the kit draws, as
// Qt draws its own in the text colour). ZUVGK2SecureTextView shows bullets and
// never hands its text to the clipboard, a drag or the undo history.
#pragma once

#include "guikit2/ZUVGK2OverrideSets.h"
#include "platform/gui/ZUVGUIEvents.h"

#include <QTextEdit>

class ZUV_EXPORT ZUVGK2TextView : public ZUVGK2ViewSet<QTextEdit>, public ZUVGK2InsertionPoint {
    Q_OBJECT
  public:
    explicit ZUVGK2TextView(QWidget *parent = nullptr);
    // From an interface file: "frame", "enabled", "string", "editable".
    explicit ZUVGK2TextView(const zuv::gui::Coder &coder, QWidget *parent = nullptr);

    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool draws);
    QColor insertionPointColor() const override { return insertionPointColor_; }
    void setInsertionPointColor(const QColor &color) override;
    // For attributed text of the view: the control text colour only.
    static zuv::gui::TextAttributes defaultAttributes();

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    void zuvgk2Setup();

    bool drawsBackground_ = true;
    QColor insertionPointColor_;
};

class ZUV_EXPORT ZUVGK2SecureTextView : public ZUVGK2ViewSet<QTextEdit> {
    Q_OBJECT
  public:
    explicit ZUVGK2SecureTextView(QWidget *parent = nullptr);
    // From an interface file: "frame", "enabled".
    explicit ZUVGK2SecureTextView(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    // The text typed, which the view shows as bullets.
    QString secureText() const { return secret_; }

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

  private:
    QString secret_;
    QString pending_;
};
