// The kit's windows and plain backgrounds. ZUVWindow paints the skin's first
// background, hands its text fields the kit's field editors and presses its
// default button on Return and its cancel button on Escape
// (zuv::gui::setDefaultButton, setCancelButton); the panel
// view shows the application's icon and version over the panel background;
// the dark view fills with one of the skin's background colours; the sunken
// view draws one of the sunken bitmaps. The kit's panels are window
// controllers of ZUVBaseWindowController.
#pragma once

#include "guikit/ZUVBaseView.h"
#include "guikit/ZUVGUIKitScriptableObject.h"
#include "platform/gui/ZUVInterfaceFile.h"
#include "guikit/ZUVTextField.h"
#include "guikit/ZUVTextView.h"
#include "platform/gui/ZUVWindowAdditions.h"
#include "platform/base/zuv_export.h"

#include <QImage>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

class ZUV_EXPORT ZUVWindow : public QMainWindow, public ZUVFieldEditorProvider {
    Q_OBJECT
  public:
    explicit ZUVWindow(QWidget *parent = nullptr);
    // From an interface file: "title", "frame", "scriptable".
    explicit ZUVWindow(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    ~ZUVWindow() override;

    // The skin's background1 behind the window; the hook registers with the scripter.
    Q_INVOKABLE void awakeFromNib();

    // A token field edits in place in text2; a secure field gets the window's
    // secure editor, any other object its plain one, each made on first need
    // whatever the create flag says.
    QWidget *fieldEditor(bool create, QObject *object) override;
    // Shakes the window sideways (a refusal).
    void shake();

    const std::shared_ptr<ZUVGUIKitScriptableObject> &scriptable() const { return scriptable_; }

  private:
    std::shared_ptr<ZUVGUIKitScriptableObject> scriptable_;
    std::unique_ptr<ZUVTextView> textView_;
    std::unique_ptr<ZUVSecureTextView> secureTextView_;
};

namespace zuv::guikit {
// A window made in code (a sheet, say) on the skin's panel colours: the
// background "Background2" and the window's own texts in "Text1", so that
// the kit's light captions read on it.
ZUV_EXPORT void paintSheetPanel(QWidget &sheet);
} // namespace zuv::guikit

// A window controller with nothing of its own: the kit's panels derive from it.
class ZUV_EXPORT ZUVBaseWindowController : public zuv::gui::WindowController {
    Q_OBJECT
  public:
    using WindowController::WindowController;
};

class ZUV_EXPORT ZUVPanelView : public ZUVBaseView {
    Q_OBJECT
  public:
    using ZUVBaseView::ZUVBaseView;

    // The version texts of a bundle version: five parts "a.b.c.d.e" give the
    // short "a.b.c" and the long "a.b.c (Build: d|e)", anything else itself
    // twice; the skin overlay the fourth part asks for ("A…" alpha, "B…" beta,
    // "RC…" release candidate; empty for none).
    struct VersionTexts {
        std::string shortVersion, longVersion, overlayName;
    };
    static VersionTexts versionTextsForVersion(const std::string &version);
    // "<process name> | <version>" of the program's version (zuv::mainBundleVersion), short and long.
    static const QString &shortVersionText();
    static const QString &longVersionText();
    // The application's "PanelIconOverlay.png", else the skin's overlay for the version.
    static const QImage &overlayImage();

    // The wide layout (bounds over 512 wide) with a 256-point icon, else a 128-point one.
    void awakeFromNib() override;
    bool connectPanel() const { return connectPanel_; }
    // Where the icon goes, bottom-up.
    QRectF iconRect() const { return iconRect_; }
    const QImage &iconImage() const { return iconImage_; }
    void setIconImage(const QImage &image) { iconImage_ = image; }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QImage iconImage_;
    QRectF iconRect_;
    bool connectPanel_ = false;
};

class ZUV_EXPORT ZUVDarkView : public ZUVBaseView {
    Q_OBJECT
  public:
    explicit ZUVDarkView(QWidget *parent = nullptr);
    // "backgroundIndex".
    explicit ZUVDarkView(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    void encodeWithCoder(zuv::Value &archive) const override;

    uint64_t backgroundIndex() const { return backgroundIndex_; }
    void setBackgroundIndex(uint64_t index);

  protected:
    // The index's background colour (as the tables'); an index above 4 fills nothing.
    void paintEvent(QPaintEvent *event) override;

  private:
    uint64_t backgroundIndex_ = 0;
};

class ZUV_EXPORT ZUVSunkenView : public ZUVBaseView {
    Q_OBJECT
  public:
    explicit ZUVSunkenView(QWidget *parent = nullptr);
    // "background".
    explicit ZUVSunkenView(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    void encodeWithCoder(zuv::Value &archive) const override;

    int64_t background() const { return background_; }
    void setBackground(int64_t background);
    // 0 "Sunken", 1 "SunkenRounded", 2 "SunkenLight", 3 "SunkenDark"; none for any other.
    static std::shared_ptr<ZUVStretchedBitmap> bitmapForBackground(int64_t background);

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    int64_t background_ = 0;
};
