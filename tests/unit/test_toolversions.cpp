// When yt-dlp is out of date: the order of its versions, the versions the tools print, the release's
// tag, and the download failures that a newer yt-dlp often fixes.

#include "TestEnvironment.h"
#include "download/FailureReason.h"
#include "tools/ReleaseAnswer.h"
#include "tools/ToolVersions.h"

#include <QtTest>

// Covers the steps behind the advice to update: reading the versions, comparing them, taking the
// newest one from the release's tag, and deciding for a failed download whether the advice belongs
// in its message.
class TestToolVersions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void versionOrder_data();
    void versionOrder();
    void ffmpegVersionFromLine_data();
    void ffmpegVersionFromLine();
    void describe_data();
    void describe();
    void releaseCarriesItsTag_data();
    void releaseCarriesItsTag();
    void failuresThatANewerYtDlpFixes_data();
    void failuresThatANewerYtDlpFixes();
};

void TestToolVersions::versionOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    // The 2 is a mark of this table only; compare() itself answers with an empty optional.
    QTest::addColumn<int>("order"); // -1, 0, 1; 2: not comparable
    QTest::newRow("older year") << "2023.03.04"
                                << "2026.12.01" << -1;
    QTest::newRow("newer day") << "2023.03.05"
                               << "2023.03.04" << 1;
    QTest::newRow("same") << "2024.08.06"
                          << "2024.08.06" << 0;
    // Parts are compared as numbers, so 8 and 08 are equal.
    QTest::newRow("leading zeros do not count") << "2024.8.6"
                                                << "2024.08.06" << 0;
    // As text, 10 would sort before 9; as numbers, 10 is the larger month.
    QTest::newRow("two-digit month beats one digit") << "2024.10.01"
                                                     << "2024.9.30" << 1;
    // A missing fourth part counts as 0, so build 232 is newer than the plain day. By the same
    // rule a build of 0 equals the day.
    QTest::newRow("a build is newer than its day") << "2024.08.06.232"
                                                   << "2024.08.06" << 1;
    QTest::newRow("the day is older than its build") << "2024.08.06"
                                                     << "2024.08.06.232" << -1;
    // 99 is less than 232 as a number, while a text comparison would put it after.
    QTest::newRow("builds by number") << "2024.08.06.99"
                                      << "2024.08.06.232" << -1;
    QTest::newRow("a zero build is the day") << "2024.08.06.0"
                                             << "2024.08.06" << 0;
    // From here on one side is not made of numbers alone. Such a version is neither older nor
    // newer, and no part of it is used, not even the readable date before a suffix.
    QTest::newRow("a word") << "nightly"
                            << "2024.08.06" << 2;
    QTest::newRow("empty") << ""
                           << "2024.08.06" << 2;
    QTest::newRow("a suffix") << "2024.08.06-beta"
                              << "2024.08.06" << 2;
    QTest::newRow("a prefix") << "v2024.08.06"
                              << "2024.08.06" << 2;
    QTest::newRow("an empty part") << "2024..06"
                                   << "2024.08.06" << 2;
}

void TestToolVersions::versionOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    const std::optional<int> compared = ToolVersions::compare(a, b);
    // The order is wrapped in an optional by hand because the conditional operator finds no common
    // type for nullopt and an int.
    QCOMPARE(compared, order == 2 ? std::nullopt : std::optional<int>(order));
    // Versions that cannot be compared must give false here, so an unreadable version is not taken
    // for a newer one.
    QCOMPARE(ToolVersions::isNewer(a, b), order == 1);
    // Swapping the sides has to reverse the sign. Rows marked 2 are left out, as there is no order
    // to reverse.
    if (order != 2)
        QCOMPARE(ToolVersions::compare(b, a), std::optional<int>(-order));
}

