#pragma once

#include <QString>

// How the media library takes a file or a folder away: to the desktop's trash where there is one,
// for good only when there is none (the screens ask first).
namespace LibraryTrash {

// Moves a file or a folder with everything in it to the trash; a link goes itself, never what it
// points at. False when the system has no usable trash or the move fails: then nothing has moved.
// On Linux the trash is "$XDG_DATA_HOME/Trash"; when that folder can be neither found nor made, the
// move is refused here (Qt would otherwise move the entry into a "files" folder under the working folder).
bool moveToTrash(const QString &path);

// Deletes for good: a file, a link (only the link) or a folder with everything in it. True when
// nothing is left at the path; otherwise false, with the reason in `error` when given.
bool deleteForGood(const QString &path, QString *error = nullptr);

// Whether anything is at the path, a dangling link included.
bool exists(const QString &path);

} // namespace LibraryTrash
