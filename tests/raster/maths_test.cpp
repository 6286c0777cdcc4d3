// Degree trigonometry, wrapping, the random-number generator, KX_FastCalc and vertex lists.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "kx_qrix.h"
#include "core/random.h"

namespace {

// Runs a test body from the generator's initial state and puts the process state back.
class FreshGenerator : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = qrix::random_state();
    qrix::random_state() = qrix::RandomState{};
  }
  void TearDown() override { qrix::random_state() = saved_; }
  qrix::RandomState saved_;
};

TEST(Trigonometry, DegreesThroughTheLanguagesConstant) {
  struct { const char* what; float got, want, tolerance; } rows[] = {
      // The constant sits below pi / 180, so the zeros of cos and sin are slightly off.
      {"cos 90", KX_Cos(90), 4.48966e-11f, 1e-15f},
      {"sin 180", KX_Sin(180), 8.97932e-11f, 1e-15f},
      {"cos 0", KX_Cos(0), 1.0f, 0},
      {"cos 60", KX_Cos(60), 0.5f, 1e-7f},
      {"sin 30", KX_Sin(30), 0.5f, 1e-7f},
      {"sin -90", KX_Sin(-90), -1.0f, 0},
      {"tan 45", KX_Tan(45), 1.0f, 1e-7f},
      {"tan -45", KX_Tan(-45), -1.0f, 1e-7f},
      {"sin 390", KX_Sin(390), 0.5f, 1e-6f},
      {"log e", KX_Log(2.718281828f), 1.0f, 1e-7f},
      {"log10 1000", KX_Log10(1000), 3.0f, 0},
      {"power", KX_Power(2, 10), 1024.0f, 0},
      {"power root", KX_Power(9, 0.5f), 3.0f, 0},
  };
  for (const auto& r : rows) EXPECT_NEAR(r.got, r.want, r.tolerance) << r.what;
  EXPECT_TRUE(std::isnan(KX_Log(-1)));
  EXPECT_TRUE(std::isnan(KX_Cos(std::numeric_limits<float>::infinity())));
  EXPECT_TRUE(std::isnan(KX_Tan(std::numeric_limits<float>::infinity())));
}

TEST(Trigonometry, HugeAnglesKeepTheRegisterStackBalanced) {
  // Beyond the processor's range the operand comes back unchanged (in radians).
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(KX_Tan(1e30f), float(1e30L * 0.017453292519444445L));
  EXPECT_FLOAT_EQ(KX_Sin(1e30f), float(1e30L * 0.017453292519444445L));
  // A stack left one deep per call would overflow within eight calls and turn these into NaN.
  EXPECT_NEAR(KX_Tan(45), 1.0f, 1e-7f);
  EXPECT_NEAR(KX_Cos(60), 0.5f, 1e-7f);
  EXPECT_EQ(KX_Log(0), -std::numeric_limits<float>::infinity());
}

TEST(Wrapping, AnglesAndValues) {
  struct { const char* what; float got, want; } rows[] = {
      {"-90", WrapAngle(-90), 270},
      {"720", WrapAngle(720), 0},
      {"360", WrapAngle(360), 0},
      {"359.5", WrapAngle(359.5f), 359.5f},
      {"-720.25", WrapAngle(-720.25f), 359.75f},
      {"12 in 0..10", KX_WrapValue(12, 0, 10), 2},
      {"-3 in 0..10", KX_WrapValue(-3, 0, 10), 7},
      {"5 in 10..0", KX_WrapValue(5, 10, 0), 5},
      {"hi itself", KX_WrapValue(10, 0, 10), 0},
      {"lo itself", KX_WrapValue(0, 0, 10), 0},
      {"-10 in 0..10", KX_WrapValue(-10, 0, 10), 0},  // below lo: hi - fmod(10, 10) = hi, wrapped again
      {"-23 in 2..7", KX_WrapValue(-23, 2, 7), 2},
      {"31.5 in -4..4", KX_WrapValue(31.5f, -4, 4), -0.5f},
  };
  for (const auto& r : rows) EXPECT_FLOAT_EQ(r.got, r.want) << r.what;
}

