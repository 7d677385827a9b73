/*
 * Builds the about box once, in its constructor: labels for name, version, purpose and licences
 * above a Close button, stacked in one column. The licence label is filled from licenceLines(), a
 * static list that can also be read without a dialog. Every widget is owned by the dialog and goes
 * with it.
 */
#include "screens/AboutDialog.h"

#include "style/Theme.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtGlobal>

AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("About Video Downloader"));
    setAccessibleName(QStringLiteral("About Video Downloader"));
    setMinimumWidth(440);

    m_name = new QLabel(QStringLiteral("Video Downloader"), this);
    m_name->setObjectName(QStringLiteral("aboutName"));
    // font() and palette() return copies, so the changes reach the label only when they are set
    // back.
    QFont large = m_name->font();
    large.setPixelSize(20);
    large.setWeight(QFont::DemiBold);
    m_name->setFont(large);
    QPalette inked = m_name->palette();
    inked.setColor(QPalette::WindowText, Theme::ink);
    m_name->setPalette(inked);

    m_version = new QLabel(QStringLiteral("Version %1").arg(QStringLiteral(QUOR_VERSION)), this);
    m_version->setObjectName(QStringLiteral("aboutVersion"));
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *purpose = new QLabel(QStringLiteral("Downloads video and audio from web addresses you paste, with yt-dlp, "
                                              "and converts them with FFmpeg."),
                               this);
    purpose->setWordWrap(true);

    auto *heading = new QLabel(QStringLiteral("It uses and ships with:"), this);
    m_licences = new QLabel(licenceLines().join(QLatin1Char('\n')), this);
    m_licences->setObjectName(QStringLiteral("aboutLicences"));
    m_licences->setWordWrap(true);
    // Keeps the label from guessing at rich text, where the joining newlines would collapse into
    // spaces.
    m_licences->setTextFormat(Qt::PlainText);
    m_licences->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette quiet = m_licences->palette();
    quiet.setColor(QPalette::WindowText, Theme::inkSoft);
    m_licences->setPalette(quiet);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    m_buttons->button(QDialogButtonBox::Close)->setAccessibleName(QStringLiteral("Close"));
    // Close has the reject role, so its click arrives as rejected, not accepted.
    connect(m_buttons, &QDialogButtonBox::rejected, this, &AboutDialog::reject);

    auto *column = new QVBoxLayout(this);
    column->setSpacing(8);
    column->addWidget(m_name);
    column->addWidget(m_version);
    column->addWidget(purpose);
    column->addSpacing(8);
    column->addWidget(heading);
    column->addWidget(m_licences);
    // Takes up spare height, which keeps the buttons at the bottom edge.
    column->addStretch(1);
    column->addWidget(m_buttons);
    m_buttons->button(QDialogButtonBox::Close)->setFocus();
}

QStringList AboutDialog::licenceLines()
{
    // For Qt, qVersion() names the library loaded now and QT_VERSION_STR the headers compiled
    // against: 6.5 loaded over a 6.4 build reads "Qt 6.5 (running; built with 6.4): LGPL 3".
    return {
        QStringLiteral("yt-dlp: The Unlicense"),
        QStringLiteral("FFmpeg: LGPL 2.1 or later; GPL 2 or later when built with GPL parts, as Debian's "
                       "ffmpeg program is"),
        QStringLiteral("Qt %1 (running; built with %2): LGPL 3")
            .arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR)),
        QStringLiteral("QCoro: MIT"),
        QStringLiteral("libarchive: BSD 2-clause"),
    };
}
