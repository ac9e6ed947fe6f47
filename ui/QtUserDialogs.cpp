/*
 * Puts the user's questions and messages into modal Qt dialogs, each living on the stack and
 * blocking in exec() until it is closed. File names leave as bytes encoded by QFile::encodeName,
 * the form that C file functions take. Message texts arrive as bytes in the local 8-bit encoding
 * and are converted for display. The three message methods differ only in their icon.
 */
#include "ui/QtUserDialogs.h"

#include "ui/AboutDialog.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

namespace {

// Wrapped player files usually have no extension here, so every file can be shown as well.
const QStringList kOpenFilters = {QStringLiteral("Tunpak and mp3 files(*.exe *.mp3)"),
                                  QStringLiteral("All Files (*)")};
const QStringList kSaveFilters = {QStringLiteral("MP3 File (*.mp3)"),
                                  QStringLiteral("All Files (*.*)")};

// QMessageBox takes the title before the text, the reverse of the parameter order here.
void showBox(QMessageBox::Icon icon, const char* text, const char* caption) {
    QMessageBox box(icon, QString::fromLocal8Bit(caption), QString::fromLocal8Bit(text),
                    QMessageBox::Ok);
    box.exec();
}

} // namespace

// Cancelling gives an empty vector, so callers need no separate flag for it.
std::vector<std::string> QtUserDialogs::askOpenFiles(QWidget* owner) {
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(kOpenFilters);
    dialog.setDefaultSuffix(QStringLiteral("exe"));
    std::vector<std::string> files;
    if (dialog.exec() != QDialog::Accepted) {
        return files;
    }
    for (const QString& file : dialog.selectedFiles()) {
        files.push_back(QFile::encodeName(file).toStdString());
    }
    return files;
}

std::optional<std::string> QtUserDialogs::askSaveFile(QWidget* owner) {
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(kSaveFilters);
    // A name typed without an extension gets this one: "song" comes back as "song.mp3".
    dialog.setDefaultSuffix(QStringLiteral("mp3"));
    // With this option off, the dialog asks before it accepts the name of an existing file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString();
}

void QtUserDialogs::showError(const char* text, const char* caption) {
    showBox(QMessageBox::Critical, text, caption);
}

void QtUserDialogs::showWarning(const char* text, const char* caption) {
    showBox(QMessageBox::Warning, text, caption);
}

void QtUserDialogs::showMessage(const char* text, const char* caption) {
    showBox(QMessageBox::NoIcon, text, caption);
}

void QtUserDialogs::runAbout(QWidget* owner, const std::string& infoText,
                             const std::string& linkText) {
    AboutDialog dialog(owner, infoText, linkText);
    dialog.exec();
}
