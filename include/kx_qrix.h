/* KX_QRIX: the Korvex software rasteriser (public interface). */
/* Convention for every export below (kxasm --api builds docs/api.md from it, and a test checks
   it): a comment ends on the line directly above each prototype and says what the call does and
   what it returns, in one line where it can; every parameter is named in the prototype. A
   comment followed by a blank line is a note on the section, not on the next prototype. */
#ifndef KX_QRIX_H
#define KX_QRIX_H

#include <stddef.h>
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
/* The destination binding's version: a counter that steps on every QRIX_SetBuffer and
   QRIX_SetBufferViewPort, so a caller that read it after binding can tell nothing changed since. */
KXAPI const volatile uint32_t* KXCALL QRIX_BindingVersion(void) KX_NOEXCEPT;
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

/* Packs red, green and blue (each masked to 8 bits) into 0x00RRGGBB. */
KXAPI int KXCALL KX_RGB(int r, int g, int b) KX_NOEXCEPT;
/* Packs alpha, red, green and blue (each masked to 8 bits) into 0xAARRGGBB. */
KXAPI int KXCALL KX_ARGB(int a, int r, int g, int b) KX_NOEXCEPT;
/* Packs red, green and blue with their perceived intensity as alpha. */
KXAPI int KXCALL KX_RGB_With_AlphaIntensity(int r, int g, int b) KX_NOEXCEPT;
/* The top byte of a colour word. */
KXAPI int KXCALL KX_RGBA(int c) KX_NOEXCEPT;
/* The red channel of a colour word. */
KXAPI int KXCALL KX_RGBR(int c) KX_NOEXCEPT;
/* The green channel of a colour word. */
KXAPI int KXCALL KX_RGBG(int c) KX_NOEXCEPT;
/* The blue channel of a colour word. */
KXAPI int KXCALL KX_RGBB(int c) KX_NOEXCEPT;
/* RGB value to a 5-6-5 pixel. */
KXAPI int KXCALL RGBto565(int c) KX_NOEXCEPT;
/* RGB value to a 5-5-5 pixel. */
KXAPI int KXCALL RGBto555(int c) KX_NOEXCEPT;
/* RGB value to a 5-6-5 pixel (same as RGBto565). */
KXAPI int KXCALL KX_RGB_888to565(int c) KX_NOEXCEPT;
/* RGB value to a 5-5-5 pixel (same as RGBto555). */
KXAPI int KXCALL KX_RGB_888to555(int c) KX_NOEXCEPT;
/* 5-6-5 pixel to an RGB value (low bits zero). */
KXAPI int KXCALL KX_RGB_565to888(int v) KX_NOEXCEPT;
/* 5-5-5 pixel to an RGB value (low bits zero). */
KXAPI int KXCALL KX_RGB_555to888(int v) KX_NOEXCEPT;
/* RGB value converted for the current destination format; the second argument is ignored. */
KXAPI int KXCALL RGBForBuffer(int c, int ignored) KX_NOEXCEPT;
/* A random colour 0x00RRGGBB from the library's generator. */
KXAPI int KXCALL KX_RNDRGB(void) KX_NOEXCEPT;
/* Grey of the same brightness, in every channel. */
KXAPI int KXCALL KX_RGB_GREY(int c) KX_NOEXCEPT;
/* Scales every channel by a percentage (0 to 500), saturating at 255. */
KXAPI int KXCALL KX_RGB_FADE(int c, float percent) KX_NOEXCEPT;
/* Blends c1 towards c2 by a percentage. */
KXAPI int KXCALL KX_RGB_ALPHA_BLEND(int c1, int c2, float percent) KX_NOEXCEPT;
/* Blends c1 towards c2 by a (0 to 255). */
KXAPI int KXCALL KX_RGB_ALPHA_BLEND_Variable(int c1, int c2, int a) KX_NOEXCEPT;
/* Blends c1 (at near) towards c2 (at far) by depth. */
KXAPI int KXCALL KX_RGB_DEPTH_CUE(int c1, int c2, float depth, float nearDepth, float farDepth) KX_NOEXCEPT;
/* Scales every channel by s / 256, clamped to 0..255. */
KXAPI int KXCALL KX_RGB_SCALE(int c, int s) KX_NOEXCEPT;
/* Saturating per-channel sum. */
KXAPI int KXCALL KX_RGB_ALPHA_ADD(int c1, int c2) KX_NOEXCEPT;
/* Per-channel difference, floored at 0. */
KXAPI int KXCALL KX_RGB_ALPHA_SUB(int c1, int c2) KX_NOEXCEPT;
/* Per-channel product (255 is neutral). */
KXAPI int KXCALL KX_RGB_ALPHA_MULT(int c1, int c2) KX_NOEXCEPT;
/* Per-channel average, each half rounded down. */
KXAPI int KXCALL KX_RGB_ALPHA_50(int c1, int c2) KX_NOEXCEPT;
/* Bitwise AND of the whole words. */
KXAPI int KXCALL KX_RGB_ALPHA_AND(int c1, int c2) KX_NOEXCEPT;
/* Bitwise OR of the whole words. */
KXAPI int KXCALL KX_RGB_ALPHA_OR(int c1, int c2) KX_NOEXCEPT;
/* Bitwise XOR of the whole words. */
KXAPI int KXCALL KX_RGB_ALPHA_XOR(int c1, int c2) KX_NOEXCEPT;


/* ---- Draw modes, pixel and strip writers ------------------------------------------------- */

/* Draw modes; primitives take them from flags AND DM_MASK, solid when that is 0. Mode 1
   (DM_SOLID_1) draws as DM_SOLID; the line code tells them apart (see QRIX_WriteDrawModeLine). */
