#include "base/ReplaceFile.h"

#include "base/QuorError.h"

#include <QDir>
#include <QFile>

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
