// korvex start-up and shut-down: libraries, memory manager, rasteriser, screen, program context.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "korvex.h"
#include "signals.h"

namespace kx::host {
namespace {

constexpr int kBankTableSize = 1024;
// One bank holds the screen fields and the mouse fields together, so its size is that of the
// combined record.
constexpr int kScreenRecordBytes = int(sizeof(ScreenMouseRecord));

// Screen record fields, byte offsets the libraries read.
enum {
  // SR_VIEWPORT starts four 32-bit words, bytes 16 to 31. open_screen writes the width at +8 and
  // the height at +12 and leaves the first two words zero.
  SR_WIDTH = 4, SR_HEIGHT = 8, SR_DEPTH = 12, SR_VIEWPORT = 16, SR_LOCKED = 32, SR_PIXELS = 36,
  SR_PITCH = 40, SR_FORMAT = 44, SR_FLAGS = 64, SR_TYPE = 68, SR_DDRAW = 72, SR_SURFACE = 80, SR_D3D = 92
};

void put(uint8_t* record, int offset, int32_t v) { std::memcpy(record + offset, &v, 4); }
// A record slot is four bytes, so this keeps a whole pointer only where pointers are 32 bits wide;
// snapshot reads the pixel address back the same way.
void put_ptr(uint8_t* record, int offset, const void* p) { put(record, offset, int32_t(reinterpret_cast<uintptr_t>(p))); }

// Zero marks a depth with no format, which open_screen refuses.
int format_of_depth(int depth) { return depth == 16 ? 1 : depth == 24 ? 3 : depth == 32 ? 4 : 0; }

}  // namespace

// Covers the paths where run() returns early from a failed prepare(). After a complete run it is a
// second call, and the cleared ctx_, memory_open_ and screen pointers keep those from being
// released twice.
Host::~Host() { shut_down(); }

// The exports the program names, and what its instructions need of the libraries.
bool Host::load(std::string& error) {
  // The verification here includes the export names, which prepare() could not check before the
  // catalogue was loaded. It must come first, since check_requirements decodes without testing for
  // failure.
  const ExportQuery query = exports_.query();
  return verify_program(image_, &query, error) && check_requirements(error);
}

// What the program's instructions need beyond the interpreter, checked before anything runs;
// also resolves each call site's export once, so a hand-off never searches the catalogue.
bool Host::check_requirements(std::string& error) {
  // Both tables are indexed by word position, with one entry more than the image because start()
  // places an END word there. Only positions where a host instruction begins are filled in;
  // operand words keep empty entries.
  call_at_.assign(image_.code.size() + 1, CallSite{});
  host_at_.assign(image_.code.size() + 1, nullptr);
  auto need = [&](const Decoded& d, bool present, const char* what) {
    if (present) return true;
    error = "word " + std::to_string(d.position) + " (" + d.instruction->name + "): needs " + what +
            ", which the libraries do not export";
    return false;
  };
  const bool surfaces = api_.typed_alloc && api_.bank_ptr && api_.set_current_surface;
  if (!image_.string_variables.empty() && !api_.new_str_from_ptr) {
    error = "string variables need VM_NewStrFromPtr, which the libraries do not export";
    return false;
  }
  Decoded d;
  for (int32_t pos = 0; pos < image_.instruction_words; pos += d.length) {
    decode_instruction(image_.code.data(), image_.instruction_words, pos, d, error);
    const Instruction& ins = *d.instruction;
    if (!ins.host) continue;
    host_at_[pos] = &ins;
    if (*ins.export_name || ins.number == CMD_INVOKE) {
      // at points one word past the opcode, while the offsets stored in site count from the opcode
      // itself. That is why site.args - 1 is used further down to index at.
      const int32_t* at = image_.code.data() + pos + 1;
      CallSite& site = call_at_[pos];
      std::string name;
      if (ins.number == CMD_INVOKE) {  // D, export, count, then the arguments
        name = image_.strings[d.operands[1].value];
        // Counting from the opcode, the words are the result's tag and index at 1 and 2, the
        // export at 3, the count at 4 and the first argument at 5. A result offset of 0 means no
        // result, which is unambiguous because word 0 is the opcode.
        site.nargs = std::max(0, at[3]);
        site.args = 5;
        site.result = at[0] == VT_PLACEHOLDER ? 0 : 1;
      } else {  // the result reference first when the command has one
        // The decorated name depends on the number of arguments, so the v operands are counted.
        // With operands "dvv", args is 2, nargs is 3 - 1 = 2, and the arguments begin at word 3,
        // after the opcode and the two-word result.
        int args = 0;
        for (const char* p = ins.operands; *p; ++p) args += *p == 'v';
        name = decorated_name(ins.export_name, args);
        const bool has_result = ins.operands[0] == 'd';
        site.nargs = int32_t(std::strlen(ins.operands)) - (has_result ? 1 : 0);
        site.args = has_result ? 3 : 1;
        site.result = has_result && at[0] != VT_PLACEHOLDER ? 1 : 0;
      }
      site.length = ins.number == CMD_INVOKE ? cmd::words_INVOKE + 2 * site.nargs : 1 + fixed_operand_words(ins.operands);
      site.number = ins.number;
      site.row = exports_.find_decorated(name);
      // Starts true only if the export was found, then stays true while each parameter is
      // non-float and each argument is tagged VT_INT. Such a call can copy integer variables
      // straight to the argument words, without looking at kinds.
      site.plain_ints = site.row != nullptr;
      for (int k = 0; site.row && k < site.nargs; ++k)
        site.plain_ints = site.plain_ints && site.row->args[k] != 'f' && at[site.args - 1 + 2 * k] == VT_INT;
      // Float results are left out because they need call_float. plain_call gives null for more
      // than eight arguments, so a longer call has no short path even when plain_ints is set.
      if (site.plain_ints && site.row->result != 'f') site.plain = plain_call(site.nargs);
    }
    if (ins.number == CMD_SCREEN && !need(d, surfaces, "VM_TypedAlloc, VM_BankPtr and KX_SetCurrentSurface"))
      return false;
    const bool text = ins.number == CMD_FONTLOAD || ins.number == CMD_FONT || ins.number == CMD_FONTFREE ||
                      ins.number == CMD_FONTMODE || ins.number == CMD_DRAWTEXT ||
                      ins.number == CMD_TEXTWIDTH || ins.number == CMD_TEXTHEIGHT;
    if (text && !need(d, api_.has_text(), "the font, string and surface-lock exports"))
      return false;
    if (ins.number == CMD_SHOWPICTURE &&
        !need(d, api_.has_pictures(), "VM_Image_Load, VM_Image_QueryLastLoad, VM_Free, the surface lock exports and QRIX_Blit"))
      return false;
    if (ins.number == CMD_LOADIMAGE &&
        !need(d, api_.has_pictures() && api_.image_create && api_.image_delete,
              "VM_Image_Load, VM_Image_QueryLastLoad, VM_Free, KX_ImageCreate, the surface exports and QRIX_Blit"))
      return false;
    // Only string items need the string exports, so a program that prints nothing but numbers
    // still loads with libraries that lack them.
    if (ins.number == CMD_PRINT || ins.number == CMD_WRITE)
      for (const Operand& o : d.operands)
        if (o.letter == 'P' && o.tag == KX_ITEM_STRING && !need(d, api_.str_len && api_.str_first_chr, "VM_StrLen and VM_StrFirstChrPtr"))
          return false;
  }
  return true;
}

// A false return leaves whatever was already opened in place; shut_down() can release a partial
// start because it tests each piece before letting it go.
bool Host::start(std::string& error) {
  auto step = [&](const std::string& what) {
    if (opt_.trace) std::fprintf(stderr, "korvex: start-up: %s\n", what.c_str());
  };
  // 1. The memory manager, which also binds the rasteriser.
  if (api_.open_memory_manager) {
    if (api_.open_memory_manager(kBankTableSize) != 1) {
      error = "VM_OpenMemoryManager could not bind KX_QRIX";
      return false;
    }
    // Set only after the manager reports success, since shut_down() uses it to decide whether
    // banks may be freed and the manager closed.
    memory_open_ = true;
    step("memory manager open, rasteriser bound");
  }
  // 2. The service table to the rasteriser, then its own initialisation.
  if (api_.gcf_init && api_.gcf_retrieve) {
    api_.gcf_retrieve(api_.gcf_init());
    step("service table handed to the rasteriser");
  }
  if (api_.qrix_init) {
    api_.qrix_init();
    step("rasteriser initialised");
  }
  // 3. DirectDraw objects and the screen record; SCREEN reopens it at the program's size.
  if (api_.typed_alloc && api_.bank_ptr && api_.set_current_surface) {
    // Gives the program a current surface from the outset, even if it never executes SCREEN.
    if (!open_screen(640, 480, 32, error)) return false;
    step("screen 640x480x32 in bank " + std::to_string(screen_.bank));
  }
  // Every key up until the window reports one down.
  if (api_.key_state_table) keys_.table = static_cast<int32_t*>(api_.key_state_table());
  keys_.all_up();
  if (!open_window_record(error)) return false;
  step("window record in bank " + std::to_string(window_bank_) + ", mouse device in the screen record");
  // 4. The program context: one word more than the image, holding END, so running off the
  // last instruction ends the program instead of reading past the image.
  const int32_t words = int32_t(image_.code.size());
  // At least one variable of each kind is requested, so an image without integers or floats does
  // not ask for an empty table.
  ctx_ = api_.alloc_program(words + 1, image_.stack_size, std::max<int32_t>(1, int32_t(image_.ints.size())),
                            std::max<int32_t>(1, int32_t(image_.floats.size())));
  if (!ctx_) {
    error = "VM_AllocProgram failed";
    return false;
  }
  if (api_.set_compiling) api_.set_compiling(ctx_, opt_.no_jit ? 0 : 1);
  for (int32_t i = 0; i < words; ++i) api_.poke_program(ctx_, i, image_.code[i]);
  // Goes in the extra word allocated above: an image of 10 words fills positions 0 to 9 and END
  // lands at 10.
  api_.poke_program(ctx_, words, CMD_END);
  for (size_t i = 0; i < image_.ints.size(); ++i) api_.poke_int(ctx_, int(i), image_.ints[i]);
  for (size_t i = 0; i < image_.floats.size(); ++i) {
    float f;
    // The image stores floats as bit patterns, so the bytes are copied rather than converted:
    // 0x3F800000 must arrive as 1.0, not as 1065353216.0.
    std::memcpy(&f, &image_.floats[i], 4);
    api_.poke_float(ctx_, int(i), f);
  }
  // Runs after the integer variables are set, because a string variable is an integer variable
  // holding a string's number and would otherwise be overwritten by its initial value.
  // check_requirements has already made sure the export is there.
  for (const StringVariable& sv : image_.string_variables)
    api_.poke_int(ctx_, sv.variable, api_.new_str_from_ptr(image_.strings[sv.string].c_str()));
  step("program context of " + std::to_string(words) + " words");
  return true;
}

// A bad size or depth is refused before anything is touched, so the existing screen survives it. A
// failure after close_screen() leaves no screen at all.
bool Host::open_screen(int width, int height, int depth, std::string& error) {
  const int format = format_of_depth(depth);
  if (!format || width < 1 || height < 1 || width > 8192 || height > 8192) {
    error = "cannot open a " + std::to_string(width) + "x" + std::to_string(height) + " screen at depth " +
            std::to_string(depth) + " (sizes 1..8192, depth 16, 24 or 32)";
    return false;
  }
  // The record bank is allocated once and reused on later calls, so its number stays the same when
  // SCREEN changes the size. On failure the number goes back to 0, so a later call tries again.
  if (!screen_.bank) {
    screen_.bank = api_.typed_alloc(kScreenRecordBytes, 8, 0);
    if (screen_.bank <= 0 || !api_.bank_ptr(screen_.bank)) {
      error = "cannot allocate the screen record bank";
      screen_.bank = 0;
      return false;
    }
  }
  // The record is detached before its objects are released, so the current surface does not refer
  // to a released DirectDraw surface while the new one is being made.
  api_.set_current_surface(0);
  close_screen();
  screen_.ddraw = KX_CreateDirectDraw(width, height, format);
  screen_.d3d = screen_.ddraw ? KX_CreateDirect3DDevice(screen_.ddraw) : nullptr;
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  // When either creation step fails, close_screen() releases whichever of the three objects exist,
  // so no partial set is kept.
  if (!screen_.d3d || screen_.ddraw->CreateSurface(&desc, &screen_.surface, nullptr) != DD_OK) {
    error = "cannot create the DirectDraw screen surface";
    close_screen();
    return false;
  }
  screen_.width = width, screen_.height = height, screen_.depth = depth, screen_.format = format;
  auto* record = static_cast<uint8_t*>(api_.bank_ptr(screen_.bank));
  // Clearing the whole record also drops any lock flag, pixel address and pitch left from the
  // previous surface, which snapshot() would otherwise trust. It wipes the mouse fields too, hence
  // fill_mouse_fields() below.
  std::memset(record, 0, kScreenRecordBytes);
  put(record, SR_WIDTH, width);
  put(record, SR_HEIGHT, height);
  put(record, SR_DEPTH, depth);
  put(record, SR_VIEWPORT + 8, width);
  put(record, SR_VIEWPORT + 12, height);
  put(record, SR_FORMAT, format);
  put(record, SR_FLAGS, 1);
  put(record, SR_TYPE, 1);
  put_ptr(record, SR_DDRAW, screen_.ddraw);
  put_ptr(record, SR_SURFACE, screen_.surface);
  put_ptr(record, SR_D3D, screen_.d3d);
  fill_mouse_fields(record);
  // Made current only once every field is in place, since the libraries read the surface through
  // this record.
  api_.set_current_surface(screen_.bank);
  if (hwnd_) SetWindowPos(hwnd_, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
  if (window_) drop_window(), window_tried_ = false;  // reopened at the new size on the next sync
  return true;
}

// Releases in the reverse of the order of creation. Null pointers are skipped and all three are
// cleared, so repeated calls and half-made screens are handled.
void Host::close_screen() {
  if (screen_.surface) screen_.surface->Release();
  if (screen_.d3d) screen_.d3d->Release();
  if (screen_.ddraw) screen_.ddraw->Release();
  screen_.surface = nullptr, screen_.d3d = nullptr, screen_.ddraw = nullptr;
}

// Pixels of the screen as 0x00RRGGBB, through the program's lock when it holds one.
bool Host::snapshot(std::vector<uint32_t>& rgb) {
  if (!screen_.surface) return false;
  const auto* record = screen_.bank && api_.bank_ptr ? static_cast<const uint8_t*>(api_.bank_ptr(screen_.bank)) : nullptr;
  int32_t locked = 0;
  if (record) std::memcpy(&locked, record + SR_LOCKED, 4);
  // While the program holds the lock, the address and pitch in its record are used instead of
  // locking again. There is no Unlock on this path because the lock belongs to the program.
  if (locked) {
    uint32_t pixels;
    int32_t pitch;
    std::memcpy(&pixels, record + SR_PIXELS, 4);
    std::memcpy(&pitch, record + SR_PITCH, 4);
    to_rgb(reinterpret_cast<const uint8_t*>(uintptr_t(pixels)), pitch, screen_.format, screen_.width, screen_.height, rgb);
    return true;
  }
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  // The pixel pointer is valid only until Unlock, so the conversion finishes before the surface is
  // released. A failed lock returns false and leaves rgb unwritten.
  if (screen_.surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return false;
  to_rgb(static_cast<const uint8_t*>(desc.lpSurface), desc.lPitch, screen_.format, screen_.width, screen_.height, rgb);
  screen_.surface->Unlock(nullptr);
  return true;
}

// The banks, then the program context, then the memory manager (which releases the rasteriser).
void Host::shut_down() {
  auto step = [&](const char* what) {
    if (opt_.trace) std::fprintf(stderr, "korvex: shut-down: %s\n", what);
  };
  drop_window();
  // Images own DirectDraw surfaces that freeing their banks would leave behind.
  if (memory_open_ && api_.bank_table_size && api_.bank_type && api_.image_delete)
    for (int n = 1, size = api_.bank_table_size(); n < size; ++n)
      if (api_.bank_type(n) == KX_BANK_IMAGE) api_.image_delete(n);
  if (memory_open_ && api_.free_all_banks) {
    api_.free_all_banks();
    step("banks freed (VM_FreeALLBanks)");
  }
  // The record went with the other banks, so its number must not be looked up again.
  screen_.bank = 0;
  close_window_record();
  if (ctx_) {
    api_.delete_program(ctx_);
    step("program context deleted (VM_DeleteProgram)");
  }
  ctx_ = nullptr;
  // The host created these objects itself, so freeing the banks does not release them.
  close_screen();
  if (memory_open_ && api_.close_memory_manager) {
    api_.close_memory_manager();
    step("memory manager closed (VM_CloseMemoryManager)");
  }
  // Cleared last, because the image, bank and manager steps above all depend on it.
  memory_open_ = false;
}

// Returns 0 when the program is ready to run, EXIT_REFUSED for a program or input file that is not
// accepted, and EXIT_STARTUP when the libraries or the start-up steps fail.
int Host::prepare() {
  std::string error;
  // The file's own structure first, so a broken file is refused whatever the libraries offer.
  std::vector<uint8_t> bytes;
  // Each step relies on the one before, and the || stops at the first failure, so error names the
  // earliest problem. The null query leaves export names unchecked for now.
  if (!read_file(opt_.program, bytes, error) || !decode_program(bytes.data(), bytes.size(), image_, error) ||
      !verify_program(image_, nullptr, error)) {
    std::fprintf(stderr, "korvex: %s: refused: %s\n", opt_.program.c_str(), error.c_str());
    return EXIT_REFUSED;
  }
  if (!exports_.load(error) || !api_.bind(exports_, error)) {
    std::fprintf(stderr, "korvex: %s\n", error.c_str());
    return EXIT_STARTUP;
  }
  if (!load(error)) {
    std::fprintf(stderr, "korvex: %s: refused: %s\n", opt_.program.c_str(), error.c_str());
    return EXIT_REFUSED;
  }
  // Recorded input is parsed before start(), so a malformed file is refused before the memory
  // manager or screen is opened.
  if (!opt_.input.empty()) {
    std::vector<uint8_t> text;
    if (!read_file(opt_.input, text, error) ||
        !parse_input(std::string(text.begin(), text.end()), input_.recorded, error)) {
      std::fprintf(stderr, "korvex: %s: refused: %s\n", opt_.input.c_str(), error.c_str());
      return EXIT_REFUSED;
    }
  }
  if (!start(error)) {
    std::fprintf(stderr, "korvex: start-up: %s\n", error.c_str());
    return EXIT_STARTUP;
  }
  // The handler is set before replay(0) so that key events delivered there reach keys_. Both
  // follow start(), whose all_up() would erase keys already pressed.
  input_.key = [this](int code, bool down) { keys_.set(code, down); };
  input_.replay(0);
  return 0;
}

int Host::run() {
  if (const int status = prepare()) return status;
  std::string error;
  install_signal_handlers();
  int status = loop();
  // Pushes out the program's buffered output before statistics go to stderr, keeping the two in
  // order when they share a terminal.
  std::fflush(stdout);
  if (timing_parts()) stats_.write(stderr, opt_.stats == STATS_JSON);
  if (!opt_.screenshot.empty()) {
    std::vector<uint32_t> rgb;
    // The picture must be taken before shut_down(), which releases the screen surface.
    if (!snapshot(rgb)) {
      std::fprintf(stderr, "korvex: no screen to save as %s\n", opt_.screenshot.c_str());
      // A failed screenshot turns a status of 0 into EXIT_FAULT, but a non-zero status from the
      // program itself is kept.
      status = status ? status : EXIT_FAULT;
    } else if (!write_png(opt_.screenshot, rgb, screen_.width, screen_.height, error)) {
      std::fprintf(stderr, "korvex: %s: %s\n", opt_.screenshot.c_str(), error.c_str());
      status = status ? status : EXIT_FAULT;
    }
  }
  shut_down();
  return status;
}

}  // namespace kx::host