enum {
  DM_SOLID_1 = 1, DM_SOLID = 2, DM_INKALPHA = 16, DM_HALF = 32, DM_ADD = 64, DM_SUB = 128, DM_AND = 256,
  DM_OR = 512, DM_XOR = 1024, DM_MUL = 2048, DM_REVSUB = 4096
};
/* The bits of a flags word that hold the draw mode; the bits below are the primitive's own. */
enum { DM_MASK = 0xFFF0 };
/* The primitives' own bits of a flags word: boxes take both, circles and ellipses the outline
   bit (filled without it). */
enum { SHAPE_OUTLINE = 1, SHAPE_FILLED = 2 };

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

/* Four-corner gradient box (corner colours top-left, top-right, bottom-right, bottom-left),
   clipped; draw mode in flags AND 0xFFF0, solid when 0. */
KXAPI void KXCALL QRIX_ShadeBox(int x1, int y1, int x2, int y2, int colourTopLeft, int colourTopRight,
                                int colourBottomRight, int colourBottomLeft, int flags) KX_NOEXCEPT;
/* Scales every byte of each pixel in the descriptor's viewport by percent / 100 (0 .. 400). */
KXAPI void KXCALL QRIX_FillRect_Fade(SurfaceDesc* desc, int percent) KX_NOEXCEPT;
/* Turns each pixel in the descriptor's viewport grey (luminance), keeping the top byte. */
KXAPI void KXCALL QRIX_FillRect_GreyScale(SurfaceDesc* desc) KX_NOEXCEPT;
/* 3 x 3 box filter over the descriptor's viewport: each byte the sum of nine over divisor. */
KXAPI void KXCALL QRIX_FillRect_Blur(SurfaceDesc* desc, float divisor) KX_NOEXCEPT;
/* Darkens the viewport by distance from (lightX, lightY): intensity - distance x falloff. */
KXAPI void KXCALL QRIX_FillRect_Light(SurfaceDesc* desc, int lightX, int lightY, float intensity, float falloff,
                                      int ignored) KX_NOEXCEPT;
/* Fills the viewport with the light colour by distance, its luminance as alpha. */
KXAPI void KXCALL QRIX_FillRect_PhongMap(SurfaceDesc* desc, int lightX, int lightY, int colour, float intensity,
                                         float falloff, int ignored) KX_NOEXCEPT;
/* Mirrors rect {x1, y1, x2, y2} of the destination horizontally and/or vertically (bit 0 of
   each flag), inside the viewport only. */
KXAPI void KXCALL QRIX_MirrorRect(int* rect, int horizontal, int vertical) KX_NOEXCEPT;
/* Scales a descriptor's whole image onto another's: filter 0 nearest, 1 bilinear, 1111 weighted. */
KXAPI void KXCALL QRIX_ScaleSurface(SurfaceDesc* src, SurfaceDesc* dst, int filter) KX_NOEXCEPT;
/* Copies block (x1, y1) .. (x2, y2) of src to (dstX, dstY) of dst through rowBuffer (x2 - x1
   words), unclipped; 1 when the block holds a transparent pixel, else 0. */
KXAPI int KXCALL QRIX_CopyRect_MoveMapBlk(SurfaceDesc* src, int x1, int y1, int x2, int y2, SurfaceDesc* dst,
                                          int dstX, int dstY, int* rowBuffer, int maskColour) KX_NOEXCEPT;
/* Copies src into dst; an ARGB32 dst gets alpha 0 where src holds its mask colour. */
KXAPI void KXCALL QRIX_PrepareFXSurface(SurfaceDesc* src, SurfaceDesc* dst, int skip) KX_NOEXCEPT;


/* ---- Vertex-list transforms and maths helpers -------------------------------------------- */

/* Object or camera record read by the vertex-list transforms (fourteen 32-bit fields). */
typedef struct VertexObject {
  int32_t reserved;            /* not read by the transforms */
  float posX, posY, posZ;      /* translation */
  float angleX, angleY, angleZ;/* degrees */
  float scaleX, scaleY, scaleZ;
  int32_t rotationOrder;       /* 0: XYZ matrix, 1: ZYX matrix */
  int32_t outputMode;          /* 0: x, y, z; 1: x, y, z and the projected X, Y */
  float projX, projY;          /* projection factors */
} VertexObject;
typedef VertexObject VertexCamera;

/* Cosine of an angle in degrees. */
KXAPI float KXCALL KX_Cos(float angle) KX_NOEXCEPT;
/* Sine of an angle in degrees. */
KXAPI float KXCALL KX_Sin(float angle) KX_NOEXCEPT;
/* Tangent of an angle in degrees. */
KXAPI float KXCALL KX_Tan(float angle) KX_NOEXCEPT;
/* Natural logarithm. */
KXAPI float KXCALL KX_Log(float x) KX_NOEXCEPT;
/* Base-10 logarithm. */
KXAPI float KXCALL KX_Log10(float x) KX_NOEXCEPT;
/* a raised to the power b. */
KXAPI float KXCALL KX_Power(float a, float b) KX_NOEXCEPT;
/* The angle brought into 0 <= a < 360. */
KXAPI float KXCALL WrapAngle(float angle) KX_NOEXCEPT;
/* v wrapped into lo <= v < hi (lo and hi may come in either order). */
KXAPI float KXCALL KX_WrapValue(float v, float lo, float hi) KX_NOEXCEPT;
/* A random value from 0 to max. */
KXAPI float KXCALL KX_Rnd(float max) KX_NOEXCEPT;
/* Seeds the generator; a seed of 0 leaves it unchanged. */
KXAPI void KXCALL KX_Randomize(int seed) KX_NOEXCEPT;
/* Runs a small float expression program over vars; returns the accumulator. */
KXAPI float KXCALL KX_FastCalc(float* vars, const int32_t* program, int count) KX_NOEXCEPT;
/* Address of the library's constant test text. */
KXAPI const char* KXCALL KX_TestString(void) KX_NOEXCEPT;
/* Offsets, scales and rotates 2D vertices 0..last. */
KXAPI void KXCALL Rotate2DVertexList(const void* src, int srcStride, void* dst, int dstStride, float offsetX,
                                     float offsetY, float angle, float scaleX, float scaleY, int last) KX_NOEXCEPT;
