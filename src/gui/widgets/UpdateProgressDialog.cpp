/*
 * Shows a download's fraction as a bar and a line of text, both fed through setProgress(), which
 * clamps the value, drops repeats and then signals the change.
 */
#include "widgets/UpdateProgressDialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int BarSteps = 1000;

double clamped(double progress)
{
    // Negated so that NaN, for which >= is false, also becomes 0.
    if (!(progress >= 0.0))
        return 0.0;
    return progress > 1.0 ? 1.0 : progress;
}

} // namespace

UpdateProgressDialog::UpdateProgressDialog(QWidget *parent, double progress)
    : UpdateDialog(parent, QStringLiteral("Downloading Update"), {})
    , m_bar(new QProgressBar)
    , m_label(new QLabel)
{
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 4, 0, 8);
    layout->setSpacing(12);
    m_bar->setRange(0, BarSteps);
    m_bar->setTextVisible(false);
    m_bar->setAccessibleName(QStringLiteral("Download progress"));
    m_label->setObjectName(QStringLiteral("progressText"));
    m_label->setTextFormat(Qt::PlainText);
    layout->addWidget(m_bar);
    layout->addWidget(m_label);
    setBody(body);
    setProgress(progress);
}

void UpdateProgressDialog::setProgress(double progress)
{
    progress = clamped(progress);
    // m_progress starts at -1, which no clamped value equals, so the constructor's call gets past
    // this even for 0 and fills the label.
    if (progress == m_progress)
        return;
    m_progress = progress;
    // 0.574 puts the bar at 574 of 1000, while the label rounds to 57%.
    m_bar->setValue(int(std::lround(progress * BarSteps)));
    m_label->setText(progressText(progress));
    Q_EMIT progressChanged(progress);
}

QString UpdateProgressDialog::progressText(double progress)
{
    return QStringLiteral("%1% completed").arg(std::lround(clamped(progress) * 100.0));
}

QString UpdateProgressDialog::shownText() const
{
    return m_label->text();
}
