/*
 * Checks by tables of rows how download progress is read and shown, how process output is cut into
 * lines, and how a title becomes a folder name. Qt Test pairs each function with the one of the
 * same name ending in _data: that one runs first and builds the rows, then the function runs once
 * for each row and fetches its columns by name. The rows go straight to the functions under test,
 * so no download is started. A value that must be absent is written in the tables as -1, or as an
 * empty text where nothing is left to show.
 */
#include "TestEnvironment.h"
#include "base/LineBuffer.h"
#include "base/SafeFolderName.h"
#include "download/DownloadManager.h"
#include "download/Progress.h"

#include <QtTest>

// Qt Test finds the tests through the meta-object, as private slots. A new test needs its slot
// declared here, and its table a slot of the same name with _data added; without that exact suffix
// the table would run as a test of its own and the test would have no rows.
class TestProgress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatDuration_data();
    void formatDuration();
    void percentage_data();
    void percentage();
    void reports_data();
    void reports();
    void lines_data();
    void lines();
    void folderNames_data();
    void folderNames();
};

void TestProgress::formatDuration_data()
{
    // The names and types here must match those in QFETCH, and each row must stream its values in
    // this order: Qt Test checks both only when the test runs.
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("expected");
    // 3725.6 loses its fraction and becomes 3725 seconds: 1 hour leaves 125, which is 2 minutes
    // and 5 seconds.
    QTest::newRow("hours, fraction truncated") << QJsonValue(3725.6) << QStringLiteral("01:02:05");
    // The hours part is left out while it is zero, but minutes and seconds keep two digits.
    QTest::newRow("minutes only") << QJsonValue(65) << QStringLiteral("01:05");
    QTest::newRow("zero") << QJsonValue(0) << QStringLiteral("00:00");
    // Rounding would make this 3600 seconds and show 01:00:00, so the fraction has to be cut off
    // instead.
    QTest::newRow("just under an hour") << QJsonValue(3599.99) << QStringLiteral("59:59");
    // Two digits are a minimum width for hours, not a limit: 360061 seconds are 100 hours and 61
    // seconds, with no wrap into days.
    QTest::newRow("over 99 hours") << QJsonValue(360000 + 61) << QStringLiteral("100:01:01");
    // A number inside a text is not converted; only a JSON number counts as a duration.
    QTest::newRow("text") << QJsonValue(QStringLiteral("65")) << QStringLiteral("--:--");
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QStringLiteral("--:--");
    // QJsonObject gives an undefined value for a key it does not have, so this is the case of a
    // duration that was never sent.
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << QStringLiteral("--:--");
    QTest::newRow("negative") << QJsonValue(-5) << QStringLiteral("--:--");
    // Converting a double this large to an integer is undefined in C++, so it has to be turned
    // away before the conversion.
    QTest::newRow("huge") << QJsonValue(1e300) << QStringLiteral("--:--");
}

void TestProgress::formatDuration()
{
    QFETCH(QJsonValue, value);
    QFETCH(QString, expected);
    QCOMPARE(DownloadManager::_formatDuration(value), expected);
}

void TestProgress::percentage_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<double>("percent"); // -1: none
    QTest::addColumn<QString>("status");
    QTest::newRow("yt-dlp line") << QStringLiteral("[download]  45.3% of 10.00MiB at 1.00MiB/s ETA 00:05") << 45.3
                                 << QStringLiteral("45.30%");
    QTest::newRow("whole") << QStringLiteral("[download] 100% of 10.00MiB") << 100.0 << QStringLiteral("100.00%");
    // The first percentage in the line wins; the later 80% is ignored.
    QTest::newRow("first of two") << QStringLiteral("12.5% then 80%") << 12.5 << QStringLiteral("12.50%");
    QTest::newRow("no percentage") << QStringLiteral("[download] Destination: /x/a.mp4") << -1.0 << QString();
    // The number must touch the percent sign. With a blank between them there is no percentage.
    QTest::newRow("percent sign alone") << QStringLiteral("100 %") << -1.0 << QString();
    // Progress is a percentage whatever the line says: the list never shows more than 100%.
    QTest::newRow("beyond 100") << QStringLiteral("[download] 99999999999% of 1MiB") << 100.0
                                << QStringLiteral("100.00%");
    // The value is limited before it is formatted, so neither the number nor its text goes past
    // 100.
    QTest::newRow("just over 100") << QStringLiteral("[download] 100.5%") << 100.0 << QStringLiteral("100.00%");
    // 400 nines are beyond the largest double, about 1.8e308. The number cannot be converted, so
    // the answer is no percentage and not the limit of 100 that the smaller excess above gets.
    QTest::newRow("more digits than a double holds")
        << QString(400, QLatin1Char('9')) + QLatin1Char('%') << -1.0 << QString();
}

