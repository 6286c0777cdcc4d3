// The reference host: start-up, the slice loop over VM_Execute, the host commands, shut-down.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "api.h"
#include "exports.h"
#include "input.h"
#include "kx_platform.h"
#include "numeric.h"
#include "program_file.h"
#include "stats.h"

namespace kx::host {

// A headless run without --frames ends after this many frames; sync paces a window to this rate.
constexpr int kHeadlessFrames = 1000;
constexpr int kDefaultFps = 60;

struct Options {
  std::string program;
  std::string screenshot;   // PNG of the screen at the end, when set
  std::string input;        // input file replayed by frame number, when set
  int frames = 0;           // end after this many presented frames; 0: not given
  int fps = kDefaultFps;    // pacing of sync in a window; 0: none
  int budget = 10000;       // cycle budget of each slice
  bool headless = false;
  bool trace = false;
  int stats = 0;            // a StatsMode
  bool no_jit = false;      // the interpreter without its compiled tier
};

// --stats: a table or JSON of where the time went, written at the end of a run; or only each
// frame's time, kept for a caller that reads Host::stats() (a benchmark: one clock read a frame).
enum StatsMode { STATS_OFF, STATS_TABLE, STATS_JSON, STATS_FRAMES };

// Exit statuses: 0 ended, 1 start-up failed, 2 program refused, 3 run-time fault.
enum { EXIT_ENDED = 0, EXIT_STARTUP = 1, EXIT_REFUSED = 2, EXIT_FAULT = 3 };

// The key-state table of KX_VM (KX_KeyStateTable), filled by DirectInput key code from the
// window's keyboard: entry k is two words, the first 0 while key k is held down and 1 while up.
struct Keyboard {
  static constexpr int kKeys = 256;
  int32_t* table = nullptr;  // null when the library has no table: then only `last` is kept
  int last = 0;              // code of the last key pressed, 0 before any
  void all_up() {
    if (table)
      for (int k = 0; k < kKeys; ++k) table[2 * k] = 1;
  }
  void set(int code, bool down) {
    if (uint32_t(code) >= uint32_t(kKeys) || !code) return;
    if (table) table[2 * code] = down ? 0 : 1;
    if (down) last = code;
  }
  bool down(int code) const { return table && uint32_t(code) < uint32_t(kKeys) && table[2 * code] == 0; }
};

class Window {
 public:
  virtual ~Window() = default;
  Keyboard* keyboard = nullptr;  // receives the window's key events when set
  Input* input = nullptr;        // receives the close button and the mouse when set
  // The SDL_Window* behind it, for the window stand-in to act on.
  virtual void* native() = 0;
  // Shows a frame of 0x00RRGGBB pixels; false once the run must end (Esc, or a close request
  // while one is unread).
  virtual bool present(const uint32_t* pixels, int width, int height) = 0;
  virtual bool closed() = 0;
  virtual void wait(int ms) = 0;
};
// A window when SDL2 was found at build time and a display is there; else null with the reason.
std::unique_ptr<Window> open_window(int width, int height, const std::string& title, std::string& why);

// The screen: DirectDraw objects and the type-8 bank that describes them to KX_VM.
struct Screen {
  IDirectDraw7* ddraw = nullptr;
  IDirect3DDevice7* d3d = nullptr;
  IDirectDrawSurface7* surface = nullptr;
  int bank = 0;
  int width = 0, height = 0, depth = 0, format = 0;
};

// Pixels of a locked buffer in one of the five formats as 0x00RRGGBB.
void to_rgb(const uint8_t* pixels, int32_t pitch, int format, int width, int height, std::vector<uint32_t>& out);
bool write_png(const std::string& path, const std::vector<uint32_t>& rgb, int width, int height, std::string& error);

class Host {
 public:
  explicit Host(Options options) : opt_(std::move(options)) {}
  ~Host();
  // Everything a user run does: prepare, execute, screenshot, shut down; the exit status.
  int run();
  // Loads, verifies and starts up; 0 when ready, else the exit status (the reason is printed).
  int prepare();
  // The slice loop from the first instruction until the program ends; the exit status.
  int execute() { return loop(); }
  // What --stats gathered in the run so far.
  const RunStats& stats() const { return stats_; }

