// The widget-free half of the self-update: the version file on the update server, the running
// build number, the quiet period after "Later" and where the installer goes.
#pragma once

#include "base/Platform.h"
#include "base/PreferenceKeys.h"

#include "net/HttpTransfer.h"

#include <QJsonObject>
#include <QString>
#include <qcoro/qcorotask.h>

namespace UpdateCheck {

// Where the version file lies on the update server.
inline constexpr char versionFilePath[] = "/quor-app/version.json";

// The preference that holds the end of the quiet period (milliseconds since 1970-01-01 UTC).
inline constexpr QLatin1String quietUntilKey = PreferenceKeys::lastUpdateCheck;

// How long "Later" keeps the check quiet.
inline constexpr qint64 quietPeriodMilliseconds = 60LL * 60 * 1000;

// The version file is a few hundred bytes; anything much bigger is not one.
inline constexpr qint64 maxVersionFileBytes = 1024LL * 1024;

// What a version file offers, read against the running build.
struct Offer
{
    bool newer = false;   // "version_code" is greater than the running build
    QString updateUrl;    // "update_url" (only read when newer)
    QString releaseNotes; // "release_notes" (only read when newer)
    QString sha256;       // "sha256", the installer's trusted digest; empty when absent
};

// The version of this build as "<version>+<build number>", e.g. "1.0.0+1".
QString currentVersionText();

// The build number of a version text "<name>+<build>": the text after '+' read as a whole
// decimal number. Throws QuorError when there is none or it is not one.
qint64 buildNumber(const QString &versionText);

// The address of the version file on the configured update server. Throws QuorError when no
// server is configured, or when it would not serve over HTTPS (plain HTTP is taken from this
// machine only): the file carries the installer's trusted digest.
QString versionFileUrl();

// GETs the version file and yields it as a JSON object. Throws QuorError when the status is not
// 200 ("Failed to fetch update info ..."), the request fails, the file is larger than
// maxVersionFileBytes, or the body is not a JSON object. `options` gives the transfer's limits;
// its size cap is always maxVersionFileBytes.
QCoro::Task<QJsonObject> fetchUpdateInfo(HttpTransfer::Options options = {});

// Reads the version file against the running build. "version_code" must be a number; when it is
// greater than `build`, "update_url" and "release_notes" must be strings, and "update_url" must
// be reached over HTTPS (plain HTTP only on this machine). Throws QuorError.
//
// One version file serves every system. Where updates come as Debian packages
// (`debianArchitecture` not empty, see Platform::debianArchitecture()), a member
// "deb": {"<architecture>": {"update_url": "...deb", "sha256": "..."}} names the package for this
// machine's architecture, in place of the top-level "update_url" and "sha256" (which name the
// Windows installer); without one for this architecture the top-level address is offered.
Offer readOffer(const QJsonObject &versionFile, qint64 build,
                const QString &debianArchitecture = Platform::debianArchitecture());

// True while the quiet period stored in the preferences has not ended at `now` (ms since 1970).
bool isQuiet(qint64 now);

// Starts a quiet period of one hour at `now`.
void startQuietPeriod(qint64 now);

// The installer's name on Windows, and elsewhere when nothing of the address's file name is usable.
inline constexpr char fallbackInstallerName[] = "quor_setup.exe";

// The longest installer name kept, in UTF-16 units (at most 240 bytes in UTF-8).
inline constexpr qsizetype maxInstallerNameLength = 80;

// The installer's file name for an update address: fallbackInstallerName on Windows; elsewhere
// the last segment of the address's decoded path reduced to one plain file name: no path
// separator ('/' or '\\'), control character or character Windows reserves (<>:"|?*), no
// leading dot or blank, no trailing dot or blank, at most maxInstallerNameLength long (keeping a
// short extension). fallbackInstallerName when nothing is left. Throws QuorError when the
// address names no file at all (no last segment, ".", "..").
QString installerFileName(const QString &updateUrl);

// The installer's full path directly inside `supportFolder`.
QString installerPath(const QString &supportFolder, const QString &updateUrl);

} // namespace UpdateCheck
