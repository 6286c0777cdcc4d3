/* A minimal host in C: loads KX_VM and KX_QRIX by name through the platform loader, runs a program
   file (as kxasm writes it) on a 32-bit screen in memory for a few frames, and writes the screen
   as a PNG.
     embed PROGRAM OUT.png [FRAMES]      FRAMES: 3 unless given
   It carries out end, screen, sync and frame itself, and every command that calls an export (cls,
   box, circle, line, images...) by calling that export; a command it does not know (print, text,
   pictures, input, windows: korvex has them) stops the run. Exit status as korvex's: 0 the
   program ended or ran its frames, 1 start-up failed, 2 the file was refused, 3 a run-time fault. */
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "kx_opcodes.h"
#include "kx_platform.h"
#include "kx_qrix.h"
#include "kx_vm.h"
#include "kx_host_commands.def"

/* The exports this host calls, typed by the libraries' headers; loaded by name, never linked. */
#define EXPORTS(X)                                                                                        \
  X(VM_OpenMemoryManager) X(VM_CloseMemoryManager) X(GCF_INIT) X(GCF_Retrieve) X(QRIX_Init_Lib)           \
  X(VM_TypedAlloc) X(VM_BankPtr) X(VM_MMCacheSize) X(VM_BankType) X(VM_FreeALLBanks) X(KX_ImageDelete)    \
  X(KX_SetCurrentSurface) X(VM_NewStrFromPtr) X(VM_AllocProgram) X(VM_DeleteProgram)                     \
  X(VM_PokeProgramMemory) X(VM_PeekIntVariable) X(VM_PokeIntVariable) X(VM_PeekFloatVariable)             \
  X(VM_PokeFloatVariable) X(VM_Execute) X(VM_GetLastExecutionState)
#define EXPORT_FIELD(name) __typeof__(&name) name;
static struct { EXPORTS(EXPORT_FIELD) } kx;

/* korvex's host commands: their numbers, operand layouts and the exports behind them. */
#define COMMAND_NUMBER(number, name, operands, export_name, flags, effect) CMD_##name = number,
enum { KX_HOST_COMMANDS(COMMAND_NUMBER) };
typedef struct Command {
  int32_t number;
  const char* operands;      /* "d" a result, then "v" arguments; each is two words (tag, index) */
  const char* export_name;   /* "" for the commands a host carries out on its own */
  const KxExport* row;       /* the export's catalogue row, with its argument kinds */
} Command;
#define COMMAND_ROW(number, name, operands, export_name, flags, effect) {number, operands, export_name, NULL},
static Command commands[] = {KX_HOST_COMMANDS(COMMAND_ROW)};
enum { MAX_ARGS = 10, SLICE_BUDGET = 10000 };

static HMODULE libraries[2];
static ProgramContext* ctx;
static int32_t* code;          /* the program's words and an END after them */
static int32_t code_words;     /* without that END */
static int screen_bank;
static IDirectDraw7* ddraw;
static IDirect3DDevice7* d3d;
static IDirectDrawSurface7* surface;
static const char* program_name;

static void* find_export(const char* name) {
  void* address = GetProcAddress(libraries[0], name);
  return address ? address : GetProcAddress(libraries[1], name);
}

static const KxExport* catalogue_row(const char* name) {
  for (int k = 0; k < 2; ++k) {
    KxCatalogueFn catalogue = (KxCatalogueFn)GetProcAddress(libraries[k], KX_CATALOGUE_SYMBOL);
    const KxCatalogue* c = catalogue ? catalogue() : NULL;
    for (int i = 0; c && i < c->count; ++i)
      if (strcmp(c->entries[i].name, name) == 0) return &c->entries[i];
  }
  return NULL;
}

/* A command is called through its export when its layout is a result and/or arguments only, as
   many as the export takes. */
static void resolve_commands(void) {
  for (size_t k = 0; k < sizeof commands / sizeof commands[0]; ++k) {
    Command* c = &commands[k];
    const char* args = c->operands + (c->operands[0] == 'd');
    const KxExport* row = *c->export_name ? catalogue_row(c->export_name) : NULL;
    if (row && strspn(args, "v") == strlen(args) && strlen(args) == strlen(row->args) && strlen(args) <= MAX_ARGS)
      c->row = row;
  }
}

