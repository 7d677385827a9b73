/*
 * Checks how a job's progress is worked out from the lines yt-dlp prints: the percentage, the
 * phase, the byte counts and the words shown beside the bar. Recorded runs go through LineBuffer
 * in small pieces and on to JobProgress::take(), with a sample taken after each line; the other
 * tests hand take() single lines. Lines have to come in the order of a real run: the plan, then
 * the reports of one stream after another, then the steps. The tests build their own JobProgress,
 * so they share no state and can run in any order.
 */
#include "base/LineBuffer.h"
#include "download/JobProgress.h"

#include <QtTest>

// The whole job's progress, fed with what real yt-dlp printed through the application's templates.
class TestJobProgress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void realRuns_data();
    void realRuns();
    void sharesByAnnouncedSize();
    void moreStreamsThanPlanned();
    void plainLinesOfAnOlderYtDlp();
    void resumedRunStartsWhereTheLastOneGot();
    void details_data();
    void details();
    void texts_data();
    void texts();
};

namespace {

// Debian's yt-dlp 2023.03.04 against a local server: a DASH manifest with one video and one audio
// stream, which it downloads in fragments and merges into mp4; and a plain mp4 turned into mp3.
// Each run's output exactly as printed, line ends included.
const char dashRun[] = "quor-plan 0+1 NA NA NA\n"
                       "quor-progress downloading 833 NA 1666.0 302315.0672319806 0 0 2\n"
                       "quor-progress downloading 833 NA 1666.0 216391.38065155456 0 1 2\n"
                       "quor-progress downloading 1857 NA 116422.0 288620.87870438816 0 1 2\n"
                       "quor-progress downloading 3905 NA 116422.0 762826.4690071635 0 1 2\n"
                       "quor-progress downloading 8001 NA 116422.0 1563755.9072089877 0 1 2\n"
                       "quor-progress downloading 16193 NA 116422.0 3051847.912837518 0 1 2\n"
                       "quor-progress downloading 32577 NA 116422.0 5757577.780583784 0 1 2\n"
                       "quor-progress downloading 65345 NA 116422.0 10781915.032196365 0 1 2\n"
                       "quor-progress downloading 116422 NA 116422.0 17305565.056434054 0 1 2\n"
                       "quor-progress downloading 116422 NA 116422.0 15911759.65919459 0 2 2\n"
                       "quor-progress finished 116422 116422 NA 9034398.895245144 NA NA NA\n"
                       "quor-progress downloading 765 NA 2295.0 313344.0 0 0 3\n"
                       "quor-progress downloading 765 NA 2295.0 231370.2451687338 0 1 3\n"
                       "quor-progress downloading 1789 NA 67923.0 350495.12779500574 0 1 3\n"
                       "quor-progress downloading 3837 NA 67923.0 892244.4351499204 0 1 3\n"
                       "quor-progress downloading 7933 NA 67923.0 1846276.7791697371 0 1 3\n"
                       "quor-progress downloading 16125 NA 67923.0 3526631.7845412744 0 1 3\n"
                       "quor-progress downloading 32509 NA 67923.0 6622102.16731324 0 1 3\n"
                       "quor-progress downloading 45282 NA 67923.0 8405412.405149905 0 1 3\n"
                       "quor-progress downloading 45282 NA 67923.0 7490886.270079435 0 2 3\n"
                       "quor-progress downloading 46306 NA 54540.0 309792.7939988459 0 2 3\n"
                       "quor-progress downloading 48354 NA 54540.0 805004.4913157566 0 2 3\n"
                       "quor-progress downloading 52450 NA 54540.0 1666653.9759410166 0 2 3\n"
                       "quor-progress downloading 54540 NA 54540.0 1898170.1340372488 0 2 3\n"
                       "quor-progress downloading 54540 NA 54540.0 1634089.4008332281 0 3 3\n"
                       "quor-progress finished 54540 54540 NA 3331061.830678277 NA NA NA\n"
                       "quor-step started Merger\r"
                       "quor-step finished Merger\r"
                       "quor-step started Metadata\r"
                       "quor-step finished Metadata\r"
                       "quor-step started MoveFiles\r"
                       "quor-step finished MoveFiles\r";

// One stream of known size, so the exact size is filled in and the fragment fields are NA. Its
// steps start with ExtractAudio, which realRuns_data() replaces to get a run without conversion.
const char audioRun[] = "quor-plan mp4 NA NA NA\n"
                        "quor-progress downloading 1024 172250 NA NA NA NA NA\n"
                        "quor-progress downloading 3072 172250 NA NA NA NA NA\n"
                        "quor-progress downloading 7168 172250 NA NA NA NA NA\n"
                        "quor-progress downloading 15360 172250 NA 12667028.989382619 0 NA NA\n"
                        "quor-progress downloading 31744 172250 NA 20042749.68779166 0 NA NA\n"
                        "quor-progress downloading 64512 172250 NA 34186094.71231838 0 NA NA\n"
                        "quor-progress downloading 130048 172250 NA 58244617.89556861 0 NA NA\n"
                        "quor-progress downloading 172250 172250 NA 67143946.46840149 0 NA NA\n"
                        "quor-progress finished 172250 172250 NA 30222500.06274838 NA NA NA\n"
                        "quor-step started ExtractAudio\r"
                        "quor-step finished ExtractAudio\r"
                        "quor-step started Metadata\r"
                        "quor-step finished Metadata\r"
                        "quor-step started EmbedThumbnail\r"
                        "quor-step finished EmbedThumbnail\r"
                        "quor-step started MoveFiles\r"
                        "quor-step finished MoveFiles\r";

// A copy of the state after one line. JobProgress keeps only its current state, so comparing
// neighbouring lines needs these copies.
struct Sample
{
    double percent;
    JobProgress::Phase phase;
    QString details;
};

// Feeds the output as a child's reads would bring it, in pieces that split lines, and samples what
// the row would show after each line.
QList<Sample> feed(JobProgress &progress, const QByteArray &output)
{
    QList<Sample> samples;
    LineBuffer lines;
    // The first piece of 37 bytes from dashRun holds the whole plan line, 23 bytes with its end,
    // and the first 14 bytes of the next line. A piece may complete several lines or none, and
    // mid() shortens the last one by itself.
    for (qsizetype at = 0; at < output.size(); at += 37) {
        for (const QString &line : lines.append(output.mid(at, 37))) {
            progress.take(line);
            // Sampled whatever take() returned, so that sample i belongs to line i; realRuns()
            // relies on this when it looks at samples 1 and 2.
            samples.append({progress.percent(), progress.phase(), progress.details()});
        }
    }
    // Lines still held back when the output ends come out here; without this the last one could be
    // missing from the samples.
    for (const QString &line : lines.finish()) {
        progress.take(line);
        samples.append({progress.percent(), progress.phase(), progress.details()});
    }
    return samples;
}

// Joins equal neighbours only, so a phase that came back would show: Downloading, Merging,
// Downloading stays three entries and fails the comparison.
QList<JobProgress::Phase> phasesOf(const QList<Sample> &samples)
{
    QList<JobProgress::Phase> phases;
    for (const Sample &sample : samples)
        if (phases.isEmpty() || phases.last() != sample.phase)
            phases.append(sample.phase);
    return phases;
}

} // namespace

