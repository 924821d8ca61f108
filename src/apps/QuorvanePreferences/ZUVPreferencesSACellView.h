// One cell of the stay-alive table: a check box and, in the folder column, the
// folder that keeps the application alive.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

class ZUVPreferencesSACellView : public QWidget {
  public:
    // withPath: the folder column's cell, with its path control.
    explicit ZUVPreferencesSACellView(bool withPath, QWidget *parent = nullptr);

    QCheckBox *checkButton() const { return checkButton_; }
    // Shows the folder; clicking it chooses another. Null outside the folder column.
    QPushButton *pathControl() const { return pathControl_; }
    void setPath(const QString &path);
    QString path() const { return path_; }

  private:
    QCheckBox *checkButton_;
    QPushButton *pathControl_ = nullptr;
    QString path_;
};
