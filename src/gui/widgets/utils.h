#pragma once

#include <QString>

#include <optional>

class QWidget;

// Shows a text in a message bar at the bottom of the calling screen's window for 2 seconds.
void showMessage(QWidget *context, const QString &message);

// The current user's Downloads folder, or nothing when the system has none: the one lookup in core
// (Platform::downloadsFolderPath()) that the download engine and the media library use too.
std::optional<QString> getDownloadsFolderPath();

// Asks whether what cannot go to the trash may be deleted for good: a question box over the
// context's window, Yes and No, No the default. True only for Yes.
bool confirmPermanentDeletion(QWidget *context, const QString &question);
