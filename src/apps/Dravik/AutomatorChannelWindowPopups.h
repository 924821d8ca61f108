// The channel window's sheets: pop-ups whose items carry tags, and text from
// the server's strings.
#pragma once

#include <QComboBox>
#include <QString>

#include <string>
#include <utility>
#include <vector>

namespace dravik::sheets {

inline QString qs(const std::string &text) { return QString::fromStdString(text); }

inline QComboBox *taggedPopup(const char *name, const std::vector<std::pair<QString, int>> &items) {
    auto *popup = new QComboBox;
    popup->setObjectName(name);
    for (const auto &[title, tag] : items)
        popup->addItem(title, tag);
    return popup;
}

inline void selectTag(QComboBox &popup, int tag) { popup.setCurrentIndex(popup.findData(tag)); }
inline int selectedTag(const QComboBox &popup) { return popup.currentData().toInt(); }

} // namespace dravik::sheets
