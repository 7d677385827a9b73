/*
 * Checks the file names, paths and commands that Platform gives for a system passed in as an
 * argument. Because the system is an argument, the table rows give the same result on each
 * machine. Only the last test calls the forms without a system, and its expected values depend on
 * the system the tests are built for. The functions answer with strings, and neither the tools nor
 * the commands named in the rows are run.
 */
#include "TestEnvironment.h"
#include "base/Platform.h"

#include <QtTest>

#include <optional>

// The names and commands of each system, checked on whichever system the tests run on: the Windows
// answers are tested here on Linux.
class TestPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toolFileNames_data();
    void toolFileNames();
    void toolPaths_data();
    void toolPaths();
    void ytDlpAssets_data();
    void ytDlpAssets();
    void sharedLibraries_data();
    void sharedLibraries();
    void hidingFolders_data();
    void hidingFolders();
    void thisBuildsNames();
};

using Platform::System;
using Platform::Tool;

void TestPlatform::toolFileNames_data()
{
    QTest::addColumn<Tool>("tool");
    QTest::addColumn<System>("system");
    QTest::addColumn<QString>("expected");
    // Windows is the only system in these rows with a suffix; the others use the bare tool name.
    QTest::newRow("yt-dlp, Windows") << Tool::YtDlp << System::Windows << QStringLiteral("yt-dlp.exe");
    QTest::newRow("ffmpeg, Windows") << Tool::Ffmpeg << System::Windows << QStringLiteral("ffmpeg.exe");
    QTest::newRow("ffprobe, Windows") << Tool::Ffprobe << System::Windows << QStringLiteral("ffprobe.exe");
    QTest::newRow("yt-dlp, Linux") << Tool::YtDlp << System::Linux << QStringLiteral("yt-dlp");
    QTest::newRow("ffmpeg, Linux") << Tool::Ffmpeg << System::Linux << QStringLiteral("ffmpeg");
    QTest::newRow("ffprobe, Linux") << Tool::Ffprobe << System::Linux << QStringLiteral("ffprobe");
    QTest::newRow("yt-dlp, macOS") << Tool::YtDlp << System::MacOS << QStringLiteral("yt-dlp");
}

void TestPlatform::toolFileNames()
{
    QFETCH(Tool, tool);
    QFETCH(System, system);
    QFETCH(QString, expected);
    QCOMPARE(Platform::toolFileName(tool, system), expected);
}

void TestPlatform::toolPaths_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<Tool>("tool");
    QTest::addColumn<System>("system");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Linux tools folder") << QStringLiteral("/home/ann/.local/share/quor/binaries") << Tool::YtDlp
                                        << System::Linux
                                        << QStringLiteral("/home/ann/.local/share/quor/binaries/yt-dlp");
    // Qt names Windows paths with forward slashes too; they become backslashes only where a
    // Windows program reads them.
    QTest::newRow("Windows tools folder")
        << QStringLiteral("C:/Users/Ann/AppData/Local/quor/binaries") << Tool::Ffmpeg << System::Windows
        << QStringLiteral("C:/Users/Ann/AppData/Local/quor/binaries/ffmpeg.exe");
    // The folder already ends in a slash, and a second one must not be added.
    QTest::newRow("folder ending in a separator")
        << QStringLiteral("/tmp/tools/") << Tool::Ffprobe << System::Linux << QStringLiteral("/tmp/tools/ffprobe");
    // The path is returned without quotes. It is one string, and quoting would become part of the
    // file name.
    QTest::newRow("folder with spaces") << QStringLiteral("C:/Users/Ann Lee/AppData/Local/quor/binaries") << Tool::YtDlp
                                        << System::Windows
                                        << QStringLiteral("C:/Users/Ann Lee/AppData/Local/quor/binaries/yt-dlp.exe");
}

void TestPlatform::toolPaths()
{
    QFETCH(QString, folder);
    QFETCH(Tool, tool);
    QFETCH(System, system);
    QFETCH(QString, expected);
    QCOMPARE(Platform::toolPath(folder, tool, system), expected);
}

