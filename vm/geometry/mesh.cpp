// Mesh projection through a camera into the vertex cache, and faces into the triangle cache.
#include <cstring>
#include "angles.h"
#include "graphics/surface_records.h"
#include "memory/bank_table.h"

namespace kx::geometry {
namespace {

// The two caches KX_VM owns; zero pages until a mesh touches them.
struct MeshCaches {
  ProjectedVertex vertices[KX_VERTEX_CACHE_ENTRIES];
  TriangleCorner corners[KX_TRIANGLE_CACHE_ENTRIES];
};
MeshCaches caches;

// A mesh whose vertex array holds all its vertices (at most one cache of them).
struct MeshRef {
  const MeshRecord* mesh;
  const MeshVertex* vertices;
  int32_t vertexCount;
};

bool find_mesh(int bank, MeshRef* out) noexcept {
  const Bank* b = find_bank(bank);
  if (!b || b->size < int32_t(sizeof(MeshRecord))) return false;
  const auto* mesh = reinterpret_cast<const MeshRecord*>(b->data);
  if (mesh->faceCount <= 0 || mesh->vertexCount < 0 || mesh->vertexCount > KX_VERTEX_CACHE_ENTRIES) return false;
  const Bank* v = find_bank(mesh->vertices);
  if (!v || int64_t(mesh->vertexCount) * int32_t(sizeof(MeshVertex)) > v->size) return false;
  *out = {mesh, reinterpret_cast<const MeshVertex*>(v->data), mesh->vertexCount};
  return true;
}

// The camera's transform of one vertex: rotated x and y, and the depth.
struct View {
  float sx, sy, depth;
};

// Camera state fixed for a whole mesh: position, mode, the rotation factors.
struct CameraSetup {
  const MeshCamera* cam;
  bool mode1;
  float u, v;                 // mode 0 (and the unknown modes: u = 1, v = 0)
  float sinA, cosA, sinB, cosB, sinC, cosC;
};

CameraSetup setup(const MeshCamera* cam) noexcept {
  CameraSetup s{};
  s.cam = cam;
  s.mode1 = cam->mode == 1;
  if (s.mode1) {
    const float A = wrap_angle(cam->a), B = wrap_angle(180.0f - cam->b), C = wrap_angle(cam->c);
    s.sinA = sin_deg(A), s.cosA = cos_deg(A);
    s.sinB = sin_deg(B), s.cosB = cos_deg(B);
    s.sinC = sin_deg(C), s.cosC = cos_deg(C);
  } else if (cam->mode == 0 && !cam->noRotation) {
    s.u = cos_deg(cam->c), s.v = sin_deg(cam->c);
  } else {
    s.u = 1.0f, s.v = 0.0f;
  }
  return s;
}

View view(const CameraSetup& s, const MeshVertex& p) noexcept {
  const MeshCamera& c = *s.cam;
  if (!s.mode1) {
    const float dx = p.x - c.x, dy = p.y - c.y;
    return {s.u * dx - s.v * dy, s.v * dx + s.u * dy, p.z - c.z};
  }
  const float dx = p.x - c.x, ry = c.y - p.y, rz = c.z - p.z;
  const float pp = s.cosC * dx - s.sinC * ry;
  const float q = s.sinC * dx + s.cosC * ry;
  const float r = s.sinB * pp + s.cosB * rz;
  return {s.sinB * rz - s.cosB * pp, s.cosA * q - s.sinA * r, s.sinA * q + s.cosA * r};
}

void project(const MeshRef& m, const MeshCamera* cam, int project) noexcept {
  ProjectedVertex* out = caches.vertices;
  if (!project || !cam) {
    const float cx = cam ? cam->x : 0.0f, cy = cam ? cam->y : 0.0f, cz = cam ? cam->z : 0.0f;
    for (int32_t i = 0; i < m.vertexCount; ++i) {
      const MeshVertex& p = m.vertices[i];
      ProjectedVertex& e = out[i];
      e.screenX = e.rawX = p.x - cx;
      e.screenY = e.rawY = p.y - cy;
      e.depth = p.z - cz;
      std::memcpy(e.carried, p.carried, sizeof e.carried);
    }
    return;
  }
  const CameraSetup s = setup(cam);
  for (int32_t i = 0; i < m.vertexCount; ++i) {
    const MeshVertex& p = m.vertices[i];
    const View w = view(s, p);
    ProjectedVertex& e = out[i];
    float x = cam->focalX * w.sx, y = cam->focalY * w.sy;
    if (w.depth != 0) x /= w.depth, y /= w.depth;
    e.screenX = x + cam->centreX;
    e.screenY = y + cam->centreY;
    e.depth = w.depth;
    std::memcpy(e.carried, p.carried, sizeof e.carried);
  }
}

// Some corner on or inside each side of the viewport, compared as floats.
struct Bounds {
  float x1, y1, x2, y2;
};

bool overlaps(const Bounds& vp, const ProjectedVertex* a, const ProjectedVertex* b, const ProjectedVertex* c) noexcept {
  auto any = [](bool p, bool q, bool r) { return p || q || r; };
  return any(a->screenX <= vp.x2, b->screenX <= vp.x2, c->screenX <= vp.x2) &&
         any(a->screenX >= vp.x1, b->screenX >= vp.x1, c->screenX >= vp.x1) &&
         any(a->screenY <= vp.y2, b->screenY <= vp.y2, c->screenY <= vp.y2) &&
         any(a->screenY >= vp.y1, b->screenY >= vp.y1, c->screenY >= vp.y1);
}

// Kept by the winding cull: orientation not above 0.
bool facing(const ProjectedVertex* a, const ProjectedVertex* b, const ProjectedVertex* c) noexcept {
  return (b->screenX - a->screenX) * (c->screenY - a->screenY) - (c->screenX - a->screenX) * (b->screenY - a->screenY) <= 0;
}

void put_corner(TriangleCorner* out, const ProjectedVertex* p, const MeshCorner& c) noexcept {
  out->screenX = p->screenX;
  out->screenY = p->screenY;
  out->depth = p->depth;
  out->value3 = c.values[2];
  out->value1 = c.values[0];
  out->value2 = c.values[1];
}

// Writes the faces' visible triangles; the number of corners written.
int translate(const MeshRef& m, const MeshFace* faces, int32_t faceCount, const Bounds* vp) noexcept {
  const ProjectedVertex* cache = caches.vertices;
  TriangleCorner* out = caches.corners;
  int written = 0;
  auto emit = [&](const ProjectedVertex* const* p, const MeshFace& f, int i0, int i1, int i2) {
    if (written + 3 > KX_TRIANGLE_CACHE_ENTRIES) return false;
    put_corner(&out[written], p[i0], f.corner[i0]);
    put_corner(&out[written + 1], p[i1], f.corner[i1]);
    put_corner(&out[written + 2], p[i2], f.corner[i2]);
    written += 3;
    return true;
  };
  const bool cull = m.mesh->windingCull != 0;
  for (int32_t k = 0; k < faceCount; ++k) {
    const MeshFace& f = faces[k];
    const int n = f.corners;
    if (n != 3 && n != 4) continue;
    const ProjectedVertex* p[4];
    bool near_ok = true, far_ok = true, indexes_ok = true;
    for (int i = 0; i < n; ++i) {
      const int32_t v = f.corner[i].vertex;
      if (v < 0 || v >= m.vertexCount) {
        indexes_ok = false;
        break;
      }
      p[i] = &cache[v];
      near_ok = near_ok && p[i]->depth >= float(KX_MESH_NEAR);
      far_ok = far_ok && p[i]->depth < float(KX_MESH_FAR);
    }
    if (!indexes_ok || !near_ok || !vp) continue;
    if (n == 3) {
      if (!far_ok || !overlaps(*vp, p[0], p[1], p[2]) || (cull && !facing(p[0], p[1], p[2]))) continue;
      if (!emit(p, f, 0, 1, 2)) break;
      continue;
    }
    if ((cull && !facing(p[0], p[1], p[2])) || !overlaps(*vp, p[0], p[1], p[2])) continue;
    if (!emit(p, f, 0, 1, 2)) break;
    if (overlaps(*vp, p[0], p[2], p[3]) && !emit(p, f, 0, 2, 3)) break;
  }
  return written;
}

}  // namespace
}  // namespace kx::geometry

