// Window records over the platform's window model, the mouse over its DirectInput stand-in, F keys.
#include <gtest/gtest.h>
#include <string>
#include "bank_fixture.h"
#include "graphics/input_state.h"
#include "graphics/key_state.h"
#include "kx_platform.h"

namespace {

// Gives each test a 1000 by 700 screen and a 320 by 200 window at 10, 20. The calls under test
// take either the bank number record_, whose WindowRecord holds the window's handle, or the handle
// hwnd_ itself.
class WindowRecordTest : public BankFixture {
 protected:
  void SetUp() override {
    BankFixture::SetUp();
    KX_SetScreenMetrics(1000, 700);
    hwnd_ = KX_CreateWindow("first", 10, 20, 320, 200);
    record_ = VM_Alloc(sizeof(WindowRecord));
    rec()->handle = hwnd_;
  }
  void TearDown() override {
    KX_DestroyWindow(hwnd_);
    // The 1000 by 700 screen from SetUp must not carry over to the tests that run after this one.
    KX_SetScreenMetrics(1920, 1080);
    BankFixture::TearDown();
  }
  // The bank's address is looked up on every use instead of being kept, so a test sees what the
  // last call left in the record.
  WindowRecord* rec() { return static_cast<WindowRecord*>(VM_BankPtr(record_)); }
  HWND hwnd_ = nullptr;
  int record_ = 0;
};

TEST_F(WindowRecordTest, MoveSizeCentreAndFullScreenReadBack) {
  struct Step {
    const char* what;
    void (*act)(int);
    int x, y, w, h;
  };
  // The steps build on each other, so their order matters: a move keeps the size and a resize
  // keeps the position. Centring the 301 by 151 window on the 1000 by 700 screen halves in
  // integers: 500 - 301 / 2 = 500 - 150 = 350 across and 350 - 75 = 275 down.
  const Step steps[] = {
      {"as created", [](int) {}, 10, 20, 320, 200},
      {"moved", [](int r) { KX_PositionWindow(r, -5, 40); }, -5, 40, 320, 200},
      {"sized", [](int r) { KX_SizeWindow(r, 301, 151); }, -5, 40, 301, 151},
      {"centred, integer halves", [](int r) { KX_CenterWindow(r); }, 500 - 150, 350 - 75, 301, 151},
      {"full screen", [](int r) { KX_FullScreenWindow(r); }, 0, 0, 1000, 700},
  };
  for (const Step& s : steps) {
    s.act(record_);
    EXPECT_EQ(KX_GetWindowX(record_), s.x) << s.what;
    EXPECT_EQ(KX_GetWindowY(record_), s.y) << s.what;
    EXPECT_EQ(KX_GetWindowWidth(record_), s.w) << s.what;
    EXPECT_EQ(KX_GetWindowHeight(record_), s.h) << s.what;
    // The refreshed placement sits in the record, its normal rectangle at offsets 44..59.
    EXPECT_EQ(VM_PeekInt(record_, 16), 44) << s.what;
    EXPECT_EQ(VM_PeekInt(record_, 44), s.x) << s.what;
    EXPECT_EQ(VM_PeekInt(record_, 56), s.y + s.h) << s.what;
  }
  EXPECT_EQ(KX_GetWindowHandle(record_), hwnd_);
  // The window itself moved, not only the record.
  WINDOWPLACEMENT p{};
  // GetWindowPlacement requires the length to be filled in before the call.
  p.length = sizeof p;
  ASSERT_TRUE(GetWindowPlacement(hwnd_, &p));
  // The last step left the window at x 0 with width 1000, so its right edge equals the screen
  // width.
  EXPECT_EQ(p.rcNormalPosition.right, 1000);
}

TEST_F(WindowRecordTest, TitlesAndCloseRequests) {
  const int s = make_string("a title");
  KX_SetWindowTitle(record_, s);
  const int got = VM_NewKXStr(0);
  KX_GetWindowTitle(record_, got);
  EXPECT_EQ(text_of(got), "a title");
  // Reading a title into an empty string has grown its buffer to at least 1024 bytes. That is why
  // the 2000-character title below comes back as 1023 characters, which with a terminator fill
  // 1024.
  EXPECT_GE(VM_StrBufferSize(got), 1024);
  const std::string longTitle(2000, 'x');
  KX_SetWindowTitle(record_, make_string(longTitle));
  KX_GetWindowTitle(record_, got);
  EXPECT_EQ(text_of(got), longTitle.substr(0, 1023));
  KX_GetWindowTitle(record_, 0);  // nothing for a zero string
  // Each call takes one request off the count and answers 1, so two requests give 1, 1, 0. The
  // third call leaves the count at 0 and does not take it below.
  rec()->closeRequests = 2;
  EXPECT_EQ(KX_GetWindowClose(record_), 1);
  EXPECT_EQ(KX_GetWindowClose(record_), 1);
  EXPECT_EQ(KX_GetWindowClose(record_), 0);
  EXPECT_EQ(rec()->closeRequests, 0);
}

TEST_F(WindowRecordTest, BadRecordsAndHandlesDoNothing) {
  const int small = VM_Alloc(100);
  // The three bad numbers differ in kind: zero, a real bank of only 100 bytes, and a number that
  // was not allocated here.
  for (int bad : {0, small, 9999}) {
    KX_PositionWindow(bad, 1, 2);
    EXPECT_EQ(KX_GetWindowX(bad), 0);
    EXPECT_EQ(KX_GetWindowClose(bad), 0);
    EXPECT_EQ(KX_GetWindowHandle(bad), nullptr);
  }
  // Besides showing that the good window was left alone, this read stores x = 10 in the record.
  // The check after the handle is replaced depends on that stored value.
  EXPECT_EQ(KX_GetWindowX(record_), 10);
  // A handle that names no window: the record keeps what it had, raw calls report failure.
  int junk = 0;
  rec()->handle = &junk;
  KX_PositionWindow(record_, 50, 50);
  EXPECT_EQ(KX_GetWindowX(record_), 10);  // the refresh found no window: the last placement stays
  EXPECT_EQ(KX_PositionHWND(&junk, 1, 1), 0);
  EXPECT_EQ(KX_ShapeHWND(&junk, 1, 1, 2, 2), 0);
  EXPECT_EQ(KX_GetHWNDX(&junk), 0);
  EXPECT_EQ(KX_GetHinstance(nullptr), nullptr);
}

TEST_F(WindowRecordTest, RawHandles) {
  EXPECT_EQ(KX_PositionHWND(hwnd_, 7, 8), 1);
  EXPECT_EQ(KX_GetHWNDX(hwnd_), 7);
  EXPECT_EQ(KX_GetHWNDY(hwnd_), 8);
  EXPECT_EQ(KX_ShapeHWND(hwnd_, 30, 40, 50, 60), 1);
  // The raw calls were given the handle and know nothing of the record. The new position shows up
  // here because reading through the record fetches the placement from the window again.
  EXPECT_EQ(KX_GetWindowX(record_), 30);
  EXPECT_EQ(KX_GetWindowHeight(record_), 60);
  void* instance = KX_GetHinstance(hwnd_);
  EXPECT_NE(instance, nullptr);
  EXPECT_EQ(instance, GetModuleHandleA(nullptr));
  // Asking for the instance also stores it in the shared input state.
  EXPECT_EQ(kx::graphics::input.instance, instance);
}

// ---- Mouse ------------------------------------------------------------------------------------

class MouseTest : public BankFixture {
 protected:
  void SetUp() override {
    BankFixture::SetUp();
    // The bank needs both the screen type and the full record size to be accepted by the mouse
    // calls. The surface size set below bounds the pointer to 0..319 and 0..199.
    screen_ = VM_TypedAlloc(sizeof(ScreenMouseRecord), KX_BANK_SCREEN, 0);
    device_ = KX_CreateMouseDevice();
    rec()->surface.size = {320, 200, 32};
    rec()->hasMouse = 1;
    rec()->mouse = device_;
  }
  void TearDown() override {
    // The reference from KX_CreateMouseDevice belongs to the fixture. It is released through
    // device_ and not through the record, whose pointer a test may have cleared.
    device_->Release();
    BankFixture::TearDown();
  }
  ScreenMouseRecord* rec() { return static_cast<ScreenMouseRecord*>(VM_BankPtr(screen_)); }
  int screen_ = 0;
  IDirectInputDevice7* device_ = nullptr;
};

TEST_F(MouseTest, MovesClampWheelAndButtons) {
  EXPECT_EQ(KX_MouseAquire(screen_), 1);
  EXPECT_EQ(KX_MouseAquire(screen_), 0);  // once only
  EXPECT_EQ(rec()->acquired, 1);
  struct Case {
    int startX, startY, dx, dy, x, y;
  };
  // The first two cases run over an edge: 319 + 10 = 329 stops at 319, and 0 - 10 stops at 0. The
  // last two land exactly on a limit without clamping: 6 - 6 = 0 and 1 + 318 = 319.
  for (const Case c : {Case{319, 199, 10, 10, 319, 199}, {0, 0, -10, -1, 0, 0}, {5, 6, 7, -6, 12, 0}, {1, 1, 318, 198, 319, 199}}) {
    // The start position is written straight into the record, so a case does not depend on where
    // the one before it ended.
    rec()->x = c.startX, rec()->y = c.startY;
    KX_DIMouseMove(device_, c.dx, c.dy);
    ASSERT_EQ(KX_MouseUpdateInputState(screen_), 1);
    EXPECT_EQ(KX_MouseX(screen_), c.x) << c.startX << " + " << c.dx;
    EXPECT_EQ(KX_MouseY(screen_), c.y) << c.startY << " + " << c.dy;
  }
  // Moves made between two updates add up: 3 + 2 = 5 across and 4 + 1 = 5 down. The 318 left
  // unread by the last case above is not included, because an update replaces the pending move.
  KX_DIMouseMove(device_, 3, 4);
  KX_DIMouseMove(device_, 2, 1);
  KX_DIMouseWheel(device_, 120);
  KX_DIMouseButton(device_, 0, 1);
  KX_DIMouseButton(device_, 3, 1);
  ASSERT_EQ(KX_MouseUpdateInputState(screen_), 1);
  // Button n is bit n, so buttons 0 and 3 give 1 + 8 = 9.
  EXPECT_EQ(KX_MouseButton(screen_), 0b1001);
  EXPECT_EQ(KX_MouseMoveX(screen_), 5);  // once, then 0 until the next update
  EXPECT_EQ(KX_MouseMoveX(screen_), 0);
  EXPECT_EQ(KX_MouseMoveY(screen_), 5);
  EXPECT_EQ(KX_MouseZ(screen_), 120);
  EXPECT_EQ(KX_MouseZ(screen_), 240);  // the same wheel move added twice
  // KX_MouseZ adds the pending wheel move on each call without using it up. Reading KX_MouseMoveZ
  // does use it up, which is why the next KX_MouseZ stays at 240.
  EXPECT_EQ(KX_MouseMoveZ(screen_), 120);
  EXPECT_EQ(KX_MouseZ(screen_), 240);
  // Frozen: position and its moves stay, the wheel and buttons still follow the device.
  rec()->frozen = 1;
  const int x = KX_MouseX(screen_);
  KX_DIMouseMove(device_, 9, 9);
  KX_DIMouseWheel(device_, -120);
  KX_DIMouseButton(device_, 0, 0);
  ASSERT_EQ(KX_MouseUpdateInputState(screen_), 1);
  EXPECT_EQ(KX_MouseX(screen_), x);
  EXPECT_EQ(KX_MouseMoveX(screen_), 0);
  EXPECT_EQ(KX_MouseMoveZ(screen_), -120);
  EXPECT_EQ(KX_MouseButton(screen_), 0b1000);
  rec()->buttons = -1;
  EXPECT_EQ(KX_MouseButton(screen_), 0);  // not positive
}

TEST_F(MouseTest, LostOrUnacquiredDevicesAreAcquiredAgain) {
  auto& failed = kx::graphics::input.failedReads;
  // The counter is shared state that outlives a test, so the checks compare against its value at
  // the start.
  const int failedBefore = failed;
  KX_MouseAquire(screen_);
  EXPECT_EQ(KX_DIMouseAcquireCount(device_), 1);
  struct Case {
    const char* what;
    void (*fail)(IDirectInputDevice7*);
    int acquires;  // after the failed update
  };
  // The counts run on from the first acquire, which made 1. Lost input and a missing acquire each
  // add one, giving 2 and then 3, while a general error leaves the count at 3 because it is not
  // answered with another acquire.
  const Case cases[] = {
      {"input lost", [](IDirectInputDevice7* d) { KX_DIMouseLose(d); }, 2},
      {"not acquired", [](IDirectInputDevice7* d) { d->Unacquire(); }, 3},
      {"other error", [](IDirectInputDevice7* d) { KX_DIMouseFailNext(d, DIERR_GENERIC, 1); }, 3},
  };
  int failures = 0;
  for (const Case& c : cases) {
    c.fail(device_);
    EXPECT_EQ(KX_MouseUpdateInputState(screen_), 0) << c.what;
    EXPECT_EQ(failed, failedBefore + ++failures) << c.what;
    EXPECT_EQ(KX_DIMouseAcquireCount(device_), c.acquires) << c.what;
    EXPECT_EQ(rec()->acquired, 1) << c.what;
    KX_DIMouseMove(device_, 1, 0);  // delivered again after the re-acquire
    EXPECT_EQ(KX_MouseUpdateInputState(screen_), 1) << c.what;
    EXPECT_EQ(KX_MouseMoveX(screen_), 1) << c.what;
  }
  // Before any acquire the device answers not-acquired: the update acquires it.
  rec()->acquired = 0;
  device_->Unacquire();
  // The update that acquires the device still reports 0, since it read no state. Its success shows
  // only in the acquired field.
  EXPECT_EQ(KX_MouseUpdateInputState(screen_), 0);
  EXPECT_EQ(rec()->acquired, 1);
}

TEST_F(MouseTest, NoDeviceOrBadScreen) {
  // One bank has the right size but not the screen type, the other has the type but only 96 bytes.
  // Together they show that both properties are checked.
  const int plain = VM_Alloc(sizeof(ScreenMouseRecord));
  const int small = VM_TypedAlloc(96, KX_BANK_SCREEN, 0);
  for (int bad : {0, plain, small, 9999}) {
    EXPECT_EQ(KX_MouseAquire(bad), 0);
    EXPECT_EQ(KX_MouseUpdateInputState(bad), 0);
    EXPECT_EQ(KX_MouseX(bad), 0);
    EXPECT_EQ(KX_MouseZ(bad), 0);
  }
  rec()->hasMouse = 0;
  EXPECT_EQ(KX_MouseAquire(screen_), 0);
  EXPECT_EQ(KX_MouseUpdateInputState(screen_), 0);
  rec()->hasMouse = 1;
  // The flag and the pointer are both needed: hasMouse alone does not make the mouse usable.
  rec()->mouse = nullptr;
  EXPECT_EQ(KX_MouseAquire(screen_), 0);
}

TEST(FunctionKeys, FirstKeyHeldDown) {
  auto& keys = kx::graphics::key_states.keys;
  // A full copy of the shared table, put back before the test ends. The checks between are EXPECT
  // and not ASSERT, so a failing one does not skip the restore.
  const auto saved = kx::graphics::key_states;
  for (auto& k : keys) k.state = 0;  // as loaded, before a host writes it: F1 looks held
  EXPECT_EQ(KX_KeyStateFKEYS(), 1);
  for (auto& k : keys) k.state = 1;
  EXPECT_EQ(KX_KeyStateFKEYS(), 0);
  struct Case {
    std::initializer_list<int> down;
    int want;
  };
  // State 0 means down. F1 to F10 are the codes 0x3B to 0x44, so 0x3F gives 0x3F - 0x3B + 1 = 5,
  // while F11 and F12 sit apart at 0x57 and 0x58. With several held the lowest F number wins,
  // whatever order they are listed in, and other keys give 0.
  for (const Case& c : {Case{{0x3F}, 5}, {{0x44, 0x3F}, 5}, {{0x3B, 0x58}, 1}, {{0x57}, 11}, {{0x58}, 12}, {{0x44}, 10},
                        {{0x45, 0x01}, 0}}) {
    for (auto& k : keys) k.state = 1;
    for (int code : c.down) keys[code].state = 0;
    EXPECT_EQ(KX_KeyStateFKEYS(), c.want);
  }
  kx::graphics::key_states = saved;
  EXPECT_EQ(KX_WindowDebug(0), 0);
  EXPECT_EQ(KX_WindowDebug2(63), 0);
  EXPECT_EQ(KX_WindowDebug(-1), 0);
  EXPECT_EQ(KX_WindowDebug(1 << 30), 0);
}

}  // namespace