static const Command* command_of(int32_t number) {
  for (size_t k = 0; k < sizeof commands / sizeof commands[0]; ++k)
    if (commands[k].number == number) return &commands[k];
  return NULL;
}

/* ---- The program file: little-endian words ---------------------------------------------- */

/* Header: magic "KXPG", version 1, code words, instruction words, int count, float count, stack
   size, string count, string-variable count; then the ints, the floats' bits, each string (byte
   length, bytes padded to words), each string variable (int variable, string), the code. */
typedef struct Program {
  uint32_t* file;
  size_t words, at;                   /* in the file; the next one to read */
  uint32_t code_words, ints, floats, stack, strings, string_vars;
  const uint32_t *int_values, *float_bits, *string_var_pairs, *code;
  const uint32_t** string_at;         /* each string at its length word */
} Program;

static int refuse(const char* why) {
  fprintf(stderr, "embed: %s: %s\n", program_name, why);
  return 0;
}

/* The next n words, or null when the file has fewer left. */
static const uint32_t* take(Program* p, uint32_t n) {
  if (n > p->words - p->at) return NULL;
  p->at += n;
  return p->file + p->at - n;
}

/* The whole file, then its parts; 0 with a message for a file that is not a whole program. This
   host trusts the instructions as kxasm wrote them: korvex also verifies each one before it runs. */
static int read_program(const char* path, Program* p) {
  FILE* file = fopen(path, "rb");
  long size = -1;
  if (file && fseek(file, 0, SEEK_END) == 0) size = ftell(file);
  if (size >= 0 && size % 4 == 0 && size <= (64 << 20) && fseek(file, 0, SEEK_SET) == 0 &&
      (p->file = malloc(size ? (size_t)size : 1)))
    p->words = fread(p->file, 4, (size_t)size / 4, file);
  if (file) fclose(file);
  if (!p->file || p->words != (size_t)size / 4) return refuse("cannot read it, or not whole words");
  const uint32_t* h = take(p, 9);
  if (!h) return refuse("a damaged program file");
  if (h[0] != 0x4750584B || h[1] != 1) return refuse("not a program file");
  p->code_words = h[2], p->ints = h[4], p->floats = h[5], p->stack = h[6], p->strings = h[7], p->string_vars = h[8];
  p->int_values = take(p, p->ints);
  p->float_bits = take(p, p->floats);
  p->string_at = p->strings <= p->words ? calloc(p->strings + 1, sizeof *p->string_at) : NULL;
  for (uint32_t s = 0; p->string_at && s < p->strings; ++s) {
    const uint32_t* length = take(p, 1);
    if (!length || !take(p, *length / 4 + (*length % 4 != 0))) break;
    p->string_at[s] = length;
  }
  p->string_var_pairs = p->string_vars <= p->words ? take(p, 2 * p->string_vars) : NULL;
  p->code = take(p, p->code_words);
  for (uint32_t i = 0; p->string_var_pairs && i < p->string_vars; ++i)
    if (p->string_var_pairs[2 * i + 1] >= p->strings) return refuse("a damaged program file");
  const int whole = p->int_values && p->float_bits && p->string_at && (!p->strings || p->string_at[p->strings - 1]) &&
                    p->string_var_pairs && p->code && p->at == p->words;
  const int sizes = h[3] <= p->code_words && p->code_words <= (1 << 24) && p->stack <= (1 << 20);
  return whole && sizes ? 1 : refuse("a damaged program file");
}

/* The last step of start-up: the program context with the words, an END after them (running off
   the last instruction ends the program) and the initial variables. */
