#pragma once

#include <QString>
#include <QStringList>

// The private folder of one download. yt-dlp writes everything of a run there: the partial
// download, its state file, the streams before merging, the source before conversion and the
// thumbnail; and a run that loads its lookup's answer finds it there. Only when the whole job has
// succeeded do the finished files move into the output folder, each under a name that no other
// file has. So a download never sees, converts, replaces or deletes a file it did not write
// itself, and a file under its final name is always whole.
//
// The folder is hidden (a leading dot) inside the output folder, so that the move is a rename on
// the same disk and a resume finds the partial files again.
namespace WorkFolder {

// The work folder of the download with the id inside its output folder: ".quor-<id>".
QString pathFor(const QString &outputFolder, const QString &id);

// Whether a file name is one of yt-dlp's unfinished files: a partial download (".part", also with
// a fragment number), its state file (".ytdl") or the output of a post-processing step that had
// not ended (".temp.<ext>").
bool isUnfinishedName(const QString &fileName);

// The lookup's answer (yt-dlp's JSON description of the address) that a first run loads instead of
// fetching the address again: "lookup.temp.json". It is named like the unfinished output of a step,
// so it never moves into the output folder, never counts as a source, goes before a resume or a run
// (clearInterruptedSteps: a run writes it after that) and with the folder.
QString lookupAnswerPath(const QString &workFolder);

// Whether a run has written any byte of media into the folder: a file that is not empty, other than
// the lookup's answer, a thumbnail or a state file (".ytdl").
bool holdsMedia(const QString &workFolder);

// Before a resume: removes what an interrupted run may have cut short, so yt-dlp does not take it
// for a finished result. That is every ".temp." file, and for an audio download the converted
// file when its source is still there (the conversion writes under the final name, and the source
// goes only once it has ended).
void clearInterruptedSteps(const QString &workFolder, bool audio, const QString &audioFormat);

// Moves the finished files of the work folder into the output folder, each under a free name
// ("Title.mp3", else "Title (1).mp3", ...), then removes the work folder with whatever is left
// (thumbnails that were embedded, empty leftovers). A name that would be hidden (".._x.mp3") or a
// Windows device ("CON.mp3") is marked with a "_" ("_.._x.mp3", "CON_.mp3"). Yields the final paths.
// Throws QuorError when there is no finished file or one cannot be moved.
QStringList moveFinishedFiles(const QString &workFolder, const QString &outputFolder);

// The first name in the folder that no file has: the name itself, else "<base> (1).<ext>", ...
QString freeName(const QString &folder, const QString &fileName);

// Removes the work folder and everything in it. True when nothing of it is left.
bool remove(const QString &workFolder);

} // namespace WorkFolder
