// Binding korvex's entry points from the catalogues, checked against the prototypes it calls through.
#include "api.h"

namespace kx::host {
namespace {

// Returns false only when binding has to stop: a required name is absent, or a row was found but
// has the wrong shape. An absent optional name returns true and leaves both fn and error
// untouched, so fn stays null and callers must test it before calling.
template <class F> bool bind_one(const Exports& ex, const char* name, F*& fn, bool required, std::string& error) {
  const KxExport* row = ex.find_plain(name);
  if (!row) {
    if (required) error = std::string("the libraries do not export ") + name;
    return !required;
  }
  // Optional entries are checked too, because a call through the wrong shape would pass its
  // arguments wrongly. Only the argument count and float against non-float are compared: a float
  // row against three integer parameters fails, an integer row against a pointer parameter passes.
  if (!row_fits<F>(*row)) {
    error = std::string(name) + " in the catalogue (" + row->decorated + ", arguments \"" + row->args +
            "\", result '" + row->result + "') does not match the call korvex makes";
    return false;
  }
  fn = reinterpret_cast<F*>(row->address);
  return true;
}

}  // namespace

// Each lambda deduces F from the member it is given, so the prototype checked is the one later
// called through. The chain stops at the first failure: error describes that entry, and the
// members after it keep their null defaults.
bool Api::bind(const Exports& ex, std::string& error) {
  auto req = [&](const char* name, auto*& fn) { return bind_one(ex, name, fn, true, error); };
  auto opt = [&](const char* name, auto*& fn) { return bind_one(ex, name, fn, false, error); };
  return req("VM_AllocProgram", alloc_program) && req("VM_DeleteProgram", delete_program) &&
         req("VM_PokeProgramMemory", poke_program) && req("VM_PokeIntVariable", poke_int) &&
         req("VM_PokeFloatVariable", poke_float) && req("VM_Execute", execute) &&
         opt("VM_SetCompiling", set_compiling) &&
         opt("VM_OpenMemoryManager", open_memory_manager) && opt("VM_CloseMemoryManager", close_memory_manager) &&
         opt("VM_FreeALLBanks", free_all_banks) && opt("GCF_INIT", gcf_init) && opt("GCF_Retrieve", gcf_retrieve) &&
         opt("QRIX_Init_Lib", qrix_init) && opt("VM_TypedAlloc", typed_alloc) && opt("VM_BankPtr", bank_ptr) &&
         opt("VM_BankSize", bank_size) &&
         opt("VM_NewStrFromPtr", new_str_from_ptr) && opt("VM_StrLen", str_len) &&
         opt("VM_StrFirstChrPtr", str_first_chr) && opt("KX_SetCurrentSurface", set_current_surface) &&
         opt("KX_KeyStateTable", key_state_table) && opt("VM_MMCacheSize", bank_table_size) &&
         opt("VM_BankType", bank_type) && opt("KX_ImageDelete", image_delete) &&
         opt("VM_Free", free_bank) && opt("KX_GetCurrentSurface", current_surface) &&
         opt("KX_LockSurface", lock_surface) && opt("KX_UnLockSurface", unlock_surface) &&
         opt("KX_GetLockBufferPtr", lock_buffer) && opt("KX_GetViewportPtr", viewport) &&
         opt("QRIX_SetBuffer", set_buffer) && opt("QRIX_SetBufferViewPort", set_viewport) &&
         opt("CRF_Load", font_load) && opt("CRF_Free", font_free) && opt("CRF_DrawMode", font_mode) && opt("CRF_Draw", text_draw) &&
         opt("CRF_TextWidth", text_width) && opt("CRF_TextHeight", text_height) &&
         opt("VM_Image_Load", image_load) && opt("VM_Image_QueryLastLoad", image_query) &&
         opt("QRIX_SetSrcBuffer", set_source) && opt("QRIX_Blit", blit);
}

}  // namespace kx::host
