#include "base/ReplaceFile.h"

#include "base/QuorError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <filesystem>
#include <system_error>

std::filesystem::path nativePath(const QString &path)
{
#if defined(Q_OS_WIN)
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

void replaceFile(const QString &from, const QString &to)
{
    // std::filesystem::rename replaces an existing destination (rename(2), MoveFileEx with
    // MOVEFILE_REPLACE_EXISTING); QFile::rename would refuse to.
    std::error_code error;
    std::filesystem::rename(nativePath(from), nativePath(to), error);
    if (error)
        throw QuorError(QStringLiteral("Cannot create file %1: %2").arg(to, QString::fromStdString(error.message())));
}

void removeInterruptedSaves(const QString &path)
{
    // QSaveFile names its temporary file "<name>.XXXXXX" with six random letters of both cases.
    // A name of one case only ("preferences.ini.backup") is taken for a person's own copy and kept.
    const QFileInfo file(path);
    static const QRegularExpression random(QStringLiteral("^(?=.*[a-z])(?=.*[A-Z])[A-Za-z]{6}$"));
    QDir folder = file.absoluteDir();
    const QString prefix = file.fileName() + QLatin1Char('.');
    const QStringList candidates = folder.entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : candidates) {
        if (name.startsWith(prefix) && random.match(QStringView(name).mid(prefix.size())).hasMatch())
            folder.remove(name);
    }
}
