#pragma once

// What the window tests share: the window made from a context of its own, the desktop doubles its
// hooks lead to, and small helpers. Included by tests/gui/test_*.cpp only.

#include "DashboardWindow.h"
#include "FixtureServer.h"
#include "Selectors.h"
#include "TestEnvironment.h"
#include "app/QuorApp.h"
#include "base/Preferences.h"
#include "download/DownloadEntry.h"
#include "download/HistoryStore.h"
#include "widgets/DownloadBar.h"
#include "widgets/MessageBar.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QJsonValue>
#include <QtTest>

#include <functional>
#include <memory>

namespace windowtests {

using namespace testsupport;

// A small green PNG picture, as a thumbnail server answers it.
inline FixtureResponse greenPicture()
{
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(QColor(30, 140, 60));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    FixtureResponse response;
    response.contentType = "image/png";
    response.body = png;
    return response;
}

// Calls `seen` with each event that reaches `watched`, for as long as it lives.
class EventWatcher : public QObject
{
public:
    EventWatcher(QObject *watched, std::function<void(QEvent *)> seen)
        : m_seen(std::move(seen))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        m_seen(event);
        return false;
    }

private:
    std::function<void(QEvent *)> m_seen;
};

inline DownloadEntry storedEntry(const QString &id, const QString &file)
{
    DownloadEntry entry;
    entry.insert(QStringLiteral("id"), id);
    entry.insert(QStringLiteral("file"), file);
    entry.insert(QStringLiteral("duration"), QStringLiteral("01:05"));
    entry.insert(QStringLiteral("quality"), QStringLiteral("N/A"));
    entry.insert(QStringLiteral("status"), QStringLiteral("Completed"));
    entry.insert(QStringLiteral("progress"), QJsonValue(QJsonValue::Null));
    entry.insert(QStringLiteral("thumbnail"), QString());
    return entry;
}

// What the windows of these tests open on the desktop and which folder they are given, as each
// test sets it; nothing opens and no folder is picked by default.
inline std::function<bool(const QUrl &)> openUrlDouble;
inline std::function<void(const QString &)> showInFolderDouble;
inline DownloadBar::PickFolder pickFolderDouble;

inline DownloadBar::PickFolder pickFolderHook()
{
    return [](QWidget *parent, const QString &start) {
        return pickFolderDouble ? pickFolderDouble(parent, start) : std::optional<QString>();
    };
}

inline AppContext::Options windowOptions()
{
    AppContext::Options options = testsupport::quietWindowOptions();
    options.hooks.files.openUrl = [](const QUrl &url) { return openUrlDouble && openUrlDouble(url); };
    options.hooks.files.showInFolder = [](const QString &path) {
        if (showInFolderDouble)
            showInFolderDouble(path);
    };
    options.hooks.pickFolder = pickFolderHook();
    return options;
}

inline QString messageShown(QWidget *window)
{
    MessageBar *bar = window->findChild<MessageBar *>();
    return bar && bar->isVisible() ? bar->text() : QString();
}

// A plain text in the tables of cases.
inline QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The set-up every window test shares: empty preferences and history, a Downloads folder, an
// empty clipboard, no folder picked; and its windows, each with a context of its own.
class WindowTestCase : public QObject
{
protected:
    static void setUpApplication() { QuorApp::configureApplication(*qApp); }
    void setUpTest() const
    {
        Preferences::instance().clear();
        HistoryStore::instance().clear();
        QDir().mkpath(downloads());
        QApplication::clipboard()->clear();
        pickFolderDouble = [](QWidget *, const QString &) { return std::optional<QString>(); };
    }
    void cleanUpTest() const { QDir(downloads()).removeRecursively(); }

    static std::unique_ptr<DashboardScreen> makeWindow()
    {
        std::unique_ptr<DashboardScreen> window = std::make_unique<DashboardWindow>(windowOptions());
        window->resize(1180, 760);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        return window;
    }
    static QString downloads() { return QDir(isolatedHome()).filePath(QStringLiteral("Downloads")); }
};

} // namespace windowtests