void TestPlatform::ytDlpAssets_data()
{
    QTest::addColumn<System>("system");
    // Spelled as QSysInfo::currentCpuArchitecture() spells it, which is what the last test passes
    // in.
    QTest::addColumn<QString>("cpu");
    QTest::addColumn<QString>("expected"); // empty: no build of yt-dlp runs there
    QTest::newRow("Windows, x86_64") << System::Windows << QStringLiteral("x86_64") << QStringLiteral("yt-dlp.exe");
    // Both Windows processors get the same file, while on Linux the processor decides.
    QTest::newRow("Windows, arm64") << System::Windows << QStringLiteral("arm64") << QStringLiteral("yt-dlp.exe");
    QTest::newRow("Linux, x86_64") << System::Linux << QStringLiteral("x86_64") << QStringLiteral("yt-dlp_linux");
    QTest::newRow("Linux, arm64") << System::Linux << QStringLiteral("arm64") << QStringLiteral("yt-dlp_linux_aarch64");
    // An unsupported processor gives an empty name and does not fall back to the x86_64 file,
    // which could not run there. The three rows after this one follow the same rule.
    QTest::newRow("Linux, i386") << System::Linux << QStringLiteral("i386") << QString();
    QTest::newRow("Linux, 32-bit arm") << System::Linux << QStringLiteral("arm") << QString();
    QTest::newRow("Linux, riscv64") << System::Linux << QStringLiteral("riscv64") << QString();
    QTest::newRow("Linux, unknown") << System::Linux << QStringLiteral("unknown") << QString();
    QTest::newRow("macOS") << System::MacOS << QStringLiteral("arm64") << QStringLiteral("yt-dlp_macos");
    // The processor alone is not enough: x86_64 has a build on Linux but gives nothing on a system
    // that is not known.
    QTest::newRow("another Unix") << System::Other << QStringLiteral("x86_64") << QString();
}

void TestPlatform::ytDlpAssets()
{
    QFETCH(System, system);
    QFETCH(QString, cpu);
    QFETCH(QString, expected);
    QCOMPARE(Platform::ytDlpReleaseAssetName(system, cpu), expected);
}

void TestPlatform::sharedLibraries_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("major");
    QTest::addColumn<System>("system");
    QTest::addColumn<QString>("expected");
    // The major number is part of the file name on each system, but its place differs: before .dll
    // with a hyphen, after .so with a dot, and before .dylib with a dot. Only Windows goes without
    // the "lib" prefix.
    QTest::newRow("avformat, Windows") << QStringLiteral("avformat") << 59 << System::Windows
                                       << QStringLiteral("avformat-59.dll");
    QTest::newRow("avutil, Windows") << QStringLiteral("avutil") << 57 << System::Windows
                                     << QStringLiteral("avutil-57.dll");
    QTest::newRow("avformat, Linux") << QStringLiteral("avformat") << 59 << System::Linux
                                     << QStringLiteral("libavformat.so.59");
    QTest::newRow("avutil, Linux") << QStringLiteral("avutil") << 57 << System::Linux
                                   << QStringLiteral("libavutil.so.57");
    QTest::newRow("avformat, macOS") << QStringLiteral("avformat") << 61 << System::MacOS
                                     << QStringLiteral("libavformat.61.dylib");
    // An unknown Unix follows the Linux pattern.
    QTest::newRow("avformat, another Unix")
        << QStringLiteral("avformat") << 60 << System::Other << QStringLiteral("libavformat.so.60");
}

void TestPlatform::sharedLibraries()
{
    QFETCH(QString, name);
    QFETCH(int, major);
    QFETCH(System, system);
    QFETCH(QString, expected);
    QCOMPARE(Platform::sharedLibraryFile(name, major, system), expected);
}

