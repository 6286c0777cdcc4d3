// The window stand-in attached to a real SDL window (SDL's off-screen video driver).
#include <gtest/gtest.h>
#include <SDL.h>
#include <cstdlib>
#include "kx_platform.h"

namespace {

// Attaches a window model to an SDL window and checks that moves, sizes and titles reach it, and
// that changes made through SDL are read back. On attaching, a model that was never placed adopts
// the SDL window's rectangle, while one placed by SetWindowPos imposes its own; each test covers
// one direction. The test owns the SDL window and detaches the model before destroying either of
// them.
TEST(WindowSdl, CallsMoveSizeAndTitleTheRealWindow) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* sdl = SDL_CreateWindow("sdl", 100, 50, 200, 100, 0);
  ASSERT_NE(sdl, nullptr) << SDL_GetError();
  HWND w = KX_CreateWindow("model", 0, 0, 10, 10);
  EXPECT_TRUE(SetWindowTextA(w, "set before attaching"));
  ASSERT_EQ(KX_WindowAttachSDL(w, sdl), 1);
  // The program had not placed it: the model takes the real window's place; its title was set.
  WINDOWPLACEMENT p{};
  p.length = sizeof p;
  ASSERT_TRUE(GetWindowPlacement(w, &p));
  EXPECT_EQ(p.rcNormalPosition.left, 100);
  // The rectangle holds edges, not sizes: top 50 plus height 100 gives 150.
  EXPECT_EQ(p.rcNormalPosition.bottom, 150);
  EXPECT_STREQ(SDL_GetWindowTitle(sdl), "set before attaching");

  // SWP_NOSIZE makes the two zeros ignored, so the width stays 200.
  ASSERT_TRUE(SetWindowPos(w, nullptr, 30, 40, 0, 0, SWP_NOZORDER | SWP_NOSIZE));
  int x = 0, y = 0, width = 0, height = 0;
  SDL_GetWindowPosition(sdl, &x, &y);
  SDL_GetWindowSize(sdl, &width, &height);
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 40);
  EXPECT_EQ(width, 200);
  ASSERT_TRUE(SetWindowPos(w, nullptr, 0, 0, 123, 45, SWP_NOZORDER | SWP_NOMOVE));
  SDL_GetWindowSize(sdl, &width, &height);
  EXPECT_EQ(width, 123);
  EXPECT_EQ(height, 45);
  // Edges again: the size is 105 - 5 = 100 by 206 - 6 = 200.
  p.rcNormalPosition = RECT{5, 6, 105, 206};
  ASSERT_TRUE(SetWindowPlacement(w, &p));
  SDL_GetWindowPosition(sdl, &x, &y);
  SDL_GetWindowSize(sdl, &width, &height);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(height, 200);
  // Moved by someone else: read back from the real window.
  SDL_SetWindowPosition(sdl, 77, 88);
  ASSERT_TRUE(GetWindowPlacement(w, &p));
  EXPECT_EQ(p.rcNormalPosition.left, 77);
  EXPECT_TRUE(SetWindowTextA(w, "title"));
  EXPECT_STREQ(SDL_GetWindowTitle(sdl), "title");
  char text[16];
  // The count of 3 includes the terminator, so two characters are copied and 2 is returned.
  EXPECT_EQ(GetWindowTextA(w, text, 3), 2);
  EXPECT_STREQ(text, "ti");
  SDL_Rect usable;
  ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
  EXPECT_EQ(GetSystemMetrics(SM_CXFULLSCREEN), usable.w);
  EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), usable.h);
  EXPECT_EQ(GetSystemMetrics(99), 0);

  // Detached, the model keeps the last placement and the metrics are the model's again.
  KX_WindowDetach(w);
  SDL_DestroyWindow(sdl);
  ASSERT_TRUE(GetWindowPlacement(w, &p));
  EXPECT_EQ(p.rcNormalPosition.left, 77);
  EXPECT_EQ(GetSystemMetrics(SM_CXFULLSCREEN), 1920);
  KX_DestroyWindow(w);
  // The handle is stale by now and must be refused.
  EXPECT_FALSE(GetWindowPlacement(w, &p));
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(WindowSdl, PlacedBeforeAttachingMovesTheRealWindow) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  // SDL reads the driver name during initialisation, so the variable has to be set before this.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* sdl = SDL_CreateWindow("sdl", 100, 50, 200, 100, 0);
  ASSERT_NE(sdl, nullptr);
  HWND w = KX_CreateWindow("model", 0, 0, 10, 10);
  // With neither SWP_NOMOVE nor SWP_NOSIZE, this sets both position and size, so all four values
  // must show up in the SDL window after attaching.
  ASSERT_TRUE(SetWindowPos(w, nullptr, 11, 12, 13, 14, SWP_NOZORDER));
  ASSERT_EQ(KX_WindowAttachSDL(w, sdl), 1);
  int x = 0, y = 0, width = 0, height = 0;
  SDL_GetWindowPosition(sdl, &x, &y);
  SDL_GetWindowSize(sdl, &width, &height);
  EXPECT_EQ(x, 11);
  EXPECT_EQ(y, 12);
  EXPECT_EQ(width, 13);
  EXPECT_EQ(height, 14);
  EXPECT_EQ(KX_WindowAttachSDL(nullptr, sdl), 0);
  KX_WindowDetach(w);
  KX_DestroyWindow(w);
  SDL_DestroyWindow(sdl);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
