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

// Answers every modal alert with "Ok" and keeps the texts each one showed, joined by "|".
class AlertAnswerer {
  public:
    AlertAnswerer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal) return;
            QStringList texts;
            for (QLabel *label : modal->findChildren<QLabel *>())
                if (!label->text().isEmpty()) texts << label->text();
            for (QAbstractButton *button : modal->findChildren<QAbstractButton *>())
                if (button->text() == "Ok" && button->isVisible()) {
                    alerts.push_back(texts.join("|").toStdString());
                    button->click();
                    return;
                }
        });
        timer_.start(5);
    }
    std::vector<std::string> alerts;

  private:
    QTimer timer_;
};

// Whether one of the lines holds the text.
inline bool contains(const std::vector<std::string> &lines, const std::string &text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string &line) { return line.find(text) != std::string::npos; });
}
