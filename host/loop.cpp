// The slice loop over VM_Execute and the host commands it hands off.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include "korvex.h"
#include "numeric.h"
#include "signals.h"

namespace kx::host {

int Host::fault(int32_t position, const std::string& what) {
  std::fflush(stdout);
  std::fprintf(stderr, "korvex: %s: word %d: %s\n", opt_.program.c_str(), position, what.c_str());
  exit_ = EXIT_FAULT;
  return -1;
}

int Host::stopped(int32_t position) {
  std::fflush(stdout);
  std::fprintf(stderr, "korvex: stopped by %s at word %d\n", run_site.stop == SIGINT ? "SIGINT" : "SIGTERM", position);
  return EXIT_ENDED;
}

// The fewest digits that read back as the same float: 0.1 prints as 0.1, not 0.100000001.
static void print_float(float f) {
  char buf[32];
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, double(f));
    if (std::strtof(buf, nullptr) == f || f != f) break;
  }
  std::fputs(buf, stdout);
}

void Host::print_items(const int32_t* items, int count) {
  bool last_number = false;
  for (int k = 0; k < count; ++k, items += 2) {
    const int32_t tag = items[0], index = items[1];
    if (tag == KX_ITEM_TEXT) {
      std::fputs(image_.strings[index].c_str(), stdout);
      last_number = false;
      continue;
    }
    if (tag == KX_ITEM_STRING) {
      const int32_t s = ctx_->intVars[index];
      const auto* chars = static_cast<const char*>(s ? api_.str_first_chr(s) : nullptr);
      if (chars) std::fwrite(chars, 1, size_t(std::max(0, api_.str_len(s))), stdout);
      last_number = false;
      continue;
    }
    if (last_number) std::fputc(' ', stdout);  // numbers side by side stay readable
    if (tag == VT_INT) std::printf("%d", ctx_->intVars[index]);
    else print_float(ctx_->floatVars[index]);
    last_number = true;
  }
}

bool Host::present() {
  if (!window_tried_ && !opt_.headless && screen_.surface) {
    window_tried_ = true;
    std::string why;
    window_ = open_window(screen_.width, screen_.height, "korvex " + opt_.program, why);
    if (window_) window_->keyboard = &keys_;
    if (window_) window_->input = &input_;
    if (window_ && hwnd_) KX_WindowAttachSDL(hwnd_, window_->native());
    if (!window_) {
      opt_.headless = true;
      if (opt_.trace) std::fprintf(stderr, "korvex: headless: %s\n", why.c_str());
    }
  }
  if (!window_) return !input_.ended();
  std::vector<uint32_t> rgb;
  if (snapshot(rgb) && !window_->present(rgb.data(), screen_.width, screen_.height)) return false;
  return !window_->closed();
}

// --frames, else the headless default; 0: until the window is closed.
int Host::frame_limit() const { return opt_.frames ? opt_.frames : opt_.headless ? kHeadlessFrames : 0; }

// A window's frames at --fps: sync waits for the frame's slot, and a run that fell behind
// starts afresh instead of hurrying to catch up. Headless runs are never paced.
void Host::pace() {
  if (!window_ || opt_.fps <= 0) return;
  using clock = std::chrono::steady_clock;
  const auto period = std::chrono::nanoseconds(1000000000LL / opt_.fps);
  const auto now = clock::now();
  if (next_frame_ < now - period) next_frame_ = now;
  while (!run_site.stop && clock::now() < next_frame_) std::this_thread::sleep_until(std::min(next_frame_, clock::now() + std::chrono::milliseconds(10)));
  next_frame_ += period;
}

