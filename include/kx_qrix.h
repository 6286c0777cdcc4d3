/* KX_QRIX: the Korvex software rasteriser (public interface). */
#ifndef KX_QRIX_H
#define KX_QRIX_H

#include <stdint.h>
#include "kx_export.h"

/* ---- Library state, pixel formats, buffers and surface descriptors ----------------------- */

/* Pixel format codes. */
enum { FMT_565 = 1, FMT_555 = 2, FMT_RGB24 = 3, FMT_XRGB32 = 4, FMT_ARGB32 = 5 };

/* A pixel buffer named explicitly (peek/poke, effects, textured drawing, blits). */
typedef struct SurfaceDesc {
  int32_t type;        /* pixel format code 1..5 */
  void* pixels;        /* row 0, pixel 0; not owned */
  int32_t pitch;       /* signed bytes per row */
  int32_t pitchShift;  /* log2(pitch) when pitch is 2^k, k <= 23, else 0 */
  int32_t width;
  int32_t height;
  int32_t maskColour;  /* transparent colour, 0 at creation */
  int32_t vpX1;        /* viewport: left/top inclusive, right/bottom exclusive */
  int32_t vpY1;
  int32_t vpX2;
  int32_t vpY2;
} SurfaceDesc;

/* Returns its argument unchanged (lets a host turn a bank pointer into an integer). */
KXAPI int KXCALL QRIX_BankPTR(int value) KX_NOEXCEPT;
/* Binds the destination buffer (and the destination descriptor); returns pixels. */
KXAPI void* KXCALL QRIX_SetBuffer(void* pixels, int pitch, int format) KX_NOEXCEPT;
/* Binds the source buffer of blits and textured drawing; returns pixels. */
KXAPI void* KXCALL QRIX_SetSrcBuffer(void* pixels, int pitch, int format) KX_NOEXCEPT;
/* Binds the blend-source buffer; returns pixels. */
KXAPI void* KXCALL QRIX_SetSrcBlendBuffer(void* pixels, int pitch, int format) KX_NOEXCEPT;
/* Sets the clip viewport (pairs sorted); returns the smaller x. */
KXAPI int KXCALL QRIX_SetBufferViewPort(int x1, int y1, int x2, int y2) KX_NOEXCEPT;
/* 1 when a width x height rectangle at (x, y) may touch the viewport. */
KXAPI int KXCALL QRIX_ImageInViewPort(int x, int y, int width, int height) KX_NOEXCEPT;
/* A new surface descriptor with viewport {0, 0, width, height}; null when out of memory. */
KXAPI SurfaceDesc* KXCALL QRIX_AllocSurfaceDesc(int type, void* pixels, int pitch, int width, int height) KX_NOEXCEPT;
/* Frees a descriptor (never its pixels); returns 1. */
KXAPI int KXCALL QRIX_FreeSurfaceDesc(SurfaceDesc* desc) KX_NOEXCEPT;
/* Sets a descriptor's viewport (pairs sorted); returns desc. */
KXAPI SurfaceDesc* KXCALL QRIX_SetSurfaceDescVP(SurfaceDesc* desc, int x1, int y1, int x2, int y2) KX_NOEXCEPT;
/* Stores a descriptor's mask colour unchanged; returns desc. */
KXAPI SurfaceDesc* KXCALL QRIX_SetSurfaceDescMaskColour(SurfaceDesc* desc, int colour) KX_NOEXCEPT;
/* A descriptor's format code, 0 for null. */
KXAPI int KXCALL QRIX_GetSurfaceDescType(SurfaceDesc* desc) KX_NOEXCEPT;
/* Builds the library's tables and sets the MMX flag; returns 1. */
KXAPI int KXCALL QRIX_Init_Lib(void) KX_NOEXCEPT;
/* Stores value in the caller's debug table; returns value. */
KXAPI int KXCALL QRIX_SetDebug(int index, int value) KX_NOEXCEPT;
/* Entry index of the debug table. */
KXAPI int KXCALL QRIX_GetDebug(int index) KX_NOEXCEPT;


/* ---- Colour arithmetic ------------------------------------------------------------------- */


/* ---- Draw modes, pixel and strip writers ------------------------------------------------- */

/* Draw modes; primitives take them from flags AND 0xFFF0. */
enum {
  DM_SOLID = 2, DM_INKALPHA = 16, DM_HALF = 32, DM_ADD = 64, DM_SUB = 128, DM_AND = 256,
  DM_OR = 512, DM_XOR = 1024, DM_MUL = 2048, DM_REVSUB = 4096
};

/* Sets the ink alpha (clamped to 0..255); returns the stored value. */
KXAPI int KXCALL QRIX_SetInkAlpha(int alpha) KX_NOEXCEPT;
/* The ink alpha. */
KXAPI int KXCALL QRIX_GetInkAlpha(void) KX_NOEXCEPT;
/* Draws one destination pixel with a native colour and a draw mode; no clipping. */
KXAPI void KXCALL QRIX_DrawPixel(int x, int y, int nativeColour, int mode) KX_NOEXCEPT;
/* Draws pixels x1 .. x2 - 1 of row y with a native colour and a draw mode; no clipping. */
KXAPI void KXCALL QRIX_DrawStrip(int y, int x1, int x2, int nativeColour, int mode) KX_NOEXCEPT;


/* ---- Primitives -------------------------------------------------------------------------- */

