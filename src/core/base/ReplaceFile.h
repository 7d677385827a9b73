#pragma once

#include <QString>

// Puts `from` in the place of `to` in one step, replacing what is there. When `to` is a symbolic
// link, the link itself is replaced: nothing is ever written through it to where it points.
// Both must lie in the same folder (or at least on the same file system). Throws QuorError.
void replaceFile(const QString &from, const QString &to);
