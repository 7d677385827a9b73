/*
 * Helpers for widgets: a passing message, the Downloads folder lookup and the question asked
 * before a permanent deletion.
 */
#include "widgets/utils.h"

#include "base/Console.h"
#include "base/Platform.h"
#include "widgets/MessageBar.h"

#include <QMessageBox>
#include <QWidget>

void showMessage(QWidget *context, const QString &message)
{
    if (!context)
        return;
    MessageBar::forWindow(context->window())->showText(message);
}

std::optional<QString> getDownloadsFolderPath()
{
    // A std::exception from the lookup is logged and becomes an empty result, so callers test the
    // optional instead of catching.
    try {
        return Platform::downloadsFolderPath();
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error accessing Downloads folder: ") + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

bool confirmPermanentDeletion(QWidget *context, const QString &question)
{
    const QMessageBox::StandardButton answer =
        QMessageBox::question(context ? context->window() : nullptr, QStringLiteral("Delete for good?"), question,
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // Closing the box without choosing Yes counts as a refusal.
    return answer == QMessageBox::Yes;
}