TEST_F(FreshGenerator, FirstOutputsFromTheInitialState) {
  // Reference values computed outside this code base from the generator's definition.
  const uint32_t want[] = {0x6CFFD86D, 0xD32DED93, 0x11845F27, 0xF978EC1E,
                           0x0FF198E5, 0x88CA1580, 0x4D3EBFF4, 0x07195F7F};
  for (uint32_t w : want) EXPECT_EQ(qrix::random_next(qrix::random_state()), w);
}

TEST_F(FreshGenerator, RndScalesDrawsAndRejectsAboveMax) {
  const float want[] = {4.679309844970703f, 9.065865516662598f, 0.7520025968551636f,
                        0.6844597458839417f, 5.872325897216797f, 3.3161087036132812f};
  for (float w : want) EXPECT_FLOAT_EQ(KX_Rnd(10), w);
}

TEST_F(FreshGenerator, RndEdgeCases) {
  qrix::RandomState before = qrix::random_state();
  EXPECT_EQ(KX_Rnd(0), 0.0f);
  EXPECT_EQ(KX_Rnd(std::numeric_limits<float>::quiet_NaN()), 0.0f);
  EXPECT_FLOAT_EQ(KX_Rnd(-5), -3.01f);  // m = -4.01, returned plus 1
  EXPECT_EQ(std::memcmp(&before, &qrix::random_state(), sizeof before), 0) << "no draw was made";
  for (int i = 0; i < 10000; ++i) {
    float r = KX_Rnd(10);
    ASSERT_GE(r, 0.0f);
    ASSERT_LE(r, 10.0f);
  }
  // A tiny positive max would need about 2^32 draws; it gives 0 after a bounded number.
  EXPECT_EQ(KX_Rnd(1e-30f), 0.0f);
}

TEST_F(FreshGenerator, RandomizeZeroLeavesTheSequence) {
  float plain[4], seeded_zero[4];
  for (float& v : plain) v = KX_Rnd(1000);
  qrix::random_state() = qrix::RandomState{};
  KX_Randomize(0);
  for (float& v : seeded_zero) v = KX_Rnd(1000);
  EXPECT_EQ(std::memcmp(plain, seeded_zero, sizeof plain), 0);

  qrix::random_state().carry = 1;
  KX_Randomize(-7);
  for (uint32_t w : qrix::random_state().word) EXPECT_EQ(w, uint32_t(-7));
  EXPECT_EQ(qrix::random_state().carry, 1u) << "the carry is not reseeded";
}

TEST_F(FreshGenerator, FastCalcPrograms) {
  const float inf = std::numeric_limits<float>::infinity();
  // vars: 0: 2, 1: 3, 2: 0, 3: 60, 4: 30, 5: 45, 6: 16
  struct { const char* what; std::vector<int32_t> program; int count; float want; } rows[] = {
      {"add", {0, 1, 1}, 1, 5},
      {"undefined opcode takes no operand", {0, 7, 1, 1}, 2, 5},
      {"gap opcodes 0, 11, 25, 65, -1", {0, 0, 11, 25, 65, -1, 1, 1}, 6, 5},
      {"sub", {0, 2, 1}, 1, -1},
      {"mul", {0, 3, 1}, 1, 6},
      {"div rounds to single", {0, 4, 1}, 1, 2.0f / 3.0f},
      {"div by zero", {0, 4, 2}, 1, inf},
      {"power", {0, 6, 1}, 1, 8},
      {"load", {0, 10, 6}, 1, 16},
      {"plus cos 60", {0, 21, 3}, 1, 2.5f},
      {"times sin 30", {0, 33, 4}, 1, 1},
      {"over tan 45", {0, 44, 5}, 1, 2},
      {"minus sqrt 16", {1, 62, 6}, 1, -1},
      {"over sqrt 0 is 0", {1, 64, 2}, 1, 0},
      {"over rnd 0 is 0", {1, 54, 2}, 1, 0},
      {"count 0 is the start variable", {6, 1, 1}, 0, 16},
      {"chain", {0, 3, 1, 1, 6, 61, 6, 4, 0}, 4, 13},  // ((2 * 3) + 16 + 4) / 2
  };
  for (const auto& r : rows) {
    float vars[] = {2, 3, 0, 60, 30, 45, 16};
    EXPECT_FLOAT_EQ(KX_FastCalc(vars, r.program.data(), r.count), r.want) << r.what;
  }
}

