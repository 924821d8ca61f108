// The suite's About window: ZUVGK2AboutPanel runs the window of
// "ZUVGK2AboutPanel.interface" application-modally with the kit's credits page
// ("Credits.html"), which asks the theme for its colours through the object
// "zuv"; ZUVGK2PanelView is its header with the program's name, version and
// build, a badge for alpha, beta and release-candidate builds and the maker's logo.
#pragma once

#include "platform/gui/ZUVInterfaceFile.h"
#include "platform/base/zuv_export.h"

#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <memory>

namespace zuv::gui {
class WebView;
}

// What the credits page's scripts may call: getColor alone.
class ZUV_EXPORT ZUVGK2AboutScriptObject : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    // The web form ("#rrggbb") of the window background for "background" and of
    // the control text for "text"; null for any other name.
    Q_INVOKABLE QVariant getColor(const QString &name) const;
};

class ZUV_EXPORT ZUVGK2AboutPanel : public zuv::gui::WindowController {
    Q_OBJECT
  public:
    // Loads the window, titled "About " and the program's name; the page starts loading.
    static std::shared_ptr<ZUVGK2AboutPanel> create();
    ~ZUVGK2AboutPanel() override;
    // Runs the window modally; returns when it was closed.
    void runModal();

    // The credits page's view (its header, ZUVWebView.h, is the web library's).
    zuv::gui::WebView *creditsView() const;
    const ZUVGK2AboutScriptObject &scriptObject() const { return scriptObject_; }
    // Only web and mail addresses go to the browser; the panel opens no window.
    static void openNewWindowRequest(const QUrl &address);

  protected:
    void declare(zuv::gui::InterfaceOwner &owner) override;
    void windowDidLoad() override;

  private:
    ZUVGK2AboutPanel();
    QPointer<zuv::gui::WebView> creditsView_;
    ZUVGK2AboutScriptObject scriptObject_;
};

class ZUV_EXPORT ZUVGK2PanelView : public QWidget {
    Q_OBJECT
  public:
    // The parts of a version "a.b.c.K.N": the short version "a.b.c", the long
    // "a.b.c (Build: K|N)", and K; another text is both versions and has no K.
    struct Version {
        QString shortVersion, longVersion, buildKind;
        bool fiveParts = false;
    };
    static Version splitVersion(const QString &version);
    // "<process> | <version>", short or long.
    static QString labelText(const QString &processName, const QString &version, bool shortVersion);
    // The program's "PanelIconOverlay.png" when it has one, else the alpha,
    // beta or release-candidate badge by the build kind; else none.
    static QImage badgeForVersion(const QString &version);

    explicit ZUVGK2PanelView(QWidget *parent = nullptr);
    bool shortVersion() const { return shortVersion_; }
    void setShortVersion(bool shortVersion);
    void setLabel(QLabel *label) { label_ = label; }
    void setIcon(QLabel *icon) { icon_ = icon; }
    void setZuvLogo(QLabel *logo) { zuvLogo_ = logo; }
    QLabel *label() const { return label_; }
    QLabel *icon() const { return icon_; }
    QLabel *zuvLogo() const { return zuvLogo_; }
    // Fills the label, the badge and the logo from the program's version (zuv::mainBundleVersion).
    Q_INVOKABLE void awakeFromNib();

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    void updateLabel();
    QPointer<QLabel> label_, icon_, zuvLogo_;
    bool shortVersion_ = false;
    QString version_;
};
