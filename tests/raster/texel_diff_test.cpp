// Differential test of the texel pipeline: random textures, records and spans through every
// sampler, effect, output mode, destination format and flag case, against the per-texel model,
// byte for byte over the whole destination including guard bytes.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>
#include <random>
#include <vector>
#include "core/state.h"
#include "core/writers.h"
#include "kx_qrix.h"
#include "texel_reference.h"
#include "texture/span_pipeline.h"

namespace {

using qrix::g_raster;
using qrix::SpanRecord;

constexpr int kGuard = 16;

// A kernel level at random: the plain loops, SSE2, or AVX2 where the CPU has it; the writers'
// row runs (output modes) also at AVX-512 where the CPU has that.
const char* random_level(std::mt19937& rng) {
  static const char* const names[] = {"plain", "sse2", "avx2", "avx512"};
  const int levels = qrix::cpu_has_avx512bw() ? 4 : qrix::cpu_has_avx2() ? 3 : 2;
  const int level = int(rng() % levels);
  qrix::set_kernel_level(qrix::KernelLevel(level));
  return names[level];
}

void restore_level() { qrix::set_kernel_level(qrix::best_kernel_level()); }

struct RandomTexture {
  std::vector<uint8_t> mem;
  SurfaceDesc desc{};
};

// A texture in format f with about a third of its texels of the mask colour (XRGB32 ones with
// any top byte), a padded or power-of-two pitch.
RandomTexture random_texture(std::mt19937& rng, int f, int w, int h) {
  RandomTexture t;
  const int bpp = texref::bpp_of(f);
  int pitch = w * bpp + int(rng() % 3) * 4;
  if (rng() % 64 == 0) {
    pitch = 32768 + 4 * int(rng() % 4);  // rows too far apart for 16-bit offsets
  } else if (rng() % 3 == 0) {
    pitch = 1;
    while (pitch < w * bpp) pitch <<= 1;
  }
  t.mem.resize(size_t(pitch) * h);
  for (auto& b : t.mem) b = uint8_t(rng());
  const uint32_t mask = rng() % 4 == 0 ? 0 : uint32_t(rng());
  const uint32_t maskNative = texref::rgb_for_buffer(f, mask);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (rng() % 3 == 0) {
        uint32_t v = maskNative;
        if (f == FMT_XRGB32) v = (mask & 0xFFFFFF) | (rng() << 24);
        texref::store(f, t.mem.data() + size_t(y) * pitch + size_t(x) * bpp, v);
      }
  t.desc.type = f;
  t.desc.pixels = t.mem.data();
  t.desc.pitch = pitch;
  for (int k = 0; k <= 23; ++k)
    if ((1 << k) == pitch) t.desc.pitchShift = k;
  t.desc.width = w;
  t.desc.height = h;
  t.desc.maskColour = int32_t(mask);
  return t;
}

// ARGB32 texels with alpha near the thresholds now and then.
void sprinkle_alpha(std::mt19937& rng, RandomTexture& t) {
  if (t.desc.type != FMT_ARGB32) return;
  static const uint8_t alphas[] = {0, 1, 7, 8, 15, 16, 128, 231, 232, 239, 240, 252, 253, 254, 255};
  for (size_t i = 3; i < t.mem.size(); i += 4)
    if (rng() % 2) t.mem[i] = alphas[rng() % sizeof alphas];
}

// What a case fixes; the rest of the record is random.
struct Combo {
  int texture, dest, mode, filter, mask, compression, mmx;
};

void random_record(std::mt19937& rng, TexelPipeline& r, const Combo& c) {
  r = TexelPipeline{};
  r.maskCompression = 1;
  r.outputMode = 1;
  if (rng() % 4 == 0) {
    // Through the sprite draw-mode builder (its effects name the library's line buffers).
    int bits = 0;
    for (int b : {0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x10000, 0x20000})
      if (rng() % 5 == 0) bits |= b;
    TPD_UpdateSpriteDrawMode(&r, bits | int(rng() % 2) | (rng() % 2 ? INT32_MIN : 0),
                             rng() % 2 ? 0xFFFFFF : int(rng()), int(rng()), int(rng() % 300));
  } else {
    r.maskFlag = int(rng() % 2);
    r.filterFlag = int(rng() % 2);
    r.gouraud = int(rng() % 2);
    static const int codes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 99};
    const int n = int(rng() % 5);
    for (int i = 0; i < n; ++i) {
      int code = codes[rng() % (sizeof codes / sizeof codes[0])];
      if (!r.gouraud && code >= 5 && code <= 7) code = 1;  // the Gouraud line is only made when asked for
      const int p1 = int(rng()), p3 = rng() % 2 ? int(rng()) : p1;
      TPD_AddTexelEffect(&r, code, nullptr, nullptr, p1, int(rng()), p3, 0);
    }
  }
  r.maskFlag = c.mask;
  r.filterFlag = c.filter;
  r.maskCompression = c.compression;
  TPD_SetOutputEffect(&r, c.mode, int(rng()), c.mode == 2 ? 1 + int(rng() % 253) : 0);
}

