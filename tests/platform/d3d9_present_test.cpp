// What Present puts in the window: the back buffer upright, single- and multisampled, in a window of
// the back buffer's size, in one it is stretched to, and in full screen with the device cursor
// drawn where it was placed.
#include <d3d9.h>
#include <d3d9_test.h>
#include <gtest/gtest.h>
#include <win32_ui_test.h>
#include <windows.h>

#include "support/device_harness.h"

namespace {

constexpr D3DCOLOR kBackground = 0xFF204060, kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kWhite = 0xFFFFFFFF;

LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
};

// A quad over whole pixels: x0 to x1 and y0 to y1 in back-buffer pixels, the end ones left out.
void Quad(IDirect3DDevice9* d, float x0, float y0, float x1, float y1, D3DCOLOR c) {
  const ScreenVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, 0, 1, c},
                             {x1 - 0.5f, y0 - 0.5f, 0, 1, c},
                             {x1 - 0.5f, y1 - 0.5f, 0, 1, c},
                             {x0 - 0.5f, y1 - 0.5f, 0, 1, c}};
  d->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex)), D3D_OK);
}

struct Case {
  const char* name;
  bool windowed;
  D3DMULTISAMPLE_TYPE samples;
  bool stretched;  // windowed: the back buffer is half the window's size each way
};

TEST(GlPresent, TheFrameShowsUprightWithTheCursorWhereItIs) {
  const Case cases[] = {
      {"windowed", true, D3DMULTISAMPLE_NONE, false},
      {"windowed, 4 samples", true, D3DMULTISAMPLE_4_SAMPLES, false},
      {"windowed, stretched", true, D3DMULTISAMPLE_NONE, true},
      {"windowed, stretched, 4 samples", true, D3DMULTISAMPLE_4_SAMPLES, true},
      {"full screen", false, D3DMULTISAMPLE_NONE, false},
      {"full screen, 4 samples", false, D3DMULTISAMPLE_4_SAMPLES, false},
  };
  Win32_UiReset();
  WNDCLASSA wc{};
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = "PresentTest";
  ASSERT_NE(RegisterClassA(&wc), 0);
  D3D9_GlPresentedFrameKeep(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    // An odd size, so that a row or column off by one shows.
    const UINT windowW = c.windowed ? 322 : mode.Width, windowH = c.windowed ? 182 : mode.Height;
    const UINT w = c.stretched ? windowW / 2 : windowW, h = c.stretched ? windowH / 2 : windowH;
    HWND window = CreateWindowA("PresentTest", "present", WS_POPUP | WS_VISIBLE, 0, 0, static_cast<int>(windowW),
                                static_cast<int>(windowH), nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = w;
    pp.BackBufferHeight = h;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.MultiSampleType = c.samples;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    pp.hDeviceWindow = window;
    pp.Windowed = c.windowed ? TRUE : FALSE;
    if (!c.windowed) pp.FullScreen_RefreshRateInHz = mode.RefreshRate;
    IDirect3DDevice9* d = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &d), D3D_OK);

    // A white 6 x 6 cursor with its hot spot at (1, 1); drawn into the frame in full screen only.
    IDirect3DSurface9* image = nullptr;
    ASSERT_EQ(d->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &image, nullptr), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(image->LockRect(&lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        static_cast<D3DCOLOR*>(lr.pBits)[y * lr.Pitch / 4 + x] = x < 6 && y < 6 ? kWhite : 0x00000000;
    image->UnlockRect();
    ASSERT_EQ(d->SetCursorProperties(1, 1, image), D3D_OK);
    image->Release();
    d->ShowCursor(TRUE);
    const int cx = static_cast<int>(w) / 2, cy = static_cast<int>(h) / 4;
    d->SetCursorPosition(cx, cy, 0);

    // Red in the top-left quarter of each side, green in the bottom quarter's rows.
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, kBackground, 1.0f, 0), D3D_OK);
    ASSERT_EQ(d->BeginScene(), D3D_OK);
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const float qx = static_cast<float>(w / 4), qy = static_cast<float>(h / 4);
    Quad(d, 0, 0, qx, qy, kRed);
    Quad(d, 0, fh - qy, fw, fh, kGreen);
    d->EndScene();
    ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    const D3D9PresentedFrame frame = D3D9_GlPresentedFrame();
    ASSERT_EQ(frame.width, windowW);
    ASSERT_EQ(frame.height, windowH);
    const double sx = static_cast<double>(windowW) / w, sy = static_cast<double>(windowH) / h;
    // Next to an edge, or (stretched, where the filter mixes neighbours) one pixel further.
    const float m = c.stretched ? 2.0f : 1.0f;
    struct Probe {
      double x, y;  // back-buffer pixels
      D3DCOLOR want;
      const char* what;
    };
    const Probe probes[] = {
        {0, 0, kRed, "the top-left pixel"},
        {qx - m, qy - m, kRed, "the red quarter's last pixel"},
        {qx - 1 + m, qy / 2, kBackground, "right of the red quarter"},
        {qx / 2, qy - 1 + m, kBackground, "below the red quarter"},
        {fw / 2, fh - qy - m, kBackground, "above the green rows"},
        {fw - 1, fh - 1, kGreen, "the bottom-right pixel"},
        {fw - 1, fh / 2, kBackground, "the middle of the right edge"},
        {cx + 1.0, cy + 1.0, c.windowed ? kBackground : kWhite, "the cursor's hot spot"},
        {cx + 3.0, cy + 3.0, c.windowed ? kBackground : kWhite, "inside the cursor"},
        {cx - 2.0, cy - 2.0, kBackground, "above and left of the cursor"},
        {cx + 7.0, cy + 7.0, kBackground, "past the cursor"},
    };
    for (const Probe& p : probes) {
      const UINT x = static_cast<UINT>((p.x + 0.5) * sx), y = static_cast<UINT>((p.y + 0.5) * sy);
      ASSERT_LT(x, frame.width);
      ASSERT_LT(y, frame.height);
      const D3DCOLOR got = frame.pixels[static_cast<size_t>(y) * frame.width + x];
      EXPECT_TRUE(RgbNear(got, p.want, 2))
          << p.what << " at (" << p.x << ", " << p.y << "): " << RgbText(got) << ", want " << RgbText(p.want);
    }
    d->Release();
    d3d->Release();
    DestroyWindow(window);
  }
  D3D9_GlPresentedFrameKeep(false);
  Win32_UiReset();
}

}  // namespace
