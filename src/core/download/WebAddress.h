#pragma once

#include <QString>

// Whether a text is one web address the downloader takes: it reads as an http or https address
// (any letter case of the scheme) with a non-empty host holding no blank, and it is one piece of
// text: no blank at either end (callers trim what they paste) and no control character or line
// break anywhere, so a pasted paragraph, two addresses on two lines or a tab inside are refused.
// Blanks in the path and query stay allowed. Anything else is refused.
bool isWebAddress(const QString &text);
