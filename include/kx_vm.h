/* KX_VM: the Korvex virtual machine and its run-time services (public interface). */
#ifndef KX_VM_H
#define KX_VM_H

#include <stdint.h>
#include "kx_export.h"

/* ---- Program contexts and stacks --------------------------------------------------------- */

enum { VT_INT = 1069, VT_FLOAT = 1070, VT_PLACEHOLDER = 1071 };
enum { XS_NOT_RUN = -1, XS_HANDOFF = 0, XS_BUDGET_SPENT = 1 };
enum { SK_ADDRESS = 1, SK_INT = 2, SK_FLOAT = 3, SK_PLACEHOLDER = 4 };

typedef struct StackEntry {
  int32_t reserved;            /* never written */
  int32_t kind;                /* SK_ADDRESS, SK_INT, SK_FLOAT or SK_PLACEHOLDER */
  int32_t value;
} StackEntry;

typedef struct ProgramContext {
  int32_t* code;               /* program image, codeWords words */
  int32_t* intVars;            /* integer variables, intCount entries */
  float* floatVars;            /* float variables, floatCount entries */
  int32_t reserved0;
  int32_t stackMax;            /* stack capacity in entries */
  int32_t stackCount;          /* entries in use */
  StackEntry* stack;           /* stackMax + 1 entries */
  int32_t pc;                  /* kept for the host; the interpreter ignores it */
  int32_t executedCycles;      /* budget units used by the last slice */
  int32_t lastExecutionState;  /* XS_* */
  int32_t reserved1;
  /* Our own bookkeeping after the shared fields: the interpreter never reads outside these. */
  int32_t codeWords;
  int32_t intCount;
  int32_t floatCount;
} ProgramContext;

KXAPI ProgramContext* KXCALL VM_AllocProgram(int codeWords, int stackMax, int intCount, int floatCount) KX_NOEXCEPT;
KXAPI void KXCALL VM_DeleteProgram(ProgramContext* context) KX_NOEXCEPT;
KXAPI int KXCALL VM_GetStackMaxSize(ProgramContext* context) KX_NOEXCEPT;
KXAPI int KXCALL VM_GetStackCurrentSize(ProgramContext* context) KX_NOEXCEPT;
KXAPI void KXCALL VM_Stack_Push_Address(ProgramContext* context, int value) KX_NOEXCEPT;
KXAPI int KXCALL VM_Stack_Pop_Addr(ProgramContext* context) KX_NOEXCEPT;
KXAPI int KXCALL VM_Stack_Pop_INT(ProgramContext* context) KX_NOEXCEPT;
KXAPI int KXCALL VM_Stack_Peek(ProgramContext* context, int wordIndex) KX_NOEXCEPT;
KXAPI void KXCALL VM_Stack_Push_Variable(ProgramContext* context, int typeTag, int index) KX_NOEXCEPT;
KXAPI void KXCALL VM_SetPC(ProgramContext* context, int pc) KX_NOEXCEPT;
KXAPI int KXCALL VM_GetPC(ProgramContext* context) KX_NOEXCEPT;
KXAPI int KXCALL VM_GetExecutedCycles(ProgramContext* context) KX_NOEXCEPT;
KXAPI int KXCALL VM_GetLastExecutionState(ProgramContext* context) KX_NOEXCEPT;
KXAPI void KXCALL VM_PokeProgramMemory(ProgramContext* context, int wordIndex, int value) KX_NOEXCEPT;
KXAPI int KXCALL VM_PeekProgramMemory(ProgramContext* context, int wordIndex) KX_NOEXCEPT;
KXAPI void KXCALL VM_PokeIntVariable(ProgramContext* context, int index, int value) KX_NOEXCEPT;
KXAPI int KXCALL VM_PeekIntVariable(ProgramContext* context, int index) KX_NOEXCEPT;
KXAPI void KXCALL VM_PokeFloatVariable(ProgramContext* context, int index, float value) KX_NOEXCEPT;
KXAPI float KXCALL VM_PeekFloatVariable(ProgramContext* context, int index) KX_NOEXCEPT;

/* ---- Interpreter ------------------------------------------------------------------------- */

