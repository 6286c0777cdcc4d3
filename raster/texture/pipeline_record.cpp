// TexelPipeline records: allocation, the effect list, the output effect and sprite draw modes.
#include <cstddef>
#include <cstdlib>
#include "core/state.h"
#include "kx_qrix.h"
#include "texture/texel_lines.h"

using qrix::texel::g_lines;
using qrix::texel::kMaxEffects;

static_assert(sizeof(TexelEffect) == 7 * 4, "seven words per effect");
static_assert(offsetof(TexelPipeline, maskFlag) == 0 && offsetof(TexelPipeline, filterFlag) == 4 &&
                  offsetof(TexelPipeline, maskCompression) == 8 && offsetof(TexelPipeline, effectCount) == 12,
              "words 1 to 4");
static_assert(offsetof(TexelPipeline, effects) == 16, "effects from word 5");
static_assert(offsetof(TexelPipeline, outputMode) == 228 * 4 && offsetof(TexelPipeline, outputColour) == 229 * 4 &&
                  offsetof(TexelPipeline, outputLevel) == 230 * 4 && offsetof(TexelPipeline, reserved) == 231 * 4 &&
                  offsetof(TexelPipeline, gouraud) == 232 * 4,
              "words 229 to 233");
static_assert(sizeof(TexelPipeline) == 233 * 4, "233 words");

namespace {

// Sprite draw-mode bits, in the order their effects are added.
enum : int {
  kSpriteMul = 0x40, kSpriteFill = 0x400, kSpriteBlend = 0x800, kSpriteAdd = 0x1000, kSpriteSub = 0x2000,
  kSpriteAnd = 0x10000, kSpriteOr = 0x20000, kSpriteReplace = 0x4000, kSpriteGouraudMul = 0x80,
  kSpriteGouraudHalf = 0x100, kSpriteGouraudAdd = 0x200
};

void add(TexelPipeline* r, int code, uint32_t* src, uint32_t* dst, int p1, int p2, int p3, int p4) {
  if (r->effectCount < 0 || r->effectCount >= kMaxEffects) return;
  r->effects[r->effectCount++] = TexelEffect{code, src, dst, p1, p2, p3, p4};
}

}  // namespace

// A new record with the defaults: copy output, mask compression on.
KXAPI TexelPipeline* KXCALL TPD_Alloc() noexcept {
  auto* r = static_cast<TexelPipeline*>(std::calloc(1, sizeof(TexelPipeline)));
  if (!r) return nullptr;
  if (!qrix::g_raster.texels.add(r)) {
    std::free(r);
    return nullptr;
  }
  r->maskCompression = 1;
  r->outputMode = 1;
  return r;
}

// Frees a record; null, and a record this library did not hand out or has freed, are left alone.
KXAPI int KXCALL TPD_Free(TexelPipeline* record) noexcept {
  if (qrix::g_raster.texels.remove(record)) std::free(record);
  return 0;
}

// Appends an effect entry while fewer than 32 are in use.
KXAPI int KXCALL TPD_AddTexelEffect(TexelPipeline* record, int code, uint32_t* src, uint32_t* dst, int p1, int p2,
                                    int p3, int p4) noexcept {
  if (record) add(record, code, src, dst, p1, p2, p3, p4);
  return 0;
}

// Mask compression on (1) or off (0).
KXAPI TexelPipeline* KXCALL TPD_SetMaskCompression(TexelPipeline* record, int flag) noexcept {
  if (record) record->maskCompression = flag & 1;
  return record;
}

KXAPI int KXCALL TPD_GetMaskCompression(TexelPipeline* record) noexcept {
  return record ? record->maskCompression : 0;
}

KXAPI int KXCALL TPD_GetGouruaudState(TexelPipeline* record) noexcept { return record ? record->gouraud : 0; }

// Output modes 1 to 5; a mode 2 blend at level 0 draws nothing and from 254 is a plain copy.
KXAPI int KXCALL TPD_SetOutputEffect(TexelPipeline* record, int mode, int colour, int level) noexcept {
  if (!record) return 0;
  int m = mode, c = colour, l = 0;
  if (mode == 2) {
    if (level == 0) m = 0, c = 0;
    else if (level >= 254) m = 1;
    else l = level;
  } else if (mode < 1 || mode > 5) {
    m = 0, c = 0;
  }
  record->outputMode = m;
  record->outputColour = c;
  record->outputLevel = l;
  return mode >= 1 && mode <= 5 ? 1 : 0;
}

// Mask and filter from the draw mode, then the effect list: tint, then one entry per set bit in
// a fixed order. The output effect is left as it is.
KXAPI int KXCALL TPD_UpdateSpriteDrawMode(TexelPipeline* r, int drawMode, int tint, int colour, int value) noexcept {
  if (!r) return 0;
  r->maskFlag = drawMode & 1;
  r->filterFlag = drawMode < 0 ? 1 : 0;
  r->gouraud = 0;
  r->effectCount = 0;
  for (TexelEffect& e : r->effects) e.code = 0;
  uint32_t* line = g_lines.texels;
  uint32_t* shade = g_lines.gouraud;
  if ((tint & 0xFFFFF) != 0xFFFFF) add(r, TX_MUL, line, line, tint, 0, 0, 0);
  if ((drawMode & 0x7FFFFFFE) == 0) return 1;
  auto plain = [&](int bit, int code, int p1, int p2 = 0, int p3 = 0) {
    if (drawMode & bit) add(r, code, line, line, p1, p2, p3, 0);
  };
  plain(kSpriteMul, TX_MUL, value);
  plain(kSpriteFill, TX_FILL, colour);
  if ((drawMode & kSpriteBlend) && value < 255) {
    if (value < 1) add(r, TX_FILL, line, line, colour, 0, 0, 0);
    else add(r, TX_BLEND, line, line, colour, value, 0, 0);
  }
  plain(kSpriteAdd, TX_ADD, colour);
  plain(kSpriteSub, TX_SUB, colour);
  plain(kSpriteAnd, TX_AND, colour);
  plain(kSpriteOr, TX_OR, colour);
  plain(kSpriteReplace, TX_REPLACE, colour, 0, value);
  auto shaded = [&](int bit, int code) {
    if (!(drawMode & bit)) return;
    add(r, code, shade, line, colour, 0, value, 0);
    r->gouraud = 1;
  };
  shaded(kSpriteGouraudMul, TX_GOURAUD_MUL);
  shaded(kSpriteGouraudHalf, TX_GOURAUD_HALF);
  shaded(kSpriteGouraudAdd, TX_GOURAUD_ADD);
  return 1;
}

// A new record set up for a sprite draw mode.
KXAPI TexelPipeline* KXCALL TPD_BuildSpriteDrawMode(int drawMode, int tint, int colour, int value) noexcept {
  TexelPipeline* r = TPD_Alloc();
  TPD_UpdateSpriteDrawMode(r, drawMode, tint, colour, value);
  return r;
}
