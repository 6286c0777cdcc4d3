// The interpreter's two halves: the straightforward reference and the decoded form of an image
// that VM_Execute runs from.
#pragma once
#include <cstdint>
#include "context.h"

namespace kx {

// ---- the reference: decodes every instruction from the image as it runs it --------------------

enum { kStepped = 2 };  // RefRun::state besides XS_HANDOFF and XS_BUDGET_SPENT
struct RefRun {
  int pc, left, sp, state;
};
// Runs from pc with `left` (>= 1) units and stack count sp; Single stops after one instruction.
// Nothing of the context is written but variables, stack entries and the stop word.
template <bool Single> RefRun reference_run(ProgramContext* ctx, int pc, int left, int sp) noexcept;
extern template RefRun reference_run<true>(ProgramContext*, int, int, int) noexcept;
// A whole slice exactly as VM_Execute defines it, without the decoded form.
int reference_execute(ProgramContext* ctx, int start, int budget) noexcept;

// ---- the decoded form -----------------------------------------------------------------------

// Handlers of the decoded form, one per specialisation. DECODE marks a slot not decoded yet,
// HANDOFF an instruction the host carries out, GENERIC one the reference runs a step of,
// COMPILED the entry of a compiled run.
#define KX_DECODED_HANDLERS(X)                                                                  \
  X(DECODE) X(HANDOFF) X(GENERIC)                                                               \
  X(MOVE_II) X(MOVE_IF) X(MOVE_FI) X(MOVE_FF)                                                   \
  X(ADD_III) X(SUB_III) X(MUL_III) X(DIV_III) X(ADD_FFF) X(SUB_FFF) X(MUL_FFF) X(DIV_FFF)       \
  X(ADD_INT) X(SUB_INT) X(MUL_INT) X(DIV_INT)                                                   \
  X(INC_I) X(DEC_I) X(INC_F) X(DEC_F)                                                           \
  X(GOTO) X(GOSUB) X(RETURN) X(IFNOT_I) X(IFNOT_F) X(IFZERO_I) X(IFZERO_F) X(NEXT_II) X(NEXT_FF) \
  X(EQ_III) X(NE_III) X(LT_III) X(GT_III) X(LE_III) X(GE_III)                                   \
  X(LT_III_IFNOT) X(GT_III_IFNOT) X(LE_III_IFNOT) X(GE_III_IFNOT) X(EQ_III_IFNOT) X(NE_III_IFNOT) \
  X(ADD_III_NEXT) X(SUB_III_NEXT)                                                               \
  X(PUSH_I) X(CALL) X(CALL_I) X(CALL_I1) X(CALL_I2) X(POP_LIST) X(POP_LIST_I) X(POP_LIST_I1) X(POP_LIST_I2) \
  X(PUSH_LIST) X(RETURN_VALUES) X(COMPILED)

enum DecodedHandler {
#define KX_DECODED_ENUM(name) H_##name,
  KX_DECODED_HANDLERS(KX_DECODED_ENUM)
#undef KX_DECODED_ENUM
  H_COUNT
};

// One slot per word position, filled when execution first reaches that position. Every index
// and position in a decoded slot has been checked against the image and the tables.
struct Slot {
  const void* handler;
  int32_t a, b, c;       // variable indexes (destination first), or a pushed position; for
                         // RETURN_VALUES b is the longest result list of integers only
  int32_t n;             // list length; for RETURN_VALUES the longest result list allowed
  struct Slot* target;   // jump target
  struct Slot* next;     // the following instruction, for instructions of variable length
  union {
    const int32_t* refs;  // the references of a list instruction, in the image
    int32_t e;            // a further index, for two instructions in one slot
  };
};
static_assert(sizeof(Slot) == 32, "slot positions are found by a shift");

// The decoded form of one context's image. Built for one image pointer and one pair of table
// sizes; VM_PokeProgramMemory marks it stale, and VM_Execute clears it on entry.
struct DecodedImage {
  Slot* slots;           // words + 1 slots: the position after the image hands off
  int32_t words;
  int32_t* built_for;    // the image the slots describe (null: never filled)
  uint32_t int_count, float_count;
  int32_t lo, hi;        // the decoded positions lie in lo..hi
  int32_t reach;         // no decoded slot depends on a word at or past hi + reach
  int32_t stale;
  struct Jit* jit;       // the compiling tier's runs of these slots; null: the tier is off
};

DecodedImage* decoded_image_new(int words) noexcept;
void decoded_image_free(DecodedImage* d) noexcept;
// Turns the compiling tier on or off for this image (on only where the processor allows it).
void decoded_image_set_compiling(DecodedImage& d, bool on) noexcept;

// Decodes the instruction at p (0 <= p <= words) into its slot; returns its handler.
DecodedHandler decode_at(DecodedImage& d, const int32_t* code, const Tables& v, int p) noexcept;
// Whether a decoded slot may depend on this word of the image.
bool decoded_from(const DecodedImage& d, int word) noexcept;

}  // namespace kx