static int start_program(const Program* p) {
  const int ints = p->ints ? (int)p->ints : 1, floats = p->floats ? (int)p->floats : 1;
  ctx = kx.VM_AllocProgram((int)p->code_words + 1, (int)p->stack, ints, floats);
  code = ctx ? malloc(((size_t)p->code_words + 1) * 4) : NULL;
  if (!code) return 0;
  code_words = (int32_t)p->code_words;
  memcpy(code, p->code, (size_t)code_words * 4);
  code[code_words] = CMD_END;
  for (int32_t i = 0; i <= code_words; ++i) kx.VM_PokeProgramMemory(ctx, i, code[i]);
  for (uint32_t i = 0; i < p->ints; ++i) kx.VM_PokeIntVariable(ctx, (int)i, (int)p->int_values[i]);
  for (uint32_t i = 0; i < p->floats; ++i) {
    float v;
    memcpy(&v, &p->float_bits[i], 4);
    kx.VM_PokeFloatVariable(ctx, (int)i, v);
  }
  for (uint32_t i = 0; i < p->string_vars; ++i) {  /* a string variable starts as a new string of its text */
    const uint32_t* s = p->string_at[p->string_var_pairs[2 * i + 1]];
    char* text = calloc(s[0] + 1, 1);
    if (!text) return 0;
    memcpy(text, s + 1, s[0]);
    kx.VM_PokeIntVariable(ctx, (int)p->string_var_pairs[2 * i], kx.VM_NewStrFromPtr(text));
    free(text);
  }
  return 1;
}

/* ---- The screen: DirectDraw objects and the record that describes them to KX_VM -------- */

static void release_screen(void) {
  if (surface) surface->lpVtbl->Release(surface);
  if (d3d) d3d->lpVtbl->Release(d3d);
  if (ddraw) ddraw->lpVtbl->Release(ddraw);
  surface = NULL, d3d = NULL, ddraw = NULL;
}

/* At start-up and for the screen command; 32-bit screens only (pixel format 4, XRGB32). */
static int open_screen(int width, int height, int depth) {
  if (depth != 32 || width < 1 || height < 1 || width > 8192 || height > 8192) return 0;
  kx.KX_SetCurrentSurface(0);
  release_screen();
  ddraw = KX_CreateDirectDraw(width, height, 4);
  d3d = ddraw ? KX_CreateDirect3DDevice(ddraw) : NULL;
  DDSURFACEDESC2 desc = {.dwSize = sizeof desc, .dwFlags = DDSD_CAPS, .ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE};
  if (!d3d || ddraw->lpVtbl->CreateSurface(ddraw, &desc, &surface, NULL) != DD_OK) return release_screen(), 0;
  ScreenMouseRecord* record = kx.VM_BankPtr(screen_bank);
  memset(record, 0, sizeof *record);  /* no mouse: hasMouse 0 */
  record->surface.size = (SurfaceSize){width, height, depth};
  record->surface.viewport = (Viewport){0, 0, width, height};
  record->surface.lock.format = 4;
  record->surface.imageType = (ImageType){1, 1};
  record->surface.ddraw = ddraw;
  record->surface.surface = surface;
  record->surface.d3dDevice = d3d;
  kx.KX_SetCurrentSurface(screen_bank);
  return 1;
}

/* The screen's rows as RGB; XRGB32 words are B, G, R, X in memory. */
static int write_png(const char* path) {
  const ScreenMouseRecord* record = kx.VM_BankPtr(screen_bank);
  const int width = record->surface.size.width, height = record->surface.size.height;
  DDSURFACEDESC2 desc = {.dwSize = sizeof desc};
  const int locked = record->surface.lock.locked;  /* the program's own lock, still held */
  if (!locked && surface->lpVtbl->Lock(surface, NULL, &desc, DDLOCK_WAIT | DDLOCK_READONLY, NULL) != DD_OK) return 0;
  const uint8_t* pixels = locked ? record->surface.lock.pixels : desc.lpSurface;
  const int pitch = locked ? record->surface.lock.pitch : desc.lPitch;
  FILE* file = fopen(path, "wb");
  png_structp png = file ? png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL) : NULL;
  png_infop info = png ? png_create_info_struct(png) : NULL;
  int written = 0;
  if (info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < height; ++y) png_write_row(png, pixels + (ptrdiff_t)y * pitch);
    png_write_end(png, NULL);
    written = 1;
  }
  png_destroy_write_struct(&png, info ? &info : NULL);
  if (file && fclose(file) != 0) written = 0;
  if (!locked) surface->lpVtbl->Unlock(surface, NULL);
  return written;
}

