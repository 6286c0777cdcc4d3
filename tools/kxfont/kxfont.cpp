// kxfont: a TrueType or OpenType font to a CRF file at a pixel size, with an optional preview.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "convert.h"
#include "korvex.h"
#include "kx_vm.h"

namespace {

// Converts a font in memory, saves it, then loads the saved file again and draws the optional
// preview from that copy. Arguments are checked in full before the memory manager is opened. The
// manager and the service table have to be ready before the first font call, and both fonts are
// freed before the banks and the manager go. A preview that cannot be written gives status 1 but
// leaves the finished CRF file in place.
const char kUsage[] =
    "usage: kxfont FONT.ttf -o OUT.crf [--size PX] [--latin1] [--depth 8|32] [--mode 0|1|2]\n"
    "              [--range FIRST-LAST] [--preview FILE.png] [--text TEXT]\n"
    "  --size PX        pixel size of the em (default 16)\n"
    "  --latin1         characters 32..255 of Latin-1 (default 32..126)\n"
    "  --range A-B      characters A..B (0 <= A <= B <= 255)\n"
    "  --depth 8|32     8-bit intensities (default) or 32-bit white glyphs with coverage as alpha\n"
    "  --mode 0|1|2     the font's draw mode: palette/tint, blend (default), blend over the backdrop\n"
    "  --preview FILE   draws sample text with the new font through CRF_Draw into a PNG\n"
    "  --text TEXT      the preview's first line\n";

int fail(const std::string& what) {
  std::fprintf(stderr, "kxfont: %s\n", what.c_str());
  return 1;
}

// Accepts only a complete decimal number within lo..hi, and leaves *out alone otherwise.
bool number(const char* s, int lo, int hi, int* out) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  // An empty string also leaves end at a terminator, hence the test of *s; *end refuses trailing
  // text as in "16px".
  if (!*s || *end || v < lo || v > hi) return false;
  *out = int(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  kx::font::ConvertOptions opt;
  std::string input, output, preview, text = "The quick brown fox jumps over the lazy dog.";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option that lacks its value matches none of the branches needing one and falls through to
    // the usage text.
    const bool more = i + 1 < argc;
    if (a == "-h" || a == "--help") return std::fputs(kUsage, stdout), 0;
    // Moves only the upper end, so "--range 65-90 --latin1" gives 65..255, while the reverse order
    // gives 65..90.
    if (a == "--latin1") opt.last = 255;
    else if (a == "-o" && more) output = argv[++i];
    else if (a == "--preview" && more) preview = argv[++i];
    else if (a == "--text" && more) text = argv[++i];
    else if (a == "--range" && more) {
      // The dash is matched as a separator, so "65--3" reads as 65 and -3 and is refused because
      // first exceeds last.
      if (std::sscanf(argv[++i], "%d-%d", &opt.first, &opt.last) != 2 || opt.first < 0 || opt.first > opt.last ||
          opt.last > 255)
        return fail("--range takes FIRST-LAST within 0..255");
    } else if (a == "--size" && more) { if (!number(argv[++i], 4, 256, &opt.size)) return fail("--size takes 4 to 256"); }
    else if (a == "--depth" && more) {
      // The bounds alone would let 9 to 31 through, so the two valid depths are tested as well.
      if (!number(argv[++i], 8, 32, &opt.depth) || (opt.depth != 8 && opt.depth != 32)) return fail("--depth takes 8 or 32");
    } else if (a == "--mode" && more) { if (!number(argv[++i], 0, 2, &opt.mode)) return fail("--mode takes 0, 1 or 2"); }
    else if (a[0] != '-' && input.empty()) input = a;
    else return std::fputs(kUsage, stderr), 1;
  }
  if (input.empty() || output.empty()) return std::fputs(kUsage, stderr), 1;

  // The font's banks and files go through KX_VM's services, as in any host.
  VM_OpenMemoryManager(64);
  // convert_face allocates through these services, so the set-up has to come before it.
  GCF_Retrieve(GCF_INIT());
  QRIX_Init_Lib();
  std::string error;
  CrfFont* font = kx::font::convert_face(input, opt, error);
  if (!font) return fail(error);
  CRF_Save(font, VM_NewStrFromPtr(output.c_str()));
  // Loading from the path makes the preview show what a reader of the file gets, not the font
  // still in memory.
  CrfFont* check = CRF_Load(VM_NewStrFromPtr(output.c_str()));
  if (!check) return fail("cannot write or read back " + output);
  int status = 0;
  if (!preview.empty()) {
    int w = 0, h = 0;
    const std::vector<uint32_t> px =
        kx::font::draw_preview(check, {text, "0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", "Korvex"}, &w, &h);
    // Only the status is set here, so the clean-up below still runs.
    if (!kx::host::write_png(preview, px, w, h, error)) status = fail(preview + ": " + error);
  }
  CRF_Free(check);
  CRF_Free(font);
  VM_FreeALLBanks();
  VM_CloseMemoryManager();
  return status;
}
