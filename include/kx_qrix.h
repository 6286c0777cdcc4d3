/* KX_QRIX: the Korvex software rasteriser (public interface). */
#ifndef KX_QRIX_H
#define KX_QRIX_H

#include <stdint.h>
#include "kx_export.h"

/* ---- Library state, pixel formats, buffers and surface descriptors ----------------------- */

/* Returns its argument unchanged (lets a host turn a bank pointer into an integer). */
KXAPI int KXCALL QRIX_BankPTR(int value) KX_NOEXCEPT;


/* ---- Colour arithmetic ------------------------------------------------------------------- */


/* ---- Draw modes, pixel and strip writers ------------------------------------------------- */


/* ---- Primitives -------------------------------------------------------------------------- */


/* ---- Rectangle effects ------------------------------------------------------------------- */


/* ---- Vertex-list transforms and maths helpers -------------------------------------------- */


/* ---- Memory helpers, CPU features and service-table intake ------------------------------- */


/* ---- Span buffers and shapes ------------------------------------------------------------- */


/* ---- Flat and Gouraud polygons and strips ------------------------------------------------ */


/* ---- Textured polygons, sprites, blits and collision ------------------------------------- */


/* ---- Fonts ------------------------------------------------------------------------------- */


/* ---- Scene capture ----------------------------------------------------------------------- */


#endif
