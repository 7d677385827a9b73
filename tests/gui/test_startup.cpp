// The application's start (Startup): fontconfig's configuration is read on another thread from
// before the QApplication, the system's fonts are listed from it, and the window's text is set in
// the fonts read there.

#include "TestEnvironment.h"
#include "app/Startup.h"

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest/qtest_widgets.h>
#include <QtTest>

namespace {

// A font configuration of the test's own: one folder holding one face, Liberation Sans.
QTemporaryDir &configurationFolder()
{
    static QTemporaryDir folder;
    return folder;
}

QString configurationFile()
{
    return configurationFolder().filePath(QStringLiteral("fonts.conf"));
}

QString systemFace(const QString &fileName)
{
    QDirIterator found(QStringLiteral("/usr/share/fonts"), {fileName}, QDir::Files, QDirIterator::Subdirectories);
    return found.hasNext() ? found.next() : QString();
}

// Points fontconfig at the configuration above. It reads its configuration once per process, so
// this comes before the Startup. An empty text when it worked, else what went wrong.
QString writeConfiguration()
{
    const QString face = systemFace(QStringLiteral("LiberationSans-Regular.ttf"));
    const QString faces = configurationFolder().filePath(QStringLiteral("faces"));
    if (face.isEmpty() || !QDir().mkpath(faces) || !QFile::copy(face, faces + QStringLiteral("/sans.ttf")))
        return QStringLiteral("no copy of LiberationSans-Regular.ttf (fonts-liberation2)");
    QFile file(configurationFile());
    const QString text = QStringLiteral("<?xml version=\"1.0\"?>\n"
                                        "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                                        "<fontconfig><dir>%1</dir><cachedir>%2</cachedir></fontconfig>\n")
                             .arg(faces, configurationFolder().filePath(QStringLiteral("cache")));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.flush())
        return QStringLiteral("cannot write ") + configurationFile();
    qputenv("FONTCONFIG_FILE", QFile::encodeName(configurationFile()));
    return {};
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

public:
    TestStartup(Startup &startup, QString configurationFailure)
        : m_startup(startup)
        , m_configurationFailure(std::move(configurationFailure))
    {
    }

private Q_SLOTS:
    void theWindowsTextIsSetInTheFontsReadAhead()
    {
#if !defined(Q_OS_LINUX)
        QSKIP("The fonts come through fontconfig on Linux only.");
#endif
        QVERIFY2(m_configurationFailure.isEmpty(), qPrintable(m_configurationFailure));
        // Had the configuration not been read ahead, it would be read by the listing or the first
        // text, without the file: fontconfig then falls back to every face the system has.
        m_startup.waitForFontConfiguration();
        QVERIFY(QFile::remove(configurationFile()));

        // The window's text: a family the system lacks falls back to the face read.
        QLabel label(QStringLiteral("Paste Link"));
        QFont font(QStringLiteral("Helvetica"));
        font.setStyleHint(QFont::SansSerif);
        label.setFont(font);
        {
            Startup::Ahead ahead = m_startup.configure();
            ahead.show(label);
            QVERIFY(label.isVisible());
        }
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        QStringList families = QFontDatabase::families();
        // The generic names the toolkit lists beside the faces.
        families.removeIf([](const QString &family) {
            return family == QLatin1String("Sans Serif") || family == QLatin1String("Serif")
                || family == QLatin1String("Monospace");
        });
        QCOMPARE(families, QStringList{QStringLiteral("Liberation Sans")});
        QCOMPARE(QFontInfo(label.font()).family(), QStringLiteral("Liberation Sans"));
        QVERIFY(QFontMetrics(label.font()).horizontalAdvance(label.text()) > 0);
        // The application is configured as the window expects.
        QCOMPARE(QApplication::applicationName(), QStringLiteral("quor"));
    }

private:
    Startup &m_startup;
    QString m_configurationFailure;
};

// As QUOR_TEST_MAIN_GUI, with the QApplication made by the Startup, as main() makes it.
int main(int argc, char *argv[])
{
    testsupport::isolateEnvironment();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString configurationFailure = writeConfiguration();
    Startup startup(argc, argv);
    TestStartup test(startup, configurationFailure);
    return QTest::qExec(&test, argc, argv);
}

#include "test_startup.moc"
