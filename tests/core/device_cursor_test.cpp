// The device cursor made from the platform's arrow and drawn by the GL device over the frame it
// presents in full screen.
#include <d3d9_test.h>
#include <gtest/gtest.h>
#include <win32_ui_test.h>

#include "core/d3d_util.h"
#include "support/device_harness.h"

namespace {

// The clear colour: a probe that shows it means the cursor drew nothing there.
constexpr D3DCOLOR kBackground = 0x00204060;
// kMarkGrey is what the watermark leaves on black or transparent pixels, with 0x808080 ORed in.
constexpr D3DCOLOR kBlack = 0x00000000, kWhite = 0x00FFFFFF, kMarkGrey = 0x00808080;

// Window procedure that leaves every message to the default handler.
LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A full-screen GL device on a window of the desktop's size.
class FullScreenCursor : public ::testing::Test {
 protected:
  // Starts from a reset UI state. It creates the window at the adapter's current display size and
  // refresh rate, then a full-screen device on it. D3D9_GlPresentedFrameKeep(true) keeps each
  // presented frame so Present can read it back.
  void SetUp() override {
    Win32_UiReset();
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d_->GetAdapterDisplayMode(0, &mode), D3D_OK);
    WNDCLASSA wc{};
    wc.lpfnWndProc = PlainProc;
    // The class carries the arrow cursor, the same image the tests hand to Util_DeviceCursorSet.
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "CursorTest";
    ASSERT_NE(RegisterClassA(&wc), 0);
    window_ = CreateWindowA("CursorTest", "cursor", WS_POPUP | WS_VISIBLE, 0, 0, static_cast<int>(mode.Width),
                            static_cast<int>(mode.Height), nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = mode.Width;
    pp.BackBufferHeight = mode.Height;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.FullScreen_RefreshRateInHz = mode.RefreshRate;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    pp.hDeviceWindow = window_;
    pp.Windowed = FALSE;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device_),
              D3D_OK);
    width_ = mode.Width;
    height_ = mode.Height;
    D3D9_GlPresentedFrameKeep(true);
  }

  // Undoes SetUp in reverse: frame keeping is turned off, the device is released before the
  // IDirect3D9 that made it, and then the UI state is reset.
  void TearDown() override {
    D3D9_GlPresentedFrameKeep(false);
    if (device_) device_->Release();
    if (d3d_) d3d_->Release();
    Win32_UiReset();
  }

  // Draws a frame of the background colour and presents it; the frame the window showed.
  D3D9PresentedFrame Present() {
    // The clear runs between BeginScene and EndScene, so the whole back buffer is the background
    // before the cursor is drawn over it at Present.
    EXPECT_EQ(device_->BeginScene(), D3D_OK);
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBackground, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device_->EndScene(), D3D_OK);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    return D3D9_GlPresentedFrame();
  }

  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
  HWND window_ = nullptr;
  UINT width_ = 0, height_ = 0;
};

struct Probe {
  int x, y;  // from the cursor's hot spot, in back-buffer pixels
  // The colour expected at that offset; what names the spot in failure messages.
  D3DCOLOR want;
  const char* what;
};

