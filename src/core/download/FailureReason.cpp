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

bool suggestsNewerYtDlp(const QString &line)
{
    // "ExtractorError" is how the Python cause names it; "An extractor error has occurred." is
    // yt-dlp's own wording for an extractor that broke.
    static const QRegularExpression outdated(QStringLiteral("unable to extract|extractor ?error|sign in to confirm"),
                                             QRegularExpression::CaseInsensitiveOption);
    // An address yt-dlp does not support stays unsupported, whatever the version.
    if (line.contains(QLatin1String("unsupported"), Qt::CaseInsensitive))
        return false;
    return outdated.match(line).hasMatch();
}

QString withNewerYtDlpHint(const QString &reason)
{
    QString text = reason.trimmed();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('!'))
        && !text.endsWith(QLatin1Char('?')))
        text += QLatin1Char('.');
    if (!text.isEmpty())
        text += QLatin1Char(' ');
    return text + QStringLiteral("A newer yt-dlp may fix this.");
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
