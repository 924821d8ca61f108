// What Borvel's test programs share: the answer to the modal alerts its
// classes show, as the operator gives it.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <string>
#include <vector>

// Answers every alert (application-modal, or a sheet of its window) with its
// button of that title ("Ok" unless told) and keeps the texts each one showed,
// joined by "|". Other sheets are left alone.
class AlertAnswerer {
  public:
    explicit AlertAnswerer(QString button = "Ok") : button_(std::move(button)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !isAlert(*modal)) return;
            QStringList texts;
            for (QLabel *label : modal->findChildren<QLabel *>())
                if (!label->text().isEmpty()) texts << label->text();
            for (QAbstractButton *button : modal->findChildren<QAbstractButton *>())
                if (button->text() == button_ && button->isVisible()) {
                    alerts.push_back(texts.join("|").toStdString());
                    const QWindow *shown = modal->windowHandle();
                    sheetsOf.push_back(modal->windowModality() == Qt::WindowModal && shown ? shown->transientParent()
                                                                                          : nullptr);
                    button->click();
                    return;
                }
        });
        timer_.start(5);
    }
    std::vector<std::string> alerts;
    // For each alert the window it was a sheet of; null for an application-modal one.
    std::vector<const QWindow *> sheetsOf;

  private:
    // The kit's alert in either theme: its content view, or the platform's message box.
    static bool isAlert(const QWidget &window) {
        if (window.windowModality() == Qt::ApplicationModal || window.inherits("QMessageBox")) return true;
        for (const QObject *child : window.children())
            if (child->inherits("ZUVGK2AlertView")) return true;
        return false;
    }

    QString button_;
    QTimer timer_;
};

// Whether one of the lines holds the text.
inline bool contains(const std::vector<std::string> &lines, const std::string &text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string &line) { return line.find(text) != std::string::npos; });
}
