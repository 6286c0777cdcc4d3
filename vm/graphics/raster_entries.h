// The rasteriser's entry table: every name KX_VM looks up in KX_QRIX, typed as the library exports it.
#pragma once
#include <cstdint>
#include <emmintrin.h>
#include "catalogue.h"
#include "kx_export.h"
#include "kx_qrix.h"
#include "kx_vm.h"

namespace kx::graphics {

// Each entry is named by its export. Where kx_qrix.h has the prototype, the entry's type and
// decorated name follow from it, as the libraries' catalogues do; the rows still waiting for
// their export carry the rasteriser's argument list here until the prototype lands, and then
// move up to the derived list (dropping the type).
namespace entry {
// Rasteriser exports not yet in kx_qrix.h, with their argument lists (none at present).
// The type of an entry whose prototype is in kx_qrix.h, noexcept as the export is: a drawing
// command's last call into the rasteriser then needs no terminate handler and compiles to a jump.
template <class Prototype> using Of = Prototype;
}  // namespace entry

// X(member, export): entries KX_VM calls, typed by their prototype in kx_qrix.h.
#define KX_RASTER_CALLED(X)                                    \
  X(SetBuffer, QRIX_SetBuffer)                                 \
  X(SetSrcBuffer, QRIX_SetSrcBuffer)                           \
  X(SetSrcBlendBuffer, QRIX_SetSrcBlendBuffer)                 \
  X(SetBufferViewPort, QRIX_SetBufferViewPort)                 \
  X(BindingVersion, QRIX_BindingVersion)                       \
  X(FastDot, QRIX_FastDot)                                     \
  X(Point, QRIX_Point)                                         \
  X(FastPoint, QRIX_FastPoint)                                 \
  X(PixelRunLength, QRIX_PixelRunLength)                       \
  X(PeekPixelStrip, QRIX_PeekPixelStrip)                       \
  X(Box, QRIX_Box)                                             \
  X(Circle, QRIX_Circle)                                       \
  X(Ellipse, QRIX_Ellipse)                                     \
  X(WriteLine, QRIX_WriteLine)                                 \
  X(DrawShape, QRIX_Draw_Shape_Span_Buffer)                    \
  X(AllocSurfaceDesc, QRIX_AllocSurfaceDesc)                   \
  X(FreeSurfaceDesc, QRIX_FreeSurfaceDesc)                     \
  X(SetSurfaceDescVP, QRIX_SetSurfaceDescVP)                   \
  X(QuadT, QRIX_QuadT)                                         \
  X(TexelAlloc, TPD_Alloc)                                     \
  X(TexelFree, TPD_Free)                                       \
  X(ShadeBox, QRIX_ShadeBox)                                   \
  X(Blit, QRIX_Blit)                                           \
  X(BlitFX, QRIX_BlitFX)                                       \
  X(FillRectFade, QRIX_FillRect_Fade)                          \
  X(FillRectGreyScale, QRIX_FillRect_GreyScale)                \
  X(FillRectPhongMap, QRIX_FillRect_PhongMap)                  \
  X(FillRectLight, QRIX_FillRect_Light)                        \
  X(MirrorRect, QRIX_MirrorRect)

// X(member, export, type): entries KX_VM calls whose export is not in kx_qrix.h yet.
#define KX_RASTER_CALLED_PENDING(X)

// X(member, export): looked up and kept, never called by KX_VM; named by their prototype.
#define KX_RASTER_KEPT(X)                                      \
  X(Dot, QRIX_Dot)                                             \
  X(WriteDrawModeLine, QRIX_WriteDrawModeLine)                 \
  X(Tri, QRIX_Tri)                                             \
  X(TriG, QRIX_TriG)                                           \
  X(Quad, QRIX_Quad)                                           \
  X(QuadG, QRIX_QuadG)                                         \
  X(HoriGouraudStrip, QRIX_HoriGouraudStrip)                   \
  X(VertGouraudStrip, QRIX_VertGouraudStrip)                   \
  X(TriT, QRIX_TriT)                                           \
  X(HoriTextureStrip, QRIX_HoriTextureStrip)                   \
  X(VertTextureStrip, QRIX_VertTextureStrip)                   \
  X(Rnd, KX_Rnd)

// X(member, export, argument words): kept entries whose export is not in kx_qrix.h yet.
#define KX_RASTER_KEPT_PENDING(X)                              \
  X(TriTG, QRIX_TriTG, 17)                                     \
  X(TriTI, QRIX_TriTI, 17)                                     \
  X(QuadTG, QRIX_QuadTG, 22)                                   \
  X(QuadTI, QRIX_QuadTI, 22)

// The destination binding bind_destination made last, as the LockBuffer of a locked surface
// holding it, and the rasteriser's binding version just after.
struct HeldBinding {
  alignas(16) LockBuffer bound{0, nullptr, 0, 0};            // locked 1 once a binding is held
  entry::Of<decltype(QRIX_SetBuffer)>* setBuffer = nullptr;   // the entries it was made with
  entry::Of<decltype(QRIX_BindingVersion)>* versionEntry = nullptr;
  const volatile uint32_t* version = &kNoVersion;             // the rasteriser's counter
  uint32_t seen = 1;                                          // never kNoVersion's value
  static const volatile uint32_t kNoVersion;                  // stands in without a version entry
};

// One pointer per name, null while unbound or when the library lacks the name, and the binding
// made through them. The binding belongs to the table: a table put in whole (bound again, or a
// test's fakes) starts without one.
struct RasterEntries {
  HeldBinding held;
#define KX_RASTER_MEMBER(member, name) entry::Of<decltype(name)>* member = nullptr;
  KX_RASTER_CALLED(KX_RASTER_MEMBER)
#undef KX_RASTER_MEMBER
#define KX_RASTER_MEMBER(member, name, type) type* member = nullptr;
  KX_RASTER_CALLED_PENDING(KX_RASTER_MEMBER)
#undef KX_RASTER_MEMBER
#define KX_RASTER_MEMBER(member, name, ...) void* kept##member = nullptr;
  KX_RASTER_KEPT(KX_RASTER_MEMBER)
  KX_RASTER_KEPT_PENDING(KX_RASTER_MEMBER)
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

// Binds unconditionally and remembers the binding.
void bind_destination_now(void* pixels, int pitch, int format) noexcept;

// True when nobody has bound the rasteriser since bind_destination made the binding held.
inline bool binding_held() noexcept { return *raster.held.version == raster.held.seen; }

// True when this buffer is the rasteriser's destination already.
inline bool destination_bound(void* pixels, int pitch, int format) noexcept {
  const LockBuffer& b = raster.held.bound;
  return b.pixels == pixels && b.pitch == pitch && b.format == format && binding_held();
}

// True when the surface's LockBuffer says locked and names the destination already: all four
// words compared at once, as every drawing command on a held lock asks it.
inline bool locked_and_bound(const LockBuffer& lb) noexcept {
  const __m128i live = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&lb));
  const __m128i held = _mm_load_si128(reinterpret_cast<const __m128i*>(&raster.held.bound));
  return _mm_movemask_epi8(_mm_cmpeq_epi32(live, held)) == 0xFFFF && binding_held();
}

// Points the rasteriser's destination at a buffer, skipping the call when it is bound already.
// Inline: every drawing command passes here.
inline void bind_destination(void* pixels, int pitch, int format) noexcept {
  if (!destination_bound(pixels, pitch, format)) bind_destination_now(pixels, pitch, format);
}

// A surface descriptor for the destination buffer (pixels, pitch, format, width x height) with
// the viewport (x1, y1, x2, y2), kept between calls and remade only when the buffer changes.
// Null when the rasteriser lacks the descriptor entries.
void* target_descriptor(void* pixels, int pitch, int format, int width, int height, int x1, int y1, int x2,
                        int y2) noexcept;

}  // namespace kx::graphics