void TestPlatform::hidingFolders_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<System>("system");
    QTest::addColumn<QStringList>("expected"); // empty: nothing is run
    // The command is a list of program and arguments. The slashes become backslashes because
    // attrib takes a forward slash as the start of an option.
    QTest::newRow("Windows") << QStringLiteral("C:/Users/Ann/AppData/Local/quor/binaries") << System::Windows
                             << QStringList{QStringLiteral("attrib"), QStringLiteral("+h"),
                                            QStringLiteral("C:\\Users\\Ann\\AppData\\Local\\quor\\binaries")};
    // Each list entry reaches the program as one argument, so the space in "Ann Lee" needs no
    // quotes; a single command string would be split there.
    QTest::newRow("Windows, a name with spaces stays one argument")
        << QStringLiteral("C:/Users/Ann Lee/AppData/Local/quor/binaries") << System::Windows
        << QStringList{QStringLiteral("attrib"), QStringLiteral("+h"),
                       QStringLiteral("C:\\Users\\Ann Lee\\AppData\\Local\\quor\\binaries")};
    // A path that already has backslashes must come through unchanged, with none doubled.
    QTest::newRow("Windows, already native")
        << QStringLiteral("D:\\quor\\binaries") << System::Windows
        << QStringList{QStringLiteral("attrib"), QStringLiteral("+h"), QStringLiteral("D:\\quor\\binaries")};
    QTest::newRow("Linux") << QStringLiteral("/home/ann/.local/share/quor/binaries") << System::Linux << QStringList();
    QTest::newRow("macOS") << QStringLiteral("/Users/ann/Library/Application Support/quor/binaries") << System::MacOS
                           << QStringList();
}

void TestPlatform::hidingFolders()
{
    QFETCH(QString, folder);
    QFETCH(System, system);
    QFETCH(QStringList, expected);
    const std::optional<QStringList> command = Platform::hideFolderCommand(folder, system);
    // An absent command and an empty list look the same here, so the next check tells them apart:
    // where nothing is to be run, the optional itself must be empty.
    QCOMPARE(command.value_or(QStringList()), expected);
    QCOMPARE(command.has_value(), !expected.isEmpty());
}

void TestPlatform::thisBuildsNames()
{
    // The rest of the program asks without naming a system and gets this one's answers.
#if defined(Q_OS_WIN)
    QCOMPARE(Platform::currentSystem(), System::Windows);
    // The remaining checks leave the system out, so they show that the default is the current
    // system.
    QCOMPARE(Platform::toolFileName(Tool::Ffprobe), QStringLiteral("ffprobe.exe"));
    QCOMPARE(Platform::toolPath(QStringLiteral("C:/tools"), Tool::YtDlp), QStringLiteral("C:/tools/yt-dlp.exe"));
    QCOMPARE(Platform::sharedLibraryFile(QStringLiteral("avformat"), 59), QStringLiteral("avformat-59.dll"));
    QCOMPARE(Platform::ytDlpReleaseAssetName(), QStringLiteral("yt-dlp.exe"));
#elif defined(Q_OS_LINUX)
    QCOMPARE(Platform::currentSystem(), System::Linux);
    QCOMPARE(Platform::toolFileName(Tool::Ffprobe), QStringLiteral("ffprobe"));
    QCOMPARE(Platform::toolPath(QStringLiteral("/tools"), Tool::YtDlp), QStringLiteral("/tools/yt-dlp"));
    QCOMPARE(Platform::sharedLibraryFile(QStringLiteral("avformat"), 59), QStringLiteral("libavformat.so.59"));
    // The name depends on the processor of the machine, so it is compared with the explicit call
    // instead of a fixed text. On x86_64 both sides are "yt-dlp_linux"; on riscv64 both are empty.
    QCOMPARE(Platform::ytDlpReleaseAssetName(),
             Platform::ytDlpReleaseAssetName(System::Linux, QSysInfo::currentCpuArchitecture()));
#else
    // Reports the test as skipped, so a system without expected values here does not count as
    // passed.
    QSKIP("names of this system are not listed here");
#endif
}

QUOR_TEST_MAIN_CORE(TestPlatform)
#include "test_platform.moc"
