#pragma once

#include "widgets/UpdateDialog.h"

class QLabel;
class QProgressBar;

// "Downloading Update": a determinate bar and "<n>% completed" under it. It has no buttons and
// closes when the download ends (finish()).
class UpdateProgressDialog : public UpdateDialog
{
    Q_OBJECT

public:
    explicit UpdateProgressDialog(QWidget *parent, double progress = 0.0);

    // The fraction received, 0 to 1.
    double progress() const { return m_progress; }
    void setProgress(double progress);

    // "57% completed" for 0.57: the percentage rounded to a whole number.
    static QString progressText(double progress);
    QString shownText() const;

Q_SIGNALS:
    void progressChanged(double progress);

private:
    double m_progress = -1.0;
    QProgressBar *m_bar;
    QLabel *m_label;
};
