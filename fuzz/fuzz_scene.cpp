// Scene capture and span collision on fuzzed calls: records written by every writer, then now
// and then damaged as a caller may (vertex count, positions, colours, mode, box), rendered through
// fuzzed cameras into a buffer ringed by guard bytes; collision lists of polygons, lines,
// ellipses, rectangles, the shape buffer and sprite polygons, sized as the callers size them and
// ringed by guard words, then compared. Sprite texture coordinates stay inside the source, as
// callers keep them.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "fuzz_input.h"
#include "kx_qrix.h"

using kxfuzz::Input;

namespace {

// As a multiple of 16, this leaves body() with the alignment of the heap block, which matters
// because bodies are cast to records, vertices and span lists.
constexpr int kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;
constexpr int kBytes[] = {0, 2, 2, 3, 4, 4};
// Fixes the room behind the record, so it has to cover the largest vertex count a writer stores,
// as well as the edits in write_record.
constexpr int kRecordVerts = 12;

// A block of n bytes between guard bytes.
struct Guarded {
  std::vector<uint8_t> mem;
  // The whole block gets the guard value first and the middle is then cleared, which leaves 64
  // marked bytes at each end and a zeroed body.
  explicit Guarded(size_t n) : mem(n + 2 * kGuard, kGuardByte) { std::memset(body(), 0, n); }
  uint8_t* body() { return mem.data() + kGuard; }
  bool intact() const {
    for (int i = 0; i < kGuard; ++i)
      if (mem[size_t(i)] != kGuardByte || mem[mem.size() - 1 - size_t(i)] != kGuardByte) return false;
    return true;
  }
};

void check(const Guarded& g) {
  if (!g.intact()) std::abort();
}

int mode(Input& in) {
  static const int modes[] = {0, 1, 2, DM_INKALPHA, DM_HALF, DM_ADD, DM_SUB, DM_AND, DM_OR, DM_XOR, DM_MUL, DM_REVSUB};
  const uint8_t b = in.byte();
  return b < 240 ? modes[b % 12] : in.i32();
}

// One capture record written by a writer chosen from the input.
void write_record(Input& in, SceneRecord* r) {
  auto c = [&] { return in.coordinate(-20, 80); };
  // Drawn before the switch for each kind of record, even where a writer takes no box or texture,
  // so these values sit at the same place in the input whichever writer follows.
  const int m = mode(in), col = in.i32(), box = in.range(0, 3), tex = in.i32();
  switch (in.byte() % 22) {
    case 0: { int a = c(), b = c(); Scene_Write_Capture_SpriteNC(r, in.i32(), a, b, 0); } break;
    case 1: { float x = float(c()) + in.byte() / 256.0f, y = float(c()); Scene_Write_Capture_Dot(r, m, x, y, 0, col); } break;
    case 2: { int a = c(), b = c(), d = c(), e = c(); Scene_Write_Capture_Box(r, m, a, b, d, e, 0, col); } break;
    case 3: { int a = c(), b = c(), d = c(), e = c(); Scene_Write_Capture_ShadeBox(r, m, a, b, d, e, 0, col, in.i32(), in.i32(), in.i32()); } break;
    case 4: { int a = c(), b = c(), d = c(); Scene_Write_Capture_Circle(r, m, a, b, 0, d, col); } break;
    case 5: { int a = c(), b = c(), d = c(), e = c(); Scene_Write_Capture_Ellipse(r, m, a, b, 0, d, e, col); } break;
    case 6: { int a = c(), b = c(), d = c(), e = c(); Scene_Write_Capture_Line(r, m, a, b, d, e, 0, col); } break;
    case 7: { int a = c(), b = c(); Scene_Write_Capture_Shape(r, m, tex, a, b, 0, in.i32(), in.i32(), in.i32(), col); } break;
    case 8: { int a = c(), b = c(), d = c(), e = c(); Scene_Write_Capture_Image(r, m, tex, a, b, 0, d, e); } break;
    case 9: { int a = c(), b = c(), d = c(), e = c(); Scene_Write_Capture_ImageBB(r, m, tex, in.i32(), a, b, 0, d, e); } break;
    case 10: { int a = c(), b = c(), d = c(), e = c(); Scene_Write_Capture_Image_AlphaBlend(r, m, tex, a, b, 0, in.i32(), d, e); } break;
    case 11: { int a = c(), b = c(), d = c(), e = c(); Scene_Write_Capture_Text(r, m, tex, 0, 0, a, b, 0, d, e, col); } break;
    case 12: { int v[6]; for (int& x : v) x = c(); Scene_Write_Capture_Tri(r, m, v[0], v[1], v[2], v[3], v[4], v[5], 0, col, box); } break;
    case 13: { int v[6]; for (int& x : v) x = c(); Scene_Write_Capture_TriG(r, m, v[0], v[1], col, v[2], v[3], in.i32(), v[4], v[5], in.i32(), 0, box); } break;
    case 14: {
      int v[12];
      // Texture coordinates run from -2 to 42 although a texture is at most 40 wide, so the
      // renderers also meet corners just outside it.
      for (int i = 0; i < 12; ++i) v[i] = i % 4 < 2 ? c() : in.coordinate(-2, 42);
      Scene_Write_Capture_TriT(r, m, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], 0, tex, box);
    } break;
    case 15: {
      int v[16];
      for (int i = 0; i < 16; ++i) v[i] = i % 4 < 2 ? c() : in.coordinate(-2, 42);
      Scene_Write_Capture_QuadT(r, m, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12],
                                v[13], v[14], v[15], 0, tex, box);
    } break;
    case 16: { int v[8]; for (int& x : v) x = c(); Scene_Write_Capture_Quad(r, m, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], 0, col, box); } break;
    case 17: {
      int v[8];
      for (int& x : v) x = c();
      Scene_Write_Capture_QuadG(r, m, v[0], v[1], col, v[2], v[3], in.i32(), v[4], v[5], in.i32(), v[6], v[7], in.i32(), 0, box);
    } break;
    case 18: { int a = c(), b = c(), d = c(); Scene_Write_Capture_GouraudStripH(r, m, a, col, b, in.i32(), d, 0); } break;
    case 19: { int a = c(), b = c(), d = c(); Scene_Write_Capture_GouraudStripV(r, m, a, col, b, in.i32(), d, 0); } break;
    case 20: {
      int a = c(), b = c(), d = c();
      Scene_Write_Capture_TextureStripH(r, m, a, in.i32(), in.i32(), b, in.i32(), in.i32(), d, 0, tex);
    } break;
    default: {
      int a = c(), b = c(), d = c();
      Scene_Write_Capture_TextureStripV(r, m, a, in.i32(), in.i32(), b, in.i32(), in.i32(), d, 0, tex);
    } break;
  }
  // A caller's own edits of the record.
  if (in.byte() < 40) r->count = in.range(-2, kRecordVerts);
  // Each of these edits has its own byte and happens for 40 of 256 values, about 16 percent, so
  // most records keep what the writer stored while some carry several edits.
  if (in.byte() < 40) r->mode = in.i32();
  if (in.byte() < 40) Scene_Poke_Bounding_Box(r, in.i32(), in.i32(), in.i32(), in.i32());
  // The vertices follow the header directly, so r + 1 is the first of them; the allocation in the
  // entry function is laid out the same way.
  auto* v = reinterpret_cast<SceneVertex*>(r + 1);
  for (int n = in.byte() < 60 ? in.range(0, 4) : 0; n > 0; --n) {
    // Any of the 12 slots may be picked, including those beyond r->count; all of them lie inside
    // the block.
    SceneVertex& e = v[in.range(0, kRecordVerts - 1)];
    const uint8_t b = in.byte();
    // Each of the low four bits switches one group of fields on its own: b = 5 changes the
    // position and the texture coordinates, and leaves colour, xs and ys alone.
    if (b & 1) SceneVert_iXYcombined(&e, in.coordinate(-20, 80), in.coordinate(-20, 80));
    if (b & 2) e.colour = in.i32();
    if (b & 4) e.u = in.i32(), e.v = in.i32();
    if (b & 8) e.xs = in.i32(), e.ys = in.i32();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = QRIX_Init_Lib();
  (void)ready;
  Input in(data, size);
  const int format = in.range(1, 5), bpp = kBytes[format], w = in.range(1, 48), h = in.range(1, 48);
  const int pitch = w * bpp + in.range(0, 3) * 4;
  Guarded screen(size_t(pitch) * h);
  QRIX_SetBuffer(screen.body(), pitch, format);
  const int vx1 = in.range(0, w), vx2 = in.range(vx1, w), vy1 = in.range(0, h), vy2 = in.range(vy1, h);
  QRIX_SetBufferViewPort(vx1, vy1, vx2, vy2);
  QRIX_SetInkAlpha(in.range(-1, 256));
  // A texture for the textured kinds and the sprite collisions, which read it as the source.
  const int tf = in.range(1, 5), tw = in.range(1, 40), th = in.range(1, 40), tp = tw * kBytes[tf] + in.range(0, 3);
  // No slack beyond pitch times height, so a write just past the last texel changes a guard byte.
  Guarded texels(size_t(tp) * th);
  for (int i = 0; i < tp * th; ++i) texels.body()[i] = in.byte() & 1 ? uint8_t(i * 13) : 0xF8;
  SurfaceDesc* tex = QRIX_AllocSurfaceDesc(tf, texels.body(), tp, tw, th);
  QRIX_SetSurfaceDescMaskColour(tex, int(0xF8F8F8F8u));
  QRIX_SetSrcBuffer(texels.body(), tp, tf);
  TexelPipeline* pipe = TPD_BuildSpriteDrawMode(in.i32(), 0xFFFFFF, in.i32(), in.range(-2, 300));
  // Header plus exactly 12 vertices: a write to a thirteenth lands in the guard. The body starts
  // zeroed, so a renderer chosen before any writer sees an all-zero record.
  Guarded recordMem(sizeof(SceneRecord) + kRecordVerts * sizeof(SceneVertex));
  auto* record = reinterpret_cast<SceneRecord*>(recordMem.body());
  // Shape buffer rows for the viewport and the shape collisions.
  constexpr int kEdges = 6;
  std::vector<int32_t> rows(size_t(h) + 1, 0);
  // Room for six edges crossing h + 1 rows each, plus two spare nodes, at 12 bytes a node: h = 10
  // gives 12 * 68 = 816 bytes. The edge limit in case 8 relies on this.
  Guarded nodes(12 * (size_t(kEdges) * (h + 1) + 2));
  rows[0] = 12;
  Shape_Set_Buffers(rows.data(), nodes.body());
  int edges = 0, crossings = 0;
  // Growing these vectors moves the Guarded objects but not their heap blocks, so the lists inside
  // stay at the same address.
  std::vector<Guarded> filled, textured;
  // A vertex buffer with texture coordinates inside the texture; the scanlines its first n
  // vertices span.
  auto vertex_buffer = [&](VertexBuffer& vb, int n) {
    // All eight slots are filled whatever n is, because the calls receive n unclamped and it may
    // be 9 or -1.
    for (int i = 0; i < 8; ++i) {
      vb.x[i] = in.coordinate(-40, 90), vb.y[i] = in.coordinate(-40, 90);
      vb.u[i] = in.range(0, tw - 1), vb.v[i] = in.range(0, th - 1);
    }
    // Measured over at least one and at most eight vertices, so n = -1 gives 0 and n = 9 counts as
    // 8. The sums are 64-bit because the distance between two extreme int values does not fit in
    // an int.
    int64_t lo = vb.y[0], hi = vb.y[0];
    for (int i = 1; i < std::clamp(n, 1, 8); ++i) lo = std::min<int64_t>(lo, vb.y[i]), hi = std::max<int64_t>(hi, vb.y[i]);
    return hi - lo;
  };
  // A filled list with room for `scanlines` entries, as callers size it.
  auto filled_list = [&](int64_t scanlines) -> FilledSpanList* {
    // Extreme coordinates would ask for huge lists. The callers take null to mean that this step
    // is skipped.
    if (scanlines < 0 || scanlines > 4096) return nullptr;
    // One entry more than the scanlines, since a span from y = 5 to y = 9 touches five rows while
    // the difference is 4. The list is kept for the comparisons in later steps.
    filled.emplace_back(sizeof(FilledSpanList) + size_t(scanlines + 1) * sizeof(FilledSpan));
    return reinterpret_cast<FilledSpanList*>(filled.back().body());
  };
  auto small = [&] { return in.range(-40, 90); };
  for (int step = 0; step < 24 && !in.empty(); ++step) {
    const int camX = in.coordinate(-40, 40), camY = in.coordinate(-40, 40);
    switch (in.byte() % 12) {
      case 0: case 1: write_record(in, record); break;
      // The renderer is chosen without regard to the kind of record last written, so it may be
      // given one laid out for another.
      case 2: case 3: {
        switch (in.byte() % 13) {
          case 0: Scene_Render_Check_Object_Visible(record, camX, camY); break;
          case 1: Scene_Render_Captured_Box(record, camX, camY); break;
          case 2: Scene_Render_Captured_ShadeBox(record, camX, camY); break;
          case 3: Scene_Render_Captured_Circle(record, camX, camY); break;
          case 4: Scene_Render_Captured_Ellipse(record, camX, camY); break;
          case 5: Scene_Render_Captured_Polygon(record, camX, camY); break;
          case 6: Scene_Render_Captured_PolygonG(record, camX, camY); break;
          case 7: Scene_Render_Captured_PolygonT(record, camX, camY, tex, in.byte() & 1 ? pipe : nullptr); break;
          case 8: Scene_Render_Captured_GouraudStripH(record, camX, camY); break;
          case 9: Scene_Render_Captured_GouraudStripV(record, camX, camY); break;
          case 10: Scene_Render_Captured_TextureStripH(record, camX, camY, tex); break;
          case 11: Scene_Render_Captured_TextureStripV(record, camX, camY, tex); break;
          default: {
            // Holds exactly six floats and is checked at once, because it is gone when this case
            // ends.
            Guarded out(6 * sizeof(float));
            Scene_Poke_Edge_Vectors(reinterpret_cast<float*>(out.body()), in.f32(), in.f32(), in.f32(), in.f32());
            check(out);
          } break;
        }
      } break;
      case 4: {
        VertexBuffer vb;
        const int n = in.range(-1, 9);
        // This rows is a scanline count and hides the shape-row vector of the same name. It has to
        // be known before the list can be allocated.
        const int64_t rows = vertex_buffer(vb, n);
        if (FilledSpanList* l = filled_list(rows)) CreateSpanCollision_Polygon(&vb, n, l);
      } break;
      case 5: {
        const int x1 = small(), y1 = small(), x2 = small(), y2 = small();
        // A line gets one entry more than a rectangle of the same height: y1 = 5 and y2 = 9 give 5
        // scanlines here and 6 entries, against 5 entries in case 7.
        if (FilledSpanList* l = filled_list(std::llabs(int64_t(y2) - y1) + 1)) CreateSpanCollision_Line(l, x1, y1, x2, y2);
      } break;
      case 6: {
        const int cx = small(), cy = small(), rx = in.range(-5, 60), ry = in.range(-5, 60);
        // A negative radius counts as 0. For ry = 60 the list has 121 entries, enough for the rows
        // from cy - 60 to cy + 60 inclusive.
        if (FilledSpanList* l = filled_list(2 * std::max(ry, 0))) CreateSpanCollision_Ellipse(l, cx, cy, rx, ry);
      } break;
      case 7: {
        const int x1 = small(), y1 = small(), x2 = small(), y2 = small();
        if (FilledSpanList* l = filled_list(std::llabs(int64_t(y2) - y1))) CreateSpanCollision_Rect(l, x1, y1, x2, y2);
      } break;
      case 8: {
        // The first six visits only add edges and later ones only test, so the collision call runs
        // with the full set of edges in place.
        if (edges < kEdges) {
          ++edges;
          crossings += h + 1;
          const float x1 = float(small()) + in.byte() / 256.0f, y1 = float(in.range(-4, h + 4)) + in.byte() / 256.0f;
          const float x2 = float(small()), y2 = float(in.range(-4, h + 4));
          Shape_BufferEdge(x1, y1, x2, y2, 0, h);
        } else {
          const int top = in.range(0, h), bottom = in.range(top, h), xMin = small();
          // Each edge was counted as h + 1 crossings, an upper bound, and a span needs two of
          // them. With h = 10 that is 66 / 2 + 1 = 34, and filled_list adds one more.
          if (FilledSpanList* l = filled_list(crossings / 2 + 1))
            CreateSpanCollision_ShapeSpanBuffer(l, xMin, top, in.range(xMin, 90), bottom, rows.data(), 0);
        }
      } break;
      case 9: {
        VertexBuffer vb;
        const int n = in.range(-1, 9);
        const int64_t rows = vertex_buffer(vb, n);
        // The same limit as in filled_list, repeated because the entry type differs. No test for a
        // negative count is needed, as the highest y is never below the lowest.
        if (rows > 4096) break;
        textured.emplace_back(sizeof(TexturedSpanList) + size_t(rows + 1) * sizeof(TexturedSpan));
        auto* l = reinterpret_cast<TexturedSpanList*>(textured.back().body());
        QRIX_SpanBufferCollisionPolygon(&vb, n, l, in.byte() & 1 ? int(0xF8F8F8F8u) : in.i32());
        if (in.byte() & 1) QRIX_DrawSpansEdges(l);
      } break;
      case 10:
        // The two picks are independent, so a list may also be compared with itself.
        if (textured.size() >= 2)
          QRIX_CompareTexturedSpans(reinterpret_cast<TexturedSpanList*>(textured[in.byte() % textured.size()].body()),
                                    reinterpret_cast<TexturedSpanList*>(textured[in.byte() % textured.size()].body()));
        break;
      default:
        if (!filled.empty() && !textured.empty())
          QRIX_CompareFilledToTexturedSpans(reinterpret_cast<FilledSpanList*>(filled[in.byte() % filled.size()].body()),
                                            reinterpret_cast<TexturedSpanList*>(textured[in.byte() % textured.size()].body()));
        break;
    }
    // Keeps memory bounded over the run. The guards have to be checked before the lists are
    // cleared, or damage to them would go unnoticed; later comparisons then wait for new lists.
    if (filled.size() + textured.size() > 16) {
      for (const Guarded& g : filled) check(g);
      for (const Guarded& g : textured) check(g);
      filled.clear(), textured.clear();
    }
  }
  for (const Guarded& g : filled) check(g);
  for (const Guarded& g : textured) check(g);
  // These blocks live for the whole run, so one check at the end covers the writers, the renderers
  // and the shape calls together.
  check(screen), check(texels), check(recordMem), check(nodes);
  TPD_Free(pipe);
  QRIX_FreeSurfaceDesc(tex);
  // The library outlives this call but rows and nodes do not, so it is given null pointers instead
  // of keeping addresses of freed memory.
  Shape_Set_Buffers(nullptr, nullptr);
  return 0;
}
