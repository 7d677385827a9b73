/*
 * Builds the top-level window and routes web addresses into it. The constructor creates the
 * context, then the navigator, and pushes the start-up screen with a factory that builds the main
 * window on that context. Addresses from the options and from later requests gather in one list,
 * which is handed over only once a DashboardScreen sits directly under the navigator. Window
 * geometry is restored during construction and stored on close.
 */
#include "app/QuorApp.h"

#include "base/PreferenceKeys.h"
#include "base/Preferences.h"
#include "screens/DashboardScreen.h"
#include "screens/LoaderScreen.h"
#include "style/AppStyle.h"
#include "style/Theme.h"
#include "widgets/DownloadBar.h"
#include "widgets/Navigator.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QPalette>
#include <QTimer>
#include <QVBoxLayout>

QColor QuorApp::accentColor()
{
    return Theme::accent;
}

NavigatorKey &QuorApp::navigatorKey()
{
    return NavigatorKey::application();
}

void QuorApp::configureApplication(QApplication &application)
{
    QApplication::setApplicationName(QStringLiteral("quor"));
    QApplication::setOrganizationName(QString());
    QApplication::setApplicationDisplayName(QStringLiteral("Video Downloader"));
    QApplication::setApplicationVersion(QStringLiteral(QUOR_VERSION));

    // The application takes ownership of the style. It is set before the palette is read below, so
    // the accent roles go on top of what is in force by then.
    application.setStyle(new AppStyle);

    QFont font(Theme::fontFamily());
    font.setStyleHint(QFont::SansSerif);
    application.setFont(font);

    QPalette palette = application.palette();
    palette.setColor(QPalette::Highlight, Theme::accent);
    palette.setColor(QPalette::Link, Theme::accent);
    application.setPalette(palette);
}

QuorApp::QuorApp(QWidget *parent)
    : QuorApp(Options(), parent)
{
}

QuorApp::QuorApp(Options options, QWidget *parent)
    : QWidget(parent)
    , m_context(new AppContext(std::move(options.context), this))
    , m_navigator(new Navigator(this))
    , m_addresses(std::move(options.addresses))
{
    setWindowTitle(QStringLiteral("Video Downloader"));
    setObjectName(QStringLiteral("QuorApp"));
    resize(1240, 800);
    setMinimumSize(1000, 640);
    // Comes after the default size, so 1240x800 stands only when no usable geometry is stored.
    restoreWindowGeometry();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigator);

    navigatorKey().install(m_navigator);
    // The icon the desktop lists, once the first frame is out: reading it loads the SVG renderer.
    QTimer::singleShot(iconDelay, this, [this] { setWindowIcon(QIcon(QString::fromLatin1(windowIconPath))); });
    // Addresses wait for the main window: the tools may have to be set up first.
    connect(m_navigator, &Navigator::pageChanged, this, &QuorApp::addWaitingAddresses);
    // Must be set before the loader options are moved from in the next line; it replaces any
    // factory the caller supplied.
    options.loader.mainWindow = [this] { return new DashboardScreen(*m_context); };
    m_navigator->push(new LoaderScreen(std::move(options.loader)));
}

QuorApp::~QuorApp()
{
    // Deleted by hand because Qt destroys children in creation order, which would take the context
    // before the screens that refer to it.
    delete m_navigator;
}

void QuorApp::takeRequest(const QStringList &addresses)
{
    // Clears only the minimised bit, so a minimised, maximised window (1|2) becomes maximised and
    // active (2|8).
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    m_addresses += addresses;
    addWaitingAddresses();
}

void QuorApp::addWaitingAddresses()
{
    // The main window takes them even while a page lies over it.
    auto *dashboard = m_navigator->findChild<DashboardScreen *>(QString(), Qt::FindDirectChildrenOnly);
    // The list stays untouched here; the next pageChanged or request tries again.
    if (!dashboard)
        return;
    // The list is emptied before the first address is handed over, so a nested call cannot add one
    // twice.
    for (const QString &address : std::exchange(m_addresses, {}))
        dashboard->downloadBar()->takeAddress(address, QStringLiteral("Link added"));
}

void QuorApp::closeEvent(QCloseEvent *event)
{
    saveWindowGeometry();
    QWidget::closeEvent(event);
}

void QuorApp::saveWindowGeometry() const
{
    // The geometry is binary, hence Base64 to keep it as text.
    Preferences::instance().setText(PreferenceKeys::windowGeometry, QString::fromLatin1(saveGeometry().toBase64()));
}

void QuorApp::restoreWindowGeometry()
{
    const std::optional<QString> stored = Preferences::instance().text(PreferenceKeys::windowGeometry);
    if (!stored)
        return;
    // Unreadable data changes nothing; Qt puts a window whose place is on no screen now (a monitor
    // unplugged) back on one.
    restoreGeometry(QByteArray::fromBase64(stored->toLatin1()));
}
