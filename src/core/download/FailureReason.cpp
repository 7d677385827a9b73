#include "download/FailureReason.h"

#include <QRegularExpression>

namespace {

constexpr qsizetype longestReason = 200;

} // namespace

namespace FailureReason {

bool isErrorLine(const QString &line)
{
    return line.trimmed().startsWith(QLatin1String("ERROR:"));
}

QString fromErrorLine(const QString &line)
{
    QString reason = line.trimmed();
    if (reason.startsWith(QLatin1String("ERROR:")))
        reason = reason.mid(6).trimmed();
    // "[generic] None: ..." / "[youtube] dQw4w9WgXcQ: ...": the extractor and the id it worked on.
    static const QRegularExpression extractor(QStringLiteral("^\\[[^\\]]*\\]\\s*(?:[^\\s:]+:\\s+)?"));
    reason.remove(extractor);
    for (const QLatin1String tail : {QLatin1String(" (caused by"), QLatin1String("; please report")}) {
        if (const qsizetype at = reason.indexOf(tail); at >= 0)
            reason.truncate(at);
    }
    // The first sentence: a full stop followed by a space ends it (a dot inside an address does not).
    if (const qsizetype end = reason.indexOf(QLatin1String(". ")); end >= 0)
        reason.truncate(end + 1);
    reason = reason.trimmed();
    if (reason.size() > longestReason)
        reason = reason.left(longestReason - 1).trimmed() + QChar(0x2026);
    return reason;
}

} // namespace FailureReason
