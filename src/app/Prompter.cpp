/*
 * Puts questions and messages to the user through modal Qt dialogs and turns each result into the
 * caller's terms. Both message boxes pass their text through one line-break conversion first,
 * while the folder dialog converts the path it returns. Each call blocks until its dialog closes,
 * and nothing is kept between calls.
 */
#include "app/Prompter.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace app {

QString messageText(const QString& text)
{
    QString result = text;
    // Pairs go first, so "a\r\nb" becomes "a\nb"; replacing the single "\r" first would turn the
    // pair into two breaks and show an empty line.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

} // namespace app

void DialogPrompter::message(QWidget* parent, Kind kind, const QString& text)
{
    const QMessageBox::Icon icon = kind == Kind::Warning       ? QMessageBox::Warning
                                   : kind == Kind::Information ? QMessageBox::Information
                                                               : QMessageBox::Critical;
    QMessageBox box(icon, app::title, app::messageText(text), QMessageBox::Ok, parent);
    box.exec();
}

std::optional<QString> DialogPrompter::chooseFolder(QWidget* parent, const QString& title,
                                                    const QString& start)
{
    const QString folder = QFileDialog::getExistingDirectory(parent, title, start);
    // Qt reports a cancelled dialog as an empty path.
    if (folder.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(folder);
}

OperationView::DamagedEntryAnswer
DialogPrompter::askDamagedEntry(QWidget* parent, const QString& entry, const QString& error)
{
    // Both values go into one arg() call, so a "%2" inside an entry name stays as it is instead of
    // taking the error text.
    QMessageBox box(QMessageBox::Warning, app::title,
                    app::messageText(QStringLiteral("O arquivo %1 está danificado:\r%2\r\r"
                                                    "Deseja tentar novamente, ignorar o arquivo "
                                                    "ou abortar a descompressão?")
                                         .arg(entry, error)),
                    QMessageBox::Retry | QMessageBox::Ignore | QMessageBox::Abort, parent);
    box.button(QMessageBox::Retry)->setText(QStringLiteral("Repetir"));
    box.button(QMessageBox::Ignore)->setText(QStringLiteral("Ignorar"));
    box.button(QMessageBox::Abort)->setText(QStringLiteral("Abortar"));
    switch (box.exec()) {
    case QMessageBox::Retry:
        return OperationView::DamagedEntryAnswer::Retry;
    case QMessageBox::Abort:
        return OperationView::DamagedEntryAnswer::Abort;
    default:
        return OperationView::DamagedEntryAnswer::Skip;
    }
}