/* Rotates count 3D vertices by the XYZ matrix and moves them. */
KXAPI void KXCALL RotateVertexListXYZ(const void* src, int srcStride, void* dst, int dstStride, float moveX,
                                      float moveY, float moveZ, float angleX, float angleY, float angleZ,
                                      int count) KX_NOEXCEPT;
/* Rotates count 3D vertices by the ZYX matrix and moves them. */
KXAPI void KXCALL RotateVertexListZYX(const void* src, int srcStride, void* dst, int dstStride, float moveX,
                                      float moveY, float moveZ, float angleX, float angleY, float angleZ,
                                      int count) KX_NOEXCEPT;
/* Scales, rotates and places count vertices by an object record, optionally projecting them. */
KXAPI void KXCALL RotateVertexList(const VertexObject* object, const void* src, int srcStride, void* dst,
                                   int dstStride, int count) KX_NOEXCEPT;
/* Transforms count vertices of an object into a camera's view and projects them (5 floats each). */
KXAPI void KXCALL RotateVertexListToCamera(const VertexCamera* camera, const VertexObject* object,
                                           const void* src, int srcStride, void* dst, int dstStride,
                                           int count) KX_NOEXCEPT;
/* Interpolates count vertices between two lists: a + (b - a) * t. */
KXAPI void KXCALL LerpVertexList(const void* a, int aStride, const void* b, int bStride, void* dst,
                                 int dstStride, int count, float t) KX_NOEXCEPT;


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


/* Copies length bytes from src to dst, words then bytes, moving forward. */
KXAPI void KXCALL CopyMemory(const void* src, void* dst, int length) KX_NOEXCEPT;
/* Fills count elements of size (AND 7) bytes with value. */
KXAPI void KXCALL FillMemory(void* dst, int count, int value, int size) KX_NOEXCEPT;
/* Fills count elements of size (AND 7) bytes, stride elements apart. */
KXAPI void KXCALL FillMemoryEx(void* dst, int stride, int count, int value, int size) KX_NOEXCEPT;
/* 1 when the first length bytes of a and b are equal (or length < 1), else 0. */
KXAPI int KXCALL CompareBytes(const void* a, const void* b, int length) KX_NOEXCEPT;
/* Number of leading 1-, 2- or 4-byte elements equal to value, at most max. */
KXAPI int KXCALL QRIX_FindRunLength(const void* ptr, int direction, int max, int size, int value) KX_NOEXCEPT;
/* Takes the host's service functions from the service table. */
KXAPI void KXCALL GCF_Retrieve(const void* table) KX_NOEXCEPT;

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

/* Collision lists (nothing drawn; the caller sizes them: a filled list 3 + 3 words per scanline,
   a textured one 6 + 7 x (scanlines + 1)). Polygon: every walked scanline of n (2..8) vertices. */
KXAPI void KXCALL CreateSpanCollision_Polygon(const VertexBuffer* vb, int n, FilledSpanList* out) KX_NOEXCEPT;
/* A band two pixels wide along the line. */
KXAPI void KXCALL CreateSpanCollision_Line(FilledSpanList* out, int x1, int y1, int x2, int y2) KX_NOEXCEPT;
/* 2 x (ry - 1) entries from the centre outwards, below then above. */
KXAPI void KXCALL CreateSpanCollision_Ellipse(FilledSpanList* out, int cx, int cy, int rx, int ry) KX_NOEXCEPT;
/* One entry per row of the ordered rectangle; returns the address past the last entry. */
KXAPI FilledSpan* KXCALL CreateSpanCollision_Rect(FilledSpanList* out, int x1, int y1, int x2, int y2) KX_NOEXCEPT;
/* The shape buffer's rows yTop .. yBottom - 1 clipped to xMin .. xMax (rows emptied); returns
   the entry count. */
KXAPI int KXCALL CreateSpanCollision_ShapeSpanBuffer(FilledSpanList* out, int xMin, int yTop, int xMax, int yBottom,
                                                     int32_t* rowTable, int ignored) KX_NOEXCEPT;
/* Textured list of a sprite polygon (u, v at texel centres) against the source buffer; n outside
   2..8 or no source gives an empty list. */
KXAPI void KXCALL QRIX_SpanBufferCollisionPolygon(const VertexBuffer* vb, int n, TexturedSpanList* out,
                                                  int maskColour) KX_NOEXCEPT;
/* 1 when some pixel has non-mask texels in both lists, else 0. */
KXAPI int KXCALL QRIX_CompareTexturedSpans(const TexturedSpanList* a, const TexturedSpanList* b) KX_NOEXCEPT;
/* 1 when some pixel of the filled list has a non-mask texel in the textured one, else 0. */
KXAPI int KXCALL QRIX_CompareFilledToTexturedSpans(const FilledSpanList* f, const TexturedSpanList* t) KX_NOEXCEPT;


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

/* One texel effect: code, the 32-bit texels it reads and writes, and up to four parameters. */
typedef struct TexelEffect {
  int32_t code;        /* 1-7, 10-12, 15; others are skipped, 0 ends the list */
  uint32_t* src;       /* texels read (null: the texel line buffer, the Gouraud one for 5-7) */
  uint32_t* dst;       /* texels written (null: the texel line buffer) */
  int32_t p1, p2, p3, p4;
} TexelEffect;

