// The window's SVG icons, drawn by the build (assets/tools/prepare_icons.cpp writes the table) at
// the sizes the window shows them, in device pixels, at pixel ratios 1 and 2: so that a start
// parses no SVG. Plain data, compiled into the program: each mask is height rows of coverage
// (QImage::Format_Alpha8), each row width bytes padded to a multiple of 4 (stride()), which
// IconDrawing::tint colours.
#pragma once

namespace BuiltIcons {

struct Mask
{
    const char *path; // the icon's resource path, ":/assets/icons/x.svg"
    int width;        // device pixels
    int height;
    const unsigned char *coverage;

    int stride() const { return (width + 3) / 4 * 4; }
};

extern const Mask masks[];
extern const int maskCount;

} // namespace BuiltIcons
