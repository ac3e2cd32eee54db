// The shape of a colour-keyed window's pixels.
#include "overlay/ColourKeyShape.h"

#include <QBitmap>
#include <QImage>
#include <QTransform>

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
