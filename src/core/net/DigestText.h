// Reading SHA-256 digests out of the places that publish them.
#pragma once

#include <QByteArray>
#include <QString>

// Reading SHA-256 digests out of the places that publish them. Every function yields the digest
// as 64 lower-case hexadecimal digits, or an empty string when the text holds no such digest.
namespace DigestText {

// The text itself, when it is a SHA-256 digest in hexadecimal (either letter case).
QString sha256(const QString &text);

// A release asset's "digest" member: "sha256:<hex>". Other algorithms yield nothing.
QString fromDigestMember(const QString &member);

// A checksum list as sha256sum writes it ("<hex>  <name>" or "<hex> *<name>" per line): the
// digest on the first line whose file name is exactly `fileName`.
QString fromChecksumList(const QByteArray &list, const QString &fileName);

// A "<file>.sha256" file published beside a download: its first word.
QString fromDigestFile(const QByteArray &content);

} // namespace DigestText
