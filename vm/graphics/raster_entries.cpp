// Binding the rasteriser's entries by decorated name, and the destination descriptor KX_VM keeps.
#include "raster_entries.h"
#include "kx_platform.h"

namespace kx::graphics {

// Fills one table of rasteriser function pointers by looking up names in a loaded module, and
// keeps two results made through that table: the last destination binding and one surface
// descriptor. The table is emptied before each round of lookups, and the descriptor is released
// before the pointers go. The inline checks in the header decide whether a drawing command reaches
// bind_destination_now at all.
RasterEntries raster;

namespace {

// Decorated names, built at compile time from each entry's type ("_QRIX_Box@24").
#define KX_RASTER_NAME(member, name) \
  constexpr auto decorated_##member = kx::decorate<kx::Sig<decltype(name)>::bytes>(#name);
KX_RASTER_CALLED(KX_RASTER_NAME)
KX_RASTER_KEPT(KX_RASTER_NAME)
#undef KX_RASTER_NAME
#define KX_RASTER_NAME(member, name, type) \
  constexpr auto decorated_##member = kx::decorate<kx::Sig<type>::bytes>(#name);
KX_RASTER_CALLED_PENDING(KX_RASTER_NAME)
#undef KX_RASTER_NAME
#define KX_RASTER_NAME(member, name, words) constexpr auto decorated_##member = kx::decorate<4 * (words)>(#name);
KX_RASTER_KEPT_PENDING(KX_RASTER_NAME)
#undef KX_RASTER_NAME

const EntryName kNames[] = {
#define KX_RASTER_ROW(member, name) \
  {decorated_##member.s, reinterpret_cast<void**>(&raster.member), kx::Sig<decltype(name)>::args},
    KX_RASTER_CALLED(KX_RASTER_ROW)
#undef KX_RASTER_ROW
#define KX_RASTER_ROW(member, name, type) \
  {decorated_##member.s, reinterpret_cast<void**>(&raster.member), kx::Sig<type>::args},
    KX_RASTER_CALLED_PENDING(KX_RASTER_ROW)
#undef KX_RASTER_ROW
#define KX_RASTER_ROW(member, ...) {decorated_##member.s, &raster.kept##member, nullptr},
    KX_RASTER_KEPT(KX_RASTER_ROW)
    KX_RASTER_KEPT_PENDING(KX_RASTER_ROW)
#undef KX_RASTER_ROW
};

// The descriptor handed to descriptor-taking effects, and the buffer it was made for.
struct KeptDescriptor {
  SurfaceDesc* desc = nullptr;
  void* pixels = nullptr;
  int pitch = 0, format = 0, width = 0, height = 0;
};
KeptDescriptor kept;


// Releases through the table's own pointer, so it has to run while the table is still filled.
void free_kept() noexcept {
  if (kept.desc && raster.FreeSurfaceDesc) raster.FreeSurfaceDesc(kept.desc);
  kept = KeptDescriptor{};
}

}  // namespace

int entry_names(const EntryName** out) noexcept {
  *out = kNames;
  return int(sizeof kNames / sizeof kNames[0]);
}

void bind_entries(void* module) noexcept {
  clear_entries();
  if (!module) return;
  // GetProcAddress gives null for a name the module lacks, so that slot ends null and the other
  // lookups go on.
  for (const EntryName& e : kNames) *e.slot = reinterpret_cast<void*>(GetProcAddress(module, e.decorated));
}

void clear_entries() noexcept {
  // This comes first: once the table is reset, FreeSurfaceDesc is null and the descriptor could no
  // longer be released.
  free_kept();
  raster = RasterEntries{};
}

const volatile uint32_t HeldBinding::kNoVersion = 0;

void bind_destination_now(void* pixels, int pitch, int format) noexcept {
  HeldBinding& held = raster.held;
  // An entry replaced on its own: the counter is looked up again.
  if (held.setBuffer != raster.SetBuffer || held.versionEntry != raster.BindingVersion) {
    // The reset points version back at kNoVersion, which stays in place when there is no version
    // entry or it returns null.
    held = HeldBinding{};
    held.setBuffer = raster.SetBuffer;
    held.versionEntry = raster.BindingVersion;
    if (raster.BindingVersion)
      if (const volatile uint32_t* v = raster.BindingVersion()) held.version = v;
  }
  raster.SetBuffer(pixels, pitch, format);
  // The flag is 1 so that locked_and_bound, comparing all four words, can match only a surface
  // whose own flag is 1.
  held.bound = LockBuffer{1, pixels, pitch, format};
  // Read after SetBuffer, so a step of the counter made by that call is already included. Without
  // a counter, seen is 1 against kNoVersion's 0, so binding_held stays false and bind_destination
  // calls SetBuffer every time.
  held.seen = held.version == &HeldBinding::kNoVersion ? 1 : *held.version;
}

void* target_descriptor(void* pixels, int pitch, int format, int width, int height, int x1, int y1, int x2,
                        int y2) noexcept {
  if (!raster.AllocSurfaceDesc || !raster.FreeSurfaceDesc || !raster.SetSurfaceDescVP) return nullptr;
  // The viewport is not compared: a new rectangle on the same 640 x 480 buffer reuses the
  // descriptor, while a height of 481 remakes it.
  if (!kept.desc || kept.pixels != pixels || kept.pitch != pitch || kept.format != format ||
      kept.width != width || kept.height != height) {
    free_kept();
    kept.desc = raster.AllocSurfaceDesc(format, pixels, pitch, width, height);
    // free_kept has already cleared the record, so after a failed allocation the next call tries
    // again.
    if (!kept.desc) return nullptr;
    kept.pixels = pixels;
    kept.pitch = pitch;
    kept.format = format;
    kept.width = width;
    kept.height = height;
  }
  return raster.SetSurfaceDescVP(kept.desc, x1, y1, x2, y2);
}

}  // namespace kx::graphics