TEST_F(FullScreenCursor, TheArrowIsDrawnAtItsPositionWithTheWatermark) {
  // The third argument turns the watermark on, so the arrow's top-left pixels come out grey.
  ASSERT_EQ(Util_DeviceCursorSet(device_, LoadCursorA(nullptr, IDC_ARROW), true), S_OK);
  device_->ShowCursor(TRUE);
  const int cx = 100, cy = 60;
  device_->SetCursorPosition(cx, cy, 0);
  const D3D9PresentedFrame frame = Present();
  ASSERT_GT(frame.width, 0u);
  ASSERT_EQ(frame.pixels.size(), static_cast<size_t>(frame.width) * frame.height);
  // The presented frame can differ in size from the back buffer, so offsets are scaled from
  // back-buffer pixels into frame pixels.
  const double sx = static_cast<double>(frame.width) / width_, sy = static_cast<double>(frame.height) / height_;
  const Probe probes[] = {
      {0, 0, kMarkGrey, "the tip, black, lightened by the watermark"},
      {4, 0, kMarkGrey, "transparent, but marked by the watermark"},
      {2, 0, kBackground, "transparent and not marked"},
      {1, 2, kWhite, "inside the tip"},
      {0, 8, kBlack, "the left edge below the watermark"},
      {3, 8, kWhite, "the body"},
      {9, 8, kBackground, "right of the body"},
      {11, 11, kBlack, "the foot of the body"},
      {12, 11, kBackground, "past the foot"},
      {8, 18, kWhite, "the stem"},
      {-1, 8, kBackground, "left of the hot spot"},
      {40, 40, kBackground, "past the cursor's 32 by 32"},
  };
  for (const Probe& p : probes) {
    // Adding 0.5 samples the middle of a back-buffer pixel; probe (4, 0), for example, reads
    // back-buffer x 104.5 times sx.
    const UINT x = static_cast<UINT>((cx + p.x + 0.5) * sx), y = static_cast<UINT>((cy + p.y + 0.5) * sy);
    const D3DCOLOR got = frame.pixels[static_cast<size_t>(y) * frame.width + x];
    EXPECT_TRUE(RgbNear(got, p.want, 2)) << p.what << " at (" << p.x << ", " << p.y << "): " << RgbText(got)
                                         << ", want " << RgbText(p.want);
  }
}

TEST_F(FullScreenCursor, AHiddenOrMissingCursorIsNotDrawn) {
  const int cx = 30, cy = 20;
  device_->SetCursorPosition(cx, cy, 0);
  device_->ShowCursor(TRUE);  // shown, but no image was set
  D3D9PresentedFrame frame = Present();
  ASSERT_GT(frame.width, 0u);
  // Offset (1, 2) from the hot spot is inside the arrow's tip, so it is white whenever the cursor
  // is drawn.
  const UINT x = static_cast<UINT>((cx + 1.5) * frame.width / width_);
  const UINT y = static_cast<UINT>((cy + 2.5) * frame.height / height_);
  EXPECT_TRUE(RgbNear(frame.pixels[static_cast<size_t>(y) * frame.width + x], kBackground, 2));

  // Setting an image, here with the watermark off, makes the already shown cursor appear.
  ASSERT_EQ(Util_DeviceCursorSet(device_, LoadCursorA(nullptr, IDC_ARROW), false), S_OK);
  frame = Present();
  EXPECT_TRUE(RgbNear(frame.pixels[static_cast<size_t>(y) * frame.width + x], kWhite, 2))
      << "shown once it has an image";
  // ShowCursor(FALSE) hides the cursor again at the next Present.
  device_->ShowCursor(FALSE);
  frame = Present();
  EXPECT_TRUE(RgbNear(frame.pixels[static_cast<size_t>(y) * frame.width + x], kBackground, 2)) << "hidden";

  // Windowed, the pointer shows the cursor, not the frame.
  device_->ShowCursor(TRUE);
  // The back buffer keeps its size. The refresh rate is left 0 because a windowed reset requires
  // that.
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = width_;
  pp.BackBufferHeight = height_;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  pp.hDeviceWindow = window_;
  pp.Windowed = TRUE;
  ASSERT_EQ(device_->Reset(&pp), D3D_OK);
  frame = Present();
  ASSERT_GT(frame.width, 0u);
  // Recomputed because the windowed frame's size may differ from the full-screen one.
  const UINT wx = static_cast<UINT>((cx + 1.5) * frame.width / width_);
  const UINT wy = static_cast<UINT>((cy + 2.5) * frame.height / height_);
  EXPECT_TRUE(RgbNear(frame.pixels[static_cast<size_t>(wy) * frame.width + wx], kBackground, 2)) << "windowed";
}

}  // namespace
