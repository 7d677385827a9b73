/*
 * Takes library entries away, to the trash or for good, and tells the caller whether it worked.
 * Both ways rely on exists(), which counts a link as an entry even when its target is gone. A
 * refused move deletes nothing; deleting for good is a separate call.
 */
#include "library/LibraryTrash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace LibraryTrash {

namespace {

// Whether the trash Qt falls back to is there, making it as the desktop does when it is missing.
bool homeTrashReady()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS) && !defined(Q_OS_ANDROID)
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return false;
    const QString trash = QDir(data).filePath(QStringLiteral("Trash"));
    if (QFileInfo(trash).isDir())
        return true;
    if (!QDir().mkpath(trash))
        return false;
    // Only its owner may look inside.
    QFile::setPermissions(trash, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return QFileInfo(trash).isDir();
#else
    return true;
#endif
}

} // namespace

bool moveToTrash(const QString &path)
{
    if (path.isEmpty() || !exists(path) || !homeTrashReady())
        return false;
    return QFile::moveToTrash(path);
}

bool deleteForGood(const QString &path, QString *error)
{
    const QFileInfo info(path);
    bool removed = false;
    QString reason;
    // isDir() follows links, so without the second test a link to a folder would have the contents
    // of its target deleted.
    if (info.isDir() && !info.isSymLink()) {
        removed = QDir(path).removeRecursively();
        if (!removed)
            reason = QStringLiteral("Some entries could not be removed");
    } else {
        QFile file(path);
        removed = file.remove();
        if (!removed)
            reason = file.errorString();
    }
    // The path decides, not the call: removing something already gone fails, yet counts as success
    // here.
    if (removed || !exists(path))
        return true;
    if (error)
        *error = reason;
    return false;
}

bool exists(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows a link and is false when its target is missing, hence the second test.
    return info.exists() || info.isSymLink();
}

} // namespace LibraryTrash
