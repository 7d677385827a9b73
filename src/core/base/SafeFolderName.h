#pragma once

#include <QString>

// Turns a title into the name of exactly one folder that every supported system accepts:
// no path separator, no control character, no character that Windows forbids, never "." or "..",
// no leading dot (a hidden folder), no trailing dot or blank, no Windows device name such as "CON" (also "CON.txt" or "CON .txt"),
// never half of a character, at most 150 UTF-16 units. Yields an empty text for a blank title
// (blanks and line breaks only).
QString safeFolderName(const QString &title);

// Escapes text for literal use in a yt-dlp output template ("%" becomes "%%").
QString escapeOutputTemplate(const QString &text);