TEST_F(FreshGenerator, FastCalcStoresAndDraws) {
  float vars[] = {2, 3, 0, 10};
  const int32_t store[] = {0, 3, 1, 5, 2, 1, 2};  // acc = 6, vars[2] = 6, acc = 12
  EXPECT_EQ(KX_FastCalc(vars, store, 3), 12.0f);
  EXPECT_EQ(vars[2], 6.0f);
  const int32_t draw[] = {2, 51, 3};  // 6 + KX_Rnd(10): the first draw of the generator
  EXPECT_FLOAT_EQ(KX_FastCalc(vars, draw, 1), 6.0f + 4.679309844970703f);
}

// Vertex lists are read and written at their strides; a guard value marks untouched floats.
constexpr float kGuard = -12345.0f;

TEST(VertexLists, Rotate2DTransformsLastPlusOneVertices) {
  const float src[] = {1, 0, 99, 0, 1, 99, 2, 3, 99};  // stride 12: x, y, padding
  float dst[8];
  std::fill(std::begin(dst), std::end(dst), kGuard);
  Rotate2DVertexList(src, 12, dst, 8, 0, 0, 90, 1, 1, 0);
  EXPECT_NEAR(dst[0], 4.48966e-11f, 1e-15f);  // cos 90 is tiny, not zero
  EXPECT_FLOAT_EQ(dst[1], 1);
  EXPECT_EQ(dst[2], kGuard) << "last = 0 transforms one vertex";

  Rotate2DVertexList(src, 12, dst, 8, 1, -1, 180, 2, 3, 2);
  // ((x + 1) * 2, (y - 1) * 3) rotated by 180
  const float want[] = {-4, 3, -2, 0, -6, -6};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(dst[i], want[i], 1e-5f) << i;
  EXPECT_EQ(dst[6], kGuard);

  float untouched[2] = {kGuard, kGuard};
  Rotate2DVertexList(src, 12, untouched, 8, 0, 0, 0, 1, 1, -1);
  EXPECT_EQ(untouched[0], kGuard);
}

TEST(VertexLists, AxisOrderOfTheTwoMatrices) {
  const float src[] = {0, 0, 1, 1, 0, 0};
  float xyz[6], zyx[6];
  // XYZ turns about z first, ZYX about x first; both then move.
  RotateVertexListXYZ(src, 12, xyz, 12, 10, 20, 30, 90, 90, 0, 2);
  RotateVertexListZYX(src, 12, zyx, 12, 10, 20, 30, 90, 90, 0, 2);
  const float want_xyz[] = {11, 20, 30, 10, 21, 30};
  const float want_zyx[] = {10, 19, 30, 10, 20, 29};
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(xyz[i], want_xyz[i], 1e-5f) << "xyz " << i;
    EXPECT_NEAR(zyx[i], want_zyx[i], 1e-5f) << "zyx " << i;
  }
  float untouched[3] = {kGuard, kGuard, kGuard};
  RotateVertexListXYZ(src, 12, untouched, 12, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(untouched[0], kGuard);
}

TEST(VertexLists, ZyxIsTheReverseOfXyz) {
  // Rz Ry Rx applied after the inverse rotation Rx(-a) Ry(-b) Rz(-c) gives the vertex back.
  const float src[] = {3, -4, 5};
  float turned[3], back[3];
  RotateVertexListXYZ(src, 12, turned, 12, 0, 0, 0, -30, -50, -70, 1);
  RotateVertexListZYX(turned, 12, back, 12, 0, 0, 0, 30, 50, 70, 1);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], src[i], 1e-5f) << i;
}

VertexObject object(float px, float py, float pz, float ax, float ay, float az, int order, int mode) {
  VertexObject o{};
  o.posX = px, o.posY = py, o.posZ = pz;
  o.angleX = ax, o.angleY = ay, o.angleZ = az;
  o.scaleX = 2, o.scaleY = 3, o.scaleZ = 4;
  o.rotationOrder = order, o.outputMode = mode;
  o.projX = 100, o.projY = 50;
  return o;
}

