// The media library's speed: listing a download folder of 10,000 files, and reading the tags of
// 200 playlist videos (title, duration and an embedded 1280x720 cover each, as yt-dlp leaves them).

#include "base/Preferences.h"
#include "library/MediaScanner.h"
#include "screens/AllFilesScreen.h"
#include "screens/PlaylistFoldersScreen.h"
#include "screens/VideoFilesScreen.h"
#include "widgets/RowTable.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Keep this a multiple of ten: file endings repeat every ten files, and BM_ListFiles expects
// exactly a tenth to be left out, so 10,000 files must give 9,000 listed.
constexpr int folderFiles = 10'000;
constexpr int playlistVideos = 200;

// Created on the first call and shared by everything below; as a static it outlives main's locals
// and is deleted with its contents at exit, also when main returns early.
QTemporaryDir &saveFolder()
{
    static QTemporaryDir folder;
    return folder;
}

QString downloadFolder()
{
    return saveFolder().filePath(QStringLiteral("QUOR"));
}

// Lies inside the download folder, so it is there while the listings are timed. The count
// BM_ListFiles expects leaves out these 200 videos.
QString playlistFolder()
{
    return QDir(downloadFolder()).filePath(QStringLiteral("A playlist of two hundred videos"));
}

// Blocks until ffmpeg ends, for five minutes at most. A program that cannot be started, a timeout,
// a crash and a non-zero exit code all give false. With -y an existing output file is overwritten
// without a question.
bool ffmpeg(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")} + arguments);
    return process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// 10,000 files lying in the download folder: mostly videos and songs, some leftovers. Their content
// does not matter to the listing.
bool fillDownloadFolder()
{
    if (!QDir().mkpath(downloadFolder()))
        return false;
    // Indexed by i % 10, so an ending that stands twice gets 2,000 files and the others 1,000
    // each. BM_ListFiles counts on exactly one entry being unlisted; change the two together.
    const char *extensions[] = {".mp4", ".mp4", ".webm", ".mkv", ".mp3", ".mp3", ".m4a", ".mp4.part", ".jpg", ".txt"};
    for (int i = 0; i < folderFiles; ++i) {
        // The number is padded to five digits and keeps names unique: 42 gives
        // "..._part_00042.webm".
        QFile file(QDir(downloadFolder())
                       .filePath(QStringLiteral("Some_fairly_long_video_title_part_%1").arg(i, 5, 10, QLatin1Char('0'))
                                 + QLatin1String(extensions[i % 10])));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("x");
    }
    return true;
}

// 200 videos made by ffmpeg, with title tags; the MP4 and Matroska ones carry a YouTube-sized cover
// (WebM has no place for one).
int playlistCovers = 0;

// Encodes one sample of each kind and copies the samples in turn, which is much quicker than
// encoding 200 videos. The samples live in a temporary folder that goes when this returns, so the
// copying has to happen here.
bool fillPlaylistFolder()
{
    QTemporaryDir work;
    const QString cover = work.filePath(QStringLiteral("cover.jpg"));
    // One frame of a test pattern becomes the cover; -update 1 lets ffmpeg write a single image to
    // a name without a number pattern.
    if (!QDir().mkpath(playlistFolder())
        || !ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("testsrc=size=1280x720:rate=1"), QStringLiteral("-frames:v"), QStringLiteral("1"),
                    QStringLiteral("-q:v"), QStringLiteral("3"), QStringLiteral("-update"), QStringLiteral("1"),
                    cover}))
        return false;
    const QStringList kinds{QStringLiteral("mp4"), QStringLiteral("mkv"), QStringLiteral("webm")};
    QStringList samples;
    for (const QString &kind : kinds) {
        const QString plain = work.filePath(QStringLiteral("plain.") + kind);
        const QString tagged = work.filePath(QStringLiteral("tagged.") + kind);
        // WebM does not take H.264 or AAC, so it gets VP9 and Opus. The fast presets shorten the
        // preparation, which is not timed.
        const QStringList codecs = kind == u"webm"
            ? QStringList{QStringLiteral("-c:v"),     QStringLiteral("libvpx-vp9"), QStringLiteral("-deadline"),
                          QStringLiteral("realtime"), QStringLiteral("-cpu-used"),  QStringLiteral("8"),
                          QStringLiteral("-c:a"),     QStringLiteral("libopus")}
            : QStringList{QStringLiteral("-c:v"),      QStringLiteral("libx264"), QStringLiteral("-preset"),
                          QStringLiteral("ultrafast"), QStringLiteral("-c:a"),    QStringLiteral("aac")};
        if (!ffmpeg(
                QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("testsrc=size=320x240:rate=25:duration=20"), QStringLiteral("-f"),
                            QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=duration=20")}
                + codecs
                + QStringList{QStringLiteral("-metadata"), QStringLiteral("title=A video title of ") + kind, plain}))
            return false;
        // The cover the way yt-dlp embeds it: an attached picture in MP4, an attachment in Matroska.
        if (kind == u"webm") {
            samples << plain;
            continue;
        }
        // Both ways copy the streams without encoding again. For MP4 the two -map options keep
        // video, sound and cover; by default ffmpeg would pick just one video stream. The cover is
        // then the second video stream, v:1, and the disposition marks it as a picture instead of
        // a playable track. Matroska needs the MIME type stated for an attachment.
        const QStringList embed = kind == u"mp4" ? QStringList{QStringLiteral("-i"),
                                                               plain,
                                                               QStringLiteral("-i"),
                                                               cover,
                                                               QStringLiteral("-map"),
                                                               QStringLiteral("0"),
                                                               QStringLiteral("-map"),
                                                               QStringLiteral("1"),
                                                               QStringLiteral("-c"),
                                                               QStringLiteral("copy"),
                                                               QStringLiteral("-disposition:v:1"),
                                                               QStringLiteral("attached_pic"),
                                                               tagged}
                                                 : QStringList{QStringLiteral("-i"),
                                                               plain,
                                                               QStringLiteral("-attach"),
                                                               cover,
                                                               QStringLiteral("-metadata:s:t"),
                                                               QStringLiteral("mimetype=image/jpeg"),
                                                               QStringLiteral("-metadata:s:t"),
                                                               QStringLiteral("filename=cover.jpg"),
                                                               QStringLiteral("-c"),
                                                               QStringLiteral("copy"),
                                                               tagged};
        if (!ffmpeg(embed))
            return false;
        samples << tagged;
    }
    // The kinds alternate: Video_000.mp4, Video_001.mkv, Video_002.webm, Video_003.mp4. For 200
    // videos that makes 67, 67 and 66, so playlistCovers ends at 134.
    for (int i = 0; i < playlistVideos; ++i) {
        const QString sample = samples.at(i % samples.size());
        const QString name = QStringLiteral("Video_%1.").arg(i, 3, 10, QLatin1Char('0')) + QFileInfo(sample).suffix();
        if (!QFile::copy(sample, QDir(playlistFolder()).filePath(name)))
            return false;
        if (!sample.endsWith(QLatin1String(".webm")))
            ++playlistCovers;
    }
    return true;
}