void TestToolVersions::ffmpegVersionFromLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("version");
    // The version is the word after "ffmpeg version", taken as printed with its package suffix. It
    // is not cut down to numbers.
    QTest::newRow("Debian") << "ffmpeg version 5.1.6-0+deb12u1 Copyright (c) 2000-2024 the FFmpeg developers"
                            << "5.1.6-0+deb12u1";
    QTest::newRow("a static build") << "ffmpeg version 6.1-static https://johnvansickle.com/ffmpeg/  Copyright (c) "
                                       "2000-2023 the FFmpeg developers"
                                    << "6.1-static";
    // A git build has no dotted number at all, so the word may not be checked for the form of one.
    QTest::newRow("a git build") << "ffmpeg version N-112345-g0123abcd Copyright (c) 2000-2023"
                                 << "N-112345-g0123abcd";
    // The version may also end with the line, without a blank after it.
    QTest::newRow("plain") << "ffmpeg version 6.1"
                           << "6.1";
    // ffprobe prints a line of the same shape, so the program's name has to match too.
    QTest::newRow("ffprobe's line") << "ffprobe version 6.1 Copyright"
                                    << "";
    QTest::newRow("something else") << "Usage: ffmpeg [options]"
                                    << "";
    QTest::newRow("nothing") << ""
                             << "";
}

void TestToolVersions::ffmpegVersionFromLine()
{
    QFETCH(QString, line);
    QFETCH(QString, version);
    QCOMPARE(ToolVersions::ffmpegVersionFromLine(line), version);
}

void TestToolVersions::describe_data()
{
    QTest::addColumn<QString>("ytDlp"); // empty: unknown
    QTest::addColumn<QString>("ffmpeg");
    QTest::addColumn<QString>("text");
    QTest::newRow("both") << "2026.12.01"
                          << "6.1"
                          << "yt-dlp 2026.12.01, ffmpeg 6.1";
    // Both versions are shown unchanged, with the build number and the package suffix.
    QTest::newRow("as printed") << "2024.08.06.232"
                                << "5.1.6-0+deb12u1"
                                << "yt-dlp 2024.08.06.232, ffmpeg 5.1.6-0+deb12u1";
    QTest::newRow("no ffmpeg") << "2026.12.01"
                               << ""
                               << "yt-dlp 2026.12.01, ffmpeg unknown";
    QTest::newRow("neither") << ""
                             << ""
                             << "yt-dlp unknown, ffmpeg unknown";
}

void TestToolVersions::describe()
{
    QFETCH(QString, ytDlp);
    QFETCH(QString, ffmpeg);
    QFETCH(QString, text);
    ToolVersions::Installed versions;
    // An empty column leaves the member as it was constructed, so describe() sees a version that
    // was never set and not one set to an empty text.
    if (!ytDlp.isEmpty())
        versions.ytDlp = ytDlp;
    if (!ffmpeg.isEmpty())
        versions.ffmpeg = ffmpeg;
    QCOMPARE(ToolVersions::describe(versions), text);
}

void TestToolVersions::releaseCarriesItsTag_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("tag");
    // The shared part has no outer braces and no comma. Each row adds the braces, and a row with a
    // tag brings the comma along, so the row without a tag is valid JSON as well.
    const QByteArray assets =
        R"("assets": [{"name": "yt-dlp_linux", "browser_download_url": "https://example.test/yt-dlp_linux"}])";
    // The version also appears inside "name", but the expected text is the tag alone.
    QTest::newRow("tag") << QByteArray(R"({"tag_name": "2026.12.01", "name": "yt-dlp 2026.12.01", )" + assets + "}")
                         << "2026.12.01";
    QTest::newRow("build tag") << QByteArray(R"({"tag_name": "2024.08.06.232", )" + assets + "}") << "2024.08.06.232";
    QTest::newRow("no tag") << QByteArray("{" + assets + "}") << "";
    // A number is not turned into a text. The tag stays empty and the asset is still found, so a
    // bad tag does not stop a download.
    QTest::newRow("a tag that is not a text") << QByteArray(R"({"tag_name": 2026, )" + assets + "}") << "";
}

void TestToolVersions::releaseCarriesItsTag()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, tag);
    const std::optional<ReleaseAsset> asset =
        ReleaseAnswer::parse(answer, "application/json").asset(QStringLiteral("yt-dlp_linux"));
    QVERIFY(asset);
    QCOMPARE(asset->tag, tag);
    QCOMPARE(asset->downloadUrl, QStringLiteral("https://example.test/yt-dlp_linux"));
}