void TestProgress::percentage()
{
    QFETCH(QString, line);
    QFETCH(double, percent);
    QFETCH(QString, status);
    const std::optional<double> parsed = Progress::parse(line);
    // A row without a percentage ends here, since there is no number to format; its status column
    // is not compared.
    if (percent < 0) {
        QVERIFY(!parsed);
        return;
    }
    // QVERIFY leaves the function when it fails, so the optional is not read below unless it holds
    // a value.
    QVERIFY(parsed);
    QCOMPARE(*parsed, percent);
    QCOMPARE(Progress::statusText(*parsed), status);
}

// Lines as yt-dlp prints them through the engine's progress template (the first six are captured
// from the real yt-dlp: a file from a web server, and a stream in fragments), and lines that are not
// reports. A value of -1 stands for "unknown".
void TestProgress::reports_data()
{
    // One row feeds three functions: parseReport() is checked by the columns from report to speed,
    // percentOf() by percent and showsBytes() by bytes. Where report is false, the values and
    // speed are not compared.
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("report");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<QList<qint64>>("values"); // downloaded, total, estimate, eta, fragment index, count
    QTest::addColumn<double>("speed");
    QTest::addColumn<double>("percent"); // of percentOf()
    QTest::addColumn<bool>("bytes");     // showsBytes()
    using V = QList<qint64>;
    // After the marker and the state come seven fields: downloaded, total, estimate, speed, eta,
    // fragment index and fragment count. Speed is a fraction and so has its own column, outside
    // the list of whole numbers. Here 1024 of 172250 bytes gives about 0.59%, and the eta of 0 is
    // a known value, unlike the fields with NA.
    QTest::newRow("file, first step") << QStringLiteral(
        "quor-progress downloading 1024 172250 NA 199886.78251966304 0 NA NA")
                                      << true << false << V{1024, 172250, -1, 0, -1, -1} << 199886.78251966304
                                      << 100.0 * 1024 / 172250 << true;
    QTest::newRow("file, halfway") << QStringLiteral(
        "quor-progress downloading 64512 172250 NA 204190.1152833788 0 NA NA")
                                   << true << false << V{64512, 172250, -1, 0, -1, -1} << 204190.1152833788
                                   << 100.0 * 64512 / 172250 << true;
    // The last step has no eta any more, and its state alone sets finished.
    QTest::newRow("file, finished") << QStringLiteral(
        "quor-progress finished 172250 172250 NA 200618.75545477442 NA NA NA")
                                    << true << true << V{172250, 172250, -1, -1, -1, -1} << 200618.75545477442 << 100.0
                                    << true;
    // The total is NA, so the estimate takes its place: 130048 of 192324 is about 67.62%. The
    // estimate is printed with a decimal point and must still be read as a whole number.
    QTest::newRow("fragments, estimated size")
        << QStringLiteral("quor-progress downloading 130048 NA 192324.0 12250114.460709233 0 0 1") << true << false
        << V{130048, -1, 192324, 0, 0, 1} << 12250114.460709233 << 100.0 * 130048 / 192324 << true;
    // All bytes are there and the percentage is 100, yet finished stays false: it follows the
    // state word, not the amounts.
    QTest::newRow("fragments, last fragment done")
        << QStringLiteral("quor-progress downloading 192324 NA 192324.0 9146176.428858124 0 1 1") << true << false
        << V{192324, -1, 192324, 0, 1, 1} << 9146176.428858124 << 100.0 << true;
    QTest::newRow("fragments, finished") << QStringLiteral(
        "quor-progress finished 192324 192324 NA 8399001.72314484 NA NA NA")
                                         << true << true << V{192324, 192324, -1, -1, -1, -1} << 8399001.72314484
                                         << 100.0 << true;
    // A known 0 for downloaded is not enough for a percentage, because there is no size to divide
    // by.
    QTest::newRow("nothing known yet") << QStringLiteral("quor-progress downloading 0 NA NA NA NA NA NA") << true
                                       << false << V{0, -1, -1, -1, -1, -1} << -1.0 << -1.0 << false;
    // Bytes have arrived but there is no size, so showsBytes() is true while percentOf() has
    // nothing. Neither answer can be derived from the other.
    QTest::newRow("size unknown, bytes arriving")
        << QStringLiteral("quor-progress downloading 5000 NA NA 1000.5 NA NA NA") << true << false
        << V{5000, -1, -1, -1, -1, -1} << 1000.5 << -1.0 << true;
    // With a known size, 0 bytes is a real 0%, which differs from no percentage at all.
    QTest::newRow("none of a known size yet") << QStringLiteral("quor-progress downloading 0 1000 NA NA 12 NA NA")
                                              << true << false << V{0, 1000, -1, 12, -1, -1} << -1.0 << 0.0 << false;
    QTest::newRow("more than announced is 100%")
        << QStringLiteral("quor-progress downloading 2000 1000 NA NA NA NA NA") << true << false
        << V{2000, 1000, -1, -1, -1, -1} << -1.0 << 100.0 << true;
    // One bad field does not spoil the line: it is still a report, with that field unknown. The
    // row covers negative numbers, a word, numbers too large for their field, and the nan and inf
    // that a text to double conversion may accept.
    QTest::newRow("values out of range are unknown")
        << QStringLiteral("quor-progress downloading -5 abc 1e300 nan -1 99999999999 inf") << true << false
        << V{-1, -1, -1, -1, -1, -1} << -1.0 << -1.0 << false;
    // The fields are complete here, so it is the state word that makes the line no report.
    QTest::newRow("an error step is no report") << QStringLiteral("quor-progress error 10 100 NA NA NA NA NA") << false
                                                << false << V{} << -1.0 << -1.0 << false;
    QTest::newRow("fields missing") << QStringLiteral("quor-progress downloading 10 100") << false << false << V{}
                                    << -1.0 << -1.0 << false;
    // The marker counts only at the start of the line, so a title that happens to contain it
    // cannot pass for a report.
    QTest::newRow("marker inside other text") << QStringLiteral("Title quor-progress downloading 10 100 NA NA NA NA NA")
                                              << false << false << V{} << -1.0 << -1.0 << false;
    // Output without the template (an older yt-dlp, or other lines) is read as before.
    QTest::newRow("yt-dlp's own progress line") << QStringLiteral("[download]  45.3% of 10.00MiB at 1.00MiB/s") << false
                                                << false << V{} << -1.0 << 45.3 << true;
    // The 0.0% is a percentage, so percentOf() answers 0, but it is no sign that bytes have
    // arrived.
    QTest::newRow("yt-dlp's own line at 0%")
        << QStringLiteral("[download]   0.0% of 10.00MiB") << false << false << V{} << -1.0 << 0.0 << false;
    // A resume prints the title: its percentage is no progress.
    QTest::newRow("a printed title") << QStringLiteral("Top 40% Hits") << false << false << V{} << -1.0 << -1.0
                                     << false;
}

