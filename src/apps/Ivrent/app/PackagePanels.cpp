#include "apps/Ivrent/app/PackagePanels.h"

#include "platform/gui/ZUVSheet.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <filesystem>

namespace ivrent {

namespace {

// A file dialog in which a package folder is an answer, not a place to go.
class PackageFileDialog : public QFileDialog {
  public:
    PackageFileDialog(QWidget *parent, const QString &title, const QString &folder)
        : QFileDialog(parent, title, startFolder(folder.toStdString()),
                      QString("Compositions (*.%1)").arg(kPackageExtension)) {
        setOption(QFileDialog::DontUseNativeDialog);
        setAttribute(Qt::WA_DeleteOnClose);
        // A package double-clicked in the list is chosen rather than entered.
        connect(this, &QFileDialog::directoryEntered, this, [this](const QString &entered) {
            if (!isCompositionPackage(entered) || handlingPackage_) return;
            handlingPackage_ = true;
            setDirectory(QFileInfo(entered).absolutePath());
            selectFile(QFileInfo(entered).fileName());
            handlingPackage_ = false;
            accept();
        });
    }

    void accept() override {
        const QStringList files = selectedFiles();
        if (files.size() != 1 || !isCompositionPackage(files.front())) {
            QFileDialog::accept();
            return;
        }
        // Saving onto an existing package replaces it: asked first, as for any file.
        if (acceptMode() == QFileDialog::AcceptSave &&
            QMessageBox::warning(this, windowTitle(),
                                 QString("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(files.front()).fileName()),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
        chosen_ = files.front();
        QDialog::accept();
    }

    // The package taken in accept, or the dialog's own choice.
    std::optional<std::string> answer() const {
        if (result() != QDialog::Accepted) return std::nullopt;
        if (!chosen_.isEmpty()) return chosen_.toStdString();
        const QStringList files = selectedFiles();
        if (files.isEmpty()) return std::nullopt;
        return files.front().toStdString();
    }

  private:
    QString chosen_;
    bool handlingPackage_ = false;
};

QFileDialog *run(PackageFileDialog *dialog, PanelEnded ended) {
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, ended = std::move(ended)] {
        // As a sheet ends, its window takes the keys again (without a window
        // manager nothing else would give them back).
        if (QWidget *window = dialog->parentWidget()) window->activateWindow();
        if (ended) ended(dialog->answer());
    });
    zuv::gui::Sheet::open(*dialog, dialog->parentWidget());
    return dialog;
}

} // namespace

QString startFolder(const std::string &path) {
    std::filesystem::path shown(path);
    std::error_code error;
    while (shown.has_parent_path() && shown != shown.parent_path() && !std::filesystem::is_directory(shown, error))
        shown = shown.parent_path();
    return QString::fromStdString(shown.string());
}

bool isCompositionPackage(const QString &path) {
    const QFileInfo info(path);
    return info.isDir() && info.suffix() == kPackageExtension;
}

QFileDialog *runOpenPanel(QWidget *window, const QString &folder, PanelEnded ended) {
    auto *dialog = new PackageFileDialog(window, "Open", folder);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    return run(dialog, std::move(ended));
}

QFileDialog *runSavePanel(QWidget *window, const QString &title, const QString &folder, const QString &name,
                          PanelEnded ended) {
    auto *dialog = new PackageFileDialog(window, title, folder);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(kPackageExtension);
    if (!name.isEmpty()) dialog->selectFile(name);
    return run(dialog, std::move(ended));
}

} // namespace ivrent