// Blits a loaded picture (the last load's) onto a surface, locking the surface for the copy when
// it is not locked already. The bank's rows are a source buffer as they are: depth 32 as
// FMT_ARGB32, 24 as FMT_RGB24, 15 as FMT_555.
bool Host::blit_picture(int bank, int surface, int x, int y) {
  const int width = api_.image_query(0), height = api_.image_query(1), depth = api_.image_query(2);
  const auto* picture = static_cast<const uint8_t*>(api_.bank_ptr(bank));
  const auto* lock = static_cast<const LockBuffer*>(surface ? api_.lock_buffer(surface) : nullptr);
  const auto* clip = static_cast<const Viewport*>(surface ? api_.viewport(surface) : nullptr);
  if (!picture || !lock || !clip) return false;
  const bool was_locked = lock->locked != 0;
  if (!was_locked && !api_.lock_surface(surface)) return false;
  bool drawn = false;
  const int format = depth == 32 ? FMT_ARGB32 : depth == 24 ? FMT_RGB24 : depth == 15 ? FMT_555 : 0;
  if (lock->pixels && format) {
    api_.set_buffer(lock->pixels, lock->pitch, lock->format);
    api_.set_viewport(clip->x1, clip->y1, clip->x2, clip->y2);
    api_.set_source(const_cast<uint8_t*>(picture), width * (depth == 32 ? 4 : depth == 24 ? 3 : 2), format);
    api_.blit(0, 0, width, height, x, y, 0, 0);
    drawn = true;
  }
  if (!was_locked) api_.unlock_surface(surface);
  return drawn;
}

// Loads a picture file and blits it onto the current surface; the picture's bank is freed after.
int32_t Host::show_picture(int32_t name, int32_t x, int32_t y) {
  const int bank = api_.image_load(name);
  if (!bank) return 0;
  const bool drawn = blit_picture(bank, api_.current_surface(), x, y);
  api_.free_bank(bank);
  return drawn ? 1 : 0;
}

// Loads a picture file into a new FX image of the picture's size in the screen's format; the
// picture's bank is freed after, and an image that could not be filled is deleted.
int32_t Host::load_image(int32_t name) {
  if (!screen_.bank) return 0;
  const int bank = api_.image_load(name);
  if (!bank) return 0;
  const int image = api_.image_create(screen_.bank, api_.image_query(0), api_.image_query(1), screen_.depth, KX_IMAGE_FX);
  const bool filled = image && blit_picture(bank, image, 0, 0);
  api_.free_bank(bank);
  if (image && !filled) api_.image_delete(image);
  return filled ? image : 0;
}

int32_t Host::command(int32_t pos) {
  const int32_t* code = ctx_->code;
  const int32_t* at = code + pos + 1;
  at_site(pos, host_at_[pos] ? host_at_[pos]->name : "a hand-off");
  if (opt_.trace) {
    const Instruction* ins = find_instruction(code[pos]);
    std::fprintf(stderr, "korvex: word %d: hand-off %s\n", pos, ins ? ins->name : "?");
  }
  // Most hand-offs of a game are calls of exports: those first, without the switch.
  const CallSite& site = call_at_[pos];
  if (site.holds(code, pos)) {
    call_export(pos, site);  // the general call: it traces
    return pos + site.length;
  }
  switch (code[pos]) {
    case CMD_END:
      exit_ = EXIT_ENDED;
      return -1;
    case CMD_SCREEN: {
      std::string error;
      if (!open_screen(I(at), I(at + 2), I(at + 4), error)) return fault(pos, error);
      return pos + cmd::words_SCREEN;
    }
    case CMD_SYNC:
      ++frames_;
      if (!timed_present() || (frame_limit() && frames_ >= frame_limit())) {
        exit_ = EXIT_ENDED;
        return -1;
      }
      input_.replay(frames_);  // what the input file recorded for the frame that starts now
      if (input_.ended()) {
        exit_ = EXIT_ENDED;
        return -1;
      }
      if (timing_parts()) {
        const auto begun = RunStats::clock::now();
        pace();
        set_aside_ += RunStats::clock::now() - begun;  // waiting is nobody's work
      } else {
        pace();
      }
      return pos + cmd::words_SYNC;
    case CMD_SCREEN_BANK:
      store_int(at, screen_.bank);
      return pos + cmd::words_SCREEN_BANK;
    case CMD_WINDOW_BANK:
      store_int(at, window_bank_);
      return pos + cmd::words_WINDOW_BANK;
    case CMD_KEYDOWN:
      store_int(at, keys_.down(I(at + 2)) ? 1 : 0);
      return pos + cmd::words_KEYDOWN;
    case CMD_LASTKEY:
      store_int(at, keys_.last);
      return pos + cmd::words_LASTKEY;
    case CMD_WAIT:
      // In short steps, so SIGINT or SIGTERM ends a long wait promptly.
      for (int ms = window_ ? I(at) : 0; ms > 0 && !run_site.stop; ms -= 10) window_->wait(std::min(ms, 10));
      return pos + cmd::words_WAIT;
    case CMD_PRINT:
    case CMD_WRITE:
      print_items(at + 1, std::max(0, at[0]));
      if (code[pos] == CMD_PRINT) std::fputc('\n', stdout);
      return pos + cmd::words_PRINT + 2 * std::max(0, at[0]);  // two words per item
    case CMD_FRAME:
      store_int(at, frames_);
      return pos + cmd::words_FRAME;
    case CMD_SHOWPICTURE:
      store_int(at, show_picture(I(at + 2), I(at + 4), I(at + 6)));
      return pos + cmd::words_SHOWPICTURE;
    case CMD_LOADIMAGE:
      store_int(at, load_image(I(at + 2)));
      return pos + cmd::words_LOADIMAGE;
    case CMD_FONTLOAD:
    case CMD_FONT:
    case CMD_FONTFREE:
    case CMD_FONTMODE:
    case CMD_DRAWTEXT:
    case CMD_TEXTWIDTH:
    case CMD_TEXTHEIGHT:
      return text_command(pos);
    default:
      break;
  }
  const Instruction* op = find_instruction(code[pos]);
  if (op && !op->host)  // the interpreter gives its own back only when it cannot carry it out
    return fault(pos, std::string("the interpreter handed back ") + op->name +
                          " (for example a return with no address on the stack)");
  return fault(pos, "instruction " + std::to_string(code[pos]) + " handed off, and the host does not carry it out");
}