using namespace kx;
using namespace kx::geometry;

// Projects the mesh's vertices into the vertex cache.
KXAPI int KXCALL VM_MeshProjectVertex(int mesh, const MeshCamera* camera, int project) noexcept {
  MeshRef m;
  if (find_mesh(mesh, &m)) geometry::project(m, camera, project);
  return 1;
}

// Projects the mesh and writes its visible faces into the triangle cache.
KXAPI int KXCALL VM_MeshTranslateToVertexCache(int mesh, const MeshCamera* camera) noexcept {
  MeshRef m;
  if (!find_mesh(mesh, &m)) return 0;
  const Bank* fb = find_bank(m.mesh->faces);
  const int32_t faceCount = m.mesh->faceCount;
  if (!fb || int64_t(faceCount) * int32_t(sizeof(MeshFace)) > fb->size) return 0;
  const auto* faces = reinterpret_cast<const MeshFace*>(fb->data);
  geometry::project(m, camera, camera != nullptr);
  // Without a current surface there is no viewport to overlap: nothing is visible.
  const graphics::SurfaceRef* s = graphics::current_surface();
  Bounds vp{};
  if (s) vp = {float(s->viewport->x1), float(s->viewport->y1), float(s->viewport->x2), float(s->viewport->y2)};
  return translate(m, faces, faceCount, s ? &vp : nullptr);
}

// Address of cache 0 (projected vertices) or 1 (triangle corners).
KXAPI void* KXCALL VM_MeshCachePtr(int cache) noexcept {
  return cache == 0 ? static_cast<void*>(caches.vertices) : cache == 1 ? static_cast<void*>(caches.corners) : nullptr;
}

// Entries of cache 0 or 1.
KXAPI int KXCALL VM_MeshCacheEntries(int cache) noexcept {
  return cache == 0 ? KX_VERTEX_CACHE_ENTRIES : cache == 1 ? KX_TRIANGLE_CACHE_ENTRIES : 0;
}
