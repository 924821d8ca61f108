// Stands in for the desktop's URL opener while it lives: the URLs of the
// scheme that the program asks the desktop to open are recorded instead.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

namespace zuv::guitest {

class OpenedURLs : public QObject {
    Q_OBJECT
  public:
    explicit OpenedURLs(const QString &scheme = "file");
    ~OpenedURLs() override;
    QList<QUrl> opened;

  public slots:
    void open(const QUrl &url);

  private:
    QString scheme_;
};

} // namespace zuv::guitest