// From an empty screen to its rows drawn: the scan, the records and one paint of what is visible.
template<typename Screen>
void BM_ListDownloadFolder(benchmark::State &state)
{
    for (auto _ : state) {
        auto screen = std::make_unique<Screen>();
        screen->resize(920, 700);
        // Grabbing renders the widget at once into a pixmap, without showing a window or running
        // an event loop.
        const QPixmap drawn = screen->grab();
        benchmark::DoNotOptimize(drawn);
        // An empty screen would pass for a very fast one. The return is needed because reporting
        // the error does not end this kind of loop.
        if (screen->files().isEmpty()) {
            state.SkipWithError("nothing listed");
            return;
        }
        state.counters["rows"] = double(screen->files().size());
        // The screen is destroyed with the clock stopped; left to the end of the scope, its
        // teardown would count as listing time.
        state.PauseTiming();
        screen.reset();
        state.ResumeTiming();
    }
}

// The folder listing alone.
void BM_ListFiles(benchmark::State &state)
{
    for (auto _ : state) {
        const QStringList files = MediaScanner::listFiles(downloadFolder());
        if (files.size() != folderFiles - folderFiles / 10) // the partial downloads (".mp4.part") are not listed
            state.SkipWithError("wrong count");
    }
}

// From opening the playlist page to its rows showing every title, cover and playing time.
void BM_ReadPlaylistTags(benchmark::State &state)
{
    for (auto _ : state) {
        auto page = std::make_unique<PlaylistFilesScreen>(playlistFolder());
        QEventLoop loop;
        // Connected before the loading is checked, and the loop runs only if loading is still
        // under way: after a signal already sent, it would wait forever.
        QObject::connect(page.get(), &FileListScreen::metadataLoaded, &loop, &QEventLoop::quit);
        if (page->isLoadingMetadata())
            loop.exec();
        // The clock stops as soon as the tags are in, so neither the check below nor the page's
        // destruction is measured.
        state.PauseTiming();
        int pictures = 0;
        // Counts a file only if it has both a record and a picture; the whole && expression is the
        // condition of the ?:.
        for (const QString &path : page->files())
            pictures += page->record(path) && page->record(path)->picture ? 1 : 0;
        if (page->files().size() != playlistVideos || pictures != playlistCovers) {
            state.SkipWithError("records missing");
            return;
        }
        state.counters["covers"] = pictures;
        page.reset();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_ListFiles)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ListDownloadFolder, AllFilesScreen)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ListDownloadFolder, VideoFilesScreen)->Unit(benchmark::kMillisecond);
// Fixed at five passes instead of letting the library choose the number.
BENCHMARK(BM_ReadPlaylistTags)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    // Declared before the application so that it is deleted after it. Settings go here, not into
    // the user's own configuration, so the variable must be set before Preferences is first used.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    // Must precede QApplication, which picks its platform when constructed. A platform set by the
    // caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quor-bench"));
    // Stores the parent of the "QUOR" folder that gets filled, before any screen is built; the
    // screens are given no path.
    Preferences::instance().setText(QStringLiteral("downloadPath"), saveFolder().path());
    // Filled before any benchmark runs, since they read these folders and playlistCovers. Without
    // a working ffmpeg the program ends here with 1.
    if (!fillDownloadFolder() || !fillPlaylistFolder()) {
        qCritical("Could not make the benchmark's folders.");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
