// A TrueType/OpenType face rendered with FreeType into a CRF font, and a preview drawn with it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "kx_qrix.h"

namespace kx::font {

struct ConvertOptions {
  int size = 16;         // pixel size of the em
  int first = 32, last = 126;  // character range (Latin-1 codes up to 255)
  int depth = 8;         // glyph depth: 8 intensities, or 32 white words with coverage as alpha
  int mode = 1;          // the font's draw mode
};

// Renders each character of the range as an 8-bit anti-aliased image on a common baseline,
// compresses it and fills the info records from the glyph metrics. The memory manager must be
// open and the service table handed to the rasteriser. Null with a message on failure.
CrfFont* convert_face(const std::string& path, const ConvertOptions& opt, std::string& error);

// Draws the lines of text one below the other in white on a dark ground through CRF_Draw;
// the picture as 0x00RRGGBB with its size.
std::vector<uint32_t> draw_preview(CrfFont* font, const std::vector<std::string>& lines, int* width, int* height);

}  // namespace kx::font
