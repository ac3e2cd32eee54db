/*
 * Decodes a PNG into a pixmap, which is null when reading fails.
 */
#include "desktop/Pictures.h"

#include <QImageReader>
#include <QPixmap>

QPixmap BuiltInPicture(const QString& path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}