/* Runs one slice from word `start` with a cycle budget; returns the position to continue at. */
KXAPI int KXCALL VM_Execute(ProgramContext* context, int start, int budget) KX_NOEXCEPT;

/* ---- Service table and plug-in calls ----------------------------------------------------- */


/* ---- Memory manager and banks ------------------------------------------------------------ */


/* ---- Raw memory, item lists and sorting -------------------------------------------------- */


/* ---- Strings: representation and core operations ----------------------------------------- */


/* ---- String library ---------------------------------------------------------------------- */


/* ---- File services ----------------------------------------------------------------------- */


/* ---- Surfaces, current surface and locking ----------------------------------------------- */

#include <stddef.h>
#ifdef __cplusplus
#define KX_LAYOUT_CHECK(cond, what) static_assert(cond, what)
#else
#define KX_LAYOUT_CHECK(cond, what) _Static_assert(cond, what)
#endif

struct IDirectDraw7;
struct IDirectDrawSurface7;
struct IDirect3DDevice7;

/* Sub-records shared by position with the host; every field is 32 bits. */
typedef struct SurfaceSize {
  int32_t width, height;
  int32_t depth;               /* bits per pixel for screens; stored only, for images */
} SurfaceSize;

typedef struct Viewport {
  int32_t x1, y1;              /* inclusive */
  int32_t x2, y2;              /* exclusive */
} Viewport;

typedef struct LockBuffer {
  int32_t locked;              /* 0 or 1 */
  void* pixels;                /* pixel (0,0) while locked */
  int32_t pitch;               /* bytes per row, may be negative */
  int32_t format;              /* pixel format code 1..5, never changed by locking */
} LockBuffer;

typedef struct ImageType {
  int32_t flags;               /* KX_IMAGE_* creation flags */
  int32_t type;                /* KX_SURFACE_DDRAW, KX_SURFACE_FX or KX_SURFACE_TEXTURE */
} ImageType;

typedef struct FXImage {
  int32_t present;
  int32_t bank;                /* bank holding the pixels */
  int32_t reserved;
  void* pixels;
  int32_t pitch;
  int32_t format;
} FXImage;

enum { KX_BANK_SCREEN = 8, KX_BANK_IMAGE = 9 };
enum { KX_SURFACE_DDRAW = 1, KX_SURFACE_FX = 2, KX_SURFACE_TEXTURE = 4 };
enum { KX_IMAGE_DDRAW = 1, KX_IMAGE_FX = 2, KX_IMAGE_TEXTURE = 4, KX_IMAGE_SYSTEMMEMORY = 0x100 };

/* Screen surface record (bank type 8), filled by the host; the gaps are the host's. */
typedef struct ScreenSurfaceRecord {
  int32_t host0;
  SurfaceSize size;                    /* depth 16, 24 or 32 */
  Viewport viewport;
  LockBuffer lock;                     /* format: the screen's pixel format code */
  int32_t host48[4];
  ImageType imageType;                 /* type 1 */
  struct IDirectDraw7* ddraw;
  int32_t host76;
  struct IDirectDrawSurface7* surface;
  int32_t host84[2];
  struct IDirect3DDevice7* d3dDevice;  /* only to choose texture formats */
} ScreenSurfaceRecord;

/* Image record (bank type 9, 140 bytes). */
typedef struct ImageRecord {
  int32_t created;                     /* 1 once created */
  SurfaceSize size;
  int32_t maskColour;
  int32_t screen;                      /* bank of the screen it was made for */
  LockBuffer lock;                     /* format: the screen's */
  int32_t reserved40[4];
  ImageType imageType;
  struct IDirectDraw7* ddraw;          /* copy of the screen's */
  int32_t ownsSurface;
  struct IDirectDrawSurface7* surface;
  FXImage fx;
  int32_t reserved100[4];
  int32_t ownsTexture;
  struct IDirectDrawSurface7* texture;
  Viewport viewport;
} ImageRecord;