void TestJobProgress::realRuns_data()
{
    using P = JobProgress::Phase;
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("converts");
    // 90 where merging or converting follows and 96 where only finishing touches do, which leaves
    // the rest of the bar to those steps.
    QTest::addColumn<double>("afterDownloads"); // where the bar stands when the last byte is in
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QList<JobProgress::Phase>>("phases");
    QTest::addColumn<QString>("wordsAtTheEnd");

    // Two streams of unknown size share the downloads' part equally; merging follows.
    QTest::newRow("video and audio merged") << QByteArray(dashRun) << false << 90.0 << qint64(116422 + 54540)
                                            << QList<P>{P::Downloading, P::Merging} << QStringLiteral("Merging\u2026");
    QTest::newRow("audio converted") << QByteArray(audioRun) << true << 90.0 << qint64(172250)
                                     << QList<P>{P::Downloading, P::Converting} << QStringLiteral("Converting\u2026");
    // The same file kept as it came: only the metadata is written afterwards.
    QTest::newRow("audio kept") << QByteArray(audioRun).replace("ExtractAudio", "FFmpegMetadata") << false << 96.0
                                << qint64(172250) << QList<P>{P::Downloading, P::Finishing}
                                << QStringLiteral("Finishing\u2026");
}

void TestJobProgress::realRuns()
{
    QFETCH(QByteArray, output);
    QFETCH(bool, converts);
    QFETCH(double, afterDownloads);
    QFETCH(qint64, bytes);
    QFETCH(QList<JobProgress::Phase>, phases);
    QFETCH(QString, wordsAtTheEnd);

    // Whether a conversion follows is told beforehand, as the downloads' part of the bar depends
    // on it before the first step is printed.
    JobProgress progress(converts);
    const QList<Sample> samples = feed(progress, output);
    QVERIFY(!samples.isEmpty());
    // Sizes change during a run, so a bare quotient would go back: the audio stream stands at 765
    // of 2295, a third, and two lines later at 1789 of 67923, under 3%.
    for (qsizetype i = 1; i < samples.size(); ++i)
        QVERIFY2(samples.at(i).percent >= samples.at(i - 1).percent,
                 qPrintable(QStringLiteral("went back at line %1: %2 after %3")
                                .arg(i)
                                .arg(samples.at(i).percent)
                                .arg(samples.at(i - 1).percent)));
    // The loop for lastDownload below also depends on this check: it proves that a phase other
    // than Downloading follows.
    QCOMPARE(phasesOf(samples), phases);
    QCOMPARE(samples.last().details, wordsAtTheEnd);
    // The steps after the downloads move the bar on, but the end is the row's "Completed".
    QVERIFY(samples.last().percent > afterDownloads);
    QVERIFY(samples.last().percent < 100);
    // Both counts cover the whole job. For the merged run that is 116422 + 54540 = 170962 bytes,
    // although yt-dlp counts each stream from zero.
    QCOMPARE(progress.downloaded(), bytes);
    QCOMPARE(progress.total(), bytes);
    // Once the steps run, the speed of the last download no longer applies.
    QCOMPARE(progress.speed(), std::nullopt);

    // Where the last byte arrived: just before the first step.
    qsizetype lastDownload = 0;
    // Looks one sample ahead and stops at the last one still downloading. In dashRun that is
    // sample 26, the audio's finished line, after the plan, 11 video lines and 14 more audio
    // lines.
    while (samples.at(lastDownload + 1).phase == JobProgress::Phase::Downloading)
        ++lastDownload;
    QCOMPARE(samples.at(lastDownload).percent, afterDownloads);
    // The first reports of a download in fragments guess its size from the header piece: the bar
    // does not jump on them, and no size is shown for the whole.
    if (output.contains(" 0 0 2\n")) {
        QCOMPARE(samples.at(1).percent, 0.0);
        QCOMPARE(samples.at(2).percent, 0.0);
        QCOMPARE(samples.at(2).details, QStringLiteral("833 B \u00B7 211.3 KiB/s"));
    }
}

