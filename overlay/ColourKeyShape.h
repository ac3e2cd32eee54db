// The colour key emulated by a window's shape: the non-black pixels of what the window shows are
// both what is seen and what takes clicks.
#pragma once

#include "desktop/WindowSystem.h"

#include <QRect>
#include <QRegion>
#include <vector>

class QImage;

// A shape that shows nothing. An empty region would remove the shape and show the whole window.
QRegion NothingShown();

// The pixels of image that are not exactly black, in logical coordinates.
QRegion NonBlackRegion(const QImage& image);

// The same pixels as rectangles in the image's own pixels, few of them: each run of non-black
// pixels on a scanline that the next scanlines repeat exactly becomes one taller rectangle. They do
// not overlap; their order is by their bottom edge.
std::vector<QRect> NonBlackRectangles(const QImage& image);

// The same for a part of image only (a window's part of the buffer it is painted in), in the part's
// own coordinates, read where it lies rather than from a copy.
std::vector<QRect> NonBlackRectangles(const QImage& image, const QRect& part);

// rects as the window system takes them: in device pixels at ratio device pixels per pixel (the
// pixels they cover, whole), or as they are at 1.
std::vector<WindowSystem::Rect> DeviceRects(const std::vector<QRect>& rects, qreal ratio = 1.0);

// The union of rects given in device pixels, in logical coordinates at ratio device pixels per pixel.
QRegion LogicalRegion(const std::vector<QRect>& rects, qreal ratio);
