/*
 * Lists the files or sub-folders of one folder in natural name order, and turns file names into
 * extensions, titles and comparison results. A listing takes three steps: listEntries() collects
 * absolute paths, a filter on the bare name drops what must not show, and sortByName() orders the
 * rest. The order comes from compareKeys(), which compares the stems, then the extensions, then
 * the tie-breakers, over NameKey objects prepared beforehand. The download folder is worked out
 * from the preferences at each call, so nothing here has to be refreshed when they change.
 */
#include "library/MediaScanner.h"

#include "base/PreferenceKeys.h"
#include "base/Preferences.h"
#include "download/DownloadPrefs.h"

#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace MediaScanner {

namespace {

QString nameOf(const QString &path)
{
    // Without a slash lastIndexOf() gives -1, so the cut starts at 0 and keeps the whole string.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

QStringList listEntries(const QString &folder, QDir::Filters filters)
{
    QStringList paths;
    // QDir takes an empty path for the working folder, so an empty name must stop here.
    if (folder.isEmpty())
        return paths;
    const QString base = QFileInfo(folder).absoluteFilePath();
    // Hidden entries are let in, so listFiles() can return a dot file; listFolders() drops dot
    // names itself. Without the Subdirectories flag the iterator stays in this one folder.
    QDirIterator entries(base, filters | QDir::Hidden | QDir::NoDotAndDotDot);
    while (entries.hasNext())
        paths.append(entries.next());
    return paths;
}

} // namespace

const QStringList &audioExtensions()
{
    static const QStringList extensions{QStringLiteral(".mp3"),  QStringLiteral(".wav"), QStringLiteral(".m4a"),
                                        QStringLiteral(".flac"), QStringLiteral(".aac"), QStringLiteral(".opus")};
    return extensions;
}

const QStringList &videoExtensions()
{
    static const QStringList extensions{QStringLiteral(".mp4"), QStringLiteral(".mkv"), QStringLiteral(".avi"),
                                        QStringLiteral(".mov"), QStringLiteral(".webm")};
    return extensions;
}

QString _loadDownloadPrefs()
{
    const QString path = Preferences::instance().text(PreferenceKeys::downloadPath, QString());
    return path.isEmpty() ? DownloadPrefs::defaultDownloadPath() : path;
}

QString downloadFolder()
{
    // The same joining as the download engine's, so both always mean the same folder.
    DownloadPrefs prefs;
    prefs.downloadPath = _loadDownloadPrefs();
    return prefs.downloadFolder();
}

bool isDownloadDebris(const QString &fileName)
{
    const QString name = fileName.toLower();
    const QString extension = extensionOf(name);
    if (extension == QLatin1String(".part") || extension == QLatin1String(".ytdl")
        || extension == QLatin1String(".temp") || extension.startsWith(QLatin1String(".part-frag")))
        return true;
    // yt-dlp's file under conversion: "Title.temp.mp4".
    const QString stem = name.left(name.size() - extension.size());
    // A bare ".temp" has no extension, as its only dot comes first; the first test keeps it from
    // matching as a stem.
    return !extension.isEmpty() && stem.endsWith(QLatin1String(".temp"));
}

namespace {

// The length of a name without its extension (as extensionOf() finds it).
qsizetype stemLength(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? dot : name.size();
}

// Digit runs by value; `zeros` keeps the first difference in leading zeros. Letter case is
// already folded.
int compareNatural(QStringView a, QStringView b, int &zeros)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            const qsizetype startA = i;
            const qsizetype startB = j;
            while (i < a.size() && a[i] == QLatin1Char('0'))
                ++i;
            while (j < b.size() && b[j] == QLatin1Char('0'))
                ++j;
            const qsizetype zerosA = i - startA;
            const qsizetype zerosB = j - startB;
            const qsizetype valueA = i;
            const qsizetype valueB = j;
            while (i < a.size() && isAsciiDigit(a[i]))
                ++i;
            while (j < b.size() && isAsciiDigit(b[j]))
                ++j;
            // Without leading zeros, the longer run is the larger number; equal lengths compare digit by digit.
            const qsizetype lengthA = i - valueA;
            const qsizetype lengthB = j - valueB;
            if (lengthA != lengthB)
                return lengthA < lengthB ? -1 : 1;
            // Digits are compared as text, never converted, so a run of any length cannot
            // overflow. "007" and "7" both leave "7" here, and "0" leaves an empty run.
            const int digits = a.mid(valueA, lengthA).compare(b.mid(valueB, lengthB));
            if (digits != 0)
                return digits < 0 ? -1 : 1;
            // "01" against "1" has one zero against none, so zeros becomes 1 and "1" goes first,
            // unless a later difference decides. Once set, it is not overwritten.
            if (zeros == 0 && zerosA != zerosB)
                zeros = zerosA < zerosB ? -1 : 1;
            continue;
        }
        // Also reached when just one side has a digit: "a1" comes before "ab" by character code.
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // One name is the beginning of the other, and the shorter goes first.
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return 0;
}

