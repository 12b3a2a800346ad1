#include "common/SystemErrorText.h"

#include "platform/SystemErrors.h"

#include <QCoreApplication>
#include <QFileDevice>
#include <cerrno>

namespace systemerror {

namespace {

struct Reason
{
    int code;
    const char* text;
};

constexpr Reason kReasons[] = {
    {ENOENT, "arquivo ou pasta não encontrado"},
    {EACCES, "permissão negada"},
    {EPERM, "operação não permitida"},
    {EEXIST, "o arquivo já existe"},
    {EISDIR, "o nome é de uma pasta"},
    {ENOTDIR, "uma parte do caminho não é uma pasta"},
    {ENOSPC, "disco cheio"},
    {EROFS, "o disco é somente leitura"},
    {ENAMETOOLONG, "nome de arquivo longo demais"},
    {EBUSY, "o arquivo está em uso por outro programa"},
    {ETXTBSY, "o arquivo está em uso por outro programa"},
    {ELOOP, "links simbólicos demais no caminho"},
    {EMFILE, "arquivos abertos demais"},
    {ENFILE, "arquivos abertos demais"},
    {EIO, "erro de leitura ou gravação no disco"},
    {ENOTEMPTY, "a pasta não está vazia"},
    {EXDEV, "origem e destino estão em discos diferentes"},
    {EINVAL, "nome ou argumento inválido"},
    {EFBIG, "arquivo grande demais"},
#ifdef EDQUOT // not in the Windows C runtime
    {EDQUOT, "cota de disco excedida"},
#endif
};

QString kindOf(QFileDevice::FileError error)
{
    switch (error) {
    case QFileDevice::NoError:
        return QString();
    case QFileDevice::ReadError:
        return QStringLiteral("erro de leitura");
    case QFileDevice::WriteError:
        return QStringLiteral("erro de gravação");
    case QFileDevice::OpenError:
        return QStringLiteral("não foi possível abrir o arquivo");
    case QFileDevice::PermissionsError:
        return QStringLiteral("permissão negada");
    case QFileDevice::ResizeError:
        return QStringLiteral("não foi possível mudar o tamanho do arquivo");
    case QFileDevice::RemoveError:
        return QStringLiteral("não foi possível excluir o arquivo");
    case QFileDevice::RenameError:
        return QStringLiteral("não foi possível renomear o arquivo");
    case QFileDevice::CopyError:
        return QStringLiteral("não foi possível copiar o arquivo");
    default:
        return QStringLiteral("erro de arquivo");
    }
}

// Qt words a few errors of a file itself, in English or in the translation the program
// installed ("Não há mais espaço no dispositivo"), instead of the C library's text.
bool qtSays(int code, const QString& said)
{
    const char* english = nullptr;
    switch (code) {
    case EACCES:
        english = "Permission denied";
        break;
    case EMFILE:
        english = "Too many open files";
        break;
    case ENOENT:
        english = "No such file or directory";
        break;
    case ENOSPC:
        english = "No space left on device";
        break;
    default:
        return false;
    }
    return said == QLatin1String(english) ||
           said == QCoreApplication::translate("QIODevice", english);
}

// The errno kind whose text Qt or the system gave, or 0.
int errnoOfText(const QString& said)
{
    for (const Reason& reason : kReasons)
        if (qtSays(reason.code, said) || platform::systemTextsFor(reason.code).contains(said))
            return reason.code;
    return 0;
}

} // namespace

QString text(int errnoCode)
{
    for (const Reason& reason : kReasons)
        if (reason.code == errnoCode)
            return QString::fromUtf8(reason.text);
    return QStringLiteral("erro do sistema %1").arg(errnoCode);
}

QString text(const std::error_code& error)
{
    if (error.category() == std::generic_category())
        return text(error.value());
    const int errnoCode = platform::errnoOfSystemCode(error.value());
    return errnoCode ? text(errnoCode) : QStringLiteral("erro do sistema %1").arg(error.value());
}

QString textOf(const QFileDevice& file)
{
    const int code = errnoOf(file);
    return code ? text(code) : kindOf(file.error());
}

bool isDiskFull(const std::error_code& error)
{
    const int code = error.category() == std::generic_category()
                         ? error.value()
                         : platform::errnoOfSystemCode(error.value());
    return code == ENOSPC;
}

int errnoOf(const QFileDevice& file)
{
    // Qt keeps the system's text, not its code: find the code whose text it is.
    if (file.error() == QFileDevice::NoError)
        return 0;
    return errnoOfText(file.errorString());
}

QString textOfReport(const QString& said)
{
    const int code = errnoOfText(said);
    return code ? text(code) : said;
}

} // namespace systemerror
