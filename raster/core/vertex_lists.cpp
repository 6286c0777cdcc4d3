// Vertex-list transforms: 2D and 3D rotations, object and camera transforms, interpolation.
#include <cmath>
#include <cstring>
#include "fp.h"
#include "kx_qrix.h"

namespace {

// Records are stride bytes apart and need not be aligned: read and write through memcpy.
struct Vec3 { float x, y, z; };

const char* at(const void* base, int i, int stride) {
  return static_cast<const char*>(base) + intptr_t(i) * stride;
}
char* at(void* base, int i, int stride) { return static_cast<char*>(base) + intptr_t(i) * stride; }

Vec3 load3(const char* p) {
  Vec3 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void store(char* p, const float* values, int n) { std::memcpy(p, values, sizeof(float) * n); }

struct CosSin { float c, s; };
CosSin cos_sin(long double angle) { return {float(qrix::cos_deg(angle)), float(qrix::sin_deg(angle))}; }

struct Matrix { float m[3][3]; };

// Rx(ax) Ry(ay) Rz(az): a column vector is turned about z first.
Matrix matrix_xyz(long double ax, long double ay, long double az) {
  auto [cx, sx] = cos_sin(ax);
  auto [cy, sy] = cos_sin(ay);
  auto [cz, sz] = cos_sin(az);
  return {{{cy * cz, -cy * sz, sy},
           {cx * sz + sx * sy * cz, cx * cz - sx * sy * sz, -sx * cy},
           {sx * sz - cx * sy * cz, sx * cz + cx * sy * sz, cx * cy}}};
}

// Rz Ry Rx, built the way the language always has: the transpose of the XYZ matrix of the
// negated (wrapped) angles.
Matrix matrix_zyx(long double ax, long double ay, long double az) {
  Matrix t = matrix_xyz(qrix::wrap_angle(360.0L - ax), qrix::wrap_angle(360.0L - ay), qrix::wrap_angle(360.0L - az));
  Matrix m;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.m[r][c] = t.m[c][r];
  return m;
}

Vec3 apply(const Matrix& m, Vec3 v) {
  return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
          m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
          m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}

void rotate_list(const Matrix& m, const void* src, int srcStride, void* dst, int dstStride, Vec3 move,
                 int count) {
  for (int i = 0; i < count; ++i) {
    Vec3 p = apply(m, load3(at(src, i, srcStride)));
    float out[3] = {p.x + move.x, p.y + move.y, p.z + move.z};
    store(at(dst, i, dstStride), out, 3);
  }
}

// The object's matrix by rotationOrder; false for an order other than 0 or 1.
bool object_matrix(const VertexObject& o, Matrix& m) {
  if (o.rotationOrder == 0) m = matrix_xyz(o.angleX, o.angleY, o.angleZ);
  else if (o.rotationOrder == 1) m = matrix_zyx(o.angleX, o.angleY, o.angleZ);
  else return false;
  return true;
}

Vec3 scaled(const VertexObject& o, Vec3 v) { return {v.x * o.scaleX, v.y * o.scaleY, v.z * o.scaleZ}; }

// Perspective only in front of the viewer: floor(z) > 0.
void project(float x, float y, float z, float projX, float projY, float& px, float& py) {
  if (std::floor(z) > 0) {
    px = x * projX / z;
    py = y * projY / z;
  } else {
    px = py = 0;
  }
}

}  // namespace

// Offset, scale, then rotate vertices 0..last.
KXAPI void KXCALL Rotate2DVertexList(const void* src, int srcStride, void* dst, int dstStride, float offsetX,
                                     float offsetY, float angle, float scaleX, float scaleY, int last) noexcept {
  auto [c, s] = cos_sin(angle);
  for (int i = 0; i <= last; ++i) {
    float xy[2];
    std::memcpy(xy, at(src, i, srcStride), sizeof xy);
    float x = (xy[0] + offsetX) * scaleX, y = (xy[1] + offsetY) * scaleY;
    float out[2] = {x * c - y * s, x * s + y * c};
    store(at(dst, i, dstStride), out, 2);
  }
}

// p' = XYZ x p + move.
KXAPI void KXCALL RotateVertexListXYZ(const void* src, int srcStride, void* dst, int dstStride, float moveX,
                                      float moveY, float moveZ, float angleX, float angleY, float angleZ,
                                      int count) noexcept {
  rotate_list(matrix_xyz(angleX, angleY, angleZ), src, srcStride, dst, dstStride, {moveX, moveY, moveZ}, count);
}

// p' = ZYX x p + move.
KXAPI void KXCALL RotateVertexListZYX(const void* src, int srcStride, void* dst, int dstStride, float moveX,
                                      float moveY, float moveZ, float angleX, float angleY, float angleZ,
                                      int count) noexcept {
  rotate_list(matrix_zyx(angleX, angleY, angleZ), src, srcStride, dst, dstStride, {moveX, moveY, moveZ}, count);
}

// Scale, rotate and place by the object record; output mode 1 adds the projection.
KXAPI void KXCALL RotateVertexList(const VertexObject* object, const void* src, int srcStride, void* dst,
                                   int dstStride, int count) noexcept {
  const VertexObject& o = *object;
  Matrix m;
  if (!object_matrix(o, m) || (o.outputMode != 0 && o.outputMode != 1)) return;
  for (int i = 0; i < count; ++i) {
    Vec3 p = apply(m, scaled(o, load3(at(src, i, srcStride))));
    float out[5] = {p.x + o.posX, p.y + o.posY, p.z + o.posZ, 0, 0};
    if (o.outputMode == 1) project(out[0], out[1], out[2], o.projX, o.projY, out[3], out[4]);
    store(at(dst, i, dstStride), out, o.outputMode == 1 ? 5 : 3);
  }
}

// Object space to the camera's view: X, Y, Z and the projected X, Y per vertex.
KXAPI void KXCALL RotateVertexListToCamera(const VertexCamera* camera, const VertexObject* object,
                                           const void* src, int srcStride, void* dst, int dstStride,
                                           int count) noexcept {
  const VertexObject& o = *object;
  const VertexCamera& cam = *camera;
  Matrix m;
  if (!object_matrix(o, m)) return;
  auto [c1, s1] = cos_sin(qrix::wrap_angle(cam.angleX));
  auto [c2, s2] = cos_sin(qrix::wrap_angle(180.0L - cam.angleY));
  auto [c3, s3] = cos_sin(qrix::wrap_angle(cam.angleZ));
  for (int i = 0; i < count; ++i) {
    Vec3 r = apply(m, scaled(o, load3(at(src, i, srcStride))));
    float a = r.x + o.posX - cam.posX;
    float b = cam.posY - (r.y + o.posY);
    float c = cam.posZ - (r.z + o.posZ);
    float a2 = a * c3 - b * s3, b2 = a * s3 + b * c3;
    float X = c * s2 - a2 * c2, w = c * c2 + a2 * s2;
    float Y = b2 * c1 - w * s1, Z = b2 * s1 + w * c1;
    float out[5] = {X, Y, Z, 0, 0};
    project(X, Y, Z, cam.projX, cam.projY, out[3], out[4]);
    store(at(dst, i, dstStride), out, 5);
  }
}

// a + (b - a) * t for x, y and z.
KXAPI void KXCALL LerpVertexList(const void* a, int aStride, const void* b, int bStride, void* dst,
                                 int dstStride, int count, float t) noexcept {
  for (int i = 0; i < count; ++i) {
    Vec3 p = load3(at(a, i, aStride)), q = load3(at(b, i, bStride));
    float out[3] = {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t};
    store(at(dst, i, dstStride), out, 3);
  }
}
