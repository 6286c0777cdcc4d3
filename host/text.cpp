// The host's font and text commands: fonts by file name, the current font, and text drawn and
// measured on the current surface.
#include <unistd.h>
#include <climits>
#include <cstring>
#include <string>
#include "korvex.h"

namespace kx::host {
namespace {

// The folder korvex runs from, with a trailing '/': the build leaves the default font there.
std::string own_folder() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  // readlink adds no terminator, so the length has to come from n.
  std::string path(buf, size_t(n));
  return path.substr(0, path.rfind('/') + 1);
}

}  // namespace

// Carries out the font or text instruction at pos and returns the position of the next one, or
// what fault returns for any other code. Each operand takes two words, so operand k, counted from
// 0, is at at + 2 * k.
int32_t Host::text_command(int32_t pos) {
  const int32_t* code = ctx_->code;
  const int32_t* at = code + pos + 1;
  const Instruction* ins = host_at_[pos];
  // One word for the opcode and two per operand: four operands put the next instruction at pos +
  // 9.
  const int32_t next = pos + 1 + 2 * int32_t(std::strlen(ins->operands));
  // A string operand: its characters and length (the empty string for 0).
  auto text = [&](const int32_t* ref, int* length) {
    const int s = I(ref);
    const char* chars = s ? static_cast<const char*>(api_.str_first_chr(s)) : nullptr;
    *length = chars ? api_.str_len(s) : 0;
    return chars ? chars : "";
  };
  switch (code[pos]) {
    case CMD_FONTLOAD: {
      int length = 0;
      const std::string name = text(at + 2, &length);
      CrfFont* font = api_.font_load(I(at + 2));
      // Only a bare file name gets a second try in korvex's own folder; a name with a '/' is taken
      // as given.
      if (!font && name.find('/') == std::string::npos && !name.empty()) {
        const int beside = api_.new_str_from_ptr((own_folder() + name).c_str());
        font = api_.font_load(beside);
        api_.free_bank(beside);
      }
      // The program holds the font as a 32-bit integer, 0 after a failed load. Reading it back
      // goes through uint32_t so that a set top bit is not sign-extended.
      store_int(at, int32_t(reinterpret_cast<uintptr_t>(font)));
      return next;
    }
    case CMD_FONT:
      font_ = reinterpret_cast<CrfFont*>(uintptr_t(uint32_t(I(at))));
      return next;
    case CMD_FONTFREE: {
      CrfFont* font = reinterpret_cast<CrfFont*>(uintptr_t(uint32_t(I(at))));
      // Forgetting the current font here keeps later text commands from using a freed one.
      if (font == font_) font_ = nullptr;
      api_.font_free(font);
      return next;
    }
    case CMD_FONTMODE:
      api_.font_mode(reinterpret_cast<CrfFont*>(uintptr_t(uint32_t(I(at)))), I(at + 2));
      return next;
    case CMD_DRAWTEXT: {
      int length = 0;
      const char* chars = text(at + 4, &length);
      const int surface = api_.current_surface();
      LockBuffer* lb = surface ? api_.lock_buffer(surface) : nullptr;
      if (!font_ || !lb || length < 1) return next;
      // A surface the program has already locked stays locked afterwards; only a lock taken here
      // is released.
      const bool was_locked = lb->locked != 0;
      if (!was_locked && !api_.lock_surface(surface)) return next;
      if (const Viewport* vp = api_.viewport(surface)) {
        api_.set_buffer(lb->pixels, lb->pitch, lb->format);
        api_.set_viewport(vp->x1, vp->y1, vp->x2, vp->y2);
        api_.text_draw(font_, chars, length, I(at), I(at + 2), I(at + 6));
      }
      if (!was_locked) api_.unlock_surface(surface);
      return next;
    }
    case CMD_TEXTWIDTH:
    case CMD_TEXTHEIGHT: {
      int length = 0;
      const char* chars = text(at + 2, &length);
      int32_t v = 0;
      // Empty text has width 0 but still gets a height from the font; without a current font both
      // are 0.
      if (font_ && length > 0)
        v = code[pos] == CMD_TEXTWIDTH ? api_.text_width(font_, chars, length) : api_.text_height(font_, chars, length, 1);
      else if (font_ && code[pos] == CMD_TEXTHEIGHT)
        v = api_.text_height(font_, chars, 0, 1);
      store_int(at, v);
      return next;
    }
    default:
      return fault(pos, "not a text command");
  }
}

}  // namespace kx::host