/* Texel-effect descriptor: how textured spans are sampled, rewritten and written (233 words). */
typedef struct TexelPipeline {
  int32_t maskFlag;          /* 1: texels equal to the texture's mask colour are transparent */
  int32_t filterFlag;        /* 1: bilinear sampling */
  int32_t maskCompression;   /* 1 (default): only runs of non-mask texels are sampled */
  int32_t effectCount;       /* entries in use, 0 to 32 */
  TexelEffect effects[32];
  int32_t outputMode;        /* 0 none, 1 copy (default), 2 blend at outputLevel, 3 50 %, 4 add, 5 subtract */
  int32_t outputColour;      /* stored, not used in drawing */
  int32_t outputLevel;       /* level of output mode 2 */
  int32_t reserved;
  int32_t gouraud;           /* 1: an effect reads the Gouraud line buffer */
} TexelPipeline;

/* Texel effect codes. */
enum {
  TX_MUL = 1, TX_ADD = 2, TX_SUB = 3, TX_BLEND = 4, TX_GOURAUD_HALF = 5, TX_GOURAUD_ADD = 6,
  TX_GOURAUD_MUL = 7, TX_FILL = 10, TX_AND = 11, TX_OR = 12, TX_REPLACE = 15
};

/* A new descriptor with the defaults (copy output, mask compression on); null when out of memory. */
KXAPI TexelPipeline* KXCALL TPD_Alloc(void) KX_NOEXCEPT;
/* Frees a descriptor (null allowed); returns 0. */
KXAPI int KXCALL TPD_Free(TexelPipeline* record) KX_NOEXCEPT;
/* Appends an effect while fewer than 32 are in use; returns 0. */
KXAPI int KXCALL TPD_AddTexelEffect(TexelPipeline* record, int code, uint32_t* src, uint32_t* dst, int p1, int p2,
                                    int p3, int p4) KX_NOEXCEPT;
/* Sets mask compression to flag & 1; returns the record. */
KXAPI TexelPipeline* KXCALL TPD_SetMaskCompression(TexelPipeline* record, int flag) KX_NOEXCEPT;
/* Mask compression flag, 0 for null. */
KXAPI int KXCALL TPD_GetMaskCompression(TexelPipeline* record) KX_NOEXCEPT;
/* Gouraud flag, 0 for null. */
KXAPI int KXCALL TPD_GetGouruaudState(TexelPipeline* record) KX_NOEXCEPT;
/* Sets the output effect; 1 for modes 1 to 5, else 0 (and nothing is drawn). */
KXAPI int KXCALL TPD_SetOutputEffect(TexelPipeline* record, int mode, int colour, int level) KX_NOEXCEPT;
/* Rebuilds mask, filter and effect list from a sprite draw mode; 1, or 0 for null. */
KXAPI int KXCALL TPD_UpdateSpriteDrawMode(TexelPipeline* record, int drawMode, int tint, int colour,
                                          int value) KX_NOEXCEPT;
/* TPD_Alloc then TPD_UpdateSpriteDrawMode. */
KXAPI TexelPipeline* KXCALL TPD_BuildSpriteDrawMode(int drawMode, int tint, int colour, int value) KX_NOEXCEPT;

/* Textured polygon over the first n vertex slots (u, v in texels, clamped into the texture). */
KXAPI void KXCALL QRIX_DrawTexturedPoly(SurfaceDesc* texture, int n, TexelPipeline* record) KX_NOEXCEPT;
/* Textured triangle. */
KXAPI void KXCALL QRIX_TriT(SurfaceDesc* texture, int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                            int x2, int y2, int u2, int v2, TexelPipeline* record) KX_NOEXCEPT;
/* Textured quadrilateral. */
KXAPI void KXCALL QRIX_QuadT(SurfaceDesc* texture, int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                             int x2, int y2, int u2, int v2, int x3, int y3, int u3, int v3,
                             TexelPipeline* record) KX_NOEXCEPT;
/* Sprite polygon over the first n vertex slots: texture coordinates address texel centres. */
KXAPI int KXCALL QRIX_DrawSpritePoly(SurfaceDesc* texture, int n, TexelPipeline* record) KX_NOEXCEPT;
/* Sprite quad: split 0 one quad, 1 two triangles (0 1 2, 0 2 3), else nothing. */
KXAPI int KXCALL QRIX_DrawSpriteQuad(SurfaceDesc* texture, int x0, int y0, int u0, int v0, int x1, int y1, int u1,
                                     int v1, int x2, int y2, int u2, int v2, int x3, int y3, int u3, int v3,
                                     TexelPipeline* record, int split) KX_NOEXCEPT;
/* Sprite quad with a colour per corner (for Gouraud effects). */
KXAPI int KXCALL QRIX_DrawSpriteRGBQuad(SurfaceDesc* texture, int x0, int y0, int u0, int v0, int c0, int x1,
                                        int y1, int u1, int v1, int c1, int x2, int y2, int u2, int v2, int c2,
                                        int x3, int y3, int u3, int v3, int c3, TexelPipeline* record,
                                        int split) KX_NOEXCEPT;
/* Whole texture, unscaled, top-left corner at (x, y). */
KXAPI void KXCALL QRIX_DrawTexture(SurfaceDesc* texture, int x, int y, TexelPipeline* record) KX_NOEXCEPT;
/* Row y from (xa, ua, va) to (xb, ub, vb), 16.16 texels, raw texels of the destination's size. */
KXAPI void KXCALL QRIX_HoriTextureStrip(SurfaceDesc* texture, int xa, int ua, int va, int xb, int ub, int vb,
                                        int y) KX_NOEXCEPT;
