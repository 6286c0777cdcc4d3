// Builds small program images in code: opcode words, variable references, counts and labels.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>
#include "kx_opcodes.h"
#include "kx_vm.h"

namespace kxtest {

// A variable reference: two words, type tag then index.
struct Ref {
  int32_t tag;
  int32_t index;
};
inline Ref I(int index) { return {VT_INT, index}; }
inline Ref F(int index) { return {VT_FLOAT, index}; }
inline Ref P(int index) { return {VT_PLACEHOLDER, index}; }

// A program position to be bound later; emitted as one word.
struct Label {
  int id;
};

struct ContextDeleter {
  void operator()(ProgramContext* ctx) const { VM_DeleteProgram(ctx); }
};
using Context = std::unique_ptr<ProgramContext, ContextDeleter>;

class Program {
 public:
  Label label() {
    bound_.push_back(-1);
    return Label{int(bound_.size()) - 1};
  }
  Program& bind(Label l) {
    bound_[l.id] = here();
    return *this;
  }
  int here() const { return int(words_.size()); }
  int at(Label l) const { return bound_[l.id]; }

  // Each argument is an int (one word), a Ref (two words) or a Label (one word, patched).
  template <class... Args> Program& emit(Args... args) {
    (put(args), ...);
    return *this;
  }
  // A list of references preceded by its count, as OP_PUSH_LIST and the local lists take them.
  Program& list(std::initializer_list<Ref> refs) {
    put(int(refs.size()));
    for (Ref r : refs) put(r);
    return *this;
  }

  std::vector<int32_t> words() const {
    std::vector<int32_t> out = words_;
    for (auto [pos, id] : fixups_) out[pos] = bound_[id];
    return out;
  }

  // A context holding the image, with room for `spare` more words after it.
  Context load(int stack_max = 64, int ints = 16, int floats = 16, int spare = 0) const {
    std::vector<int32_t> image = words();
    Context ctx(VM_AllocProgram(int(image.size()) + spare, stack_max, ints, floats));
    if (ctx)
      for (int i = 0; i < int(image.size()); ++i) VM_PokeProgramMemory(ctx.get(), i, image[i]);
    return ctx;
  }

 private:
  void put(int32_t word) { words_.push_back(word); }
  void put(Ref r) {
    words_.push_back(r.tag);
    words_.push_back(r.index);
  }
  void put(Label l) {
    fixups_.push_back({here(), l.id});
    words_.push_back(0);
  }

  std::vector<int32_t> words_;
  std::vector<int> bound_;
  std::vector<std::pair<int, int>> fixups_;
};

}  // namespace kxtest