void TestProgress::reports()
{
    QFETCH(QString, line);
    QFETCH(bool, report);
    QFETCH(bool, finished);
    QFETCH(QList<qint64>, values);
    QFETCH(double, speed);
    QFETCH(double, percent);
    QFETCH(bool, bytes);
    const std::optional<Progress::Report> parsed = Progress::parseReport(line);
    QCOMPARE(parsed.has_value(), report);
    if (parsed) {
        QCOMPARE(parsed->finished, finished);
        // Presence is tested, not the number, so a known 0 stays 0 and only a missing value
        // becomes -1. The parameter is generic and the cast brings the fields to one type, so one
        // list can hold them all.
        const auto known = [](const auto &value) { return value ? static_cast<qint64>(*value) : qint64(-1); };
        const QList<qint64> read{known(parsed->downloaded), known(parsed->total),         known(parsed->estimate),
                                 known(parsed->eta),        known(parsed->fragmentIndex), known(parsed->fragmentCount)};
        QCOMPARE(read, values);
        QCOMPARE(parsed->speed.value_or(-1.0), speed);
    }
    const std::optional<double> shown = Progress::percentOf(line);
    // Comparing presence first keeps a real 0% apart from none, which the table writes as -1.
    QCOMPARE(shown.has_value(), percent >= 0);
    if (shown)
        QVERIFY2(qAbs(*shown - percent) < 1e-9, qPrintable(QString::number(*shown)));
    QCOMPARE(Progress::showsBytes(line), bytes);
}