void TestToolVersions::failuresThatANewerYtDlpFixes_data()
{
    QTest::addColumn<QString>("line"); // yt-dlp's error line
    QTest::addColumn<bool>("newerMayFix");
    QTest::addColumn<QString>("reason"); // what the failed row says
    // The reason loses "ERROR:", the extractor's name in brackets and the video id. It ends at the
    // semicolon, so the request to report the issue is not shown, and the hint then follows as a
    // sentence of its own.
    QTest::newRow("unable to extract")
        << "ERROR: [youtube] dQw4w9WgXcQ: Unable to extract uploader id; please report this issue on "
           "https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate issue template. Confirm you are "
           "on the latest version using yt-dlp -U"
        << true << "Unable to extract uploader id. A newer yt-dlp may fix this.";
    // Only the first sentence is kept. It already ends with a full stop, and the hint must not add
    // a second one.
    QTest::newRow("sign in to confirm")
        << "ERROR: [youtube] dQw4w9WgXcQ: Sign in to confirm you're not a bot. Use --cookies-from-browser or "
           "--cookies for the authentication."
        << true << "Sign in to confirm you're not a bot. A newer yt-dlp may fix this.";
    QTest::newRow("an extractor error")
        << "ERROR: [youtube] dQw4w9WgXcQ: An extractor error has occurred. (caused by KeyError('videoDetails')); "
           "please report this issue on https://github.com/yt-dlp/yt-dlp/issues?q="
        << true << "An extractor error has occurred. A newer yt-dlp may fix this.";
    // The clue stands only in the part in parentheses, which the shown reason leaves out.
    QTest::newRow("ExtractorError in the cause")
        << "ERROR: [vimeo] 12345: Failed to parse JSON (caused by ExtractorError('Failed to parse JSON'))" << true
        << "Failed to parse JSON. A newer yt-dlp may fix this.";
    QTest::newRow("in other letter case") << "ERROR: [site] x: unable to extract video url" << true
                                          << "unable to extract video url. A newer yt-dlp may fix this.";
    QTest::newRow("unsupported address") << "ERROR: Unsupported URL: https://example.test/page" << false
                                         << "Unsupported URL: https://example.test/page";
    // An unsupported address outweighs the ExtractorError named as its cause, so no hint is given.
    // The dots inside the address do not end the sentence, as no blank follows them.
    QTest::newRow("unsupported, with an extractor error") << "ERROR: [generic] Unsupported URL: https://example.test/x "
                                                             "(caused by ExtractorError('Unsupported URL'))"
                                                          << false << "Unsupported URL: https://example.test/x";
    // There is no id after the brackets here, and the later colons belong to the message, so only
    // the prefix may be removed.
    QTest::newRow("the page is missing") << "ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found"
                                         << false << "Unable to download webpage: HTTP Error 404: Not Found";
    QTest::newRow("the video is gone")
        << "ERROR: [youtube] dQw4w9WgXcQ: Video unavailable. This video has been removed." << false
        << "Video unavailable.";
    // The brackets in the middle are part of the message and stay; only those at the start name an
    // extractor.
    QTest::newRow("the disk is full") << "ERROR: unable to write data: [Errno 28] No space left on device" << false
                                      << "unable to write data: [Errno 28] No space left on device";
    QTest::newRow("no ffmpeg") << "ERROR: Postprocessing: ffprobe and ffmpeg not found. Please install or provide the "
                                  "path using --ffmpeg-location"
                               << false << "Postprocessing: ffprobe and ffmpeg not found.";
}

void TestToolVersions::failuresThatANewerYtDlpFixes()
{
    QFETCH(QString, line);
    QFETCH(bool, newerMayFix);
    QFETCH(QString, reason);
    // The decision needs the full line: fromErrorLine() removes the part with the cause, and the
    // ExtractorError in it would be lost.
    QCOMPARE(FailureReason::suggestsNewerYtDlp(line), newerMayFix);
    // As the engine words a failed row.
    const QString shown = newerMayFix ? FailureReason::withNewerYtDlpHint(FailureReason::fromErrorLine(line))
                                      : FailureReason::fromErrorLine(line);
    QCOMPARE(shown, reason);
}

// The generated code included below needs the complete class, so it has to stay at the end.
QUOR_TEST_MAIN_CORE(TestToolVersions)
#include "test_toolversions.moc"
