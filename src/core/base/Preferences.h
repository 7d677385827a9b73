#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class QSettings;

// The preferences store: one INI file ("preferences.ini" in the configuration folder) shared by
// the whole application. Reads see every write of this run at once; the file itself is written
// shortly after, atomically (a crash leaves the old or the new file, never half of one).
class Preferences
{
public:
    static Preferences &instance();

    std::optional<QString> text(const QString &key) const;
    QString text(const QString &key, const QString &fallback) const;
    void setText(const QString &key, const QString &value);

    // An integer value; nothing when absent or not a whole number.
    std::optional<qint64> integer(const QString &key) const;
    void setInteger(const QString &key, qint64 value);

    bool contains(const QString &key) const;
    QStringList keys() const;
    void remove(const QString &key);
    void clear();

    // Writes pending changes to disk now.
    void sync();

    QString filePath() const;

private:
    Preferences();
    std::unique_ptr<QSettings> m_settings;
};
