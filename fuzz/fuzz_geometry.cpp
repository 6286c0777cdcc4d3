// Maps, levels and meshes on fuzzed sequences: map and level operations on damaged records, and
// mesh records, vertex and face arrays and cameras made of fuzz bytes, projected and translated.
#include <vector>
#include "fuzz_support.h"

using namespace kxfuzz;

namespace {

// A bank holding the next n fuzz bytes (short when the input runs out).
int bank_of_bytes(Input& in, int n) {
  const int b = VM_Alloc(n);
  auto* p = static_cast<uint8_t*>(VM_BankPtr(b));
  for (int i = 0; p && i < n; ++i) p[i] = in.byte();
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  reopen_manager();
  Input in(data, size);
  const int screen = VM_TypedAlloc(sizeof(ScreenSurfaceRecord), KX_BANK_SCREEN, 0);
  auto* r = static_cast<ScreenSurfaceRecord*>(VM_BankPtr(screen));
  r->size = {320, 200, 32};
  r->viewport = {0, 0, 320, 200};
  r->imageType.type = KX_SURFACE_DDRAW;
  KX_SetCurrentSurface(screen);
  std::vector<int> maps;
  // Sizes: small, the edges below 0, or one so large it is refused before any allocation (a
  // merely large one would only measure calloc).
  auto extent = [&] { return in.byte() > 250 ? 0x7FFFFFFF : in.range(-3, 40); };
  auto map = [&] { return maps.empty() || in.byte() > 240 ? in.range(-2, 40) : maps[in.byte() % maps.size()]; };
  for (int step = 0; step < 48 && !in.empty(); ++step) {
    switch (in.byte() % 8) {
      case 0: maps.push_back(KX_MapCreate(in.i32(), extent())); break;
      case 1: { int m = map(), n = in.coordinate(0, 6), w = extent(); KX_MapCreateLevel(m, n, w, extent(), in.byte() & 1); } break;
      case 2: { int m = map(); KX_MapDeleteLevel(m, in.coordinate(0, 6)); } break;
      case 3: { int m = map(), n = in.coordinate(0, 6); KX_MapGetLevelPtr(m, n); KX_MapGetLevelWidth(m, n); KX_MapGetLevelHeight(m, n); KX_MapGetLevels(m); } break;
      case 4: KX_MapDelete(map()); break;
      case 5: { int b = map(); VM_PokeInt(b, in.range(0, 16), in.coordinate(0, 40)); } break;  // damage a record
      case 6:
      case 7: {
        // A mesh: record, vertices and faces from fuzz bytes, with counts near what the banks hold.
        const int verts = in.range(0, 12), faces = in.range(0, 6);
        const int mesh = VM_Alloc(sizeof(MeshRecord));
        auto* m = static_cast<MeshRecord*>(VM_BankPtr(mesh));
        m->vertexCount = verts + in.range(-1, 1);
        m->vertices = bank_of_bytes(in, verts * int(sizeof(MeshVertex)));
        m->faceCount = faces + in.range(-1, 1);
        m->faces = bank_of_bytes(in, faces * int(sizeof(MeshFace)));
        m->windingCull = in.byte() & 1;
        MeshCamera cam;
        uint8_t* c = reinterpret_cast<uint8_t*>(&cam);
        for (size_t i = 0; i < sizeof cam; ++i) c[i] = in.byte();
        cam.mode = in.range(-1, 2);
        const MeshCamera* camera = in.byte() & 1 ? &cam : nullptr;
        VM_MeshProjectVertex(mesh, camera, in.byte() & 1);
        VM_MeshTranslateToVertexCache(mesh, camera);
      } break;
    }
  }
  KX_SetCurrentSurface(0);
  return 0;
}