/* Draws an RGB dot inside the viewport. */
KXAPI void KXCALL QRIX_Dot(int x, int y, int colour, int mode) KX_NOEXCEPT;
/* Draws an RGB dot without the viewport test. */
KXAPI void KXCALL QRIX_FastDot(int x, int y, int colour, int mode) KX_NOEXCEPT;
/* RGB value of a destination pixel; 0 outside the viewport. */
KXAPI int KXCALL QRIX_Point(int x, int y) KX_NOEXCEPT;
/* RGB value of a destination pixel, no viewport test. */
KXAPI int KXCALL QRIX_FastPoint(int x, int y) KX_NOEXCEPT;
/* QRIX_FastPoint through the reader table built by QRIX_Init_Lib. */
KXAPI int KXCALL QRIX_FastPoint_JT(int x, int y) KX_NOEXCEPT;
/* RGB value of a descriptor's pixel; 0 outside its viewport. */
KXAPI int KXCALL QRIX_PeekSurface(SurfaceDesc* desc, int x, int y) KX_NOEXCEPT;
/* Stores an RGB colour in a descriptor's pixel inside its viewport. */
KXAPI void KXCALL QRIX_PokeSurface(SurfaceDesc* desc, int x, int y, int colour) KX_NOEXCEPT;
/* Stores an RGB colour in a descriptor's pixel, no viewport test. */
KXAPI void KXCALL QRIX_PokeSurfaceNC(SurfaceDesc* desc, int x, int y, int colour) KX_NOEXCEPT;
/* Number of pixels from (x, y) stepping by (dx, dy) inside the viewport equal to colour. */
KXAPI int KXCALL QRIX_PixelRunLength(int x, int y, int dx, int dy, int colour) KX_NOEXCEPT;
/* Reads pixels x1 .. x2 - 1 of row y of a descriptor as RGB values into out. */
KXAPI void KXCALL QRIX_PeekPixelStrip(SurfaceDesc* desc, int x1, int x2, int y, int* out) KX_NOEXCEPT;
/* Outlined (flags bit 0) or filled (bit 1) box, clipped; draw mode in flags AND 0xFFF0. */
KXAPI void KXCALL QRIX_Box(int x1, int y1, int x2, int y2, int colour, int flags) KX_NOEXCEPT;
/* Circle: outline with flags bit 0, else filled. */
KXAPI void KXCALL QRIX_Circle(int cx, int cy, int r, int colour, int flags) KX_NOEXCEPT;
/* Ellipse: outline with flags bit 0, else filled. */
KXAPI void KXCALL QRIX_Ellipse(int cx, int cy, int rx, int ry, int colour, int flags) KX_NOEXCEPT;
/* Circle outline. */
KXAPI void KXCALL QRIX_OpenCircle(int cx, int cy, int r, int colour, int flags) KX_NOEXCEPT;
/* Ellipse outline. */
KXAPI void KXCALL QRIX_OpenEllipse(int cx, int cy, int rx, int ry, int colour, int flags) KX_NOEXCEPT;
/* Ellipse outline with a draw mode; direct: native colour and no viewport test. */
KXAPI void KXCALL QRIX_OpenEllipseFX(int cx, int cy, int rx, int ry, int colour, int flags, int direct) KX_NOEXCEPT;
/* Filled ellipse clipped to the viewport, native colour. */
KXAPI void KXCALL QRIX_FilledEllipse(int cx, int cy, int rx, int ry, int nativeColour, int flags) KX_NOEXCEPT;
/* Filled ellipse without clipping (one row higher than the clipped form), native colour. */
KXAPI void KXCALL QRIX_FilledEllipseNC(int cx, int cy, int rx, int ry, int nativeColour, int flags) KX_NOEXCEPT;
/* Line with both end points, solid unless flags carries a draw mode; no clipping. */
KXAPI void KXCALL QRIX_WriteLine(int x1, int y1, int x2, int y2, int colour, int flags) KX_NOEXCEPT;
/* Line through the pixel writer with a draw mode, native colour; no clipping. */
KXAPI void KXCALL QRIX_WriteDrawModeLine(int x1, int y1, int x2, int y2, int nativeColour, int mode) KX_NOEXCEPT;
/* Diagnostic line on 32-bit destinations, interior marked red (steep) or green (shallow). */
KXAPI void KXCALL QRIX_WriteLine_32Bit(int x1, int y1, int x2, int y2, int colour, int flags) KX_NOEXCEPT;


/* ---- Rectangle effects ------------------------------------------------------------------- */


/* ---- Vertex-list transforms and maths helpers -------------------------------------------- */


/* ---- Memory helpers, CPU features and service-table intake ------------------------------- */

/* 1 when the processor supports MMX (CPUID leaf 1, bit 23). */
KXAPI int KXCALL CPU_CheckMMX(void) KX_NOEXCEPT;
/* The MMX flag. */
KXAPI int KXCALL QRIX_GetMMXState(void) KX_NOEXCEPT;
/* Sets the MMX flag to state AND 1 when the processor has MMX; returns the flag, or 0. */
KXAPI int KXCALL QRIX_SetMMXState(int state) KX_NOEXCEPT;
/* Stores the time-stamp counter in a cycle-counter slot; returns 1. */
KXAPI int KXCALL QRIX_StartCC(int slot) KX_NOEXCEPT;
/* Low 32 bits of the time-stamp counter now minus those stored in slot. */
KXAPI int KXCALL QRIX_GetCCTP(int slot) KX_NOEXCEPT;


/* ---- Span buffers and shapes ------------------------------------------------------------- */


/* ---- Flat and Gouraud polygons and strips ------------------------------------------------ */


/* ---- Textured polygons, sprites, blits and collision ------------------------------------- */


/* ---- Fonts ------------------------------------------------------------------------------- */


/* ---- Scene capture ----------------------------------------------------------------------- */


#endif
