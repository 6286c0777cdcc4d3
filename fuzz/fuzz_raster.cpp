// The rasteriser on fuzzed calls: primitives, polygons, strips, the shape buffer, blits, BlitFX
// and the rectangle effects with fuzzed coordinates, modes, formats and viewports, drawing into
// buffers ringed by guard bytes. Source rectangles stay inside the source, as callers guarantee.
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <vector>
#include "fuzz_input.h"
#include "kx_qrix.h"

using kxfuzz::Input;

namespace {

constexpr int kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;
const int kBytes[] = {0, 2, 2, 3, 4, 4};

int mode(Input& in) {
  static const int modes[] = {0, 1, 2, 3, DM_INKALPHA, DM_HALF, DM_ADD, DM_SUB, DM_AND, DM_OR, DM_XOR, DM_MUL, DM_REVSUB};
  uint8_t b = in.byte();
  return b < 240 ? modes[b % 13] | (b & 1) : in.i32();
}

// A source or blend-source plane: any format and size, guard bytes around it.
struct Plane {
  int format, bpp, w, h, pitch;
  std::vector<uint8_t> mem;
  explicit Plane(Input& in) : format(in.range(1, 5)), bpp(kBytes[format]), w(in.range(1, 40)), h(in.range(1, 40)) {
    pitch = w * bpp + in.range(0, 3);
    mem.assign(size_t(pitch) * h + 2 * kGuard, kGuardByte);
    for (int i = 0; i < pitch * h; ++i) mem[kGuard + i] = uint8_t(i * 13 + 5);
  }
  uint8_t* origin() { return mem.data() + kGuard; }
  bool intact() const {
    for (int i = 0; i < kGuard; ++i)
      if (mem[i] != kGuardByte || mem[mem.size() - 1 - i] != kGuardByte) return false;
    return true;
  }
};

int effect(Input& in) {
  static const int effects[] = {0, 1, 32, 33, 64, 128, 1024, 8192, 16384, 16385, 2, 4096};
  const uint8_t b = in.byte();
  return b < 240 ? effects[b % 12] : in.i32();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = QRIX_Init_Lib();
  (void)ready;
  Input in(data, size);
  const int format = in.range(1, 5), bpp = kBytes[format];
  const int w = in.range(1, 48), h = in.range(1, 48);
  const int pitch = w * bpp + in.range(0, 3) * 4;
  const bool flipped = in.byte() & 1;  // negative pitch: row 0 at the end of the block
  std::vector<uint8_t> mem(size_t(pitch) * h + 2 * kGuard, kGuardByte);
  uint8_t* body = mem.data() + kGuard;
  for (int i = 0; i < pitch * h; ++i) body[i] = uint8_t(i * 7);
  uint8_t* origin = flipped ? body + size_t(pitch) * (h - 1) : body;
  QRIX_SetBuffer(origin, flipped ? -pitch : pitch, format);
  // A viewport inside the buffer (possibly empty).
  int vx1 = in.range(0, w), vx2 = in.range(vx1, w), vy1 = in.range(0, h), vy2 = in.range(vy1, h);
  QRIX_SetBufferViewPort(vx1, vy1, vx2, vy2);
  QRIX_SetInkAlpha(in.range(-1, 256));
  // Shape buffer: a row per buffer row, nodes for every crossing the edges below can add.
  constexpr int kEdges = 6, kVerts = 8;
  std::vector<int32_t> rows(h + 1, 0);
  std::vector<uint8_t> nodes(12 * (kEdges * (h + 1) + kVerts + 2));
  rows[0] = 12;
  Shape_Set_Buffers(rows.data(), nodes.data());
  int edges = 0, verts = 0;
  // Unclipped calls take points inside the viewport; the rest take anything.
  auto inx = [&] { return vx2 > vx1 ? in.range(vx1, vx2 - 1) : -1; };
  auto iny = [&] { return vy2 > vy1 ? in.range(vy1, vy2 - 1) : -1; };
  const bool inside = vx2 > vx1 && vy2 > vy1;
  auto c = [&] { return in.coordinate(-2, 50); };
  // KXFUZZ_TRACE=1 names each call and checks the guards after it (to find the writer).
  static const bool trace = std::getenv("KXFUZZ_TRACE") != nullptr;
  auto guards_intact = [&] {
    for (int i = 0; i < kGuard; ++i)
      if (mem[i] != kGuardByte || mem[mem.size() - 1 - i] != kGuardByte) return false;
    return true;
  };
  if (trace) std::fprintf(stderr, "format %d, %d x %d, pitch %d%s, viewport %d %d %d %d\n", format, w, h, pitch,
                          flipped ? " (flipped)" : "", vx1, vy1, vx2, vy2);
  // Source and blend source of blits (the blend source as large as the source), and descriptors
  // of the destination and the source for the effects.
  Plane src(in), blend(in);
  blend.w = src.w, blend.h = src.h, blend.pitch = std::max(blend.pitch, src.w * blend.bpp);
  blend.mem.assign(size_t(blend.pitch) * blend.h + 2 * kGuard, kGuardByte);
  QRIX_SetSrcBuffer(src.origin(), src.pitch, src.format);
  QRIX_SetSrcBlendBuffer(blend.origin(), blend.pitch, blend.format);
  SurfaceDesc* dd = QRIX_AllocSurfaceDesc(format, origin, flipped ? -pitch : pitch, w, h);
  SurfaceDesc* sd = QRIX_AllocSurfaceDesc(src.format, src.origin(), src.pitch, src.w, src.h);
  QRIX_SetSurfaceDescVP(dd, vx1, vy1, vx2, vy2);
  QRIX_SetSurfaceDescMaskColour(sd, in.i32());
  auto src_rect = [&](int& x1, int& y1, int& x2, int& y2) {
    x1 = in.range(0, src.w - 1), y1 = in.range(0, src.h - 1);
    x2 = in.range(x1 - 1, src.w), y2 = in.range(y1 - 1, src.h);
  };
  std::vector<int> rowBuffer(64);
  for (int step = 0; step < 16 && !in.empty(); ++step) {
    const int col = in.i32();
    const int op = in.byte() % 36;
    if (trace) std::fprintf(stderr, "step %d: call %d\n", step, op);
    if (step && trace && !guards_intact()) abort();
    switch (op) {
      case 0: { int a = c(), b = c(), d = c(), e = c(); QRIX_Box(a, b, d, e, col, mode(in)); } break;
      case 1: { int a = c(), b = c(), r = c(); QRIX_Circle(a, b, r, col, mode(in)); } break;
      case 2: { int a = c(), b = c(), rx = c(), ry = c(); QRIX_Ellipse(a, b, rx, ry, col, mode(in)); } break;
      case 3: { int a = c(), b = c(), r = c(); QRIX_OpenCircle(a, b, r, col, mode(in)); } break;
      case 4: {
        int a = c(), b = c(), rx = c(), ry = c(), m = mode(in);
        if (trace) std::fprintf(stderr, "  QRIX_OpenEllipse(%d, %d, %d, %d, %#x, %#x)\n", a, b, rx, ry, col, m);
        QRIX_OpenEllipse(a, b, rx, ry, col, m);
      } break;
      case 5: {
        int a = c(), b = c(), rx = c(), ry = c(), m = mode(in);
        if (trace) std::fprintf(stderr, "  QRIX_OpenEllipseFX(%d, %d, %d, %d, %#x, %#x, 0)\n", a, b, rx, ry, col, m);
        QRIX_OpenEllipseFX(a, b, rx, ry, col, m, 0);
      } break;
      case 6: { int a = c(), b = c(), rx = c(), ry = c(); QRIX_FilledEllipse(a, b, rx, ry, col, mode(in)); } break;
      case 7:
        if (inside) { int a = inx(), b = iny(), d = inx(), e = iny(); QRIX_WriteLine(a, b, d, e, col, mode(in)); }
        break;
      case 8:
        if (inside) { int a = inx(), b = iny(), d = inx(), e = iny(); QRIX_WriteDrawModeLine(a, b, d, e, col, mode(in)); }
        break;
      case 9:
        if (inside && bpp == 4) { int a = inx(), b = iny(), d = inx(), e = iny(); QRIX_WriteLine_32Bit(a, b, d, e, col, mode(in)); }
        break;
      case 10: { int a = c(), b = c(); QRIX_Dot(a, b, col, mode(in)); } break;
      case 11: if (inside) { int a = inx(), b = iny(); QRIX_FastDot(a, b, col, mode(in)); } break;
      case 12: { int a = c(), b = c(); QRIX_Point(a, b); if (inside) { int x = inx(); QRIX_FastPoint(x, iny()); } } break;
      case 13: { int a = c(), b = c(), dx = in.range(-2, 2), dy = in.range(-2, 2); QRIX_PixelRunLength(a, b, dx, dy, col); } break;
      case 14: { int a = c(), b = c(), d = c(), e = c(), f = c(), g = c(); QRIX_Tri(a, b, d, e, f, g, col, mode(in)); } break;
      case 15: {
        int a = c(), b = c(), d = c(), e = c(), f = c(), g = c(), k = c(), l = c();
        QRIX_Quad(a, b, d, e, f, g, k, l, col, mode(in));
      } break;
      case 16: {
        int a = c(), b = c(), d = c(), e = c(), f = c(), g = c();
        int c1 = in.i32(), c2 = in.i32();
        QRIX_TriG(a, b, col, d, e, c1, f, g, c2, mode(in));
      } break;
      case 17: {
        int a = c(), b = c(), d = c(), e = c(), f = c(), g = c(), k = c(), l = c();
        int c1 = in.i32(), c2 = in.i32(), c3 = in.i32();
        QRIX_QuadG(a, b, col, d, e, c1, f, g, c2, k, l, c3, mode(in));
      } break;
      case 18: { int x1 = c(), x2 = c(), y = c(); QRIX_HoriGouraudStrip(x1, col, x2, in.i32(), y); } break;
      case 19: { int y1 = c(), y2 = c(), x = c(); QRIX_VertGouraudStrip(y1, col, y2, in.i32(), x); } break;
      case 20:
        if (edges < kEdges) {
          ++edges;
          float x1 = float(c()) + in.byte() / 256.0f, y1 = float(c()) + in.byte() / 256.0f;
          float x2 = float(c()) + in.byte() / 256.0f, y2 = float(c()) + in.byte() / 256.0f;
          int top = in.range(0, h), bottom = in.range(0, h);
          Shape_BufferEdge(x1, y1, x2, y2, top, bottom);
        }
        break;
      case 21:
        if (verts < kVerts) { ++verts; float x = float(c()); Shape_AddVert(x, in.range(0, h - 1)); }
        break;
      case 22: QRIX_Draw_Shape_Span_Buffer(rows.data() + 1, 0, col, mode(in)); break;
      case 23: if (inside) { int y = iny(), x1 = inx(); QRIX_DrawStrip(y, x1, in.range(x1, vx2), col, mode(in)); } break;
      case 24: if (inside) { int x = inx(); QRIX_DrawPixel(x, iny(), col, mode(in)); } break;
      case 25: { int a = c(), b = c(), d = c(), e = c(); QRIX_Box(a, b, d, e, col, in.i32()); } break;
      case 26: case 27: {
        int x1, y1, x2, y2;
        src_rect(x1, y1, x2, y2);
        const int dx = in.coordinate(-2, 50), dy = in.coordinate(-2, 50), flags = in.range(-1, 4);
        if (op == 26) QRIX_Blit(x1, y1, x2, y2, dx, dy, col, flags);
        else QRIX_BlitFX(x1, y1, x2, y2, dx, dy, flags, col, effect(in), in.i32(), in.range(-1, 2), 0);
      } break;
      case 28: {
        int a = c(), b = c(), d = c(), e = c();
        QRIX_ShadeBox(a, b, d, e, col, in.i32(), in.i32(), in.i32(), mode(in));
      } break;
      case 29: QRIX_FillRect_Fade(dd, in.i32()); break;
      case 30: QRIX_FillRect_GreyScale(dd); break;
      case 31: QRIX_FillRect_Blur(dd, in.f32()); break;
      case 32: {
        const int lx = c(), ly = c();
        if (in.byte() & 1) QRIX_FillRect_Light(dd, lx, ly, in.f32(), in.f32(), 0);
        else QRIX_FillRect_PhongMap(dd, lx, ly, col, in.f32(), in.f32(), 0);
      } break;
      case 33: { int r[4] = {c(), c(), c(), c()}; QRIX_MirrorRect(r, in.byte(), in.byte()); } break;
      case 34: {
        static const int filters[] = {0, 1, 1111, 5};
        const int f = filters[in.byte() % 4];
        if (in.byte() & 1) QRIX_ScaleSurface(sd, dd, f);
        else QRIX_ScaleSurface(dd, sd, f);
      } break;
      case 35: {
        if (in.byte() & 1) { QRIX_PrepareFXSurface(sd, dd, in.byte() & 1); break; }
        const int x1 = c(), y1 = c(), x2 = x1 + in.range(-1, 60), y2 = c(), dx = c(), dy = c();
        rowBuffer.assign(size_t(std::max(1, x2 - x1)), 0);
        QRIX_CopyRect_MoveMapBlk(sd, x1, y1, x2, y2, dd, dx, dy, rowBuffer.data(), col);
      } break;
    }
  }
  QRIX_FreeSurfaceDesc(dd);
  QRIX_FreeSurfaceDesc(sd);
  if (!guards_intact() || !src.intact() || !blend.intact()) abort();
  return 0;
}
