// The entry points korvex calls, bound by name from the libraries' catalogues.
#pragma once
#include <string>
#include <type_traits>
#include "catalogue.h"
#include "exports.h"
#include "kx_qrix.h"
#include "kx_vm.h"

namespace kx::host {

// Prototypes of exports whose declarations live in sections other subsystems own; the binder
// checks each against the catalogue row (argument count, and float against non-float where it
// changes the calling convention), so a prototype that drifts is caught at start-up.
typedef int KXCALL IntFn0() noexcept;
typedef int KXCALL IntFn1(int) noexcept;
typedef int KXCALL IntFn3(int, int, int) noexcept;
typedef void KXCALL VoidFn0() noexcept;
typedef void* KXCALL PtrFn0() noexcept;
typedef void* KXCALL PtrFnI(int) noexcept;
typedef int KXCALL IntFnP(const char*) noexcept;
typedef int KXCALL IntFnPtr(void*) noexcept;

struct Api {
  // Program contexts and the interpreter (required).
  decltype(&VM_AllocProgram) alloc_program = nullptr;
  decltype(&VM_DeleteProgram) delete_program = nullptr;
  decltype(&VM_PokeProgramMemory) poke_program = nullptr;
  decltype(&VM_PokeIntVariable) poke_int = nullptr;
  decltype(&VM_PokeFloatVariable) poke_float = nullptr;
  decltype(&VM_Execute) execute = nullptr;
  decltype(&VM_SetCompiling) set_compiling = nullptr;  // optional: older libraries compile nothing
  // Memory manager, service table and rasteriser start-up.
  IntFn1* open_memory_manager = nullptr;
  VoidFn0* close_memory_manager = nullptr;
  IntFn0* free_all_banks = nullptr;
  PtrFn0* gcf_init = nullptr;
  IntFnPtr* gcf_retrieve = nullptr;
  IntFn0* qrix_init = nullptr;
  // Banks and strings.
  IntFn3* typed_alloc = nullptr;
  PtrFnI* bank_ptr = nullptr;
  IntFn1* bank_size = nullptr;
  IntFnP* new_str_from_ptr = nullptr;
  IntFn1* str_len = nullptr;
  PtrFnI* str_first_chr = nullptr;
  // Surfaces, and what shut-down needs to release the program's images.
  IntFn1* set_current_surface = nullptr;
  IntFn0* bank_table_size = nullptr;
  IntFn1* bank_type = nullptr;
  IntFn1* image_delete = nullptr;
  decltype(&VM_Free) free_bank = nullptr;
  // Fonts and text: drawn on the current surface, locked for the call.
  decltype(&KX_GetCurrentSurface) current_surface = nullptr;
  decltype(&KX_LockSurface) lock_surface = nullptr;
  decltype(&KX_UnLockSurface) unlock_surface = nullptr;
  decltype(&KX_GetLockBufferPtr) lock_buffer = nullptr;
  decltype(&KX_GetViewportPtr) viewport = nullptr;
  decltype(&QRIX_SetBuffer) set_buffer = nullptr;
  decltype(&QRIX_SetBufferViewPort) set_viewport = nullptr;
  decltype(&CRF_Load) font_load = nullptr;
  decltype(&CRF_Free) font_free = nullptr;
  decltype(&CRF_DrawMode) font_mode = nullptr;
  decltype(&CRF_Draw) text_draw = nullptr;
  decltype(&CRF_TextWidth) text_width = nullptr;
  decltype(&CRF_TextHeight) text_height = nullptr;
  bool has_text() const {
    return current_surface && lock_surface && unlock_surface && lock_buffer && viewport && set_buffer &&
           set_viewport && font_load && font_free && font_mode && text_draw && text_width && text_height && str_len && str_first_chr &&
           new_str_from_ptr && free_bank;
  }
  // Pictures: loaded with VM_Image_Load, blitted from their bank.
  decltype(&VM_Image_Load) image_load = nullptr;
  decltype(&VM_Image_QueryLastLoad) image_query = nullptr;
  decltype(&QRIX_SetSrcBuffer) set_source = nullptr;
  decltype(&QRIX_Blit) blit = nullptr;
  // The key-state table the host fills from the window's keyboard.
  PtrFn0* key_state_table = nullptr;

  // Binds everything that is there; returns false with a message when a required entry is
  // missing or a row disagrees with its prototype.
  bool bind(const Exports& exports, std::string& error);
};

// Whether a catalogue row can be called through a pointer of function type F.
template <class F> bool row_fits(const KxExport& row) {
  using S = Sig<std::remove_pointer_t<F>>;
  const char* a = S::args;
  const char* b = row.args;
  for (; *a && *b; ++a, ++b)
    if ((*a == 'f') != (*b == 'f')) return false;
  if (*a || *b) return false;
  return (S::result == 'f') == (row.result == 'f');
}

}  // namespace kx::host
