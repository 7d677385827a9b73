// Reading SHA-256 digests out of release data, checksum lists and digest files.

#include "net/DigestText.h"

#include <QList>

namespace DigestText {

QString sha256(const QString &text)
{
    // Nothing is trimmed here, so a digest with a blank or line end around it is refused; callers
    // cut it out first.
    if (text.size() != 64)
        return QString();
    for (const QChar c : text) {
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!hex)
            return QString();
    }
    return text.toLower();
}

QString fromDigestMember(const QString &member)
{
    const QLatin1String prefix("sha256:");
    if (!member.startsWith(prefix))
        return QString();
    return sha256(member.mid(prefix.size()));
}

QString fromChecksumList(const QByteArray &list, const QString &fileName)
{
    const QList<QByteArray> lines = list.split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        qsizetype gap = 0;
        while (gap < line.size() && line.at(gap) != ' ' && line.at(gap) != '\t')
            ++gap;
        // Skips empty lines (gap 0) and lines of a single word, which have no file name.
        if (gap == 0 || gap == line.size())
            continue;
        QByteArray name = line.mid(gap).trimmed();
        if (name.startsWith('*'))
            name.remove(0, 1);
        // The first matching name decides: if its digest is malformed the result is empty, and
        // later lines are not tried.
        if (QString::fromUtf8(name) == fileName)
            return sha256(QString::fromLatin1(line.left(gap)));
    }
    return QString();
}

QString fromDigestFile(const QByteArray &content)
{
    const QList<QByteArray> words = content.simplified().split(' ');
    // Splitting empty content still yields one empty word, so first() is valid and sha256()
    // returns an empty string.
    return sha256(QString::fromLatin1(words.first()));
}

} // namespace DigestText
