/*
 * Answers the requests of the Prompts interface with modal Qt dialogs. Opening and saving share
 * one routine, which turns the request's flags, filter, extension and preset name into a
 * configured QFileDialog and returns the chosen path, or an empty string on cancel. Message boxes
 * translate the style number into an icon. The password question uses nullopt for cancel, so that
 * an empty password remains a valid answer. Each call blocks in exec() until the user is done.
 */
#include "qt_prompts.h"

#include <QInputDialog>
#include <QLineEdit>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace shell {
namespace {

// File-dialog flags of the platform this interface keeps.
constexpr long kOverwritePrompt = 0x2;
constexpr long kFileMustExist = 0x1000;

// Only bits 4 to 6 choose the icon; the rest of the style is masked out. For example 20 & 0x70 is
// 16, which gives Critical, and a style with none of these bits shows no icon.
QMessageBox::Icon IconOf(int style) {
    switch (style & 0x70) {
    case 16:
        return QMessageBox::Critical;
    case 32:
        return QMessageBox::Question;
    case kStyleExclamation:
        return QMessageBox::Warning;
    case kStyleInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

std::string RunDialog(const FileDialogRequest& request, bool save) {
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (save)
        dialog.setFileMode(QFileDialog::AnyFile);
    else
        dialog.setFileMode((request.flags & kFileMustExist) ? QFileDialog::ExistingFile
                                                            : QFileDialog::AnyFile);
    // Qt asks before overwriting unless told not to, so the flag works the other way round here:
    // flags &H806 contain 0x2 and keep the question, flags without that bit switch it off.
    if (save && !(request.flags & kOverwritePrompt))
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(QtNameFilters(request.filter).split(";;", Qt::SkipEmptyParts));
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    if (!request.fileName.empty())
        dialog.selectFile(QString::fromStdString(request.fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front().toStdString();
}

} // namespace

// Takes the parts in pairs, so a last part without a partner is dropped and an empty filter gives
// an empty string. For example "Databases (*.mdb)|*.mdb;*.bak" becomes "Databases (*.mdb *.bak)".
QString QtNameFilters(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        QString patterns = parts[i + 1].split(';', Qt::SkipEmptyParts).join(' ');
        patterns.replace("*.*", "*");
        // Qt reads the patterns from the parentheses at the end, so a description that already
        // closes with its own pair loses it before the real patterns are added.
        const qsizetype open = description.lastIndexOf('(');
        if (open >= 0 && description.endsWith(')'))
            description = description.left(open).trimmed();
        filters << QString("%1 (%2)").arg(description, patterns);
    }
    return filters.join(";;");
}

void QtPrompts::Message(const std::string& text, int style, const std::string& title) {
    QMessageBox box(IconOf(style),
                    QString::fromStdString(title.empty() ? kApplicationTitle : title),
                    QString::fromStdString(text), QMessageBox::Ok, QApplication::activeWindow());
    // Without this Qt guesses the format, and a message containing something like a tag would be
    // shown as rich text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

std::string QtPrompts::OpenFile(const FileDialogRequest& request) {
    return RunDialog(request, false);
}

std::string QtPrompts::SaveFile(const FileDialogRequest& request) {
    return RunDialog(request, true);
}

std::optional<std::string> QtPrompts::AskPassword(const std::string& fileName) {
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle("Password Required");
    dialog.setLabelText(
        QString("Enter the database password of '%1':").arg(QString::fromStdString(fileName)));
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    QString text = dialog.textValue();
    std::string password = text.toStdString();
    text.fill(QChar(0));
    dialog.setTextValue(QString());
    return password;
}

} // namespace shell