KX_LAYOUT_CHECK(sizeof(void*) == 4, "records hold 32-bit pointers");
KX_LAYOUT_CHECK(offsetof(ScreenSurfaceRecord, size) == 4 && offsetof(ScreenSurfaceRecord, viewport) == 16 &&
                offsetof(ScreenSurfaceRecord, lock) == 32 && offsetof(ScreenSurfaceRecord, imageType) == 64 &&
                offsetof(ScreenSurfaceRecord, ddraw) == 72 && offsetof(ScreenSurfaceRecord, surface) == 80 &&
                offsetof(ScreenSurfaceRecord, d3dDevice) == 92 && sizeof(ScreenSurfaceRecord) == 96,
                "screen surface record layout");
KX_LAYOUT_CHECK(offsetof(ImageRecord, size) == 4 && offsetof(ImageRecord, maskColour) == 16 &&
                offsetof(ImageRecord, screen) == 20 && offsetof(ImageRecord, lock) == 24 &&
                offsetof(ImageRecord, imageType) == 56 && offsetof(ImageRecord, ddraw) == 64 &&
                offsetof(ImageRecord, ownsSurface) == 68 && offsetof(ImageRecord, surface) == 72 &&
                offsetof(ImageRecord, fx) == 76 && offsetof(ImageRecord, reserved100) == 100 &&
                offsetof(ImageRecord, ownsTexture) == 116 && offsetof(ImageRecord, texture) == 120 &&
                offsetof(ImageRecord, viewport) == 124 && sizeof(ImageRecord) == 140,
                "image record layout");
KX_LAYOUT_CHECK(sizeof(LockBuffer) == 16 && sizeof(FXImage) == 24 && sizeof(ImageType) == 8, "sub-records");

/* Makes a valid surface current and sets the rasteriser's viewport from it; clears it otherwise. 0. */
KXAPI int KXCALL KX_SetCurrentSurface(int surface) KX_NOEXCEPT;
/* The current surface, 0 when there is none. */
KXAPI int KXCALL KX_GetCurrentSurface(void) KX_NOEXCEPT;
/* Second source of KX_ImageBltFX: stores a valid surface, else 0; returns what it stored. */
KXAPI int KXCALL KX_SetCurrentBlitFXSurface(int surface) KX_NOEXCEPT;
/* 1 for a screen (type 8) or image (type 9) bank large enough for its record, else 0. */
KXAPI int KXCALL KX_ValidSurface(int surface) KX_NOEXCEPT;
/* Locks through DirectDraw (types 1, 4) or the FX bank (type 2); 1 on success. */
KXAPI int KXCALL KX_LockSurface(int surface) KX_NOEXCEPT;
/* Unlocks a locked surface; 1 on success. */
KXAPI int KXCALL KX_UnLockSurface(int surface) KX_NOEXCEPT;
/* The surface's DirectDraw surface: the screen's, an image's own (type 1) or its texture (type 4). */
KXAPI struct IDirectDrawSurface7* KXCALL KX_GetGfxSurface(int surface) KX_NOEXCEPT;
/* Addresses of the sub-records inside a screen or image record, 0 for other banks. */
KXAPI LockBuffer* KXCALL KX_GetLockBufferPtr(int surface) KX_NOEXCEPT;
KXAPI SurfaceSize* KXCALL KX_GetSurfaceSizePtr(int surface) KX_NOEXCEPT;
KXAPI Viewport* KXCALL KX_GetViewportPtr(int surface) KX_NOEXCEPT;
KXAPI ImageType* KXCALL KX_GetImageTypePtr(int surface) KX_NOEXCEPT;
/* The FXImage sub-record of an image (bank type 9 only), else 0. */
KXAPI FXImage* KXCALL KX_GetFXImagePtr(int image) KX_NOEXCEPT;
/* SurfaceSize fields, 0 when there is none. */
KXAPI int KXCALL KX_SurfaceWidth(int surface) KX_NOEXCEPT;
KXAPI int KXCALL KX_SurfaceHeight(int surface) KX_NOEXCEPT;
KXAPI int KXCALL KX_SurfaceDepth(int surface) KX_NOEXCEPT;
/* Pixel address of the surface, locking it for the read when it is not locked; 0 if that fails. */
KXAPI void* KXCALL KX_SurfacePTR(int surface) KX_NOEXCEPT;
/* Pitch of the surface, locking it for the read when it is not locked; 0 if that fails. */
KXAPI int KXCALL KX_SurfacePitch(int surface) KX_NOEXCEPT;
/* Pixel format code while the surface is locked, else 0. */
KXAPI int KXCALL KX_SurfaceFormat(int surface) KX_NOEXCEPT;
/* Orders and clamps the rectangle into the surface's Viewport; its address, or 0. */
KXAPI Viewport* KXCALL KX_SurfaceSetViewport(int surface, int x1, int y1, int x2, int y2) KX_NOEXCEPT;
/* The Viewport address of a valid surface, else 0. */
KXAPI Viewport* KXCALL KX_SurfaceGetViewportPtr(int surface) KX_NOEXCEPT;



