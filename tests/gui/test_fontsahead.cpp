// fontconfig's configuration is read on another thread from before the QApplication, the system's
// fonts are listed on another thread while the window is built, and the window's text is set in
// the fonts read there.

#include "TestMainGui.h"
#include "app/FontsAhead.h"

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A font configuration of the test's own: one folder holding one face, Liberation Sans.
QTemporaryDir &configurationFolder()
{
    static QTemporaryDir folder;
    return folder;
}

QString configurationFailure;

// Made as main() makes it: before the QApplication.
std::unique_ptr<FontConfigurationAhead> configurationAhead;

QString configurationFile()
{
    return configurationFolder().filePath(QStringLiteral("fonts.conf"));
}

QString systemFace(const QString &fileName)
{
    QDirIterator found(QStringLiteral("/usr/share/fonts"), {fileName}, QDir::Files, QDirIterator::Subdirectories);
    return found.hasNext() ? found.next() : QString();
}

} // namespace

class TestFontsAhead : public QObject
{
    Q_OBJECT

public:
    // Runs before the QApplication exists: fontconfig reads its configuration once per process, at
    // the first text, so it must be pointed at this one before anything is drawn or measured.
    static void initMain()
    {
        const QString face = systemFace(QStringLiteral("LiberationSans-Regular.ttf"));
        const QString faces = configurationFolder().filePath(QStringLiteral("faces"));
        if (face.isEmpty() || !QDir().mkpath(faces) || !QFile::copy(face, faces + QStringLiteral("/sans.ttf"))) {
            configurationFailure = QStringLiteral("no copy of LiberationSans-Regular.ttf (fonts-liberation2)");
            return;
        }
        QFile file(configurationFile());
        const QString text = QStringLiteral("<?xml version=\"1.0\"?>\n"
                                            "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                                            "<fontconfig><dir>%1</dir><cachedir>%2</cachedir></fontconfig>\n")
                                 .arg(faces, configurationFolder().filePath(QStringLiteral("cache")));
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.flush()) {
            configurationFailure = QStringLiteral("cannot write ") + configurationFile();
            return;
        }
        qputenv("FONTCONFIG_FILE", QFile::encodeName(configurationFile()));
        configurationAhead = std::make_unique<FontConfigurationAhead>();
    }

private Q_SLOTS:
    void theWindowsTextIsSetInTheFontsReadAhead()
    {
#if !defined(Q_OS_LINUX)
        QSKIP("The fonts come through fontconfig on Linux only.");
#endif
        QVERIFY2(configurationFailure.isEmpty(), qPrintable(configurationFailure));
        // Had the configuration not been read ahead, it would be read by the listing, without the
        // file: fontconfig then falls back to every face the system has.
        configurationAhead->wait();
        QVERIFY(QFile::remove(configurationFile()));
        {
            const FontsAhead fonts(*configurationAhead);
        }
        // Had the listing not been done ahead, it would be done now, on this thread.
        QStringList families = QFontDatabase::families();
        // The generic names the toolkit lists beside the faces.
        families.removeIf([](const QString &family) {
            return family == QLatin1String("Sans Serif") || family == QLatin1String("Serif")
                || family == QLatin1String("Monospace");
        });
        QCOMPARE(families, QStringList{QStringLiteral("Liberation Sans")});

        // The window's text: a family the system lacks falls back to the face read.
        QFont font(QStringLiteral("Helvetica"));
        font.setStyleHint(QFont::SansSerif);
        QLabel label(QStringLiteral("Paste Link"));
        label.setFont(font);
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        QCOMPARE(QFontInfo(label.font()).family(), QStringLiteral("Liberation Sans"));
        QVERIFY(QFontMetrics(label.font()).horizontalAdvance(label.text()) > 0);
    }
};

QUOR_TEST_MAIN_GUI(TestFontsAhead)
#include "test_fontsahead.moc"