// Spans inside the texture: both ends of each walk lie in it.
std::vector<SpanRecord> random_spans(std::mt19937& rng, const SurfaceDesc& t, int W, int H, int maxW) {
  std::vector<SpanRecord> spans(size_t(1 + rng() % 6));
  for (auto& s : spans) {
    const int w = int(rng() % maxW) + (rng() % 8 == 0 ? -1 : 1);
    s.y = int(rng() % H);
    s.xLeft = w > 0 ? int(rng() % (W - w + 1)) : int(rng() % W);
    s.xRight = s.xLeft + w;
    auto coord = [&](int size) { return int32_t(rng() % (uint32_t(size) << 16)); };
    const int32_t u0 = coord(t.width), v0 = coord(t.height), u1 = coord(t.width), v1 = coord(t.height);
    const int d = w > 1 ? w - 1 : 1;
    s.uLeft = u0, s.vLeft = v0, s.uStep = (u1 - u0) / d, s.vStep = (v1 - v0) / d;
    if (rng() % 4 == 0) s.vStep = 0;
    if (rng() % 3 == 0 && w > 0) {
      // An unscaled row, as textures are drawn: one texel per pixel along a texture row.
      s.xRight = s.xLeft + std::min(w, t.width);
      s.uLeft = int32_t(rng() % (uint32_t(t.width - (s.xRight - s.xLeft) + 1) << 16));
      s.uStep = 65536, s.vStep = 0;
    }
    s.colourLeft = int32_t(rng() & 0xFFFFFF);
    s.colourRight = int32_t(rng() & 0xFFFFFF);
  }
  return spans;
}

struct Canvas {
  int W, H, format, pitch;
  std::vector<uint8_t> mem;
  Canvas(std::mt19937& rng, int w, int h, int f)
      : W(w), H(h), format(f), pitch((w + 2 * kGuard) * texref::bpp_of(f)), mem(size_t(pitch) * (h + 2 * kGuard)) {
    for (auto& b : mem) b = uint8_t(rng());
  }
  uint8_t* origin() { return mem.data() + size_t(kGuard) * pitch + size_t(kGuard) * texref::bpp_of(format); }
};

// One random case of the combination; false (with a failure) when the pipeline and the model
// disagree. changed counts cases that altered the destination.
bool run_case(std::mt19937& rng, const Combo& c, int W, int H, int maxW, int maxTex, int& changed) {
  static uint32_t refTexels[16384], refGouraud[16384];
  RandomTexture tex = random_texture(rng, c.texture, 1 + int(rng() % maxTex), 1 + int(rng() % maxTex));
  sprinkle_alpha(rng, tex);
  TexelPipeline rec;
  random_record(rng, rec, c);
  const std::vector<SpanRecord> spans = random_spans(rng, tex.desc, W, H, maxW);
  Canvas got(rng, W, H, c.dest);
  const Canvas before = got;
  Canvas want = got;
  const char* const level = random_level(rng);
  g_raster.mmx = c.mmx;
  texref::Texture rt{c.texture, tex.desc.width, tex.desc.height, tex.desc.pitch, tex.desc.pitchShift,
                     tex.mem.data(), uint32_t(tex.desc.maskColour), false};
  texref::draw({want.origin(), want.pitch, c.dest}, rt, spans.data(), int(spans.size()), rec, c.mmx, refTexels,
               refGouraud);
  qrix::Buffer dst{got.origin(), got.pitch, c.dest};
  qrix::texel::draw_textured_spans(dst, &tex.desc, spans.data(), int(spans.size()), &rec);
  // Without effects the copy and alpha paths go straight from the texture; a skipped effect
  // code sends the same record through the line buffers, which must give the same bytes.
  if (rec.effects[0].code == 0) {
    TexelPipeline general = rec;
    TPD_AddTexelEffect(&general, 8, nullptr, nullptr, 0, 0, 0, 0);
    Canvas viaLines = before;
    qrix::texel::draw_textured_spans({viaLines.origin(), viaLines.pitch, c.dest}, &tex.desc, spans.data(),
                                     int(spans.size()), &general);
    if (viaLines.mem != got.mem) {
      ADD_FAILURE() << "the direct path and the line buffers disagree: texture " << c.texture << ", destination "
                    << c.dest << ", mask " << rec.maskFlag << " compression " << rec.maskCompression << " mode "
                    << rec.outputMode << " level " << level;
      return false;
    }
  }
  restore_level();
  g_raster.mmx = 0;
  changed += got.mem != before.mem;
  if (got.mem == want.mem) return true;
  size_t at = 0;
  while (got.mem[at] == want.mem[at]) ++at;
  ADD_FAILURE() << "texture " << c.texture << " " << tex.desc.width << "x" << tex.desc.height << " maskColour "
                << std::hex << tex.desc.maskColour << std::dec << ", destination " << c.dest << ", mask "
                << rec.maskFlag << " filter " << rec.filterFlag << " compression " << rec.maskCompression
                << " mode " << rec.outputMode << " level " << rec.outputLevel << " gouraud " << rec.gouraud
                << " first effect " << rec.effects[0].code << " level " << level << " mmx " << c.mmx << ": byte "
                << at << " of " << got.mem.size() << " is " << int(got.mem[at]) << " not " << int(want.mem[at]);
  return false;
}