/* ---- Hand-offs ------------------------------------------------------------------------- */

/* Truncation toward zero, out of range and NaN giving INT32_MIN, as the interpreter converts. */
static int32_t to_int(float f) { return f > -2147483648.0f && f < 2147483648.0f ? (int32_t)f : INT32_MIN; }

/* An operand: a variable reference of two words, type tag and index. */
static int32_t int_of(const int32_t* ref) {
  return ref[0] == VT_INT ? kx.VM_PeekIntVariable(ctx, ref[1]) : to_int(kx.VM_PeekFloatVariable(ctx, ref[1]));
}
static float float_of(const int32_t* ref) {
  return ref[0] == VT_INT ? (float)kx.VM_PeekIntVariable(ctx, ref[1]) : kx.VM_PeekFloatVariable(ctx, ref[1]);
}
static void store(const int32_t* ref, int32_t i, float f, int is_float) {
  if (ref[0] == VT_INT) kx.VM_PokeIntVariable(ctx, ref[1], is_float ? to_int(f) : i);
  if (ref[0] == VT_FLOAT) kx.VM_PokeFloatVariable(ctx, ref[1], is_float ? f : (float)i);
}

/* Every argument is one 32-bit word on the stack (a float passes as its bits), and the callee
   removes them: a call through a pointer typed with that many words. */
typedef uint32_t W;
#define DEFINE_CALL(name, type)                                                                                    \
  static type name(void* f, const W* a, int n) {                                                                 \
    switch (n) {                                                                                                 \
      case 0: return ((type(KXCALL*)(void))f)();                                                                 \
      case 1: return ((type(KXCALL*)(W))f)(a[0]);                                                                \
      case 2: return ((type(KXCALL*)(W, W))f)(a[0], a[1]);                                                       \
      case 3: return ((type(KXCALL*)(W, W, W))f)(a[0], a[1], a[2]);                                              \
      case 4: return ((type(KXCALL*)(W, W, W, W))f)(a[0], a[1], a[2], a[3]);                                     \
      case 5: return ((type(KXCALL*)(W, W, W, W, W))f)(a[0], a[1], a[2], a[3], a[4]);                            \
      case 6: return ((type(KXCALL*)(W, W, W, W, W, W))f)(a[0], a[1], a[2], a[3], a[4], a[5]);                   \
      case 7: return ((type(KXCALL*)(W, W, W, W, W, W, W))f)(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);          \
      case 8: return ((type(KXCALL*)(W, W, W, W, W, W, W, W))f)(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]); \
      case 9:                                                                                                    \
        return ((type(KXCALL*)(W, W, W, W, W, W, W, W, W))f)(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]); \
      default:                                                                                                   \
        return ((type(KXCALL*)(W, W, W, W, W, W, W, W, W, W))f)(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], \
                                                                 a[8], a[9]);                                    \
    }                                                                                                            \
  }
DEFINE_CALL(call_int, int32_t)
DEFINE_CALL(call_float, float)

/* The command's export, its arguments converted to the kinds the export takes. */
static void call_command(const Command* c, const int32_t* at) {
  const int has_result = c->operands[0] == 'd';
  const KxExport* row = c->row;
  const int n = (int)strlen(row->args);
  W words[MAX_ARGS];
  for (int k = 0; k < n; ++k) {
    const int32_t* ref = at + 2 * (k + has_result);
    const float f = float_of(ref);
    if (row->args[k] == 'f') memcpy(&words[k], &f, 4);
    else words[k] = (W)int_of(ref);
  }
  if (row->result == 'f') {
    const float v = call_float(row->address, words, n);
    if (has_result) store(at, 0, v, 1);
  } else {
    const int32_t v = call_int(row->address, words, n);
    if (has_result && row->result != 'v') store(at, v, 0, 0);
  }
}

static int fault(int32_t pos, const char* what) {
  fprintf(stderr, "embed: %s: word %d: %s\n", program_name, pos, what);
  return 3;
}