TEST(VertexLists, ObjectTransformScalesRotatesPlacesAndProjects) {
  const float src[] = {1, 1, 0.125f, 1, 1, 1};  // stride 12
  float dst[10];
  std::fill(std::begin(dst), std::end(dst), kGuard);
  VertexObject o = object(1, 2, 0, 0, 0, 0, 0, 1);
  RotateVertexList(&o, src, 12, dst, 20, 2);
  // (2, 3, 0.5) + (1, 2, 0): z = 0.5 floors to 0, no projection. (3, 5, 4): projected.
  const float want[] = {3, 5, 0.5f, 0, 0, 3, 5, 4, 75, 62.5f};
  for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(dst[i], want[i]) << i;

  std::fill(std::begin(dst), std::end(dst), kGuard);
  o = object(0, 0, 0, 0, 0, 90, 1, 0);  // ZYX order, plain output: three floats per vertex
  RotateVertexList(&o, src, 12, dst, 12, 1);
  EXPECT_NEAR(dst[0], -3, 1e-5f);
  EXPECT_NEAR(dst[1], 2, 1e-5f);
  EXPECT_NEAR(dst[2], 0.5f, 1e-5f);
  EXPECT_EQ(dst[3], kGuard);

  for (auto [order, mode] : {std::pair{2, 0}, std::pair{0, 2}, std::pair{-1, 1}}) {
    float untouched[5] = {kGuard, kGuard, kGuard, kGuard, kGuard};
    o = object(0, 0, 0, 0, 0, 0, order, mode);
    RotateVertexList(&o, src, 12, untouched, 20, 1);
    EXPECT_EQ(untouched[0], kGuard) << order << " " << mode;
  }
}

TEST(VertexLists, CameraTransform) {
  const float src[] = {1, 2, 5};
  float dst[5];
  VertexObject o = object(0, 0, 0, 0, 0, 0, 0, 0);
  o.scaleX = o.scaleY = o.scaleZ = 1;
  VertexCamera cam = object(0, 0, 0, 0, 0, 0, 0, 0);
  cam.projX = 100, cam.projY = 50;
  struct { const char* what; float camZ, camAngleY, objPosX; float want[5]; } rows[] = {
      // A camera at the origin looking along z sees y flipped.
      {"plain", 0, 0, 0, {1, -2, 5, 20, -20}},
      {"camera moved back", -5, 0, 0, {1, -2, 10, 10, -10}},
      {"object moved", 0, 0, 3, {4, -2, 5, 80, -20}},
      // Turned by 90 about y: the vertex's x becomes depth.
      {"camera turned", 0, 90, 0, {-5, -2, 1, -500, -100}},
  };
  for (const auto& r : rows) {
    cam.posZ = r.camZ, cam.angleY = r.camAngleY, o.posX = r.objPosX;
    RotateVertexListToCamera(&cam, &o, src, 12, dst, 20, 1);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(dst[i], r.want[i], 1e-4f) << r.what << " " << i;
  }
  // Behind the camera (floor(Z) <= 0): no projection.
  cam.posZ = 5, cam.angleY = 0, o.posX = 0;
  RotateVertexListToCamera(&cam, &o, src, 12, dst, 20, 1);
  EXPECT_EQ(dst[3], 0.0f);
  EXPECT_EQ(dst[4], 0.0f);
}

TEST(VertexLists, LerpAtTheirOwnStrides) {
  const float a[] = {0, 0, 0, 7, 10, 20, 30, 7};
  const float b[] = {10, -10, 4, 30, 20, 10};
  float dst[8];
  std::fill(std::begin(dst), std::end(dst), kGuard);
  LerpVertexList(a, 16, b, 12, dst, 16, 2, 0.25f);
  const float want[] = {2.5f, -2.5f, 1, kGuard, 15, 20, 25, kGuard};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(dst[i], want[i]) << i;
}

TEST(TestString, IsTheFixedText) {
  EXPECT_STREQ(KX_TestString(), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(KX_TestString(), KX_TestString());
}

}  // namespace
