#pragma once

#include <QString>

// Turns a title into the name of exactly one folder that every supported system accepts:
// no path separator, no character that Windows forbids, never "." or "..", no trailing dot or
// blank, and no Windows device name such as "CON". Yields an empty text for a blank title.
QString safeFolderName(const QString &title);

// Escapes text for literal use in a yt-dlp output template ("%" becomes "%%").
QString escapeOutputTemplate(const QString &text);
