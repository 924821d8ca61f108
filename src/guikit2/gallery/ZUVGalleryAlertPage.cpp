/*
 * Builds one alert, fills in its texts, buttons and accessory view, and hands back the alert's own
 * window as the gallery page.
 */
#include "guikit2/gallery/ZUVGalleryAlertPage.h"

#include "guikit2/ZUVGK2Alert.h"
#include "guikit2/ZUVGK2Slider.h"
#include "guikit2/ZUVGK2TextField.h"

#include <QWidget>

QWidget *makeAlertPage() {
    // Static, so the alert stays alive after this function returns; the caller receives only a
    // plain window pointer.
    static std::shared_ptr<ZUVGK2Alert> alert = ZUVGK2Alert::create();
    alert->setMessageText("Replace the clip \"Opening Titles\"?");
    alert->setInformativeText("A clip of that name is already in today's schedule. Replacing it changes every "
                              "event that plays it.");
    alert->addButtonWithTitle("Replace");
    alert->addButtonWithTitle("Cancel");
    alert->addButtonWithTitle("Keep Both");
    alert->setShowAgainKey("galleryAlertShowAgain");

    auto *accessory = new QWidget;
    accessory->resize(280, 52);
    auto *name = new ZUVGK2TextField(accessory);
    name->setGeometry(0, 0, 280, 22);
    name->setStringValue("Opening Titles 2");
    auto *slider = new ZUVGK2Slider(Qt::Horizontal, accessory);
    slider->setGeometry(0, 30, 280, 20);
    // Two fifths of the way along the slider's range: 0 to 100 would give 40. Multiplying before
    // dividing matters, as 2 / 5 alone is 0 in integers.
    slider->setValue(slider->minimum() + (slider->maximum() - slider->minimum()) * 2 / 5);
    alert->setAccessoryView(accessory);

    QWidget *window = alert->alertWindow();
    // Keeps the alert from blocking input to other windows.
    window->setWindowModality(Qt::NonModal);
    return window;
}
