// The rasteriser on fuzzed calls: primitives, polygons, strips, the shape buffer, textured
// polygons, sprites, textures and texture strips, blits, BlitFX and the rectangle effects with
// fuzzed coordinates, modes, formats, viewports, texel-effect records and texture descriptors,
// drawing into buffers ringed by guard bytes. Texture pointers are always valid (callers must keep
// them so); the texture has a block of its own, so a read past it is caught by the sanitizer.
// Blit source rectangles stay inside the source, as callers guarantee.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "fuzz_input.h"
#include "kx_qrix.h"

using kxfuzz::Input;

namespace {

constexpr int kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;
// Bytes per pixel by surface format. Formats are drawn from 1 to 5, so the 0 in front only keeps
// the index equal to the format number.
const int kBytes[] = {0, 2, 2, 3, 4, 4};

// A texture descriptor over pixels of its own; its pitch at least a row's bytes.
SurfaceDesc* texture(Input& in, std::vector<uint8_t>& mem) {
  const int f = in.range(1, 5), w = in.range(1, 40), h = in.range(1, 40);
  // Padding is 0 to 3 units of one or four bytes, so rows need not start on a pixel-size boundary:
  // f = 3 and w = 10 give 30 bytes plus at most 12.
  const int pitch = w * kBytes[f] + in.range(0, 3) * (in.byte() & 1 ? 1 : 4);
  mem.assign(size_t(pitch) * h, 0);
  // Mixing in 0xF8 bytes lets some pixels match the mask colour that one branch below sets, so
  // masked and unmasked texels can meet in one texture.
  for (size_t i = 0; i < mem.size(); ++i) mem[i] = in.byte() & 1 ? uint8_t(i * 13) : 0xF8;
  // The descriptor refers to pixels in mem, which the caller owns, so mem must not be resized or
  // destroyed while the descriptor is still used for drawing.
  SurfaceDesc* t = QRIX_AllocSurfaceDesc(f, mem.data(), pitch, w, h);
  QRIX_SetSurfaceDescMaskColour(t, in.byte() & 1 ? int(0xF8F8F8F8u) : in.i32());
  return t;
}

// A texel-effect record: a sprite draw mode, extra effects and an output effect, and now and then
// fields written directly as a caller may.
TexelPipeline* record(Input& in) {
  TexelPipeline* r = TPD_BuildSpriteDrawMode(in.i32(), in.byte() & 1 ? 0xFFFFFF : in.i32(), in.i32(), in.range(-2, 300));
  for (int n = in.range(0, 3); n > 0; --n)
    TPD_AddTexelEffect(r, in.range(0, 17), nullptr, nullptr, in.i32(), in.i32(), in.i32(), in.i32());
  TPD_SetOutputEffect(r, in.range(-1, 6), in.i32(), in.range(-2, 300));
  TPD_SetMaskCompression(r, in.byte());
  // Sixteen of 256 byte values lead here, after the TPD calls have run, so the drawing code also
  // meets field values that did not pass through them. The comma operators keep the three writes
  // under one if.
  if (in.byte() < 16) r->outputLevel = in.i32(), r->maskFlag = in.i32(), r->filterFlag = in.i32();
  if (in.byte() < 16) r->gouraud = in.byte();
  return r;
}

int mode(Input& in) {
  static const int modes[] = {0, 1, 2, 3, DM_INKALPHA, DM_HALF, DM_ADD, DM_SUB, DM_AND, DM_OR, DM_XOR, DM_MUL, DM_REVSUB};
  uint8_t b = in.byte();
  // Byte values below 240 pick a table entry and copy their own low bit into it. The table length
  // is odd, so both forms of an entry occur: 4 gives DM_INKALPHA as it stands, 17 gives it with
  // bit 0 set. The other 16 values pass a raw integer.
  return b < 240 ? modes[b % 13] | (b & 1) : in.i32();
}

// A source or blend-source plane: any format and size, guard bytes around it.
struct Plane {
  // Members are initialised in the order declared here, not in the order of the constructor's
  // list, so format must stay ahead of bpp, which indexes kBytes with it.
  int format, bpp, w, h, pitch;
  std::vector<uint8_t> mem;
  explicit Plane(Input& in) : format(in.range(1, 5)), bpp(kBytes[format]), w(in.range(1, 40)), h(in.range(1, 40)) {
    // Padding is counted in bytes, not pixels: five 2-byte pixels with 3 bytes of padding give a
    // pitch of 13, so every second row starts at an odd offset.
    pitch = w * bpp + in.range(0, 3);
    mem.assign(size_t(pitch) * h + 2 * kGuard, kGuardByte);
    for (int i = 0; i < pitch * h; ++i) mem[kGuard + i] = uint8_t(i * 13 + 5);
  }
  uint8_t* origin() { return mem.data() + kGuard; }
  // Walks both rings at once, i from the front and size - 1 - i from the back. It sees changed
  // bytes only; a read of the ring leaves no trace here.
  bool intact() const {
    for (int i = 0; i < kGuard; ++i)
      if (mem[i] != kGuardByte || mem[mem.size() - 1 - i] != kGuardByte) return false;
    return true;
  }
};

int effect(Input& in) {
  static const int effects[] = {0, 1, 32, 33, 64, 128, 1024, 8192, 16384, 16385, 2, 4096};
  const uint8_t b = in.byte();
  // With 12 entries, each one gets exactly 20 of the 240 byte values; the remaining 16 pass a raw
  // integer as the effect.
  return b < 240 ? effects[b % 12] : in.i32();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A static initialiser runs once per process, so the library is set up on the first input and
  // keeps its state for the later ones.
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
  // For a flipped buffer, h = 4 and pitch = 20 put the origin at body + 60; stepping by -20
  // reaches body at row 3, so the four rows still fill the same block between the guards.
  uint8_t* origin = flipped ? body + size_t(pitch) * (h - 1) : body;
  QRIX_SetBuffer(origin, flipped ? -pitch : pitch, format);
  // A viewport inside the buffer (possibly empty).
  int vx1 = in.range(0, w), vx2 = in.range(vx1, w), vy1 = in.range(0, h), vy2 = in.range(vy1, h);
  // The right and bottom edges are exclusive: vx2 may equal w, one past the last column, and vx1
  // == vx2 gives an empty viewport.
  QRIX_SetBufferViewPort(vx1, vy1, vx2, vy2);
  QRIX_SetInkAlpha(in.range(-1, 256));
  // Shape buffer: a row per buffer row, nodes for every crossing the edges below can add.
  constexpr int kEdges = 6, kVerts = 8;
  std::vector<int32_t> rows(h + 1, 0);
  // Sized for the limits that cases 20 and 21 enforce, at 12 bytes a node. With h = 48 that is 12
  // * (6 * 49 + 8 + 2) = 3648 bytes. Raising a limit there without this formula would let nodes
  // run past the block.
  std::vector<uint8_t> nodes(12 * (kEdges * (h + 1) + kVerts + 2));
  // Slot 0 is not a row: it starts at 12, one node's size, and the rows proper begin at rows[1],
  // which is the address case 22 passes.
  rows[0] = 12;
  Shape_Set_Buffers(rows.data(), nodes.data());
  int edges = 0, verts = 0;
  // Unclipped calls take points inside the viewport; the rest take anything.
  auto inx = [&] { return vx2 > vx1 ? in.range(vx1, vx2 - 1) : -1; };
  auto iny = [&] { return vy2 > vy1 ? in.range(vy1, vy2 - 1) : -1; };
  // Tested before each use of inx and iny. Their -1 for an empty viewport only avoids asking for a
  // reversed range and must not reach an unclipped call.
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
  std::vector<uint8_t> texMem;
  SurfaceDesc* tex = texture(in, texMem);
  TexelPipeline* rec = record(in);
  auto tc = [&] { return in.coordinate(-2, 42); };  // texel coordinates
  // One branch stays between -4 and 44 texels, just beyond the largest 40-texel texture on both
  // sides; the other takes any 32-bit value. A coordinate of 1.5 is 98304 in this form.
  auto fx = [&] { return in.byte() & 1 ? in.i32() : in.range(-4 << 16, 44 << 16); };  // 16.16 texel coordinates
  QRIX_SetMMXState(in.byte() & 1);
  // Source and blend source of blits (the blend source as large as the source), and descriptors
  // of the destination and the source for the effects.
  Plane src(in), blend(in);
  // The blend plane takes the source's size but keeps its own format, so its pitch may have to
  // grow: 10 two-byte pixels in 20 bytes become 80 when the source is 40 wide.
  blend.w = src.w, blend.h = src.h, blend.pitch = std::max(blend.pitch, src.w * blend.bpp);
  // This replaces the block, so it has to come before origin() is handed to the library below; an
  // earlier pointer would be stale.
  blend.mem.assign(size_t(blend.pitch) * blend.h + 2 * kGuard, kGuardByte);
  QRIX_SetSrcBuffer(src.origin(), src.pitch, src.format);
  QRIX_SetSrcBlendBuffer(blend.origin(), blend.pitch, blend.format);
  // dd and sd describe the same memory as the destination buffer and the source plane, so what the
  // effects write through them is covered by the same guard checks.
  SurfaceDesc* dd = QRIX_AllocSurfaceDesc(format, origin, flipped ? -pitch : pitch, w, h);
  SurfaceDesc* sd = QRIX_AllocSurfaceDesc(src.format, src.origin(), src.pitch, src.w, src.h);
  QRIX_SetSurfaceDescVP(dd, vx1, vy1, vx2, vy2);
  QRIX_SetSurfaceDescMaskColour(sd, in.i32());
  // The second corner is exclusive and may lie one before the first: with src.w = 10 and x1 = 9,
  // x2 is 8, 9 or 10, which covers reversed, empty and one-pixel widths without leaving the
  // source.
  auto src_rect = [&](int& x1, int& y1, int& x2, int& y2) {
    x1 = in.range(0, src.w - 1), y1 = in.range(0, src.h - 1);
    x2 = in.range(x1 - 1, src.w), y2 = in.range(y1 - 1, src.h);
  };
  std::vector<int> rowBuffer(64);
  // Buffers, record and shape nodes are not reset between steps, so a call works on what earlier
  // ones left. A run ends after 16 calls or when the input is used up.
  for (int step = 0; step < 16 && !in.empty(); ++step) {
    const int col = in.i32();
    // The divisor must match the number of cases, or new ones are never reached. As 256 = 5 * 44 +
    // 36, calls 0 to 35 come up slightly more often than the rest.
    const int op = in.byte() % 44;
    if (trace) std::fprintf(stderr, "step %d: call %d\n", step, op);
    // Checked before the next call runs, so a failure here belongs to the step printed before this
    // one. Damage by the last call is left to the check at the end.
    if (step && trace && !guards_intact()) abort();
    switch (op) {
      // Coordinates go into locals first because C++ does not fix the order in which arguments are
      // evaluated; this way an input means the same call whatever the compiler. The letter c is
      // skipped as it names the lambda, and h as it is the height.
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
        // This writer is for four-byte pixels, so it runs only for formats 4 and 5.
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
        // After six edges the step does nothing, which keeps the node block large enough. The byte
        // / 256 part puts ends between pixels, so 10 and 128 give 10.5; top and bottom come
        // unsorted.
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
      case 26: {
        int v[12];
        // Values go in fours per corner, x and y followed by u and v: i = 5 is the second corner's
        // y, and i = 6 its u.
        for (int i = 0; i < 12; ++i) v[i] = i % 4 < 2 ? c() : tc();
        QRIX_TriT(tex, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], rec);
      } break;
      case 27: {
        int v[16];
        for (int i = 0; i < 16; ++i) v[i] = i % 4 < 2 ? c() : tc();
        QRIX_QuadT(tex, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13],
                   v[14], v[15], rec);
      } break;
      case 28: {
        int v[16];
        for (int i = 0; i < 16; ++i) v[i] = i % 4 < 2 ? c() : tc();
        QRIX_DrawSpriteQuad(tex, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12],
                            v[13], v[14], v[15], rec, in.range(-1, 2));
      } break;
      case 29: {
        int v[20];
        // Here a corner takes five values, the fifth being its colour, so i = 9 is the colour of
        // the second corner.
        for (int i = 0; i < 20; ++i) v[i] = i % 5 < 2 ? c() : i % 5 < 4 ? tc() : in.i32();
        QRIX_DrawSpriteRGBQuad(tex, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12],
                               v[13], v[14], v[15], v[16], v[17], v[18], v[19], rec, in.range(-1, 2));
      } break;
      case 30: { int x = c(), y = c(); QRIX_DrawTexture(tex, x, y, in.byte() & 1 ? rec : nullptr); } break;
      case 31: { int a = c(), ua = fx(), va = fx(), b = c(), ub = fx(), vb = fx(); QRIX_HoriTextureStrip(tex, a, ua, va, b, ub, vb, c()); } break;
      case 32: { int a = c(), ua = fx(), va = fx(), b = c(), ub = fx(), vb = fx(); QRIX_VertTextureStrip(tex, a, ua, va, b, ub, vb, c()); } break;
      case 33: QRIX_DrawSpritePoly(tex, in.range(0, 8), rec); QRIX_DrawTexturedPoly(tex, in.range(0, 8), rec); break;
      case 34: case 35: {
        int x1, y1, x2, y2;
        src_rect(x1, y1, x2, y2);
        const int dx = in.coordinate(-2, 50), dy = in.coordinate(-2, 50), flags = in.range(-1, 4);
        if (op == 34) QRIX_Blit(x1, y1, x2, y2, dx, dy, col, flags);
        else QRIX_BlitFX(x1, y1, x2, y2, dx, dy, flags, col, effect(in), in.i32(), in.range(-1, 2), 0);
      } break;
      case 36: {
        int a = c(), b = c(), d = c(), e = c();
        QRIX_ShadeBox(a, b, d, e, col, in.i32(), in.i32(), in.i32(), mode(in));
      } break;
      case 37: QRIX_FillRect_Fade(dd, in.i32()); break;
      case 38: QRIX_FillRect_GreyScale(dd); break;
      case 39: QRIX_FillRect_Blur(dd, in.f32()); break;
      case 40: {
        const int lx = c(), ly = c();
        if (in.byte() & 1) QRIX_FillRect_Light(dd, lx, ly, in.f32(), in.f32(), 0);
        else QRIX_FillRect_PhongMap(dd, lx, ly, col, in.f32(), in.f32(), 0);
      } break;
      // Unlike function arguments, a braced list is evaluated from left to right, so c() can be
      // called in place here.
      case 41: { int r[4] = {c(), c(), c(), c()}; QRIX_MirrorRect(r, in.byte(), in.byte()); } break;
      case 42: {
        static const int filters[] = {0, 1, 1111, 5};
        const int f = filters[in.byte() % 4];
        // Scaling runs in both directions, so the source plane can be written too; that is why its
        // guards are checked at the end as well.
        if (in.byte() & 1) QRIX_ScaleSurface(sd, dd, f);
        else QRIX_ScaleSurface(dd, sd, f);
      } break;
      case 43: {
        if (in.byte() & 1) { QRIX_PrepareFXSurface(sd, dd, in.byte() & 1); break; }
        const int x1 = c(), y1 = c(), x2 = x1 + in.range(-1, 60), y2 = c(), dx = c(), dy = c();
        // The scratch row is exactly as wide as the rectangle, and at least one entry when x2 is
        // not beyond x1. Deriving x2 from x1 keeps it to 60 entries even where the coordinate
        // itself is extreme.
        rowBuffer.assign(size_t(std::max(1, x2 - x1)), 0);
        QRIX_CopyRect_MoveMapBlk(sd, x1, y1, x2, y2, dd, dx, dy, rowBuffer.data(), col);
      } break;
    }
  }
  TPD_Free(rec);
  QRIX_FreeSurfaceDesc(tex);
  QRIX_FreeSurfaceDesc(dd);
  QRIX_FreeSurfaceDesc(sd);
  // Without tracing this is the only guard check, so it stands for the whole run; abort makes the
  // fuzzer keep the input.
  if (!guards_intact() || !src.intact() || !blend.intact()) abort();
  return 0;
}
