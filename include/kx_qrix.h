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