// Every texture format x destination format x output mode x sampler x mask flag x compression.
template <class F> void for_each_combo(F f) {
  for (int t = 1; t <= 5; ++t)
    for (int d = 1; d <= 5; ++d)
      for (int m = 1; m <= 5; ++m)
        for (int filter = 0; filter < 3; ++filter)
          for (int mask = 0; mask < 2; ++mask)
            for (int comp = 0; comp < 2; ++comp)
              if (!f(Combo{t, d, m, filter > 0, mask, comp, filter == 2})) return;
}

TEST(TexelPipelineDiff, RandomSpansMatchThePerTexelModel) {
  QRIX_Init_Lib();
  std::mt19937 rng(20261224);
  int cases = 0, changed = 0;
  for_each_combo([&](const Combo& c) {
    for (int i = 0; i < 3; ++i, ++cases)
      if (!run_case(rng, c, 64, 24, 64, 24, changed)) return false;
    return true;
  });
  EXPECT_GT(changed, cases * 3 / 4);
}

// Viewports wider than 4096 pixels: a span is drawn in pieces that carry on from each other.
TEST(TexelPipelineDiff, SpansWiderThanTheLineBuffersDrawInPiecesWithTheSamePixels) {
  QRIX_Init_Lib();
  std::mt19937 rng(77);
  int changed = 0;
  for (const Combo c : {Combo{1, 4, 1, 0, 0, 1, 0}, Combo{5, 1, 2, 1, 1, 1, 0}, Combo{4, 3, 3, 1, 0, 0, 1},
                        Combo{3, 5, 4, 0, 1, 1, 0}, Combo{2, 2, 5, 0, 0, 1, 0}, Combo{5, 4, 1, 0, 1, 1, 0}})
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(run_case(rng, c, 9000, 2, 9000, 8, changed));
  EXPECT_GT(changed, 12);
}

// QRIX_DrawTexture's whole-block path: every texture and destination format, mask and
// compression case, copy and per-texel alpha records without effects, against one span a row
// through the span driver and through the line buffers. A 32-bit texture with a pitch shift
// now and then carries a smaller pitch, so only rows one shift apart give the same bytes.
TEST(TexelPipelineDiff, WholeTextureBlocksMatchOneSpanARow) {
  QRIX_Init_Lib();
  std::mt19937 rng(1225);
  int cases = 0, changed = 0;
  for (int t = 1; t <= 5; ++t)
    for (int d = 1; d <= 5; ++d)
      for (int mask = 0; mask < 2; ++mask)
        for (int comp = 0; comp < 2; ++comp)
          for (int i = 0; i < 6; ++i, ++cases) {
            RandomTexture tex = random_texture(rng, t, 1 + int(rng() % 40), 1 + int(rng() % 20));
            sprinkle_alpha(rng, tex);
            if (tex.desc.pitchShift && rng() % 2) tex.desc.pitch = tex.desc.width * texref::bpp_of(t);
            TexelPipeline rec{};
            TPD_SetOutputEffect(&rec, 1, 0, 0);
            rec.maskFlag = mask;
            rec.maskCompression = comp;
            const int w = 1 + int(rng() % tex.desc.width), h = 1 + int(rng() % tex.desc.height);
            const int u0 = int(rng() % unsigned(tex.desc.width - w + 1)), v0 = int(rng() % unsigned(tex.desc.height - h + 1));
            const int x = int(rng() % unsigned(48 - w + 1)), y = int(rng() % unsigned(24 - h + 1));
            std::vector<SpanRecord> spans(static_cast<size_t>(h));
            for (int r = 0; r < h; ++r) {
              spans[size_t(r)] = SpanRecord{};
              spans[size_t(r)].y = y + r;
              spans[size_t(r)].xLeft = x;
              spans[size_t(r)].xRight = x + w;
              spans[size_t(r)].uLeft = u0 << 16;
              spans[size_t(r)].vLeft = (v0 + r) << 16;
              spans[size_t(r)].uStep = 65536;
            }
            TexelPipeline general = rec;
            TPD_AddTexelEffect(&general, 8, nullptr, nullptr, 0, 0, 0, 0);
            const char* const level = random_level(rng);
            Canvas block(rng, 48, 24, d);
            const Canvas before = block;
            Canvas rows = block, viaLines = block;
            qrix::texel::draw_texture_block({block.origin(), block.pitch, d}, &tex.desc, x, y, w, h, u0, v0, &rec);
            qrix::texel::draw_textured_spans({rows.origin(), rows.pitch, d}, &tex.desc, spans.data(), h, &rec);
            qrix::texel::draw_textured_spans({viaLines.origin(), viaLines.pitch, d}, &tex.desc, spans.data(), h,
                                             &general);
            restore_level();
            changed += block.mem != before.mem;
            ASSERT_TRUE(block.mem == rows.mem && block.mem == viaLines.mem)
                << "texture " << t << " " << tex.desc.width << "x" << tex.desc.height << " pitch " << tex.desc.pitch
                << " shift " << tex.desc.pitchShift << ", destination " << d << ", mask " << mask << " compression "
                << comp << ", block " << w << "x" << h << " from (" << u0 << ", " << v0 << ") level " << level
                << (block.mem == rows.mem ? ": spans agree, line buffers differ" : ": spans differ");
          }
  EXPECT_GT(changed, cases * 3 / 4);
}

