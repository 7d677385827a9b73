#pragma once

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

// Puts yt-dlp, ffmpeg and ffprobe into the tools folder on the first start, reporting its stages.
class ToolProvisioner : public QObject
{
    Q_OBJECT

public:
    explicit ToolProvisioner(QObject *parent = nullptr);

    // Completes when all three tools are in place; throws QuorError with the first failure.
    QCoro::Task<> _setupExecutables(QString toolsFolder, QString ytDlpPath);

Q_SIGNALS:
    // A stage began: its text and the fraction of the work done (0 to 1).
    void stageChanged(const QString &text, double progress);
};