void TestProgress::lines_data()
{
    // The reads are raw bytes and the lines decoded text, because a read may end anywhere, even
    // inside a character.
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("lines");
    // The first read has no line end, so its bytes must wait for the second; handled at once, it
    // would lose the number 45.3.
    QTest::newRow("percentage split across two reads") << QList<QByteArray>{"[download]  4", "5.3% of 1MiB\n"}
                                                       << QStringList{QStringLiteral("[download]  45.3% of 1MiB")};
    // The last piece has no line end. It comes out only through finish(), as when a process ends
    // without a final newline.
    QTest::newRow("several lines in one read")
        << QList<QByteArray>{"[download]  10.0%\n[download]  20.0%\n[download]  30"}
        << QStringList{QStringLiteral("[download]  10.0%"), QStringLiteral("[download]  20.0%"),
                       QStringLiteral("[download]  30")};
    // A carriage return alone ends a line, as progress output uses it to overwrite itself. The
    // pair of carriage return and newline must not add an empty line.
    QTest::newRow("carriage returns end lines")
        << QList<QByteArray>{"a 1%\r", "b 2%\r\n"} << QStringList{QStringLiteral("a 1%"), QStringLiteral("b 2%")};
    // The bytes C3 and A9 together are one character in UTF-8. Decoding each read on its own would
    // give two replacement characters, so decoding has to wait until the line is whole.
    QTest::newRow("character split across reads")
        << QList<QByteArray>{"Caf\xc3", "\xa9\n"} << QStringList{QStringLiteral("Caf\u00e9")};
    QTest::newRow("blank lines are dropped") << QList<QByteArray>{"\n\n\nx\n"} << QStringList{QStringLiteral("x")};
}

void TestProgress::lines()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, lines);
    LineBuffer buffer;
    QStringList seen;
    for (const QByteArray &read : reads)
        seen += buffer.append(read);
    // finish() has to come after the last append(), since it hands out what is still waiting for a
    // line end.
    seen += buffer.finish();
    QCOMPARE(seen, lines);
    // The first finish() must have emptied the buffer, or the rest would be delivered twice.
    QVERIFY(buffer.finish().isEmpty());
}

