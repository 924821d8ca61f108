// What Borvel's test programs share: the answer to the modal alerts its
// classes show, as the operator gives it.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

// Answers every modal alert with its button of that title ("Ok" unless told)
// and keeps the texts each one showed, joined by "|". Window-modal sheets are
// left alone: an alert runs application-modal.
class AlertAnswerer {
  public:
    explicit AlertAnswerer(QString button = "Ok") : button_(std::move(button)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || modal->windowModality() != Qt::ApplicationModal) return;
            QStringList texts;
            for (QLabel *label : modal->findChildren<QLabel *>())
                if (!label->text().isEmpty()) texts << label->text();
            for (QAbstractButton *button : modal->findChildren<QAbstractButton *>())
                if (button->text() == button_ && button->isVisible()) {
                    alerts.push_back(texts.join("|").toStdString());
                    button->click();
                    return;
                }
        });
        timer_.start(5);
    }
    std::vector<std::string> alerts;

  private:
    QString button_;
    QTimer timer_;
};

// Whether one of the lines holds the text.
inline bool contains(const std::vector<std::string> &lines, const std::string &text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string &line) { return line.find(text) != std::string::npos; });
}
