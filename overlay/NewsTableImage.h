// The news table as the overlay shows it: the layout's draw operations carried out into an image, in
// the overlay's font without anti-aliasing, over the key colour.
#pragma once

#include "layout/NewsLayout.h"

#include <QSize>

class QImage;

// Lays out the table for the moment now and paints it into image, which is made size (logical
// pixels) at ratio device pixels per pixel when it is not, and cleared to black first. The font is
// inputs.Display's NewsFontName at NewsFontSize points. Gives the layout it carried out.
NewsLayout PaintNewsTable(QImage& image, QSize size, qreal ratio, const NewsList& news,
                          const Selections& selections, const NewsLayoutInputs& inputs, TDateTime now);