void TestJobProgress::sharesByAnnouncedSize()
{
    // A site that announces its streams' sizes: 9 MB of video and 1 MB of audio.
    JobProgress progress;
    progress.take(u"quor-plan 137+140 9000000 1000000 NA");
    progress.take(u"quor-progress downloading 4500000 9000000 NA 1000000 4 NA NA");
    // The video has 9 of the 10 million bytes and so 81 of the 90; half of it is 40.5.
    QCOMPARE(progress.percent(), 40.5); // half of the video's 90% of the 90 the downloads take
    QCOMPARE(progress.total(), qint64(10000000));
    // 10000000 - 4500000 bytes at 1000000 a second make 5.5 seconds, shown as 6.
    QCOMPARE(progress.secondsLeft(), qint64(6)); // both streams' bytes left at this speed, not yt-dlp's 4
    QCOMPARE(progress.details(), QStringLiteral("4.3 MiB of 9.5 MiB \u00B7 976.6 KiB/s \u00B7 0:06"));
    // When both sizes have the same unit, the short form names it once.
    QCOMPARE(progress.words().shortSizes, QStringLiteral("4.3 of 9.5 MiB"));
    progress.take(u"quor-progress finished 9000000 9000000 NA NA NA NA NA");
    QCOMPARE(progress.percent(), 81.0);
    // The audio turns out larger than announced: the actual size counts.
    progress.take(u"quor-progress downloading 600000 1200000 NA 1000000 1 NA NA");
    // The shares stay as planned: 81 for the video and half of the audio's 9. Shares worked out
    // again from 10200000 bytes would give the finished video about 79.4, less than the bar
    // already shows.
    QCOMPARE(progress.percent(), 85.5);
    QCOMPARE(progress.downloaded(), qint64(9600000));
    // The total does follow the actual size: 9000000 + 1200000.
    QCOMPARE(progress.total(), qint64(10200000));
}

void TestJobProgress::moreStreamsThanPlanned()
{
    // No plan (an older yt-dlp): one stream is expected; a second one continues from where the
    // first ended instead of starting the bar again.
    JobProgress progress;
    progress.take(u"quor-progress downloading 500 1000 NA NA NA NA NA");
    // Half of 96, the downloads' part when one stream is expected and no conversion follows.
    QCOMPARE(progress.percent(), 48.0);
    progress.take(u"quor-progress finished 1000 1000 NA NA NA NA NA");
    QCOMPARE(progress.percent(), 96.0);
    // The finished line closed the first stream, so this lower count belongs to a second one. The
    // bar has already given the downloads their whole part and waits at 96, while the byte counts
    // go on to 1000 + 10 of 2000.
    progress.take(u"quor-progress downloading 10 1000 NA NA NA NA NA");
    QCOMPARE(progress.percent(), 96.0);
    QCOMPARE(progress.downloaded(), qint64(1010));
    QCOMPARE(progress.total(), qint64(2000));
}

