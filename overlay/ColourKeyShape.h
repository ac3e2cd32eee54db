// The colour key emulated by a window's shape: the non-black pixels of what the window shows are
// both what is seen and what takes clicks.
#pragma once

#include <QRegion>

class QImage;

// A shape that shows nothing. An empty region would remove the shape and show the whole window.
QRegion NothingShown();

// The pixels of image that are not exactly black, in logical coordinates.
QRegion NonBlackRegion(const QImage& image);