// Walks across rows that reach the texture's last texel, whose bytes end where an unreadable
// page begins: no kernel level reads past it (a fault would end the test), and every level
// gives the plain loops' bytes. Gathers of 16-bit texels read a word each, so this is the
// case they must leave to narrower loads.
TEST(TexelPipelineDiff, WalksToTheLastTexelReadNothingPastTheTexture) {
  QRIX_Init_Lib();
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  uint8_t* mem = static_cast<uint8_t*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(mem, MAP_FAILED);
  ASSERT_EQ(mprotect(mem + page, page, PROT_NONE), 0);
  std::mt19937 rng(31);
  const int levels = qrix::cpu_has_avx2() ? 3 : 2;
  for (int f : {FMT_565, FMT_555, FMT_XRGB32})
    for (int mask = 0; mask < 2; ++mask) {
      const int bpp = texref::bpp_of(f), w = 40, h = 20;
      uint8_t* pixels = mem + page - size_t(w) * bpp * h;
      for (int i = 0; i < w * bpp * h; ++i) pixels[i] = uint8_t(rng());
      SurfaceDesc tex{};
      tex.type = f, tex.pixels = pixels, tex.pitch = w * bpp, tex.width = w, tex.height = h;
      tex.maskColour = 0xFF00FF;  // every fifth texel of the mask colour
      for (int i = 0; i < w * h; i += 5) texref::store(f, pixels + i * bpp, texref::rgb_for_buffer(f, 0xFF00FF));
      // Spans from anywhere to the last texel and back, long enough for whole groups and tails.
      std::vector<SpanRecord> spans;
      const int32_t ue = ((w - 1) << 16) + 0x8000, ve = ((h - 1) << 16) + 0x8000;
      for (int n : {5, 17, 23, 40, 61}) {
        const int32_t u0 = int32_t(rng() % (uint32_t(w) << 16)), v0 = int32_t(rng() % (uint32_t(h) << 16));
        SpanRecord a{};
        a.y = int(spans.size());
        a.xRight = n;
        a.uLeft = u0, a.vLeft = v0, a.uStep = (ue - u0) / (n - 1), a.vStep = (ve - v0) / (n - 1);
        spans.push_back(a);
        SpanRecord b = a;
        b.y = int(spans.size());
        b.uLeft = ue, b.vLeft = ve, b.uStep = (u0 - ue) / (n - 1), b.vStep = (v0 - ve) / (n - 1);
        spans.push_back(b);
      }
      TexelPipeline rec{};
      TPD_SetOutputEffect(&rec, 1, 0, 0);
      rec.maskFlag = mask;
      rec.maskCompression = 1;
      std::vector<std::vector<uint8_t>> out;
      for (int level = 0; level < levels; ++level) {
        qrix::set_kernel_level(qrix::KernelLevel(level));
        std::vector<uint8_t> canvas(size_t(64) * bpp * spans.size(), 0x5A);
        qrix::texel::draw_textured_spans({canvas.data(), 64 * bpp, f}, &tex, spans.data(), int(spans.size()), &rec,
                                         true);
        out.push_back(canvas);
      }
      restore_level();
      for (int level = 1; level < levels; ++level)
        EXPECT_TRUE(out[size_t(level)] == out[0]) << "format " << f << " mask " << mask << " level " << level;
    }
  munmap(mem, 2 * page);
}

}  // namespace
