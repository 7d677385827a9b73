// The frames of the window's own animated pictures, prepared by the build (assets/tools/
// prepare_frames.cpp writes the table) for a pixel ratio of 1, so that a start decodes no picture.
// Plain data, compiled into the program: each frame is opaque, width * height pixels of 0xffRRGGBB
// (QImage::Format_RGB32), one frame after the other.
#pragma once

namespace BuiltFrames {

struct Set
{
    const char *path; // the picture's resource path, ":/assets/images/x.gif"
    int width;        // the size shown, in device pixels
    int height;
    int ratioPercent;        // device pixels per logical one, times 100
    unsigned int background; // 0xffRRGGBB under every frame
    int count;               // frames
    const int *delays;       // milliseconds each frame stays, as PreparedFrames keeps them
    const unsigned int *pixels;
};

extern const Set sets[];
extern const int setCount;

} // namespace BuiltFrames