// A name made ready for comparing, once per name when many are sorted.
struct NameKey
{
    explicit NameKey(const QString &name)
        : name(name)
        , folded(name.toCaseFolded())
        , stem(stemLength(folded))
    {
    }
    QString name;
    // Must stay declared before stem: members are initialised in declaration order, and stem is
    // measured on this text.
    QString folded; // letter case folded
    qsizetype stem; // the length before the extension
};

int compareKeys(const NameKey &a, const NameKey &b)
{
    // The name before its extension first, so "Song.mp3" comes before "Song 2.mp3".
    const QStringView foldedA(a.folded);
    const QStringView foldedB(b.folded);
    // Shared by both calls below, so a zero difference in the stem outranks one in the extension,
    // and either counts only once both parts tie.
    int zeros = 0;
    int order = compareNatural(foldedA.left(a.stem), foldedB.left(b.stem), zeros);
    if (order == 0)
        order = compareNatural(foldedA.mid(a.stem), foldedB.mid(b.stem), zeros);
    if (order == 0)
        order = zeros;
    // Names that differ only in letter case are settled here: "Song.mp3" before "song.mp3". Only
    // identical names give 0.
    if (order == 0)
        order = a.name.compare(b.name);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

void sortByName(QStringList &paths)
{
    // Each name's key made once, not at every comparison.
    QList<std::pair<NameKey, QString>> keyed;
    keyed.reserve(paths.size());
    for (const QString &path : std::as_const(paths))
        keyed.append({NameKey(nameOf(path)), path});
    // std::sort does not keep the order of equal elements; that is harmless for the distinct names
    // of one folder.
    std::sort(keyed.begin(), keyed.end(),
              [](const auto &a, const auto &b) { return compareKeys(a.first, b.first) < 0; });
    for (qsizetype i = 0; i < keyed.size(); ++i)
        paths[i] = keyed.at(i).second;
}

} // namespace

int compareNames(const QString &a, const QString &b)
{
    return compareKeys(NameKey(a), NameKey(b));
}

QString extensionOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.mid(dot) : QString();
}

QString titleFromFileName(const QString &path)
{
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
#ifdef Q_OS_WIN
    name = name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
#endif
    // The folders must be gone before the extension is sought: in "/v1.2/song" the last dot
    // belongs to the folder.
    name.chop(extensionOf(name).size());
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    return name;
}

QStringList listFiles(const QString &folder, const QStringList &extensions)
{
    QStringList files = listEntries(folder, QDir::Files);
    files.removeIf([&extensions](const QString &path) {
        const QString name = nameOf(path);
        if (isDownloadDebris(name))
            return true;
        // The lookup is case-sensitive, so callers must pass lower-case extensions with their dot.
        return !extensions.isEmpty() && !extensions.contains(extensionOf(name).toLower());
    });
    sortByName(files);
    return files;
}

QStringList listFolders(const QString &folder)
{
    QStringList folders = listEntries(folder, QDir::Dirs);
    folders.removeIf([](const QString &path) { return nameOf(path).startsWith(QLatin1Char('.')); });
    sortByName(folders);
    return folders;
}

QString formatPlayingTime(qint64 milliseconds)
{
    if (milliseconds < 0)
        return QStringLiteral("--:--");
    // Whole seconds only, the rest is dropped: 1,999 ms shows as "0:01".
    const qint64 seconds = milliseconds / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace MediaScanner