void TestJobProgress::plainLinesOfAnOlderYtDlp()
{
    JobProgress progress;
    // take() both reads the line and tells whether it had an effect, so these checks also feed the
    // object. 50% of the 96 gives 48.
    QVERIFY(progress.take(u"[download]  50.0% of   10.00MiB at    1.00MiB/s ETA 00:05"));
    QCOMPARE(progress.percent(), 48.0);
    QCOMPARE(progress.details(), QString()); // nothing read but the percentage
    // A percentage below the one reached is not taken over, and take() answers false.
    QVERIFY(!progress.take(u"[download]  20.0% of   10.00MiB at    1.00MiB/s ETA 00:08"));
    QCOMPARE(progress.percent(), 48.0);
    QVERIFY(!progress.take(u"Some title"));
    // Starts like a step line, but its second word is neither started nor finished, so the phase
    // must stay as it is.
    QVERIFY(!progress.take(u"quor-step bogus Merger"));
    QCOMPARE(progress.phase(), JobProgress::Phase::Downloading);
}

void TestJobProgress::resumedRunStartsWhereTheLastOneGot()
{
    // The second argument is the percentage an earlier run reached; the bar starts there and must
    // not fall below it.
    JobProgress progress(false, 60);
    QCOMPARE(progress.percent(), 60.0);
    progress.take(u"quor-plan 0+1 NA NA NA");
    // The video stream is complete already; the audio stream goes on from its part file.
    progress.take(u"quor-progress finished 116422 116422 NA NA NA NA NA");
    // In a fresh run one of two streams of unknown size would put the bar at 45. That is below 60,
    // so the bar waits.
    QCOMPARE(progress.percent(), 60.0);
    progress.take(u"quor-progress downloading 40000 54540 NA 1000 NA NA NA");
    // 40000 of 54540 is about 73% of the second stream's 45. With the first 45 that makes about
    // 78, so the bar moves again.
    QVERIFY(progress.percent() > 60);
    // A starting value out of range is brought back into 0 to 99, so that a resumed job does not
    // begin as complete.
    QCOMPARE(JobProgress(false, 250).percent(), 99.0);
    QCOMPARE(JobProgress(false, -3).percent(), 0.0);
}

void TestJobProgress::details_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing yet") << QStringList{} << QString();
    // The time left comes from the bytes: 50331648 - 13002342 at 1258291 a second is about 29.7
    // seconds, shown as 0:30 and not as the reported 28.
    QTest::newRow("all known") << QStringList{QStringLiteral(
        "quor-progress downloading 13002342 50331648 NA 1258291 28 NA NA")}
                               << QStringLiteral("12.4 MiB of 48.0 MiB \u00B7 1.2 MiB/s \u00B7 0:30");
    // The line reports 75 seconds left, but without a size that figure is not shown.
    QTest::newRow("size unknown: no time left")
        << QStringList{QStringLiteral("quor-progress downloading 2048 NA NA 1024 75 NA NA")}
        << QStringLiteral("2.0 KiB \u00B7 1.0 KiB/s");
    QTest::newRow("different units") << QStringList{QStringLiteral(
        "quor-progress downloading 1000 2048 NA NA NA NA NA")}
                                     << QStringLiteral("1000 B of 2.0 KiB");
    // The exact size is NA, so the estimate of 4096 takes its place. Two of eight fragments are
    // in, unlike the first reports of dashRun, whose estimate is not shown.
    QTest::newRow("estimated size") << QStringList{QStringLiteral("quor-progress downloading 512 NA 4096.0 NA NA 2 8")}
                                    << QStringLiteral("512 B of 4.0 KiB");
    // The plan names two streams and the second size is unknown, so there is no total for the job
    // and no "of". The reported 2 seconds are shown instead.
    QTest::newRow("second stream of unknown size: yt-dlp's time left")
        << QStringList{QStringLiteral("quor-plan 0+1 NA NA NA"),
                       QStringLiteral("quor-progress downloading 1024 2048 NA 512 2 NA NA")}
        << QStringLiteral("1.0 KiB \u00B7 512 B/s \u00B7 0:02");
    // The line still carries a speed of 512, but a finished stream shows none.
    QTest::newRow("finished download") << QStringList{QStringLiteral(
        "quor-progress finished 2048 2048 NA 512 NA NA NA")}
                                       << QStringLiteral("2.0 KiB of 2.0 KiB");
    // Values no rounding into whole bytes or seconds can hold are not shown.
    QTest::newRow("absurd speed") << QStringList{QStringLiteral("quor-progress downloading 10 NA NA 1.2e77 NA NA NA")}
                                  << QStringLiteral("10 B");
    // The speed rounds to 0 B/s and the time left would be about 1e306 seconds, so both are left
    // out; 1000000 bytes are 976.6 KiB.
    QTest::newRow("next to no speed") << QStringList{QStringLiteral(
        "quor-progress downloading 10 1000000 NA 1e-300 NA NA NA")}
                                      << QStringLiteral("10 B of 976.6 KiB");
    QTest::newRow("merging") << QStringList{QStringLiteral("quor-step started Merger")}
                             << QStringLiteral("Merging\u2026");
    QTest::newRow("remuxing") << QStringList{QStringLiteral("quor-step started VideoRemuxer")}
                              << QStringLiteral("Converting\u2026");
    QTest::newRow("fixing up") << QStringList{QStringLiteral("quor-step started FixupM3u8")}
                               << QStringLiteral("Converting\u2026");
    // Writing the metadata after a merge does not change the words: the row goes on showing the
    // larger step.
    QTest::newRow("metadata after merging")
        << QStringList{QStringLiteral("quor-step started Merger"), QStringLiteral("quor-step finished Merger"),
                       QStringLiteral("quor-step started Metadata")}
        << QStringLiteral("Merging\u2026");
}