void TestProgress::folderNames_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QStringLiteral("My Mix") << QStringLiteral("My Mix");
    // A folder of this name would be the parent folder, so both dots are replaced.
    QTest::newRow("two dots") << QStringLiteral("..") << QStringLiteral("__");
    QTest::newRow("one dot") << QStringLiteral(".") << QStringLiteral("_");
    QTest::newRow("slash") << QStringLiteral("a/b") << QStringLiteral("a_b");
    QTest::newRow("backslash") << QStringLiteral("a\\b") << QStringLiteral("a_b");
    QTest::newRow("device name") << QStringLiteral("CON") << QStringLiteral("CON_");
    // Windows looks at the name before the extension, in either letter case, so the mark goes
    // there; added at the end, as in lpt1.txt_, it would still leave a device name.
    QTest::newRow("device name, other case, extension") << QStringLiteral("lpt1.txt") << QStringLiteral("lpt1_.txt");
    QTest::newRow("forbidden characters") << QStringLiteral("x:y*?") << QStringLiteral("x_y__");
    // The two leading dots and both slashes are replaced. The inner dots may stay, since without
    // separators they are only part of one name.
    QTest::newRow("climbing out") << QStringLiteral("../../etc") << QStringLiteral("___.._etc");
    QTest::newRow("hidden") << QStringLiteral(".NET in a day") << QStringLiteral("_NET in a day");
    // The outer blanks go first, which leaves the dot at the end, where Windows would drop it; it
    // becomes an underscore.
    QTest::newRow("trailing dot and blank") << QStringLiteral(" Best of. ") << QStringLiteral("Best of_");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("blank") << QStringLiteral("   ") << QString();
    // A control character inside the title is replaced, while at the edges it is removed as blank
    // space, as the rows on line breaks show. Trimming therefore has to come before replacing.
    QTest::newRow("control character") << QStringLiteral("a\nb") << QStringLiteral("a_b");
    QTest::newRow("C1 control characters") << QStringLiteral("a\u0085b\u009Bc") << QStringLiteral("a_b_c");
    QTest::newRow("line breaks only") << QStringLiteral("\n\t \r\n") << QString();
    QTest::newRow("line breaks around") << QStringLiteral("\nMy Mix\r\n") << QStringLiteral("My Mix");
    // Windows ignores the blanks between a device name and its extension.
    QTest::newRow("device name, blanks before the extension")
        << QStringLiteral("nul .txt") << QStringLiteral("nul_ .txt");
    QTest::newRow("console input device") << QStringLiteral("CONIN$") << QStringLiteral("CONIN$_");
    QTest::newRow("console output device, extension")
        << QStringLiteral("conout$.log") << QStringLiteral("conout$_.log");
    // Windows also reads COM and LPT with a superscript digit as devices.
    QTest::newRow("COM superscript one") << QStringLiteral("COM\u00B9") << QStringLiteral("COM\u00B9_");
    QTest::newRow("COM superscript two") << QStringLiteral("COM\u00B2") << QStringLiteral("COM\u00B2_");
    QTest::newRow("com superscript three") << QStringLiteral("com\u00B3") << QStringLiteral("com\u00B3_");
    QTest::newRow("LPT superscript one, extension")
        << QStringLiteral("LPT\u00B9.txt") << QStringLiteral("LPT\u00B9_.txt");
    QTest::newRow("lpt superscript two") << QStringLiteral("lpt\u00B2") << QStringLiteral("lpt\u00B2_");
    QTest::newRow("Lpt superscript three, extension")
        << QStringLiteral("Lpt\u00B3.tar.gz") << QStringLiteral("Lpt\u00B3_.tar.gz");
    // The whole name before the extension must match a device, so one more letter makes it an
    // ordinary name.
    QTest::newRow("superscript digit inside a longer name")
        << QStringLiteral("COM\u00B9x") << QStringLiteral("COM\u00B9x");
    // 1 + 100 emoji is 201 UTF-16 units: the limit of 150 falls inside the 75th emoji.
    QString faces;
    for (int i = 0; i < 100; ++i)
        faces += QStringLiteral("\U0001F600");
    // A plain cut at 150 would leave half a surrogate pair. The cut moves back by one unit to 149:
    // the letter and 74 emoji of two units each.
    QTest::newRow("emoji at the length limit") << QStringLiteral("a") + faces << QStringLiteral("a") + faces.left(148);
    // 75 emoji fill the 150 units exactly, so nothing more may be taken off.
    QTest::newRow("emoji ending exactly at the limit") << faces << faces.left(150);
    // The mark that keeps a device name from Windows must not take the name past the limit.
    const QString longExtension = QStringLiteral("CON.") + QString(146, QLatin1Char('a'));
    QTest::newRow("device name with an extension up to the limit")
        << longExtension << QStringLiteral("CON_.") + QString(145, QLatin1Char('a'));
    // Half of a surrogate pair without its partner is not a character and cannot be written as
    // UTF-8, so it is replaced like a forbidden one.
    QTest::newRow("lone surrogate") << QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b")
                                    << QStringLiteral("a_b");
}

void TestProgress::folderNames()
{
    QFETCH(QString, title);
    QFETCH(QString, name);
    QCOMPARE(safeFolderName(title), name);
    QVERIFY(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')));
    // One whole text: no half of a character is left over.
    const QString made = safeFolderName(title);
    // Converting to UTF-8 puts a replacement character in place of a lone surrogate, so the text
    // comes back changed if one is left.
    QCOMPARE(QString::fromUtf8(made.toUtf8()), made);
}

// The class is declared in a source file, so the code that moc generates for it has to be included
// below, after the class is complete.
QUOR_TEST_MAIN_CORE(TestProgress)
#include "test_progress.moc"
