// The rasteriser's entry table: every name KX_VM looks up in KX_QRIX, typed as the library exports it.
#pragma once
#include <cstdint>
#include "catalogue.h"
#include "kx_export.h"

namespace kx::graphics {

// The argument lists are the rasteriser's own, so each of its functions has one entry and the
// decorated names follow from these types (4 bytes per argument).
namespace entry {
using SetBuffer = void* KXCALL(void* pixels, int pitch, int format);
using SetViewPort = int KXCALL(int x1, int y1, int x2, int y2);
using Dot = void KXCALL(int x, int y, int colour, int mode);
using Point = int KXCALL(int x, int y);
using PixelRunLength = int KXCALL(int x, int y, int dx, int dy, int colour);
using PeekPixelStrip = void KXCALL(void* desc, int x1, int x2, int y, int32_t* out);
using Rect6 = void KXCALL(int x1, int y1, int x2, int y2, int colour, int flags);
using ShadeBox = void KXCALL(int x1, int y1, int x2, int y2, int c1, int c2, int c3, int c4, int flags);
using Circle = void KXCALL(int x, int y, int r, int colour, int flags);
using Ellipse = void KXCALL(int x, int y, int rx, int ry, int colour, int flags);
using DrawShape = void KXCALL(int32_t* rowHeads, int ignored, int colour, int mode);
using Blit = int KXCALL(int sx1, int sy1, int sx2, int sy2, int dx, int dy, int mask, int masked);
using BlitFX = int KXCALL(int sx1, int sy1, int sx2, int sy2, int dx, int dy, int effect, int mask, int p1,
                          int p2, int p3, int p4);
using Fade = void KXCALL(void* desc, int percent);
using GreyScale = void KXCALL(void* desc);
using PhongMap = void KXCALL(void* desc, int lightX, int lightY, int colour, float intensity, float falloff,
                            int ignored);
using Light = void KXCALL(void* desc, int lightX, int lightY, float intensity, float falloff, int ignored);
using MirrorRect = void KXCALL(void* rect, int horizontal, int vertical);
using QuadT = void KXCALL(void* texture, int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2,
                         int y2, int u2, int v2, int x3, int y3, int u3, int v3, void* record);
using AllocDesc = void* KXCALL(int type, void* pixels, int pitch, int width, int height);
using FreeDesc = int KXCALL(void* desc);
using SetDescVP = void* KXCALL(void* desc, int x1, int y1, int x2, int y2);
}  // namespace entry

// X(member, exported name, type): entries KX_VM calls.
#define KX_RASTER_CALLED(X)                                \
  X(SetBuffer, QRIX_SetBuffer, entry::SetBuffer)           \
  X(SetSrcBuffer, QRIX_SetSrcBuffer, entry::SetBuffer)     \
  X(SetSrcBlendBuffer, QRIX_SetSrcBlendBuffer, entry::SetBuffer) \
  X(SetBufferViewPort, QRIX_SetBufferViewPort, entry::SetViewPort) \
  X(FastDot, QRIX_FastDot, entry::Dot)                     \
  X(Point, QRIX_Point, entry::Point)                       \
  X(FastPoint, QRIX_FastPoint, entry::Point)               \
  X(PixelRunLength, QRIX_PixelRunLength, entry::PixelRunLength) \
  X(PeekPixelStrip, QRIX_PeekPixelStrip, entry::PeekPixelStrip) \
  X(Box, QRIX_Box, entry::Rect6)                           \
  X(ShadeBox, QRIX_ShadeBox, entry::ShadeBox)              \
  X(Circle, QRIX_Circle, entry::Circle)                    \
  X(Ellipse, QRIX_Ellipse, entry::Ellipse)                 \
  X(WriteLine, QRIX_WriteLine, entry::Rect6)               \
  X(DrawShape, QRIX_Draw_Shape_Span_Buffer, entry::DrawShape) \
  X(Blit, QRIX_Blit, entry::Blit)                          \
  X(BlitFX, QRIX_BlitFX, entry::BlitFX)                    \
  X(FillRectFade, QRIX_FillRect_Fade, entry::Fade)         \
  X(FillRectGreyScale, QRIX_FillRect_GreyScale, entry::GreyScale) \
  X(FillRectPhongMap, QRIX_FillRect_PhongMap, entry::PhongMap) \
  X(FillRectLight, QRIX_FillRect_Light, entry::Light)      \
  X(MirrorRect, QRIX_MirrorRect, entry::MirrorRect)        \
  X(QuadT, QRIX_QuadT, entry::QuadT)                       \
  X(AllocSurfaceDesc, QRIX_AllocSurfaceDesc, entry::AllocDesc) \
  X(FreeSurfaceDesc, QRIX_FreeSurfaceDesc, entry::FreeDesc) \
  X(SetSurfaceDescVP, QRIX_SetSurfaceDescVP, entry::SetDescVP)

// X(member, decorated name): looked up and kept, never called by KX_VM.
#define KX_RASTER_KEPT(X)                                  \
  X(Dot, "_QRIX_Dot@16")                                   \
  X(WriteDrawModeLine, "_QRIX_WriteDrawModeLine@24")       \
  X(Tri, "_QRIX_Tri@32")                                   \
  X(TriG, "_QRIX_TriG@40")                                 \
  X(TriT, "_QRIX_TriT@56")                                 \
  X(TriTG, "_QRIX_TriTG@68")                               \
  X(TriTI, "_QRIX_TriTI@68")                               \
  X(Quad, "_QRIX_Quad@40")                                 \
  X(QuadG, "_QRIX_QuadG@52")                               \
  X(QuadTG, "_QRIX_QuadTG@88")                             \
  X(QuadTI, "_QRIX_QuadTI@88")                             \
  X(HoriGouraudStrip, "_QRIX_HoriGouraudStrip@20")         \
  X(VertGouraudStrip, "_QRIX_VertGouraudStrip@20")         \
  X(HoriTextureStrip, "_QRIX_HoriTextureStrip@32")         \
  X(VertTextureStrip, "_QRIX_VertTextureStrip@32")         \
  X(Rnd, "_KX_Rnd@4")

// One pointer per name, null while unbound or when the library lacks the name.
struct RasterEntries {
#define KX_RASTER_MEMBER(member, name, type) type* member = nullptr;
  KX_RASTER_CALLED(KX_RASTER_MEMBER)
#undef KX_RASTER_MEMBER
#define KX_RASTER_MEMBER(member, decorated) void* kept##member = nullptr;
  KX_RASTER_KEPT(KX_RASTER_MEMBER)
#undef KX_RASTER_MEMBER
};

// The process-wide table; written by bind_entries, read by every drawing command.
extern RasterEntries raster;

// Looks every name up in `module` (a loader handle), storing what is found and null otherwise.
void bind_entries(void* module) noexcept;
// Empties every entry and frees the kept destination descriptor.
void clear_entries() noexcept;

// Every name bind_entries looks up, in table order (for tests and the binding report).
struct EntryName {
  const char* decorated;
  void** slot;
  const char* args;   // argument kinds as the export catalogue writes them; null for kept names
};
int entry_names(const EntryName** out) noexcept;

// A surface descriptor for the destination buffer (pixels, pitch, format, width x height) with
// the viewport (x1, y1, x2, y2), kept between calls and remade only when the buffer changes.
// Null when the rasteriser lacks the descriptor entries.
void* target_descriptor(void* pixels, int pitch, int format, int width, int height, int x1, int y1, int x2,
                        int y2) noexcept;

}  // namespace kx::graphics
