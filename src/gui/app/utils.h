#pragma once

#include <QString>

#include <optional>

class QWidget;

// Shows a text in a message bar at the bottom of the calling screen's window for 2 seconds.
void showMessage(QWidget *context, const QString &message);

// The current user's Downloads folder, or nothing when the system has none.
std::optional<QString> getDownloadsFolderPath();
