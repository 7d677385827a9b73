#pragma once

#include <QString>

// The application's console: one line per event, a fixed prefix and the detail.
// Lines go through Qt's message handler (category "quor"), so tests can collect them.
void consoleLine(const QString &line);
