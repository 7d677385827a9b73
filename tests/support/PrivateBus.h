// A D-Bus daemon for tests, so that desktop services can be played by the test itself.
#pragma once

#include <QtGlobal>

#ifndef Q_OS_WIN

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <sys/prctl.h>

namespace testsupport {

// A D-Bus daemon of the test's own, listening in a temporary folder, with no services to start on
// demand. It dies with the test process, even when the test crashes.
class PrivateBus
{
public:
    PrivateBus() = default;
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;
    ~PrivateBus() { stop(); }

    // The daemon's address; empty and `error` set when it could not start.
    QString start(QString *error)
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            *error = QStringLiteral("dbus-daemon is not installed (scripts/deps.sh installs package dbus-daemon)");
            return {};
        }
        if (!m_folder.isValid()) {
            *error = QStringLiteral("no temporary folder: ") + m_folder.errorString();
            return {};
        }
        const QString configPath = m_folder.filePath(QStringLiteral("bus.conf"));
        QFile config(configPath);
        if (!config.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("cannot write ") + configPath;
            return {};
        }
        // No service directories: nothing is started on demand. (No raw string here: moc cannot read one.)
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig>\n"
                     "  <type>session</type>\n"
                     "  <listen>unix:dir="
                     + QFile::encodeName(m_folder.path())
                     + "</listen>\n"
                       "  <auth>EXTERNAL</auth>\n"
                       "  <policy context=\"default\">\n"
                       "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                       "    <allow eavesdrop=\"true\"/>\n"
                       "    <allow own=\"*\"/>\n"
                       "  </policy>\n"
                       "</busconfig>\n");
        config.close();

        m_process.setProgram(daemon);
        m_process.setArguments({QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                                QStringLiteral("--print-address")});
        // What the daemon says on stderr (as root, that it cannot raise its file limit) is shown only when
        // it fails to start.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process.start();
        if (!m_process.waitForStarted()) {
            *error = QStringLiteral("dbus-daemon did not start: ") + m_process.errorString();
            return {};
        }
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(30000)) {
                *error = QStringLiteral("dbus-daemon printed no address: ")
                    + QString::fromLocal8Bit(m_process.readAllStandardError());
                return {};
            }
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
};

} // namespace testsupport

#endif // Q_OS_WIN