bool Host::timed_present() {
  if (!timing_parts()) return present();
  const auto begun = RunStats::clock::now();
  const bool going = present();
  const auto spent = RunStats::clock::now() - begun;
  stats_.present(spent);
  set_aside_ += spent;
  return going;
}

int Host::loop() {
  int32_t pos = 0;
  stats_.start();
  const bool parts = timing_parts();  // a clock read around every slice and command
  const bool plain = !parts && !opt_.trace;
  const int32_t last = int32_t(image_.code.size());  // the END word korvex put after the image
  for (;;) {
    at_site(pos, "the interpreter, in the slice from this word");
    RunStats::clock::time_point begun{};
    if (parts) begun = RunStats::clock::now();
    const int32_t next = api_.execute(ctx_, pos, opt_.budget);
    if (parts) stats_.interpreter(RunStats::clock::now() - begun);
    const bool handoff = ctx_->lastExecutionState == XS_HANDOFF;
    if (opt_.trace)
      std::fprintf(stderr, "korvex: slice from %d to %d, %d cycles, %s\n", pos, next, ctx_->executedCycles,
                   handoff ? "hand-off" : "budget spent");
    if (!stack_warned_ && ctx_->stackCount >= ctx_->stackMax) {
      // The interpreter drops pushes onto a full stack without a word; say so once.
      stack_warned_ = true;
      std::fprintf(stderr, "korvex: warning: the stack (%d entries) filled in the slice from word %d to word %d; "
                   "further pushes are dropped\n", ctx_->stackMax, pos, next);
    }
    if (run_site.stop) return stopped(next);
    if (next < 0 || next > last) return fault(next, "the program left its image");
    pos = next;
    if (!handoff) {
      if ((window_ && window_->closed()) || input_.ended()) return EXIT_ENDED;
      continue;
    }
    // Calls of exports, most of a game's hand-offs, go straight from here when nothing watches.
    const CallSite& site = call_at_[pos];
    if (plain && site.holds(ctx_->code, pos)) {
      if (site.plain) site.plain(*this, pos, site);
      else call_export(pos, site);
      if (run_site.stop) return stopped(pos);
      pos += site.length;
      continue;
    }
    const int32_t at = pos;
    const int frames_before = frames_;
    if (parts) begun = RunStats::clock::now(), set_aside_ = {};
    pos = command(pos);
    if (parts) {
      const Instruction* ins = host_at_[at] ? host_at_[at] : find_instruction(ctx_->code[at]);
      stats_.command(ins ? ins->name : "?", RunStats::clock::now() - begun - set_aside_);
    }
    if (opt_.stats && frames_ != frames_before) stats_.frame_done();
    if (pos < 0) return exit_;
    if (run_site.stop) return stopped(at);
  }
}

}  // namespace kx::host
