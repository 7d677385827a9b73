/*
 * Wraps one QSettings object, opened by the constructor and used by every accessor. Numbers are
 * stored as decimal text, so integer() parses what setInteger() wrote and text() can read the same
 * value. An absent key gives an empty optional, or the caller's fallback.
 */
#include "base/Preferences.h"

#include "base/ReplaceFile.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

Preferences &Preferences::instance()
{
    // Built on the first call, so the application's name must be set before then: the
    // configuration folder's path depends on it.
    static Preferences preferences;
    return preferences;
}

Preferences::Preferences()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("preferences.ini"));
    // QSettings writes the file through QSaveFile too: what a run killed while writing it left
    // beside it goes.
    removeInterruptedSaves(path);
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

std::optional<QString> Preferences::text(const QString &key) const
{
    const QVariant value = m_settings->value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

QString Preferences::text(const QString &key, const QString &fallback) const
{
    // The fallback stands in only for an absent key; a stored empty string is returned as it is.
    return text(key).value_or(fallback);
}

void Preferences::setText(const QString &key, const QString &value)
{
    m_settings->setValue(key, value);
}

std::optional<qint64> Preferences::integer(const QString &key) const
{
    const QVariant value = m_settings->value(key);
    if (!value.isValid())
        return std::nullopt;
    bool ok = false;
    // Text that is not entirely a whole number, such as "12abc" or "1.5", counts as absent, while
    // "0" gives 0.
    const qint64 number = value.toString().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

void Preferences::setInteger(const QString &key, qint64 value)
{
    m_settings->setValue(key, QString::number(value));
}

bool Preferences::contains(const QString &key) const
{
    return m_settings->contains(key);
}

QStringList Preferences::keys() const
{
    return m_settings->allKeys();
}

void Preferences::remove(const QString &key)
{
    m_settings->remove(key);
}

void Preferences::clear()
{
    m_settings->clear();
}

void Preferences::sync()
{
    m_settings->sync();
}

QString Preferences::filePath() const
{
    return m_settings->fileName();
}