void TestJobProgress::details()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, expected);
    JobProgress progress;
    for (const QString &line : lines)
        progress.take(line);
    QCOMPARE(progress.details(), expected);
    // The short form of the sizes says the same in fewer letters.
    const JobProgress::Words words = progress.words();
    // Both forms must be present or both missing, so a view that picks one by its width does not
    // lose the sizes.
    QCOMPARE(QString(words.shortSizes).remove(QLatin1Char(' ')).isEmpty(), words.sizes.isEmpty());
    // With the same unit on both sides the short form drops one of them, so it must really be
    // shorter. Different units, as in "1000 B of 2.0 KiB", are not held to this.
    if (words.sizes.contains(QLatin1String(" MiB of ")) || words.sizes.contains(QLatin1String(" KiB of ")))
        QVERIFY2(words.shortSizes.size() < words.sizes.size(), qPrintable(words.shortSizes));
}

void TestJobProgress::texts_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no bytes") << JobProgress::sizeText(0) << QStringLiteral("0 B");
    QTest::newRow("below a KiB") << JobProgress::sizeText(1023) << QStringLiteral("1023 B");
    QTest::newRow("one KiB") << JobProgress::sizeText(1024) << QStringLiteral("1.0 KiB");
    // 1048575 bytes are just under 1024 KiB and would round to "1024.0 KiB", so the next unit has
    // to be used.
    QTest::newRow("just below a MiB") << JobProgress::sizeText(1048575) << QStringLiteral("1.0 MiB");
    QTest::newRow("MiB") << JobProgress::sizeText(13002342) << QStringLiteral("12.4 MiB");
    QTest::newRow("GiB") << JobProgress::sizeText(1288490189) << QStringLiteral("1.2 GiB");
    // 5 shifted by 50 is 5 * 1024 TiB. TiB is the largest unit, so the number grows instead. The
    // 64-bit constant is needed because the shift is wider than an int.
    QTest::newRow("beyond TiB") << JobProgress::sizeText(Q_INT64_C(5) << 50) << QStringLiteral("5120.0 TiB");
    QTest::newRow("seconds") << JobProgress::durationText(34) << QStringLiteral("0:34");
    // 725 is 12 * 60 + 5. The seconds have two digits; the leading number is not padded.
    QTest::newRow("minutes") << JobProgress::durationText(725) << QStringLiteral("12:05");
    // 3723 is 3600 + 2 * 60 + 3. Once there are hours, the minutes are padded as well.
    QTest::newRow("hours") << JobProgress::durationText(3723) << QStringLiteral("1:02:03");
    // A negative duration counts as zero instead of showing a minus sign.
    QTest::newRow("negative") << JobProgress::durationText(-5) << QStringLiteral("0:00");
}

void TestJobProgress::texts()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

// The guiless main creates a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestJobProgress)
#include "test_jobprogress.moc"