/* ---- Rasteriser binding ------------------------------------------------------------------ */


/* ---- Drawing commands -------------------------------------------------------------------- */

/* Commands draw on the current surface, clipped to its Viewport, and leave its lock state as
   they found it (except the hardware fill of KX_Box). */
/* Fills the current viewport: KX_Box with draw mode 2. */
KXAPI void KXCALL KX_Cls(int colour) KX_NOEXCEPT;
/* One pixel inside the viewport; mode AND 0xFFF0, or solid when that is 0. */
KXAPI void KXCALL KX_Dot(int x, int y, int colour, int mode) KX_NOEXCEPT;
/* KX_Dot into whatever buffer the rasteriser holds: no lock, no target selection. */
KXAPI void KXCALL KX_Dot2(int x, int y, int colour, int mode) KX_NOEXCEPT;
/* Points the rasteriser at the current surface when it is locked. */
KXAPI void KXCALL KX_FastDot_SetCurrentBuffer(void) KX_NOEXCEPT;
/* Straight to the rasteriser, unchecked: the program keeps (x, y) inside the locked buffer. */
KXAPI void KXCALL KX_FastDot(int x, int y, int colour, int mode) KX_NOEXCEPT;
/* Colour at (x, y), 0 outside the viewport. */
KXAPI int KXCALL KX_Point(int x, int y) KX_NOEXCEPT;
/* Colour at (x, y) of the rasteriser's buffer, unchecked. */
KXAPI int KXCALL KX_FastPoint(int x, int y) KX_NOEXCEPT;
/* The rasteriser's run length from (x, y), 0 outside the viewport. */
KXAPI int KXCALL KX_PixelRunLength(int x, int y, int dx, int dy, int colour) KX_NOEXCEPT;
/* Box from (x1, y1) to (x2, y2) exclusive, corners in any order; mode 2 on DirectDraw surfaces
   is a hardware fill, which leaves the surface unlocked. */
KXAPI void KXCALL KX_Box(int x1, int y1, int x2, int y2, int colour, int mode) KX_NOEXCEPT;
/* Four-corner gradient box (c1 top left, c2 top right, c3 bottom right, c4 bottom left) in a
   draw mode; alpha is accepted and not used. */
KXAPI void KXCALL KX_ShadeBox(int x1, int y1, int x2, int y2, int c1, int c2, int c3, int c4, int mode,
                              int alpha) KX_NOEXCEPT;
KXAPI void KXCALL KX_Circle(int x, int y, int radius, int colour, int fill) KX_NOEXCEPT;
KXAPI void KXCALL KX_Ellipse(int x, int y, int rx, int ry, int colour, int fill) KX_NOEXCEPT;
/* Line between float end points, clipped to the viewport here, drawn by the rasteriser. */
KXAPI void KXCALL KX_Line(float x1, float y1, float x2, float y2, int colour, int mode) KX_NOEXCEPT;
/* The rasteriser's span-buffer shape drawing (row heads, ignored, colour, mode), if it has it. */
KXAPI void KXCALL KX_DrawShape(int rows, int ignored, int colour, int mode) KX_NOEXCEPT;



/* ---- Image lifecycle, blits and effects -------------------------------------------------- */


/* ---- Window and mouse -------------------------------------------------------------------- */


/* ---- Image loading ----------------------------------------------------------------------- */


/* ---- Tile maps, mesh projection and geometry --------------------------------------------- */


#endif
