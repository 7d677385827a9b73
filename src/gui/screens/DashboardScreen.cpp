#include "DashboardScreen.h"

#include "DownloadListModel.h"
#include "DownloadManager.h"
#include "utils.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

DashboardScreen::DashboardScreen(QWidget *parent)
    : QWidget(parent)
    , m_manager(new DownloadManager({}, this))
    , m_model(new DownloadListModel(m_manager, this))
    , m_list(new QListView)
{
    setObjectName(QStringLiteral("DashboardScreen"));
    auto *paste = new QPushButton(QStringLiteral("Paste Link"));
    paste->setAccessibleName(QStringLiteral("Paste Link"));
    connect(paste, &QPushButton::clicked, this, &DashboardScreen::pasteLink);

    m_list->setModel(m_model);
    m_list->setAccessibleName(QStringLiteral("Downloads"));
    m_list->setUniformItemSizes(true);

    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Recents"));
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    layout->addWidget(title);
    layout->addWidget(paste, 0, Qt::AlignLeft);
    layout->addWidget(m_list, 1);

    m_manager->loadDownloadHistory();
}

void DashboardScreen::pasteLink()
{
    const QString text = QApplication::clipboard()->text().trimmed();
    if (text.isEmpty() || !QUrl(text, QUrl::StrictMode).isValid()) {
        showMessage(this, QStringLiteral("Unsupported URL format."));
        return;
    }
    m_manager->addDownload(text);
    showMessage(this, QStringLiteral("Url Pasted from Clipboard"));
}
