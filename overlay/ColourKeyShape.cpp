// The shape of a colour-keyed window's pixels.
#include "overlay/ColourKeyShape.h"

#include <QBitmap>
#include <QImage>
#include <QTransform>

#include <cmath>
#include <cstddef>

QRegion NothingShown()
{
    return QRegion(-1, -1, 1, 1);
}

QRegion NonBlackRegion(const QImage& image)
{
    // The in-colour mask draws every pixel that is not black in black, and a bitmap's region is
    // its black pixels.
    const QImage mask = image.createMaskFromColor(qRgb(0, 0, 0), Qt::MaskInColor);
    const QRegion region(QBitmap::fromImage(mask));
    const qreal ratio = image.devicePixelRatio();
    return ratio == 1.0 ? region : QTransform::fromScale(1.0 / ratio, 1.0 / ratio).map(region);
}

namespace {

struct Run
{
    int Left;
    int Right; // exclusive
    int Top;   // the first scanline of the run's rectangle so far
};

// The runs of non-black pixels of one scanline, left to right; Top is set to y.
void RunsOf(const QRgb* line, int width, int y, std::vector<Run>& runs)
{
    runs.clear();
    for (int x = 0; x < width;) {
        // The top byte is the alpha of an ARGB image and unused in an RGB one: black is black either way.
        while (x < width && (line[x] & 0xFFFFFF) == 0)
            ++x;
        const int left = x;
        while (x < width && (line[x] & 0xFFFFFF) != 0)
            ++x;
        if (x > left)
            runs.push_back({left, x, y});
    }
}

} // namespace

std::vector<QRect> NonBlackRectangles(const QImage& image)
{
    return NonBlackRectangles(image, image.rect());
}

std::vector<QRect> NonBlackRectangles(const QImage& image, const QRect& part)
{
    const QRect area = part & image.rect();
    const bool direct = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32 ||
                        image.format() == QImage::Format_ARGB32_Premultiplied;
    // A window's buffer is read where it lies; only another format is copied, and only the part.
    const QImage converted = direct ? QImage() : image.copy(area).convertToFormat(QImage::Format_RGB32);
    const QImage& source = direct ? image : converted;
    const QPoint origin = direct ? area.topLeft() : QPoint(0, 0);
    const int width = area.width();
    const int height = area.height();
    std::vector<QRect> rects;
    std::vector<Run> open; // the runs of the previous scanline with where each began
    std::vector<Run> line;
    std::vector<Run> next;
    const auto close = [&rects](const Run& run, int bottom) {
        rects.emplace_back(QPoint(run.Left, run.Top), QPoint(run.Right - 1, bottom - 1));
    };
    for (int y = 0; y <= height; ++y) {
        if (y < height)
            RunsOf(reinterpret_cast<const QRgb*>(source.constScanLine(origin.y() + y)) + origin.x(), width, y,
                   line);
        else
            line.clear();
        // Both lists go left to right: a run that the scanline repeats exactly carries on, the
        // others end above it.
        next.clear();
        size_t o = 0;
        for (const Run& run : line) {
            while (o < open.size() && open[o].Left < run.Left)
                close(open[o++], y);
            if (o < open.size() && open[o].Left == run.Left && open[o].Right == run.Right) {
                next.push_back(open[o++]);
            } else {
                next.push_back(run);
            }
        }
        while (o < open.size())
            close(open[o++], y);
        open.swap(next);
    }
    return rects;
}

namespace {

// Unites halves first: one rectangle at a time would rebuild a large region for each.
QRegion Union(const QRect* rects, size_t count)
{
    if (count == 0)
        return {};
    if (count == 1)
        return QRegion(rects[0]);
    return Union(rects, count / 2).united(Union(rects + count / 2, count - count / 2));
}

} // namespace

QRegion LogicalRegion(const std::vector<QRect>& rects, qreal ratio)
{
    const QRegion region = Union(rects.data(), rects.size());
    return ratio == 1.0 ? region : QTransform::fromScale(1.0 / ratio, 1.0 / ratio).map(region);
}

std::vector<WindowSystem::Rect> DeviceRects(const std::vector<QRect>& rects, qreal ratio)
{
    std::vector<WindowSystem::Rect> out;
    out.reserve(rects.size());
    for (const QRect& r : rects)
        out.push_back({int(std::floor(r.left() * ratio)), int(std::floor(r.top() * ratio)),
                       int(std::ceil((r.right() + 1) * ratio)), int(std::ceil((r.bottom() + 1) * ratio))});
    return out;
}
