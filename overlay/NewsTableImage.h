// The news table as the overlay shows it: the layout's draw operations carried out with a painter,
// in the overlay's font, over the key colour or over full transparency, outlined or not.
#pragma once

#include "layout/NewsLayout.h"

#include <QFont>
#include <QRect>
#include <vector>

class QPainter;

// How the table's text is drawn.
struct TableText
{
    // Over full transparency (an alpha window) instead of over black, the key colour.
    bool Transparent = false;
    // Glyph edges blended toward what lies beneath. Over black this blends them toward the key
    // colour: the edge pixels become dark and opaque, a rim round every glyph.
    bool Antialias = false;
    QFont::HintingPreference Hinting = QFont::PreferFullHinting;
    // Over transparency, the alpha of each text cell's black: the lowest that is not 0, so that
    // where the window system takes clicks by alpha (Windows' layered windows) the whole cell
    // takes them, while the cell stays unseen (1/255 darker than what lies beneath).
    int CellAlpha = 0;
};

// Over black: aliased glyphs, so that every text pixel has the text's own colour, and fully hinted,
// which puts stems and edges on whole pixels: crisp text whose scanlines repeat, so its shape needs
// fewer rectangles (docs/performance.md has the pictures and counts behind this choice).
inline constexpr TableText KeyedText{false, false, QFont::PreferFullHinting};
// Over transparency: anti-aliased against it, grey levels only (the colour beneath is unknown), in
// cells of the lowest alpha.
inline constexpr TableText TransparentText{true, true, QFont::PreferDefaultHinting, 1};

// The outline's colour over black: near-black, so that a bare X server's shape keeps it and a colour
// key does not make it see-through (16 in each channel survives a screen of 16 bits).
inline constexpr TColor ContourColor = 0x101010;

// What a paint drew.
struct TablePaint
{
    NewsLayout Layout;
    // The text cell of each operation drawn in a colour other than black (which the key makes
    // see-through): where the text is, in logical pixels.
    std::vector<QRect> Cells;
};

// Lays out the table for the moment now, clears size (logical pixels from the painter's origin) to
// black or to transparency, and carries out the layout there. The font is inputs.Display's
// NewsFontName at NewsFontSize points, measured on the painter's device. With inputs.Display's
// OutlineText every text gets a dark outline, so that it reads over light and busy windows alike:
// over transparency a soft halo (translucent black, anti-aliased), over black a contour of one pixel
// in ContourColor round the aliased glyphs.
TablePaint PaintNewsTable(QPainter& painter, QSize size, const NewsList& news, const Selections& selections,
                          const NewsLayoutInputs& inputs, TDateTime now, const TableText& text);