 private:
  bool load(std::string& error);          // check the program against the libraries
  bool start(std::string& error);         // the start-up order, up to the program context
  bool check_requirements(std::string& error);
  bool open_screen(int width, int height, int depth, std::string& error);
  void close_screen();
  void shut_down();
  int loop();
  bool snapshot(std::vector<uint32_t>& rgb);
  bool present();
  bool timed_present();  // present, its time kept for --stats
  bool timing_parts() const { return opt_.stats == STATS_TABLE || opt_.stats == STATS_JSON; }
  void pace();
  int frame_limit() const;
  int fault(int32_t position, const std::string& what);
  int stopped(int32_t position);  // SIGINT or SIGTERM asked the run to end

  // An export's call site, resolved once before the run: where its operands lie, from the
  // command word, and how long it is.
  struct CallSite {
    const KxExport* row = nullptr;  // null: not a call of an export
    int32_t number = 0;             // the command's number, checked against the word at the site
    int32_t args = 0, nargs = 0;    // the first argument reference and how many
    int32_t result = 0;             // the result reference, 0 when the call keeps none
    int32_t length = 0;             // words of the whole command
    bool plain_ints = false;        // every argument an integer variable for an integer parameter
    // A call made for this site's shape (plain integers, a count up to 8, no float result), or
    // null for call_export's general one.
    void (*plain)(Host& host, int32_t pos, const CallSite& site) = nullptr;
    // Whether the command at pos is still this call (a poke may have changed the word).
    bool holds(const int32_t* code, int32_t pos) const { return row && code[pos] == number; }
  };
  template <int N> static void call_plain(Host& host, int32_t pos, const CallSite& site);
  static decltype(CallSite::plain) plain_call(int nargs);
  // Carries out the host command at `pos`; the position after it, or -1 to end (status in `exit_`).
  int32_t command(int32_t pos);
  void call_export(int32_t pos, const CallSite& site);
  void print_items(const int32_t* items, int count);
  int32_t text_command(int32_t pos);      // the font and text commands (text.cpp)
  int32_t show_picture(int32_t name, int32_t x, int32_t y);
  int32_t load_image(int32_t name);
  bool blit_picture(int bank, int surface, int x, int y);
  // A reference's value as an integer (truncated, as the interpreter converts) or as a float.
  int32_t I(const int32_t* ref) const {
    return ref[0] == VT_INT ? ctx_->intVars[ref[1]] : kx::float_to_int(ctx_->floatVars[ref[1]]);
  }
  float F(const int32_t* ref) const { return ref[0] == VT_INT ? float(ctx_->intVars[ref[1]]) : ctx_->floatVars[ref[1]]; }
  void store_int(const int32_t* ref, int32_t v) {
    if (ref[0] == VT_INT) ctx_->intVars[ref[1]] = v;
    else if (ref[0] == VT_FLOAT) ctx_->floatVars[ref[1]] = float(v);
  }
  void store_float(const int32_t* ref, float v) {
    if (ref[0] == VT_FLOAT) ctx_->floatVars[ref[1]] = v;
    else if (ref[0] == VT_INT) ctx_->intVars[ref[1]] = kx::float_to_int(v);
  }

  Options opt_;
  Exports exports_;
  Api api_;
  ProgramImage image_;
  std::vector<CallSite> call_at_;         // the export call at each position
  std::vector<const Instruction*> host_at_;  // the host command at each position
  ProgramContext* ctx_ = nullptr;
  bool memory_open_ = false;
  Screen screen_;
  std::unique_ptr<Window> window_;
  bool window_tried_ = false;
  int frames_ = 0;
  CrfFont* font_ = nullptr;               // the font TEXT uses
  int exit_ = EXIT_ENDED;
  bool stack_warned_ = false;
  Keyboard keys_;
  std::chrono::steady_clock::time_point next_frame_{};  // when a paced sync may present again
  // The window record (its bank, the window stand-in it names) and the mouse.
  int window_bank_ = 0;
  HWND hwnd_ = nullptr;
  Input input_;
  RunStats stats_;
  RunStats::clock::duration set_aside_{};  // presenting and pacing inside the current command
  bool open_window_record(std::string& error);
  void fill_mouse_fields(uint8_t* record);
  void close_window_record();
  void drop_window();  // the SDL window goes; the window stand-in falls back to its model
};

}  // namespace kx::host
