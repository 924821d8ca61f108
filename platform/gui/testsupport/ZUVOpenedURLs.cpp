/*
 * Takes over a URL scheme from the desktop while the object lives and records the URLs opened
 * meanwhile.
 */
#include "platform/gui/testsupport/ZUVOpenedURLs.h"

#include <QDesktopServices>

namespace zuv::guitest {

OpenedURLs::OpenedURLs(const QString &scheme) : scheme_(scheme) { QDesktopServices::setUrlHandler(scheme_, this, "open"); }

OpenedURLs::~OpenedURLs() { QDesktopServices::unsetUrlHandler(scheme_); }

void OpenedURLs::open(const QUrl &url) { opened.push_back(url); }

} // namespace zuv::guitest
