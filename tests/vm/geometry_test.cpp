// Angle and segment maths, mesh projection and face translation, with a reference run bit for bit.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>
#include "bank_fixture.h"

namespace {

// The rows compare floats with EXPECT_EQ, so a result one bit off fails, though 0 and -0 count as
// equal. The trigonometric functions get tolerances below because their exact results depend on
// the maths library.
TEST(GeometryMaths, AngleTable) {
  struct Case {
    float got, want;
    const char* what;
  };
  // The calls run while the array is being filled, before the loop compares anything. The
  // TurnDirection rows fix a difference between the two ways round: with a third argument of 5,
  // going from 0 up to 3 gives 0, while going from 10 down to 8 gives -1.
  const Case cases[] = {
      {Math_WrapAngle(-30), 330, "WrapAngle(-30)"},
      {Math_WrapAngle(720), 0, "WrapAngle(720)"},
      {Math_WrapAngle(359.5f), 359.5f, "WrapAngle(359.5)"},
      {Math_WrapAngle(-720), 0, "WrapAngle(-720)"},
      {Math_AngleDifference(350, 10), 20, "AngleDifference(350, 10)"},
      {Math_AngleDifference(10, 200), 170, "AngleDifference(10, 200)"},
      {Math_AngleDifference(10, 190), 180, "AngleDifference(10, 190)"},
      {Math_TurnDirection(0, 10, 5), 1, "TurnDirection(0, 10, 5)"},
      {Math_TurnDirection(10, 0, 5), -1, "TurnDirection(10, 0, 5)"},
      {Math_TurnDirection(0, 3, 5), 0, "TurnDirection(0, 3, 5)"},
      {Math_TurnDirection(10, 8, 5), -1, "TurnDirection(10, 8, 5)"},
      {Math_GetAngle2D(0, 0, 1, 0), 0, "GetAngle2D east"},
      {Math_GetAngle2D(0, 0, 0, 1), 90, "GetAngle2D y up"},
      {Math_GetAngle2D(0, 0, 0, -1), 270, "GetAngle2D y down"},
      {Math_RotateToPoint(0, 0, 370, 0, 1, 1), 1, "RotateToPoint heading 10 towards 90"},
      {Math_fRadToDegree(1), 57.295776f, "fRadToDegree(1)"},
      {Math_fDegreeToRad(180), 180 * 0.017453292f, "fDegreeToRad(180)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_NEAR(Math_CosH(60), 0.5f, 1e-7f);
  EXPECT_NEAR(Math_SinH(30), 0.5f, 1e-7f);
  EXPECT_NEAR(Math_TanH(45), 1.0f, 1e-6f);
  // The double constant lies below pi / 180: cos 90 is a small positive value, not 0.
  EXPECT_GT(Math_CosH(90), 0.0f);
  // The expected value takes the same path, cosine in double and then one narrowing to float, so
  // exact equality is fair. The result is about 4.5e-11, which float still holds.
  EXPECT_EQ(Math_CosH(90), float(std::cos(90.0 * 0.017453292519444445)));
}

TEST(GeometryMaths, SignsCeilingsFloors) {
  EXPECT_EQ(Math_SgnL(-7), -1);
  EXPECT_EQ(Math_SgnL(0), 0);
  EXPECT_EQ(Math_SgnL(INT32_MAX), 1);
  EXPECT_EQ(Math_Ceil(1.25f), 2);
  EXPECT_EQ(Math_Ceil(-1.25f), -1);
  // A negative fraction tells a floor from a cast to int: the cast cuts -1.25 to -1, the floor
  // goes down to -2.
  EXPECT_EQ(Math_Floor(-1.25f), -2);
  EXPECT_EQ(Math_Floor(3.0f), 3);
  EXPECT_EQ(Math_Floor(1e20f), INT32_MIN);  // out of range: the processor's answer
}

TEST(GeometryMaths, Segments) {
  const float a[4] = {0, 0, 10, 10}, b[4] = {0, 10, 10, 0};
  // Both coordinates start at -1, a value the real crossing cannot give, so the checks show
  // whether the call wrote the point. The two segments are the diagonals of a 10 by 10 square and
  // cross at (5, 5).
  float p[2] = {-1, -1};
  EXPECT_EQ(Math_LinesHit(a, b), 1);
  EXPECT_EQ(Math_LinesIntersect(a, b, p), 1);
  EXPECT_EQ(p[0], 5);
  EXPECT_EQ(p[1], 5);
  // This is segment a moved right by 1. Both directions are (10, 10), so their cross product 10 *
  // 10 - 10 * 10 is 0 and there is no single crossing point.
  const float parallel[4] = {1, 0, 11, 10};
  EXPECT_EQ(Math_LinesHit(a, parallel), 0);
  p[0] = p[1] = -1;
  EXPECT_EQ(Math_LinesIntersect(a, parallel, p), 0);
  // Without a crossing the output point keeps what the caller had in it, so callers must look at
  // the return value first.
  EXPECT_EQ(p[0], -1);
  // The line through b is x + y = 10 and the one through the segment at 20 is y = x - 20. They
  // meet at (15, -5), beyond the ends of both. The other segment shares the end (10, 10) with a.
  const float apart[4] = {20, 0, 30, 10}, touching[4] = {10, 10, 20, 0};
  EXPECT_EQ(Math_LinesHit(b, apart), 0);      // the lines would meet, the segments do not
  EXPECT_EQ(Math_LinesHit(a, touching), 1);   // ends count
  EXPECT_EQ(Math_LinesHit(nullptr, a), 0);
}

// ---- Meshes -----------------------------------------------------------------------------------

class Mesh : public BankFixture {
 protected:
  void SetUp() override {
    BankFixture::SetUp();
    screen_ = VM_TypedAlloc(sizeof(ScreenSurfaceRecord), KX_BANK_SCREEN, 0);
    set_viewport(0, 0, 320, 200);
  }
  // Fills in the one screen bank again and reselects it, so a test can change the view between two
  // translations. The surface size stays 320 by 200 whatever the viewport is.
  void set_viewport(int x1, int y1, int x2, int y2) {
    auto* r = static_cast<ScreenSurfaceRecord*>(VM_BankPtr(screen_));
    r->size = {320, 200, 32};
    r->viewport = {x1, y1, x2, y2};
    r->imageType.type = KX_SURFACE_DDRAW;
    KX_SetCurrentSurface(screen_);
  }
  // A mesh bank with its vertex and face arrays.
  int make_mesh(const std::vector<MeshVertex>& v, const std::vector<MeshFace>& f, int cull = 0) {
    const int mesh = VM_Alloc(sizeof(MeshRecord));
    // This pointer is used across the two allocations below, so the helper relies on a bank
    // staying in place while others are allocated.
    auto* m = static_cast<MeshRecord*>(VM_BankPtr(mesh));
    m->vertexCount = int32_t(v.size());
    // The extra byte keeps the requested size above 0 for an empty array. It is too small to hold
    // another element, so a count raised by one still exceeds the array.
    m->vertices = VM_Alloc(int(v.size() * sizeof(MeshVertex)) + 1);
    m->faceCount = int32_t(f.size());
    m->faces = VM_Alloc(int(f.size() * sizeof(MeshFace)) + 1);
    m->windingCull = cull;
    std::memcpy(VM_BankPtr(m->vertices), v.data(), v.size() * sizeof(MeshVertex));
    std::memcpy(VM_BankPtr(m->faces), f.data(), f.size() * sizeof(MeshFace));
    return mesh;
  }
  // Values come from a corner's place in the list, not from its vertex: in face({2, 0, 1}) the
  // second corner names vertex 0 and carries 101, 201, 301. The corner count takes the full list
  // length, which lets tests build faces with unsupported counts.
  static MeshFace face(std::initializer_list<int> corners) {
    MeshFace f{};
    f.corners = int32_t(corners.size());
    int i = 0;
    for (int c : corners)
      if (i < 4) f.corner[i] = {c, {100 + i, 200 + i, 300 + i}, 0}, ++i;  // a fifth only counts
    return f;
  }
  // The pointer leads into a cache that the next projection or translation overwrites, so read the
  // results before making another call.
  static const ProjectedVertex* vertices() { return static_cast<const ProjectedVertex*>(VM_MeshCachePtr(0)); }
  static const TriangleCorner* corners() { return static_cast<const TriangleCorner*>(VM_MeshCachePtr(1)); }
  int screen_ = 0;
};

// Untransformed, the camera only moves the vertices; the two raw words hold the moved x and y.
TEST_F(Mesh, UntransformedFormAndCaches) {
  const int mesh = make_mesh({{1, 2, 3, {7, 8, 9}}, {-4, 5, 6, {1, 2, 3}}}, {face({0, 1, 0})});
  MeshCamera cam{};
  cam.x = 1, cam.y = 1, cam.z = 1;
  EXPECT_EQ(VM_MeshProjectVertex(mesh, &cam, 0), 1);
  // Vertex 1 is (-4, 5, 6) and the camera stands at (1, 1, 1), which gives -5, 4 and depth 5. The
  // three carried integers come through unchanged.
  const ProjectedVertex& e = vertices()[1];
  EXPECT_EQ(e.screenX, -5);
  EXPECT_EQ(e.screenY, 4);
  EXPECT_EQ(e.rawX, -5);
  EXPECT_EQ(e.rawY, 4);
  EXPECT_EQ(e.depth, 5);
  EXPECT_EQ(e.carried[0], 1);
  EXPECT_EQ(e.carried[2], 3);
  EXPECT_EQ(VM_MeshProjectVertex(mesh, nullptr, 0), 1);
  EXPECT_EQ(vertices()[0].screenX, 1);
  // Project set without a camera works as the untransformed form.
  VM_MeshProjectVertex(mesh, nullptr, 1);
  EXPECT_EQ(vertices()[0].depth, 3);
  EXPECT_EQ(VM_MeshCacheEntries(0), 100000);
  // Three corners for each of 100000 triangles.
  EXPECT_EQ(VM_MeshCacheEntries(1), 300000);
  EXPECT_EQ(VM_MeshCacheEntries(2), 0);
  EXPECT_EQ(VM_MeshCachePtr(-1), nullptr);
}

TEST_F(Mesh, CameraModes) {
  const int mesh = make_mesh({{10, 0, 20, {}}}, {face({0, 0, 0})});
  MeshCamera cam{};
  cam.focalX = 100, cam.focalY = 50, cam.centreX = 160, cam.centreY = 100, cam.c = 90;
  VM_MeshProjectVertex(mesh, &cam, 1);  // mode 0 rotates by c: (10, 0) turns to about (0, 10)
  EXPECT_NEAR(vertices()[0].screenX, 160, 1e-3);
  // After the quarter turn y is about 10, so the result is 100 + 50 * 10 / 20 = 125. A tolerance
  // is needed because the cosine of 90 degrees does not come out as exactly 0.
  EXPECT_NEAR(vertices()[0].screenY, 100 + 50 * 10 / 20.0, 1e-3);
  EXPECT_EQ(vertices()[0].depth, 20);
  cam.noRotation = 1;  // no rotation, rather than every vertex on the centre
  VM_MeshProjectVertex(mesh, &cam, 1);
  // No sine or cosine takes part here, so the comparison can be exact: 160 + 100 * 10 / 20 = 210.
  EXPECT_EQ(vertices()[0].screenX, 160 + 100 * 10 / 20.0f);
  EXPECT_EQ(vertices()[0].screenY, 100);
  cam.noRotation = 0, cam.mode = 7;  // unknown modes: mode 0 without rotation
  VM_MeshProjectVertex(mesh, &cam, 1);
  // The angle c is still 90 and noRotation is cleared, so the unrotated result 210 comes from the
  // unknown mode alone.
  EXPECT_EQ(vertices()[0].screenX, 210);
  // Mode 1 with angles 0 looks along +z with y up: depth z - camera z, screen y flipped.
  cam.mode = 1, cam.c = 0, cam.z = -5, cam.y = 2;
  VM_MeshProjectVertex(mesh, &cam, 1);
  // Depth is 20 - (-5) = 25. The vertex lies 2 below the camera, and with y flipped it lands below
  // the centre, at 100 + 50 * 2 / 25 = 104.
  EXPECT_NEAR(vertices()[0].depth, 25, 1e-4);
  EXPECT_NEAR(vertices()[0].screenX, 160 + 100 * 10 / 25.0, 1e-3);
  EXPECT_NEAR(vertices()[0].screenY, 100 + 50 * 2 / 25.0, 1e-3);
  // Depth exactly 0: the division is left out.
  cam = MeshCamera{};
  cam.focalX = 2, cam.focalY = 3, cam.z = 20, cam.noRotation = 1;
  VM_MeshProjectVertex(mesh, &cam, 1);
  EXPECT_EQ(vertices()[0].depth, 0);
  // The focal length is still applied: 2 * 10 = 20, with the centre at 0.
  EXPECT_EQ(vertices()[0].screenX, 20);
}

// Camera with screen = vertex coordinates: focal = depth for every vertex at z = 10.
MeshCamera flat_camera() {
  MeshCamera cam{};
  cam.focalX = cam.focalY = 10;
  cam.noRotation = 1;
  return cam;
}

TEST_F(Mesh, DepthLimitsAndTheQuadSplit) {
  const MeshCamera cam = flat_camera();
  auto count = [&](std::vector<MeshVertex> v, std::vector<MeshFace> f) {
    return VM_MeshTranslateToVertexCache(make_mesh(v, f), &cam);
  };
  const std::vector<MeshVertex> tri = {{0, 0, 10, {}}, {50, 0, 10, {}}, {0, 50, 10, {}}, {50, 50, 10, {}}};
  // The return value counts written corners, so one triangle gives 3 and a whole quad gives 6.
  EXPECT_EQ(count(tri, {face({0, 1, 2})}), 3);
  auto at = [&](float z) {
    std::vector<MeshVertex> v = tri;
    v[1].z = z;
    // With focal length 10, x = 5 * z projects to 10 * 5z / z = 50 at whatever depth. The viewport
    // outcome therefore stays the same and a refusal is due to depth.
    v[1].x = 5 * z;  // keeps the projected corner where it was
    return v;
  };
  EXPECT_EQ(count(at(0.5f), {face({0, 1, 2})}), 0);      // nearer than 1
  EXPECT_EQ(count(at(1.0f), {face({0, 1, 2})}), 3);
  EXPECT_EQ(count(at(70000.0f), {face({0, 1, 2})}), 0);  // far limit, triangles only
  EXPECT_EQ(count(at(69999.0f), {face({0, 1, 2})}), 3);
  EXPECT_EQ(count(at(70000.0f), {face({0, 1, 3, 2})}), 6);
  EXPECT_EQ(count(at(0.5f), {face({0, 1, 3, 2})}), 0);
  // Other corner counts and corners outside the vertex array yield nothing.
  EXPECT_EQ(count(tri, {face({0, 1}), face({0, 1, 2, 3, 0}), face({0, 1, 9}), face({-1, 1, 2})}), 0);
  // The quad's second triangle is dropped when only it lies outside the viewport.
  std::vector<MeshVertex> q = {{-50, 100, 10, {}}, {100, 100, 10, {}}, {50, 150, 10, {}}, {10, 150, 10, {}}};
  EXPECT_EQ(count(q, {face({0, 1, 2, 3})}), 6);
  // The quad splits into corners 0, 1, 2 and 0, 2, 3. The second triangle now has x values -50,
  // -60 and -70, all left of the viewport, while the first still reaches in through corner 1 at x
  // = 100.
  q[2] = {-60, 300, 10, {}};
  q[3] = {-70, 150, 10, {}};
  EXPECT_EQ(count(q, {face({0, 1, 2, 3})}), 3);
  EXPECT_EQ(corners()[2].screenX, -60);
  // Without a camera the untransformed positions are the screen positions.
  EXPECT_EQ(VM_MeshTranslateToVertexCache(make_mesh(tri, {face({0, 1, 2})}), nullptr), 3);
  EXPECT_EQ(corners()[1].screenX, 50);
  // Written corners: screen position and depth from the cache, values from the face corner.
  count(tri, {face({2, 0, 1})});
  const TriangleCorner& c = corners()[1];
  EXPECT_EQ(c.screenX, 0);
  EXPECT_EQ(c.screenY, 0);
  EXPECT_EQ(c.depth, 10);
  EXPECT_EQ(c.value1, 101);
  EXPECT_EQ(c.value2, 201);
  EXPECT_EQ(c.value3, 301);
}

TEST_F(Mesh, ViewportOverlapAndWindingCull) {
  const MeshCamera cam = flat_camera();
  const std::vector<MeshVertex> v = {{10, 10, 10, {}}, {60, 10, 10, {}}, {10, 60, 10, {}}};
  const std::vector<MeshFace> both = {face({0, 1, 2}), face({0, 2, 1})};
  EXPECT_EQ(VM_MeshTranslateToVertexCache(make_mesh(v, both), &cam), 6);
  // Face (0, 1, 2) has orientation 50 * 50 - 0 * 0 = 2500 and is dropped. Face (0, 2, 1) gives 0 *
  // 0 - 50 * 50 = -2500 and stays, which is why the second written corner is vertex 2.
  EXPECT_EQ(VM_MeshTranslateToVertexCache(make_mesh(v, both, 1), &cam), 3);
  // Orientation (x1 - x0)(y2 - y0) - (x2 - x0)(y1 - y0) of the kept one is not above 0.
  EXPECT_EQ(corners()[1].screenX, 10);
  EXPECT_EQ(corners()[1].screenY, 60);
  // Overlap edges compare as floats and include the viewport's right and bottom values.
  set_viewport(0, 0, 9, 100);
  EXPECT_EQ(VM_MeshTranslateToVertexCache(make_mesh(v, {face({0, 1, 2})}), &cam), 0);
  set_viewport(61, 0, 100, 100);
  EXPECT_EQ(VM_MeshTranslateToVertexCache(make_mesh(v, {face({0, 1, 2})}), &cam), 0);
  // The triangle spans 10 to 60 in both directions, so a left edge of 60 touches it in one corner
  // and that is enough. With 61 the same triangle was refused.
  set_viewport(60, 0, 100, 100);
  EXPECT_EQ(VM_MeshTranslateToVertexCache(make_mesh(v, {face({0, 1, 2})}), &cam), 3);
  set_viewport(0, 0, 10, 10);
  EXPECT_EQ(VM_MeshTranslateToVertexCache(make_mesh(v, {face({0, 1, 2})}), &cam), 3);
  // Without a current surface nothing is visible.
  KX_SetCurrentSurface(0);
  EXPECT_EQ(VM_MeshTranslateToVertexCache(make_mesh(v, {face({0, 1, 2})}), &cam), 0);
}

TEST_F(Mesh, BadMeshesAndLimits) {
  const MeshCamera cam = flat_camera();
  const std::vector<MeshVertex> v = {{10, 10, 10, {}}, {60, 10, 10, {}}, {10, 60, 10, {}}};
  const int good = make_mesh(v, {face({0, 1, 2})});
  auto* m = static_cast<MeshRecord*>(VM_BankPtr(good));
  EXPECT_EQ(VM_MeshTranslateToVertexCache(0, &cam), 0);
  EXPECT_EQ(VM_MeshTranslateToVertexCache(VM_Alloc(39), &cam), 0);  // too small for a record
  const MeshRecord saved = *m;
  // Each function changes one field of a sound record. Lambdas without captures convert to plain
  // function pointers, so the table needs no wrapper type.
  struct Damage {
    const char* what;
    void (*apply)(MeshRecord*);
  };
  // The case with bank 999 relies on no bank having that number at this point.
  const Damage damages[] = {
      {"no faces", [](MeshRecord* r) { r->faceCount = 0; }},
      {"negative vertex count", [](MeshRecord* r) { r->vertexCount = -1; }},
      {"more vertices than the cache", [](MeshRecord* r) { r->vertexCount = 100001; }},
      {"more vertices than the array holds", [](MeshRecord* r) { r->vertexCount = 4; }},
      {"more faces than the array holds", [](MeshRecord* r) { r->faceCount = 2; }},
      {"missing vertex array", [](MeshRecord* r) { r->vertices = 0; }},
      {"missing face array", [](MeshRecord* r) { r->faces = 999; }},
  };
  for (const Damage& d : damages) {
    *m = saved;
    // The record was put back just before, so each damage is judged alone and not on top of the
    // previous ones.
    d.apply(m);
    EXPECT_EQ(VM_MeshTranslateToVertexCache(good, &cam), 0) << d.what;
    // A return of 1 from the projection says nothing about the mesh, since it comes back even for
    // records the translation refuses.
    EXPECT_EQ(VM_MeshProjectVertex(good, &cam, 1), 1) << d.what;
  }
  *m = saved;
  EXPECT_EQ(VM_MeshTranslateToVertexCache(good, &cam), 3);
  // A full triangle cache stops the translation with what it wrote: 100001 triangles asked.
  std::vector<MeshFace> many(100001, face({0, 1, 2}));
  // The request is 100001 * 3 = 300003 corners against room for 300000, so the last triangle is
  // left out and the earlier ones stay.
  EXPECT_EQ(VM_MeshTranslateToVertexCache(make_mesh(v, many), &cam), 300000);
  // The 99999 faces before this one fill corners 0 to 299996. The quad's first triangle takes
  // 299997 to 299999, so its corner 1, marked 555 below, lands at 299998.
  many[99999] = face({0, 1, 2, 0});  // the quad's first triangle fits, its second does not
  many[99999].corner[1].values[0] = 555;
  EXPECT_EQ(VM_MeshTranslateToVertexCache(make_mesh(v, many), &cam), 300000);
  EXPECT_EQ(corners()[299998].value1, 555);
}

// ---- The reference: the formulas as written, one vertex and one face at a time ----------------

float ref_wrap(float a) {
  // The remainder keeps the sign of its first operand: -30 stays -30 and becomes 330 by the
  // addition. A tiny negative input can round up to 360 itself.
  float r = std::fmod(a, 360.0f);
  if (r < 0) r += 360.0f;
  return r;
}
// The product and the cosine are taken in double and narrowed once at the end. Working in float
// would change last bits and break the comparison by memcmp.
float ref_cos(float a) { return float(std::cos(double(a) * 0.017453292519444445)); }
float ref_sin(float a) { return float(std::sin(double(a) * 0.017453292519444445)); }

struct RefEntry {
  float sx, sy, depth;
};

// Intermediate results are stored as floats and the order of operations is part of the reference.
// Regrouping terms, even in an algebraically equal way, can change the rounding and make the
// random test fail.
RefEntry ref_project(const MeshVertex& p, const MeshCamera& c) {
  float sx, sy, depth;
  if (c.mode == 1) {
    const float A = ref_wrap(c.a), B = ref_wrap(180.0f - c.b), C = ref_wrap(c.c);
    // Here y and z are taken as camera minus vertex, while x is vertex minus camera. With the
    // angles at 0, B is 180 with cosine -1, so depth becomes p.z - c.z again, and sy stays c.y -
    // p.y, the flipped screen y.
    const float dx = p.x - c.x, ry = c.y - p.y, rz = c.z - p.z;
    const float pp = ref_cos(C) * dx - ref_sin(C) * ry;
    const float q = ref_sin(C) * dx + ref_cos(C) * ry;
    const float r = ref_sin(B) * pp + ref_cos(B) * rz;
    sx = ref_sin(B) * rz - ref_cos(B) * pp;
    depth = ref_sin(A) * q + ref_cos(A) * r;
    sy = ref_cos(A) * q - ref_sin(A) * r;
  } else {
    // Modes other than 0 and 1 also come here and use the identity rotation, cosine 1 and sine 0.
    const bool rotate = c.mode == 0 && !c.noRotation;
    const float u = rotate ? ref_cos(c.c) : 1.0f, v = rotate ? ref_sin(c.c) : 0.0f;
    const float dx = p.x - c.x, dy = p.y - c.y;
    depth = p.z - c.z;
    sx = u * dx - v * dy;
    sy = v * dx + u * dy;
  }
  float X = c.focalX * sx, Y = c.focalY * sy;
  // Negative depths are divided too and give mirrored positions. That does no harm to the
  // triangles, because the face step drops depths below 1.
  if (depth != 0) X = X / depth, Y = Y / depth;
  return {X + c.centreX, Y + c.centreY, depth};
}

// This tests the triangle's bounding box: for each side, one corner on the inner side is enough,
// and equality counts. A triangle that passes diagonally by a viewport corner can therefore be
// accepted although no part of it is inside.
bool ref_overlap(const Viewport& vp, const RefEntry& a, const RefEntry& b, const RefEntry& c) {
  const float x1 = float(vp.x1), y1 = float(vp.y1), x2 = float(vp.x2), y2 = float(vp.y2);
  return (a.sx <= x2 || b.sx <= x2 || c.sx <= x2) && (a.sx >= x1 || b.sx >= x1 || c.sx >= x1) &&
         (a.sy <= y2 || b.sy <= y2 || c.sy <= y2) && (a.sy >= y1 || b.sy >= y1 || c.sy >= y1);
}

bool ref_kept_by_cull(const RefEntry& a, const RefEntry& b, const RefEntry& c) {
  // Written as not greater than 0, so triangles with area 0 are kept along with the negative ones.
  return !((b.sx - a.sx) * (c.sy - a.sy) - (c.sx - a.sx) * (b.sy - a.sy) > 0);
}

std::vector<TriangleCorner> ref_translate(const std::vector<MeshVertex>& v, const std::vector<MeshFace>& faces,
                                          const MeshCamera& cam, bool cull, const Viewport& vp) {
  std::vector<TriangleCorner> out;
  std::vector<RefEntry> e;
  for (const MeshVertex& p : v) e.push_back(ref_project(p, cam));
  auto put = [&](const MeshFace& f, int i) {
    TriangleCorner t{};
    const RefEntry& r = e[size_t(f.corner[i].vertex)];
    t.screenX = r.sx, t.screenY = r.sy, t.depth = r.depth;
    t.value3 = f.corner[i].values[2], t.value1 = f.corner[i].values[0], t.value2 = f.corner[i].values[1];
    out.push_back(t);
  };
  for (const MeshFace& f : faces) {
    // This must come before the index loop: a face stores four corners but its count can be
    // larger, and the loop would then read past the array.
    if (f.corners != 3 && f.corners != 4) continue;
    bool inside = true;
    // All used indexes are checked before e is accessed. An index equal to the vertex count is the
    // first one refused.
    for (int i = 0; i < f.corners; ++i) inside = inside && f.corner[i].vertex >= 0 && f.corner[i].vertex < int(v.size());
    if (!inside) continue;
    const RefEntry& a = e[size_t(f.corner[0].vertex)];
    const RefEntry& b = e[size_t(f.corner[1].vertex)];
    const RefEntry& c = e[size_t(f.corner[2].vertex)];
    if (f.corners == 3) {
      if (a.depth >= 1.0f && b.depth >= 1.0f && c.depth >= 1.0f && a.depth < 70000.0f && b.depth < 70000.0f &&
          c.depth < 70000.0f && ref_overlap(vp, a, b, c) && (!cull || ref_kept_by_cull(a, b, c)))
        put(f, 0), put(f, 1), put(f, 2);
      continue;
    }
    const RefEntry& d = e[size_t(f.corner[3].vertex)];
    if (!(a.depth >= 1.0f && b.depth >= 1.0f && c.depth >= 1.0f && d.depth >= 1.0f)) continue;
    // The first triangle decides for the whole quad: if it is culled or outside, the second is not
    // tried. The second gets an overlap test of its own but no cull test.
    if ((cull && !ref_kept_by_cull(a, b, c)) || !ref_overlap(vp, a, b, c)) continue;
    put(f, 0), put(f, 1), put(f, 2);
    if (ref_overlap(vp, a, c, d)) put(f, 0), put(f, 2), put(f, 3);
  }
  return out;
}

TEST_F(Mesh, RandomMeshesMatchTheReferenceBitForBit) {
  // The fixed seed makes a reported round number reproducible with the same standard library. The
  // distribution used below may give other floats in another library.
  std::mt19937 rng(7);
  auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  long triangles = 0;
  for (int round = 0; round < 10000; ++round) {
    std::vector<MeshVertex> v(size_t(1 + pick(12)));
    for (MeshVertex& p : v) {
      const float scale = pick(8) == 0 ? 80000.0f : 60.0f;  // some beyond the far limit
      // Braced initialisers are evaluated from left to right, so the order of the random draws is
      // fixed here, unlike in function arguments.
      p = {uni(-60, 60), uni(-60, 60), uni(-scale, scale), {int32_t(rng()), int32_t(rng()), int32_t(rng())}};
    }
    std::vector<MeshFace> f(size_t(1 + pick(10)));
    for (MeshFace& face : f) {
      face.corners = pick(8) == 0 ? pick(6) : 3 + pick(2);
      for (MeshCorner& c : face.corner)
        c = {pick(20) == 0 ? int32_t(v.size()) : pick(int(v.size())), {int32_t(rng()), int32_t(rng()), int32_t(rng())}, 0};
    }
    MeshCamera cam{};
    cam.x = uni(-20, 20), cam.y = uni(-20, 20), cam.z = uni(-120, 20);
    // The range goes beyond a full turn on both sides, so mode 1 also meets angles that need
    // wrapping.
    cam.a = uni(-400, 400), cam.b = uni(-400, 400), cam.c = uni(-400, 400);
    const int modes[] = {0, 0, 1, 1, 1, 2, -1};
    cam.mode = modes[pick(7)];
    cam.noRotation = pick(4) == 0;
    cam.focalX = uni(50, 400), cam.focalY = uni(50, 400);
    cam.centreX = uni(0, 320), cam.centreY = uni(0, 200);
    if (pick(50) == 0) cam.z = v[0].z;  // a vertex at depth 0 in the unrotated modes
    const int cull = pick(2);
    // The left edge is at most 159 and the right at least 160, with 99 and 100 for top and bottom,
    // so the viewport is not inverted.
    Viewport vp{pick(160), pick(100), 160 + pick(160), 100 + pick(100)};
    set_viewport(vp.x1, vp.y1, vp.x2, vp.y2);
    const int mesh = make_mesh(v, f, cull);
    const int written = VM_MeshTranslateToVertexCache(mesh, &cam);
    const std::vector<TriangleCorner> want = ref_translate(v, f, cam, cull != 0, vp);
    ASSERT_EQ(written, int(want.size())) << "round " << round;
    for (size_t k = 0; k < want.size(); ++k) {
      const TriangleCorner& got = corners()[k];
      // The 12 bytes cover screenX, screenY and depth, which have to lie next to each other.
      // Unlike ==, memcmp tells 0 from -0 and accepts a NaN with the same bits.
      ASSERT_EQ(std::memcmp(&got.screenX, &want[k].screenX, 12), 0) << "round " << round << " corner " << k;
      ASSERT_EQ(got.value1, want[k].value1);
      ASSERT_EQ(got.value2, want[k].value2);
      ASSERT_EQ(got.value3, want[k].value3);
    }
    // Vertices are compared even when no face uses them or their faces were refused.
    for (size_t i = 0; i < v.size(); ++i) {
      const RefEntry r = ref_project(v[i], cam);
      ASSERT_EQ(std::memcmp(&vertices()[i].screenX, &r.sx, 4), 0) << "round " << round << " vertex " << i;
      ASSERT_EQ(std::memcmp(&vertices()[i].screenY, &r.sy, 4), 0);
      ASSERT_EQ(std::memcmp(&vertices()[i].depth, &r.depth, 4), 0);
      ASSERT_EQ(std::memcmp(vertices()[i].carried, v[i].carried, 12), 0);
    }
    triangles += written / 3;
    // The array banks are found through the mesh record, so the record itself has to be freed
    // last.
    VM_Free(static_cast<MeshRecord*>(VM_BankPtr(mesh))->vertices);
    VM_Free(static_cast<MeshRecord*>(VM_BankPtr(mesh))->faces);
    VM_Free(mesh);
  }
  EXPECT_GT(triangles, 5000);  // the random cases reach the writing paths, not only the refusals
}

}  // namespace