/* Column x from (ya, ua, va) to (yb, ub, vb). */
KXAPI void KXCALL QRIX_VertTextureStrip(SurfaceDesc* texture, int ya, int ua, int va, int yb, int ub, int vb,
                                        int x) KX_NOEXCEPT;



/* Copies source corners (sx1, sy1) .. (sx2, sy2) to (dx, dy), clipped to the viewport and
   converted to the destination format; bit 0 of maskFlags skips maskColour. */
KXAPI int KXCALL QRIX_Blit(int sx1, int sy1, int sx2, int sy2, int dx, int dy, int maskColour,
                           int maskFlags) KX_NOEXCEPT;
/* Blit with an effect (move, 50 %, add, subtract, multiply, tint) against the blend source
   (useBlendBuffer 1) or colour; effect 0 is QRIX_Blit. reserved is read by nothing. */
KXAPI int KXCALL QRIX_BlitFX(int sx1, int sy1, int sx2, int sy2, int dx, int dy, int maskFlags, int maskColour,
                             int effect, int colour, int useBlendBuffer, int reserved) KX_NOEXCEPT;

/* ---- Fonts ------------------------------------------------------------------------------- */

/* Character-info record: the advance is underHang + width + overHang; the other five ints are
   kept, loaded and saved but not interpreted. */
typedef struct RFCI {
  int32_t underHang;
  int32_t width;
  int32_t overHang;
  int32_t reserved[5];
} RFCI;

/* Glyph (character buffer) header; the tables follow in the same block. Run table: bottom - top
   ints, each the offset of a row's run list from the run table (0 = no runs); a run list is an
   int16 count and that many int16 pairs (x, length). Pixel table: bottom - top ints, offsets from
   the pixel table of each row's run pixels (1 byte each at depth 8, 4 at depth 32). */
typedef struct CrfGlyph {
  int32_t size;        /* whole block in bytes, header included */
  int32_t width;       /* pixels */
  int32_t height;      /* rows */
  int32_t depth;       /* 8 or 32 */
  int32_t top;         /* first row with runs (0 when none) */
  int32_t bottom;      /* one past the last row with runs (height when none) */
  int32_t runTable;    /* offset from the block start (32), 0 when no runs */
  int32_t pixelTable;  /* offset from the block start, 0 without pixel data (depth 8: solid) */
} CrfGlyph;

/* A plain character image, the compressor's input: height rows of width pixels follow, 1 or 4
   bytes each, no padding. */
typedef struct CrfPlainChr {
  int32_t width;
  int32_t height;
  int32_t depth;       /* 8 or 32 */
  int32_t maskValue;   /* the pixel value that means transparent */
} CrfPlainChr;

/* A font in memory; every block of it is a bank of KX_VM reached through the service table. */
typedef struct CrfFont {
  int32_t chrCount;        /* 1..65536 */
  int32_t drawMode;        /* 0 palette/tint, 1 blend, 2 blend over the backdrop */
  int32_t maxChrWidth;
  int32_t maxChrHeight;
  int32_t chrDepth;        /* glyph depth, 8 or 32 */
  uint32_t backdropColour; /* 0xAARRGGBB, 0xFF000000 at allocation */
  RFCI* chrInfo;           /* chrCount records */
  CrfGlyph** chrBmp;       /* chrCount glyph addresses, 0 = none */
} CrfFont;

#ifdef __cplusplus
#define KX_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define KX_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif
KX_STATIC_ASSERT(sizeof(RFCI) == 32 && offsetof(RFCI, overHang) == 8, "RFCI is eight ints");
KX_STATIC_ASSERT(sizeof(CrfGlyph) == 32 && offsetof(CrfGlyph, top) == 16 && offsetof(CrfGlyph, pixelTable) == 28,
                 "glyph header is eight ints");
KX_STATIC_ASSERT(sizeof(CrfPlainChr) == 16 && offsetof(CrfPlainChr, maskValue) == 12, "plain image header");
KX_STATIC_ASSERT(sizeof(CrfFont) == 32 && offsetof(CrfFont, backdropColour) == 20 && offsetof(CrfFont, chrInfo) == 24 &&
                 offsetof(CrfFont, chrBmp) == 28, "font record is eight 32-bit fields");

/* A font of count characters (above 65536: 65536); 0 for count <= 0 or no memory. */
KXAPI CrfFont* KXCALL CRF_Alloc(int count) KX_NOEXCEPT;
/* Frees the font, each glyph once; returns the result of releasing the font record. */
KXAPI int KXCALL CRF_Free(CrfFont* font) KX_NOEXCEPT;
/* Reads a font from the named file (a KX_VM string); 0 when it does not open or is refused. */
KXAPI CrfFont* KXCALL CRF_Load(int name) KX_NOEXCEPT;
/* Writes the font to the named file (created or truncated). */
KXAPI void KXCALL CRF_Save(CrfFont* font, int name) KX_NOEXCEPT;
/* Reads a CRF font at the file's position; 0 for a wrong magic (position restored), a wrong
   version or a damaged file. */
