// Playlist titles turned into folder names: safeFolderName and escapeOutputTemplate on any title.
//
// Input: one control byte picks the parent folder; the rest is the title, read as UTF-8, or, when
// the control byte is odd, as UTF-16 (so lone surrogates come in too).
//
// Properties: the name is always one safe folder name: empty exactly for a blank title; no "/",
// "\", control character or character Windows forbids (<>:"|?*); not "." or ".."; no dot or blank
// at the end; no Windows device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM and LPT with a
// digit or a superscript 1, 2 or 3, in any letter case, alone, with blanks after it or with an
// extension); no half of a surrogate pair; at most 150 UTF-16 units; the parent's filePath with it
// lies directly inside the parent. The name of a name is the name itself. escapeOutputTemplate's
// text, unescaped, gives back the input.

#include "FuzzCheck.h"
#include "base/SafeFolderName.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <array>
#include <cstring>
#include <optional>

namespace {

constexpr qsizetype maximumLength = 150;

QString shown(const QString &text)
{
    QString out;
    for (const QChar c : text)
        out += c.unicode() < 0x20 || c.unicode() >= 0x7f
            ? QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))
            : QString(c);
    return out;
}

bool isDeviceName(const QString &name)
{
    static const QSet<QString> devices = [] {
        QSet<QString> names{QStringLiteral("CON"), QStringLiteral("PRN"),    QStringLiteral("AUX"),
                            QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
        for (const QChar digit : QStringLiteral("0123456789\u00B9\u00B2\u00B3")) {
            names << QStringLiteral("COM") + digit;
            names << QStringLiteral("LPT") + digit;
        }
        return names;
    }();
    // Windows reads the part before the first dot, without the blanks that end it, in any case of
    // its ASCII letters.
    QString base = name.section(QLatin1Char('.'), 0, 0);
    while (base.endsWith(QLatin1Char(' ')))
        base.chop(1);
    for (QChar &c : base) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return devices.contains(base);
}

// The text yt-dlp reads from an escaped output template: "%%" is "%"; a lone "%" would start a field.
std::optional<QString> unescaped(const QString &escaped)
{
    QString text;
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        if (escaped.at(i) == QLatin1Char('%')) {
            if (i + 1 >= escaped.size() || escaped.at(i + 1) != QLatin1Char('%'))
                return std::nullopt;
            ++i;
        }
        text += escaped.at(i);
    }
    return text;
}

void checkName(const QString &title, const QString &name, const QString &parent)
{
    // Only written out when a check fails.
    const auto context = [&title, &name] { return shown(title) + QStringLiteral(" -> ") + shown(name); };
    FUZZ_CHECK(name.isEmpty() == title.trimmed().isEmpty(), context());
    if (name.isEmpty())
        return;
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        FUZZ_CHECK(!forbidden.contains(c) && c.category() != QChar::Other_Control, context());
        if (c.isHighSurrogate()) {
            FUZZ_CHECK(i + 1 < name.size() && name.at(i + 1).isLowSurrogate(), context());
            ++i;
        } else {
            FUZZ_CHECK(!c.isLowSurrogate(), context());
        }
    }
    FUZZ_CHECK(name != QLatin1String(".") && name != QLatin1String(".."), context());
    FUZZ_CHECK(name.back() != QLatin1Char('.') && !name.back().isSpace(), context());
    FUZZ_CHECK(!name.front().isSpace(), context());
    FUZZ_CHECK(!isDeviceName(name), context());
    FUZZ_CHECK(name.size() <= maximumLength, context() + QStringLiteral(" (%1 long)").arg(name.size()));

    const QString path = QDir(parent).filePath(name);
    const QFileInfo info(path);
    FUZZ_CHECK(info.fileName() == name && info.path() == parent, context() + QStringLiteral(" in ") + path);
    FUZZ_CHECK(QDir::cleanPath(path) == path, context() + QStringLiteral(" in ") + path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    static const std::array<QString, 3> parents = {QStringLiteral("/home/me/Downloads"),
                                                   QStringLiteral("relative/folder"), QStringLiteral("/")};
    const uint8_t control = input.byte();
    const QString &parent = parents[(control >> 1) % parents.size()];
    const QByteArray bytes = input.rest();
    QString title;
    if (control & 1) {
        title.resize(bytes.size() / 2);
        std::memcpy(title.data(), bytes.constData(), static_cast<size_t>(title.size()) * 2);
    } else {
        title = QString::fromUtf8(bytes);
    }

    const QString name = safeFolderName(title);
    checkName(title, name, parent);
    FUZZ_CHECK(safeFolderName(name) == name, shown(name) + QStringLiteral(" -> ") + shown(safeFolderName(name)));

    const QString escaped = escapeOutputTemplate(title);
    FUZZ_CHECK(unescaped(escaped) == title, shown(escaped));
    return 0;
}
