// Rows of the library's model as its outline shows them, for the tests of
// the programs that show it.
#pragma once

#include "views/LibraryController.h"

#include <QString>

// The row of the entry of that name at the top of the current tab's outline
// (the entries of its one folder, or its folders) or in one of the folders
// there; an invalid index while there is none.
inline QModelIndex libraryRowNamed(const LibraryController &library, const QString &name) {
    for (int r = 0; r < library.rowCount(); ++r) {
        const QModelIndex top = library.index(r, 0);
        if (top.data().toString() == name) return top;
        for (int c = 0; c < library.rowCount(top); ++c)
            if (const QModelIndex row = library.index(c, 0, top); row.data().toString() == name) return row;
    }
    return {};
}
