// The program's own pictures, compiled in as PNG.
#pragma once

#include <QString>

class QPixmap;

// Reads the PNG at path (a resource) with the built-in reader only. Left to find the format itself,
// Qt loads every image plug-in installed (and their libraries) to ask each whether it reads the file.
QPixmap BuiltInPicture(const QString& path);