KXAPI CrfFont* KXCALL CRF_Read(int file) KX_NOEXCEPT;
/* Writes the font as CRF at the file's position, shared glyphs as duplicate indexes. */
KXAPI void KXCALL CRF_Write(CrfFont* font, int file) KX_NOEXCEPT;
/* Sets the glyph depth; returns the font. */
KXAPI CrfFont* KXCALL CRF_SetChrDepth(CrfFont* font, int depth) KX_NOEXCEPT;
/* Sets the draw mode; returns the font. */
KXAPI CrfFont* KXCALL CRF_DrawMode(CrfFont* font, int mode) KX_NOEXCEPT;
/* Sets the backdrop colour of draw mode 2; returns the font. */
KXAPI CrfFont* KXCALL CRF_BackdropColour(CrfFont* font, int colour) KX_NOEXCEPT;
/* Sets the widest and tallest character sizes; returns the font. */
KXAPI CrfFont* KXCALL CRF_SetMaxChrSize(CrfFont* font, int width, int height) KX_NOEXCEPT;
/* maxChrWidth (which = 0) or maxChrHeight (otherwise). */
KXAPI int KXCALL CRF_GetMaxChrSize(CrfFont* font, int which) KX_NOEXCEPT;
/* The draw mode. */
KXAPI int KXCALL CRF_GetDrawMode(CrfFont* font) KX_NOEXCEPT;
/* The backdrop colour. */
KXAPI int KXCALL CRF_GetBackdropColour(CrfFont* font) KX_NOEXCEPT;
/* Address of a character's info record; 0 without a table or outside 0..chrCount - 1. */
KXAPI RFCI* KXCALL CRF_GetChrInfoPtr(CrfFont* font, int index) KX_NOEXCEPT;
/* Width of record index of an info table (the index is not checked). */
KXAPI int KXCALL RFCI_GetChrWidth(RFCI* table, int index) KX_NOEXCEPT;
/* Under-hang of record index. */
KXAPI int KXCALL RFCI_GetChrUnderHang(RFCI* table, int index) KX_NOEXCEPT;
/* Over-hang of record index. */
KXAPI int KXCALL RFCI_GetChrOverHang(RFCI* table, int index) KX_NOEXCEPT;
/* Sets the width of record index; returns the table. */
KXAPI RFCI* KXCALL RFCI_SetChrWidth(RFCI* table, int index, int value) KX_NOEXCEPT;
/* Sets the under-hang of record index; returns the table. */
KXAPI RFCI* KXCALL RFCI_SetChrUnderHang(RFCI* table, int index, int value) KX_NOEXCEPT;
/* Sets the over-hang of record index; returns the table. */
KXAPI RFCI* KXCALL RFCI_SetChrOverHang(RFCI* table, int index, int value) KX_NOEXCEPT;
/* Gives character index a glyph, releasing the old one when no other slot holds it; returns the
   glyph (the font when the index is out of range). */
KXAPI void* KXCALL CRF_SetChrBmp(CrfFont* font, int index, CrfGlyph* glyph) KX_NOEXCEPT;
/* Character index's glyph, 0 if none or out of range. */
KXAPI CrfGlyph* KXCALL CRF_GetChrBmp(CrfFont* font, int index) KX_NOEXCEPT;
/* Compresses a plain character image (its address) into a new glyph; returns the glyph's bank
   number (VM_BankPtr gives its address), 0 for a depth other than 8 or 32 or no memory. */
KXAPI int KXCALL CRF_CompressChr(const CrfPlainChr* image) KX_NOEXCEPT;
/* out[j] = i for each character j whose glyph equals that of an earlier character i > 0. */
KXAPI void KXCALL CRF_Find_Duplicate_Chr_Buffers(CrfFont* font, int32_t* out) KX_NOEXCEPT;
/* Sum of the advances of the text's characters (length < 1: up to a zero byte). */
KXAPI int KXCALL CRF_TextWidth(CrfFont* font, const char* text, int length) KX_NOEXCEPT;
/* Mode 1: the larger of maxChrHeight and the glyphs' bottoms; mode 0: see the text rules. */
KXAPI int KXCALL CRF_TextHeight(CrfFont* font, const char* text, int length, int mode) KX_NOEXCEPT;
/* Draws the text at (x, y) in 0xAARRGGBB colour into the destination, clipped to the viewport. */
KXAPI void KXCALL CRF_Draw(CrfFont* font, const char* text, int length, int x, int y, int colour) KX_NOEXCEPT;



/* ---- Scene capture ----------------------------------------------------------------------- */

/* A capture record: this 60-byte header, then `count` SceneVertex entries. Offsets are shared
   with the caller. */
typedef struct SceneRecord {
  uint16_t inUse;          /* 1 */
  uint16_t kind;           /* SCENE_* */
  int32_t callerValue;     /* not read by the library */
  int32_t extra2;
  int32_t extra1;          /* textured kinds: the caller's texture value */
  int32_t mode;            /* last argument of the drawing entry */
  int32_t extra3;          /* offset 20: not written (the shape writer's b, c, d go to 24, 28, 32) */
  int32_t extra4, extra5, extra6;
  int32_t boxX1, boxY1, boxX2, boxY2;  /* world coordinates */
  int32_t count;           /* vertices */
  int32_t extra7;          /* alpha-blend image only */
} SceneRecord;

/* x, y as captured; xs, ys the position rendering uses (set equal to x, y when written). */
typedef struct SceneVertex {
  int32_t x, y, reserved0;
  int32_t xs, ys, reserved1;
  int32_t colour;          /* 0x00RRGGBB */
  int32_t reserved2;
  int32_t u, v;
} SceneVertex;

enum {
  SCENE_SPRITE_NC = 1, SCENE_DOT = 2, SCENE_BOX = 3, SCENE_SHADE_BOX = 4, SCENE_CIRCLE = 5, SCENE_ELLIPSE = 6,
  SCENE_LINE = 7, SCENE_SHAPE = 8, SCENE_IMAGE = 11, SCENE_IMAGE_BB = 12, SCENE_IMAGE_ALPHA_BLEND = 15,
  SCENE_TEXT = 20, SCENE_TRI = 25, SCENE_TRI_G = 26, SCENE_POLY_T = 27, SCENE_QUAD = 30, SCENE_QUAD_G = 31,
  SCENE_GOURAUD_STRIP_H = 40, SCENE_GOURAUD_STRIP_V = 41, SCENE_TEXTURE_STRIP_H = 42, SCENE_TEXTURE_STRIP_V = 43
};

