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

/* Collision span lists, caller-owned. A FilledSpanList header is followed by FilledSpan
   entries, one per scanline from `top` upward. */
typedef struct FilledSpan {
  int32_t y;
  int32_t xLeft;
  int32_t xRight;      /* exclusive */
} FilledSpan;

typedef struct FilledSpanList {
  int32_t count;       /* entries, normally bottom - top */
  int32_t top;
  int32_t bottom;
  /* FilledSpan entries[] follow */
} FilledSpanList;

/* A TexturedSpanList header is followed by bottom - top TexturedSpan entries and one entry of
   zeros; readers examine only the first bottom - top - 1 entries. */
typedef struct TexturedSpan {
  int32_t y;
  int32_t xLeft;
  int32_t uLeft;       /* 16.16 texels */
  int32_t vLeft;
  int32_t xRight;
  int32_t uRight;
  int32_t vRight;
} TexturedSpan;

typedef struct TexturedSpanList {
  int32_t top;
  int32_t bottom;
  void* texPixels;
  int32_t texFormat;   /* pixel format code */
  int32_t texPitch;    /* bytes */
  int32_t maskColour;  /* in the texture's native form */
  /* TexturedSpan entries[] follow */
} TexturedSpanList;

/* Caller-owned vertex arrays read by the collision builders: components 32 bytes apart. */
typedef struct VertexBuffer {
  int32_t x[8];
  int32_t y[8];
  int32_t u[8];
  int32_t v[8];
} VertexBuffer;

/* Shape buffer: the row table holds the next free node offset in word 0 and the head offset of
   scanline y's list in word 1 + y (0 = empty); nodes live in a separate byte pool. Start word 0
   at a non-zero offset (12) and zero the row heads before the first edge. */
typedef struct ShapeNode {
  int32_t next;        /* byte offset of the next node on the row, 0 = end */
  int32_t back;        /* offset of the node inserted in front of this head (never read) */
  float x;             /* crossing */
} ShapeNode;

/* Distance in bytes between the components of a VertexBuffer (32). */
KXAPI int KXCALL QRIX_GetVertexBufferModulo(void) KX_NOEXCEPT;
/* Marks both ends of the first bottom - top - 1 spans of a textured list with red dots. */
KXAPI void KXCALL QRIX_DrawSpansEdges(const TexturedSpanList* list) KX_NOEXCEPT;
/* Binds the shape buffer's row table and node pool. */
KXAPI void KXCALL Shape_Set_Buffers(int32_t* rowTable, void* nodePool) KX_NOEXCEPT;
/* Inserts crossing x into scanline y's list, after any equal x. */
KXAPI void KXCALL Shape_AddVert(float x, int y) KX_NOEXCEPT;
/* Adds one edge's crossings on scanlines clipTop .. clipBottom - 1. */
KXAPI void KXCALL Shape_BufferEdge(float x1, float y1, float x2, float y2, int clipTop, int clipBottom) KX_NOEXCEPT;
/* Fills the viewport rows of the shape buffer even-odd and clears each row it reads. */
KXAPI void KXCALL QRIX_Draw_Shape_Span_Buffer(int32_t* rowHeads, int ignored, int colour, int mode) KX_NOEXCEPT;


/* ---- Flat and Gouraud polygons and strips ------------------------------------------------ */

/* Flat triangle in RGB colour; the draw mode is mode & 0xFFF0, solid when that is 0. */
KXAPI void KXCALL QRIX_Tri(int x0, int y0, int x1, int y1, int x2, int y2, int colour, int mode) KX_NOEXCEPT;
/* Flat quadrilateral. */
KXAPI void KXCALL QRIX_Quad(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3, int colour,
                            int mode) KX_NOEXCEPT;
/* Gouraud triangle with a 0x00RRGGBB colour per vertex. */
KXAPI void KXCALL QRIX_TriG(int x0, int y0, int c0, int x1, int y1, int c1, int x2, int y2, int c2,
                            int mode) KX_NOEXCEPT;
/* Gouraud quadrilateral. */
KXAPI void KXCALL QRIX_QuadG(int x0, int y0, int c0, int x1, int y1, int c1, int x2, int y2, int c2, int x3,
                             int y3, int c3, int mode) KX_NOEXCEPT;
/* Sets the colours of vertex slots 0 to 3 for the next Gouraud polygon; returns c3. */
KXAPI int KXCALL QRIX_QuadSetGouraud(int c0, int c1, int c2, int c3) KX_NOEXCEPT;
/* Gouraud polygon over the first n vertex slots. */
KXAPI void KXCALL QRIX_DrawGouraudPoly(int n, int mode) KX_NOEXCEPT;
/* Horizontal colour ramp on row y from (x1, c1) towards (x2, c2), end colour never reached. */
KXAPI void KXCALL QRIX_HoriGouraudStrip(int x1, int c1, int x2, int c2, int y) KX_NOEXCEPT;
/* Vertical colour ramp on column x. */
KXAPI void KXCALL QRIX_VertGouraudStrip(int y1, int c1, int y2, int c2, int x) KX_NOEXCEPT;


/* ---- Textured polygons, sprites, blits and collision ------------------------------------- */


/* ---- Fonts ------------------------------------------------------------------------------- */


/* ---- Scene capture ----------------------------------------------------------------------- */


#endif
