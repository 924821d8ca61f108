// The pictures of Dravik's channel window: the status lights from Dravik's bundle, the
// caution icon at their size, and the bundle's other pictures by name.
#pragma once

#include <QImage>
#include <QString>

class AutomatorChannelWindowImages {
  public:
    AutomatorChannelWindowImages() = delete;

    enum Light { LightNone, LightError, LightPending, LightOK };
    static QImage statusLight(Light light);
    static QImage errorIcon();
    static QImage cautionImage();
    // A picture of Dravik's bundle by its resource name; a name given with ".icns" or ".png" is
    // the bundle's PNG of that stem. Null when the bundle lacks it.
    static QImage resourceImage(const QString &name);
};
