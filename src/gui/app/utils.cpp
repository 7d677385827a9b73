/*
 * Shows a message in a window's bar, and turns a failed Downloads folder lookup into an empty
 * result.
 */
#include "app/utils.h"

#include "base/Console.h"
#include "base/Platform.h"
#include "widgets/MessageBar.h"

#include <QWidget>

void showMessage(QWidget *context, const QString &message)
{
    if (!context)
        return;
    // window() gives the top-level widget, so a nested child serves as context too.
    MessageBar::forWindow(context->window())->showText(message);
}

std::optional<QString> getDownloadsFolderPath()
{
    try {
        return Platform::downloadsFolderPath();
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error accessing Downloads folder: ") + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}