/* Record writers: each stores in-use, kind, vertex count, mode and the fields of its kind and
   leaves the rest; all do nothing for a null record. Polygon kinds write the box only when
   boxFlag is 2. */
KXAPI void KXCALL Scene_Write_Capture_SpriteNC(SceneRecord* r, int a, int x, int y, int callerValue) KX_NOEXCEPT;
/* Kind 2: x, y rounded down; box one pixel; z not stored. */
KXAPI void KXCALL Scene_Write_Capture_Dot(SceneRecord* r, int mode, float x, float y, float z, int colour) KX_NOEXCEPT;
/* Kind 3: ordered corners as box and vertices 0 (with the colour) and 1. */
KXAPI void KXCALL Scene_Write_Capture_Box(SceneRecord* r, int mode, int x1, int y1, int x2, int y2, int ignored,
                                          int colour) KX_NOEXCEPT;
/* Kind 4: ordered corners, four vertices clockwise from the top left with c1 to c4. */
KXAPI void KXCALL Scene_Write_Capture_ShadeBox(SceneRecord* r, int mode, int x1, int y1, int x2, int y2, int ignored,
                                               int c1, int c2, int c3, int c4) KX_NOEXCEPT;
/* Kind 5: centre with the colour and (x + r, y + r); box of the circle. */
KXAPI void KXCALL Scene_Write_Capture_Circle(SceneRecord* r, int mode, int x, int y, int callerValue, int radius,
                                             int colour) KX_NOEXCEPT;
/* Kind 6: centre with the colour and (x + rx, y + ry); box of the ellipse. */
KXAPI void KXCALL Scene_Write_Capture_Ellipse(SceneRecord* r, int mode, int x, int y, int callerValue, int rx, int ry,
                                              int colour) KX_NOEXCEPT;
/* Returns the address just past the record, 0 for null. */
KXAPI void* KXCALL Scene_Write_Capture_Line(SceneRecord* r, int mode, int x1, int y1, int x2, int y2, int callerValue,
                                            int colour) KX_NOEXCEPT;
/* Kind 8: extra 1 = a; b, c, d at offsets 24, 28, 32; one vertex with the colour. */
KXAPI void KXCALL Scene_Write_Capture_Shape(SceneRecord* r, int mode, int a, int x, int y, int callerValue, int b, int c,
                                            int d, int colour) KX_NOEXCEPT;
/* Kind 11: extra 1 = a; box (x, y, x + w, y + h). */
KXAPI void KXCALL Scene_Write_Capture_Image(SceneRecord* r, int mode, int a, int x, int y, int callerValue, int w,
                                            int h) KX_NOEXCEPT;
/* Kind 12: extra 2 = a, extra 1 = b; box (x, y, x + w, y + h). */
KXAPI void KXCALL Scene_Write_Capture_ImageBB(SceneRecord* r, int mode, int a, int b, int x, int y, int callerValue,
                                              int w, int h) KX_NOEXCEPT;
/* Kind 15: extra 1 = a, extra 7 = b; box (x, y, x + w, y + h). */
KXAPI void KXCALL Scene_Write_Capture_Image_AlphaBlend(SceneRecord* r, int mode, int a, int x, int y, int callerValue,
                                                       int b, int w, int h) KX_NOEXCEPT;
/* Returns the address just past the record, 0 for null. */
KXAPI void* KXCALL Scene_Write_Capture_Text(SceneRecord* r, int mode, int a, int ignored1, int ignored2, int x, int y,
                                            int callerValue, int w, int h, int colour) KX_NOEXCEPT;
/* Kind 25: three vertices with the colour. */
KXAPI void KXCALL Scene_Write_Capture_Tri(SceneRecord* r, int mode, int x1, int y1, int x2, int y2, int x3, int y3,
                                          int ignored, int colour, int boxFlag) KX_NOEXCEPT;
/* Kind 26: three vertices with their colours. */
KXAPI void KXCALL Scene_Write_Capture_TriG(SceneRecord* r, int mode, int x1, int y1, int c1, int x2, int y2, int c2,
                                           int x3, int y3, int c3, int ignored, int boxFlag) KX_NOEXCEPT;
/* Kind 27: extra 1 = texture; three vertices with u, v. */
KXAPI void KXCALL Scene_Write_Capture_TriT(SceneRecord* r, int mode, int x1, int y1, int u1, int v1, int x2, int y2,
                                           int u2, int v2, int x3, int y3, int u3, int v3, int ignored, int texture,
                                           int boxFlag) KX_NOEXCEPT;
/* Kind 27 too: four vertices with u, v. */
KXAPI void KXCALL Scene_Write_Capture_QuadT(SceneRecord* r, int mode, int x1, int y1, int u1, int v1, int x2, int y2,
                                            int u2, int v2, int x3, int y3, int u3, int v3, int x4, int y4, int u4,
                                            int v4, int ignored, int texture, int boxFlag) KX_NOEXCEPT;
/* Kind 30: four vertices with the colour. */
KXAPI void KXCALL Scene_Write_Capture_Quad(SceneRecord* r, int mode, int x1, int y1, int x2, int y2, int x3, int y3,
                                           int x4, int y4, int ignored, int colour, int boxFlag) KX_NOEXCEPT;
/* Kind 31: four vertices with their colours. */
KXAPI void KXCALL Scene_Write_Capture_QuadG(SceneRecord* r, int mode, int x1, int y1, int c1, int x2, int y2, int c2,
                                            int x3, int y3, int c3, int x4, int y4, int c4, int ignored,
                                            int boxFlag) KX_NOEXCEPT;
