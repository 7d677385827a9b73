#pragma once

#include <QString>

#include <filesystem>

// Puts `from` in the place of `to` in one step, replacing what is there. When `to` is a symbolic
// link, the link itself is replaced: nothing is ever written through it to where it points.
// Both must lie in the same folder (or at least on the same file system). Throws QuorError.
void replaceFile(const QString &from, const QString &to);

// Removes what saves of `path` through QSaveFile left when the process died during one: their
// temporary files beside it, named after it with six random letters added ("<name>.aBtxYz").
// Call at the start of a run, before this run saves the file.
void removeInterruptedSaves(const QString &path);

// A path as the system's file functions take it (8-bit file-name encoding, or wide on Windows).
std::filesystem::path nativePath(const QString &path);
