// Raw memory by address: typed puts and gets, KX_AllocMem blocks with their kept sizes, copies.
#include <cstdlib>
#include <cstring>
#include "kx_platform.h"
#include "kx_vm.h"

namespace {

template <class T> T load(const void* address) {
  T v{};
  if (address) std::memcpy(&v, address, sizeof(T));
  return v;
}

template <class T> void store(void* address, T v) {
  if (address) std::memcpy(address, &v, sizeof(T));
}

// KX_AllocMem blocks carry a header with the size asked for; 16 bytes keep the allocator's alignment.
struct alignas(16) BlockHeader {
  int32_t size;
};
static_assert(sizeof(BlockHeader) == 16);

BlockHeader* header_of(void* block) { return static_cast<BlockHeader*>(block) - 1; }

}  // namespace

// Stores the low 8, 16 or 32 bits at the address; returns the value.
KXAPI int KXCALL PutByte(void* address, int value) noexcept { store<uint8_t>(address, uint8_t(value)); return value; }
KXAPI int KXCALL PutWord(void* address, int value) noexcept { store<uint16_t>(address, uint16_t(value)); return value; }
KXAPI int KXCALL PutInteger(void* address, int value) noexcept { store<int32_t>(address, value); return value; }
// Stores a float at the address.
KXAPI void KXCALL PutFloat(void* address, float value) noexcept { store<float>(address, value); }

// Reads at the address (bytes and words zero-extended); a null address reads 0.
KXAPI int KXCALL GetByte(const void* address) noexcept { return load<uint8_t>(address); }
KXAPI int KXCALL GetWord(const void* address) noexcept { return load<uint16_t>(address); }
KXAPI int KXCALL GetInteger(const void* address) noexcept { return load<int32_t>(address); }
KXAPI float KXCALL GetFloat(const void* address) noexcept { return load<float>(address); }
KXAPI int KXCALL KX_PeekByte(const void* address) noexcept { return load<uint8_t>(address); }
KXAPI int KXCALL KX_PeekWord(const void* address) noexcept { return load<uint16_t>(address); }
KXAPI int KXCALL KX_PeekINT(const void* address) noexcept { return load<int32_t>(address); }

// Stores at the address; returns the value.
KXAPI int KXCALL KX_PokeByte(void* address, int value) noexcept { store<uint8_t>(address, uint8_t(value)); return value; }
KXAPI int KXCALL KX_PokeWord(void* address, int value) noexcept { store<uint16_t>(address, uint16_t(value)); return value; }
KXAPI int KXCALL KX_PokeINT(void* address, int value) noexcept { store<int32_t>(address, value); return value; }
KXAPI int KXCALL KXp_PokeINT(void* address, int value) noexcept { store<int32_t>(address, value); return value; }

// Stores four integers one after another.
KXAPI void KXCALL KX_PokeIntRect(void* address, int a, int b, int c, int d) noexcept {
  if (!address) return;
  const int32_t v[4] = {a, b, c, d};
  std::memcpy(address, v, sizeof v);
}

// A zero-filled block of size bytes, or null.
KXAPI void* KXCALL KX_AllocMem(int size) noexcept {
  if (size < 0 || size_t(size) > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  auto* h = static_cast<BlockHeader*>(std::calloc(1, sizeof(BlockHeader) + size_t(size)));
  if (!h) return nullptr;
  h->size = size;
  return h + 1;
}

// Frees a block of KX_AllocMem; returns null.
KXAPI void* KXCALL KX_FreeMem(void* block) noexcept {
  if (block) std::free(header_of(block));
  return nullptr;
}

// The size the block was asked for; 0 for null.
KXAPI int KXCALL KX_MemSize(void* block) noexcept { return block ? header_of(block)->size : 0; }

// The block at its new size, possibly moved; the grown bytes are zero. Null (block untouched) on
// failure; a null block makes a new one.
KXAPI void* KXCALL KX_ResizeMem(void* block, int newSize) noexcept {
  if (!block) return KX_AllocMem(newSize);
  if (newSize < 0 || size_t(newSize) > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  int32_t old = header_of(block)->size;
  auto* h = static_cast<BlockHeader*>(std::realloc(header_of(block), sizeof(BlockHeader) + size_t(newSize)));
  if (!h) return nullptr;
  if (newSize > old) std::memset(reinterpret_cast<uint8_t*>(h + 1) + old, 0, size_t(newSize - old));
  h->size = newSize;
  return h + 1;
}

// Copies count bytes from src to dst; overlapping ranges copy as if through a temporary buffer.
KXAPI int KXCALL KX_CopyMemory(const void* src, void* dst, int count) noexcept {
  if (src && dst && count > 0) std::memmove(dst, src, size_t(count));
  return count;
}

// Physical memory currently available, in bytes (at most 2^31 - 1).
KXAPI int KXCALL KX_AvailSysMem(void) noexcept {
  MEMORYSTATUS status{};
  status.dwLength = sizeof status;
  GlobalMemoryStatus(&status);
  return status.dwAvailPhys > uint32_t(INT32_MAX) ? INT32_MAX : int(status.dwAvailPhys);
}