/* Kind 40: (x1, y, c1), (x2, y, c2); box one row high. */
KXAPI void KXCALL Scene_Write_Capture_GouraudStripH(SceneRecord* r, int mode, int x1, int c1, int x2, int c2, int y,
                                                    int ignored) KX_NOEXCEPT;
/* Kind 41: (x, y1, c1), (x + 1, y2, c2); box one column wide. */
KXAPI void KXCALL Scene_Write_Capture_GouraudStripV(SceneRecord* r, int mode, int y1, int c1, int y2, int c2, int x,
                                                    int ignored) KX_NOEXCEPT;
/* Kind 42: extra 1 = texture; (x1, y, u1, v1), (x2, y, u2, v2). */
KXAPI void KXCALL Scene_Write_Capture_TextureStripH(SceneRecord* r, int mode, int x1, int u1, int v1, int x2, int u2,
                                                    int v2, int y, int ignored, int texture) KX_NOEXCEPT;
/* Kind 43: extra 1 = texture; (x, y1, u1, v1), (x, y2, u2, v2). */
KXAPI void KXCALL Scene_Write_Capture_TextureStripV(SceneRecord* r, int mode, int y1, int u1, int v1, int y2, int u2,
                                                    int v2, int x, int ignored, int texture) KX_NOEXCEPT;

/* 1 when the record's box, moved by the camera into the viewport, is on screen, else 0. */
KXAPI int KXCALL Scene_Render_Check_Object_Visible(const SceneRecord* r, int camX, int camY) KX_NOEXCEPT;
/* Render functions: the record's xs, ys moved to the screen, drawn with the rasteriser entry. */
KXAPI void KXCALL Scene_Render_Captured_Box(const SceneRecord* r, int camX, int camY) KX_NOEXCEPT;
/* QRIX_ShadeBox between vertices 0 and 2 with the four vertex colours, when on screen. */
KXAPI void KXCALL Scene_Render_Captured_ShadeBox(const SceneRecord* r, int camX, int camY) KX_NOEXCEPT;
/* QRIX_Circle with r = |x of vertex 1 - x of the centre| on screen, when it reaches the viewport. */
KXAPI void KXCALL Scene_Render_Captured_Circle(const SceneRecord* r, int camX, int camY) KX_NOEXCEPT;
/* QRIX_Ellipse with rx, ry from vertex 1, when it reaches the viewport. */
KXAPI void KXCALL Scene_Render_Captured_Ellipse(const SceneRecord* r, int camX, int camY) KX_NOEXCEPT;
/* Flat polygon of the record's vertices in the colour of vertex 0; no visibility test. */
KXAPI void KXCALL Scene_Render_Captured_Polygon(const SceneRecord* r, int camX, int camY) KX_NOEXCEPT;
/* QRIX_DrawGouraudPoly of the record's vertices and colours. */
KXAPI void KXCALL Scene_Render_Captured_PolygonG(const SceneRecord* r, int camX, int camY) KX_NOEXCEPT;
/* QRIX_DrawTexturedPoly of the record's vertices, u and v. */
KXAPI void KXCALL Scene_Render_Captured_PolygonT(const SceneRecord* r, int camX, int camY, SurfaceDesc* texture,
                                                 TexelPipeline* record) KX_NOEXCEPT;
/* QRIX_HoriGouraudStrip when the row is in the viewport. */
KXAPI void KXCALL Scene_Render_Captured_GouraudStripH(const SceneRecord* r, int camX, int camY) KX_NOEXCEPT;
/* QRIX_VertGouraudStrip when the column is in the viewport. */
KXAPI void KXCALL Scene_Render_Captured_GouraudStripV(const SceneRecord* r, int camX, int camY) KX_NOEXCEPT;
/* QRIX_HoriTextureStrip when the row is in the viewport. */
KXAPI void KXCALL Scene_Render_Captured_TextureStripH(const SceneRecord* r, int camX, int camY,
                                                      SurfaceDesc* texture) KX_NOEXCEPT;
/* QRIX_VertTextureStrip when the column is in the viewport. */
KXAPI void KXCALL Scene_Render_Captured_TextureStripV(const SceneRecord* r, int camX, int camY,
                                                      SurfaceDesc* texture) KX_NOEXCEPT;
/* Stores the ordered corners as the box; returns the record. */
KXAPI SceneRecord* KXCALL Scene_Poke_Bounding_Box(SceneRecord* r, int x1, int y1, int x2, int y2) KX_NOEXCEPT;
/* Six floats: dx, dy, the unit normal nx, ny and its negation. */
KXAPI void KXCALL Scene_Poke_Edge_Vectors(float* out, float x1, float y1, float x2, float y2) KX_NOEXCEPT;
/* Sets x, y, xs and ys; returns the vertex. */
KXAPI SceneVertex* KXCALL SceneVert_iXYcombined(SceneVertex* v, int x, int y) KX_NOEXCEPT;
/* Accepted and ignored. */
KXAPI void KXCALL SceneVert_iXYZ(SceneVertex* v, int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9,
                                 int a10, int a11, int a12) KX_NOEXCEPT;
/* Accepted and ignored. */
KXAPI void KXCALL SceneVert_iTransXYZ(SceneVertex* v, int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8,
                                      int a9, int a10, int a11, int a12) KX_NOEXCEPT;
/* Accepted and ignored. */
KXAPI void KXCALL SceneVert_iXYZUV(SceneVertex* v, int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8,
                                   int a9, int a10, int a11, int a12, int a13, int a14) KX_NOEXCEPT;


#endif
