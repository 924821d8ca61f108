#include "platform/gui/ZUVMenuTitles.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

namespace zuv::gui {

namespace {

// The letter after the single '&' of the title, or none.
QChar mnemonicLetter(const QString &title) {
    for (qsizetype i = 0; i + 1 < title.size(); ++i) {
        if (title[i] != '&') continue;
        if (title[i + 1] == '&') {
            ++i;
            continue;
        }
        return title[i + 1].toLower();
    }
    return QChar();
}

// The readable title with '&' before the letter at the index (the title's own '&'s doubled).
QString withMnemonicAt(const QString &readable, qsizetype index) {
    QString titled;
    for (qsizetype i = 0; i < readable.size(); ++i) {
        if (i == index) titled += '&';
        titled += readable[i];
        if (readable[i] == '&') titled += '&';
    }
    return titled;
}

// The indexes of the title's letters in the order they are tried: the words' initials first.
std::vector<qsizetype> candidateLetters(const QString &readable) {
    std::vector<qsizetype> initials, others;
    for (qsizetype i = 0; i < readable.size(); ++i) {
        if (!readable[i].isLetterOrNumber()) continue;
        const bool initial = i == 0 || readable[i - 1].isSpace();
        (initial ? initials : others).push_back(i);
    }
    initials.insert(initials.end(), others.begin(), others.end());
    return initials;
}

} // namespace

QString readableMenuTitle(const QString &title) {
    QString readable;
    readable.reserve(title.size());
    for (qsizetype i = 0; i < title.size(); ++i) {
        if (title[i] == '&') {
            if (i + 1 < title.size() && title[i + 1] == '&') readable += '&', ++i;
            continue;
        }
        readable += title[i];
    }
    return readable;
}

void giveMenuTitlesMnemonics(QMenuBar &bar) {
    QSet<QChar> taken;
    for (QAction *item : bar.actions()) {
        if (item->isSeparator() || !item->isVisible()) continue;
        const QChar own = mnemonicLetter(item->text());
        if (!own.isNull() && !taken.contains(own)) {
            taken.insert(own);
            continue;
        }
        const QString readable = readableMenuTitle(item->text());
        QString titled = readable;
        for (qsizetype index : candidateLetters(readable)) {
            const QChar letter = readable[index].toLower();
            if (taken.contains(letter)) continue;
            taken.insert(letter);
            titled = withMnemonicAt(readable, index);
            break;
        }
        if (titled != item->text()) {
            item->setText(titled);
            // A menu's title item: the menu keeps the same title.
            if (QMenu *menu = item->menu()) menu->setTitle(titled);
        }
    }
}

} // namespace zuv::gui
