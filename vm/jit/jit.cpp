// The compiling tier's runs: which instructions a run holds, its pages and their lifecycle. A run
// is every translatable instruction reachable from its entry (breadth first), each with a label;
// the code itself comes from emitter.cpp.
#include "jit.h"
#include <sys/mman.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "emitter.h"

namespace kx {

namespace {

constexpr int kMaxRun = 2048;     // instructions in one compiled run
constexpr int kMaxPages = 64;     // compiled runs per image; past that the decoded form runs
constexpr uint32_t kNever = ~0u;  // a count that never reaches the threshold again
static_assert(H_COUNT <= 256, "an entry's handler is kept in a byte");

size_t page_size() {
  static const size_t size = size_t(sysconf(_SC_PAGESIZE));
  return size;
}

int position_of(const DecodedImage& d, const Slot* s) { return int(s - d.slots); }

}  // namespace

uint32_t jit_threshold = 64;
int jit_inline_budget = 8;

bool jit_supported() noexcept {
  static const bool ok = [] {
    if (!__builtin_cpu_supports("sse2")) return false;
    void* p = mmap(nullptr, page_size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    const bool exec = mprotect(p, page_size(), PROT_READ | PROT_EXEC) == 0;
    munmap(p, page_size());
    return exec;
  }();
  return ok;
}

Jit* jit_new(int words) noexcept {
  if (!jit_supported() || words < 0) return nullptr;
  auto* j = static_cast<Jit*>(std::calloc(1, sizeof(Jit)));
  if (!j) return nullptr;
  j->heat = static_cast<uint32_t*>(std::calloc(size_t(words) + 1, sizeof(uint32_t)));
  j->entry = static_cast<JitCode*>(std::calloc(size_t(words) + 1, sizeof(JitCode)));
  j->head = static_cast<uint8_t*>(std::calloc(size_t(words) + 1, 1));
  j->pages = static_cast<Jit::Pages*>(std::calloc(kMaxPages, sizeof(Jit::Pages)));
  j->page_max = kMaxPages;
  if (!j->heat || !j->entry || !j->head || !j->pages) {
    jit_free(j);
    return nullptr;
  }
  return j;
}

void jit_discard(Jit& j, int words) noexcept {
  for (int k = 0; k < j.page_count; ++k) munmap(j.pages[k].base, j.pages[k].bytes);
  j.page_count = 0;
  j.stack_transfers = 0;
  std::memset(j.heat, 0, (size_t(words) + 1) * sizeof(uint32_t));
  std::memset(j.entry, 0, (size_t(words) + 1) * sizeof(JitCode));
}

void jit_free(Jit* j) noexcept {
  if (!j) return;
  if (j->pages)
    for (int k = 0; k < j->page_count; ++k) munmap(j->pages[k].base, j->pages[k].bytes);
  std::free(j->heat);
  std::free(j->entry);
  std::free(j->head);
  std::free(j->pages);
  std::free(j);
}

bool jit_compile(DecodedImage& d, const int32_t* code, const Tables& v, int p) noexcept {
  Jit* const j = d.jit;
  if (!j || uint32_t(p) > uint32_t(d.words)) return false;
  j->heat[p] = kNever;  // one attempt per entry until the next invalidation
  if (j->page_count >= j->page_max) return false;
  try {
    std::vector<Insn> run;
    std::vector<int> index_of(size_t(d.words) + 1, -1);
    std::vector<int> work{p};
    index_of[p] = -2;  // queued
    for (size_t w = 0; w < work.size() && run.size() < size_t(kMaxRun); ++w) {
      const int q = work[w];
      const DecodedHandler h = decode_at(d, code, v, q);
      if (!translated(h)) {
        index_of[q] = -1;
        continue;
      }
      Insn i{q, h, d.slots[q], -1, -1};
      if (i.s.target) i.target = position_of(d, i.s.target);
      switch (h) {
        case H_LT_III_IFNOT: case H_GT_III_IFNOT: case H_LE_III_IFNOT: case H_GE_III_IFNOT:
        case H_EQ_III_IFNOT: case H_NE_III_IFNOT:
        case H_POP_LIST: case H_POP_LIST_I: case H_POP_LIST_I1: case H_POP_LIST_I2: case H_PUSH_LIST:
          i.next = position_of(d, i.s.next);
          break;
        default: break;
      }
      index_of[q] = int(run.size());
      run.push_back(i);
      int out[2], n;
      successors(i, out, n);
      for (int k = 0; k < n; ++k)
        if (uint32_t(out[k]) <= uint32_t(d.words) && index_of[out[k]] == -1) {
          index_of[out[k]] = -2;
          work.push_back(out[k]);
        }
    }
    for (int& k : index_of)
      if (k == -2) k = -1;  // queued but not taken: an exit
    if (run.empty() || index_of[p] != 0) return false;

    // No estimate bounds the code well (instructions are emitted again in place): the block
    // doubles until it fits.
    for (size_t bytes = (run.size() * 256 + 4096 + page_size() - 1) / page_size() * page_size();
         bytes <= (size_t(64) << 20); bytes *= 2) {
      void* const mem = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (mem == MAP_FAILED) return false;
      const EmitResult made = emit_run(mem, bytes, run, index_of, d.words);
      if (made != EmitResult::kDone) {
        munmap(mem, bytes);
        if (made == EmitResult::kTooBig) continue;
        return false;
      }
      // Written, now read-execute: never both at once.
      if (mprotect(mem, bytes, PROT_READ | PROT_EXEC) != 0) {
        munmap(mem, bytes);
        return false;
      }
      j->pages[j->page_count++] = {mem, bytes};
      j->entry[p] = reinterpret_cast<JitCode>(mem);
      j->head[p] = uint8_t(run[0].h);
      for (const Insn& i : run) j->stack_transfers += stack_transfer(i.h);
      return true;
    }
    return false;
  } catch (...) {
    return false;
  }
}

}  // namespace kx
