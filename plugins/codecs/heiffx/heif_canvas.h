// The canvas size that a derived primary picture (a grid of tiles or an overlay) declares in its
// own descriptor. libheif 1.15 allocates that canvas before it decodes anything, and it does not
// compare it with the size the picture claims elsewhere, so a 2-kilobyte file can ask for many
// gigabytes. The loader reads the descriptor first and refuses such canvases.
#pragma once

#include <cstddef>
#include <cstdint>

namespace heiffx {

struct Canvas {
  uint32_t width = 0;
  uint32_t height = 0;
};

// True and the canvas when the primary item is a "grid" or "iovl" whose descriptor could be read;
// false for any other file (a plain coded picture, or a structure this reader does not follow).
bool DerivedCanvasSize(const uint8_t* data, size_t size, Canvas* canvas);

}  // namespace heiffx
