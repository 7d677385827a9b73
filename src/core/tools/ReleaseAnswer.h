// The release lookup's answer (GitHub's "latest release"): the assets a release publishes.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>

#include <optional>

// One file of a release, as the release lookup describes it.
struct ReleaseAsset
{
    QString name;
    QString downloadUrl; // "browser_download_url"
    QString sha256;      // from the asset's "digest" member; empty when it has none
    QString tag;         // the release's "tag_name" (its version); empty when it has none
};

// The answer of the release lookup (GitHub's "latest release" endpoint). Only "tag_name", "assets"
// and, in each asset, "name", "browser_download_url" and "digest" are read.
class ReleaseAnswer
{
public:
    // Decodes the body by the character set its content type names (UTF-8 when it names none).
    // Throws QuorError when the answer is not a JSON object with an "assets" array.
    static ReleaseAnswer parse(const QByteArray &body, const QByteArray &contentType);

    // The first asset, in the answer's order, whose name is exactly `name` (letter case counts).
    // Throws QuorError when that asset's download address is not a string.
    std::optional<ReleaseAsset> asset(const QString &name) const;

private:
    QJsonArray m_assets;
    QString m_tag;
};
