// Interface files are untrusted: any bytes must load or be refused cleanly.
#include "platform/gui/ZUVInterfaceFile.h"

#include <QApplication>
#include <QPushButton>

#include <cstdlib>

namespace {
// Stores the target and action it is given; nothing here triggers them.
class FuzzButton : public QPushButton, public zuv::gui::ActionSender {
  public:
    void setTargetAction(zuv::gui::TargetAction ta) override { targetAction = std::move(ta); }
    zuv::gui::TargetAction targetAction;
};

// Q_INVOKABLE makes press reachable by name through the meta-object, matching the action name
// declared for this owner below.
class FuzzOwner : public QObject {
    Q_OBJECT
  public:
    Q_INVOKABLE void press(QObject *) {}
};

// The factories read a boolean, a colour, a localized string and an integer, so input bytes can
// reach each of these decoders.
void registerClasses() {
    auto &registry = zuv::gui::ClassRegistry::shared();
    registry.registerClass("View", [](const zuv::gui::Coder &c) {
        auto *w = new QWidget;
        w->setVisible(c.decodeBool("visible"));
        (void)c.decodeColor("color");
        return w;
    });
    registry.registerClass("Button", [](const zuv::gui::Coder &c) {
        auto *b = new FuzzButton;
        b->setText(QString::fromStdString(c.decodeLocalizedString("title")));
        b->setEnabled(c.decodeInteger("enabled") != 0);
        return b;
    }, {{"nextKeyView", [](QObject *, QObject *) {}}});
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Runs on the first input only, and the application then serves all later ones. The argument
    // variables are static because QApplication keeps referring to them.
    static QApplication *app = [] {
        // Must come before the QApplication is constructed, as Qt chooses its platform plugin
        // there.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "ZUVInterfaceFileFuzzer";
        static char *argv[] = {name, nullptr};
        registerClasses();
        return new QApplication(argc, argv);
    }();
    (void)app;
    // Declared before the file object, so it is destroyed after it.
    FuzzOwner owner;
    zuv::gui::InterfaceOwner declared;
    declared.object = &owner;
    declared.outlets["window"] = [](QObject *) {};
    declared.actions = {"press"};
    zuv::gui::InterfaceFile file;
    std::string error;
    // The result is ignored, since a refused input is as good an outcome as a loaded one.
    file.load(std::string_view(reinterpret_cast<const char *>(data), size), declared, &error);
    return 0;
}

#include "ZUVInterfaceFileFuzzer.moc"