/* The slice loop: VM_Execute until a hand-off, then the host carries out the command there. */
static int run(int frame_limit) {
  int32_t pos = 0;
  int frames = 0;
  for (;;) {
    pos = kx.VM_Execute(ctx, pos, SLICE_BUDGET);
    if (pos < 0 || pos > code_words) return fault(pos, "the program left its image");
    if (kx.VM_GetLastExecutionState(ctx) != XS_HANDOFF) continue;  /* budget spent: the host's turn */
    const Command* c = command_of(code[pos]);
    const int32_t* at = code + pos + 1;
    const int32_t length = c ? 1 + 2 * (int32_t)strlen(c->operands) : 1;
    if (!c || (!c->row && c->number != CMD_END && c->number != CMD_SCREEN && c->number != CMD_SYNC &&
               c->number != CMD_FRAME))
      return fault(pos, "an instruction this host does not carry out");
    if (pos + length > code_words + 1) return fault(pos, "operands past the end of the program");
    switch (c->number) {
      case CMD_END:
        return 0;
      case CMD_SCREEN:
        if (!open_screen(int_of(at), int_of(at + 2), int_of(at + 4))) return fault(pos, "cannot open that screen");
        break;
      case CMD_SYNC:
        if (++frames >= frame_limit) return 0;  /* the frame is drawn: the screen holds it */
        break;
      case CMD_FRAME:
        store(at, frames, 0, 0);
        break;
      default:
        call_command(c, at);
    }
    pos += length;
  }
}

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || (argc == 4 && atoi(argv[3]) < 1)) {
    fprintf(stderr, "usage: embed PROGRAM OUT.png [FRAMES]\n");
    return 1;
  }
  program_name = argv[1];
  Program program = {0};
  if (!read_program(argv[1], &program)) {
    free(program.string_at);
    free(program.file);
    return 2;
  }
  /* Without a folder, the loader looks beside KX_VM.so, this program and libkxplatform.so; a name
     without an extension names the .so, as Windows adds .dll. */
  libraries[0] = LoadLibraryA("KX_VM");
  libraries[1] = LoadLibraryA("KX_QRIX");
  const char* missing = libraries[0] && libraries[1] ? NULL : "KX_VM or KX_QRIX";
#define BIND_EXPORT(name) \
  if (!missing && !(kx.name = (__typeof__(&name))find_export(#name))) missing = #name;
  EXPORTS(BIND_EXPORT)
  if (missing) {
    fprintf(stderr, "embed: cannot load %s\n", missing);
    return 1;
  }
  resolve_commands();
  /* Start-up: the memory manager (which binds KX_QRIX), the service table to the rasteriser and
     its initialisation, the screen record with a first screen, then the program context. */
  int status = 1;
  if (kx.VM_OpenMemoryManager(1024) != 1) {
    fprintf(stderr, "embed: VM_OpenMemoryManager could not bind KX_QRIX\n");
  } else {
    kx.GCF_Retrieve(kx.GCF_INIT());
    kx.QRIX_Init_Lib();
    screen_bank = kx.VM_TypedAlloc(sizeof(ScreenMouseRecord), KX_BANK_SCREEN, 0);
    if (screen_bank <= 0 || !open_screen(640, 480, 32)) fprintf(stderr, "embed: cannot open the screen\n");
    else if (!start_program(&program)) fprintf(stderr, "embed: out of memory for the program\n");
    else if ((status = run(argc == 4 ? atoi(argv[3]) : 3)) == 0 && !write_png(argv[2]))
      fprintf(stderr, "embed: cannot write %s\n", argv[2]), status = 3;
    /* Shut-down: images (which own DirectDraw surfaces), every bank, the program, the screen's
       objects, then the memory manager, which releases KX_QRIX. */
    for (int n = 1; n < kx.VM_MMCacheSize(); ++n)
      if (kx.VM_BankType(n) == KX_BANK_IMAGE) kx.KX_ImageDelete(n);
    kx.VM_FreeALLBanks();
    if (ctx) kx.VM_DeleteProgram(ctx);
    release_screen();
    kx.VM_CloseMemoryManager();
  }
  free(code);
  free(program.string_at);
  free(program.file);
  FreeLibrary(libraries[1]);
  FreeLibrary(libraries[0]);
  return status;
}
