// The frame render and the 2D pass (see app/frame_render.h).
#include "app/frame_render.h"

#include "core/d3dapp.h"
#include "core/game_hooks.h"
#include "core/kz.h"
#include "models/chara_object.h"
#include "models/model3_access.h"
#include "models/obj2.h"
#include "render/draw2d.h"
#include "render/image_table.h"
#include "render/model_renderer.h"
#include "render/render_settings.h"
#include "render/render_states.h"
#include "render/shader_targets.h"
#include "render/shadow.h"
#include "render/text_queue.h"
#include "render/texture.h"
#include "scene/effect.h"
#include "scene/kzv_movie.h"
#include "scene/movie.h"

namespace {

// The texture stage of the toon ramp.
constexpr DWORD TOON_STAGE = 1;
// The Movie.State value at which Cull hides every object whose MovieOnly is zero and Render2D
// draws the movie images.
constexpr int MOVIE_PLAYING = 1;

// Packs the low byte of each BackColor component into an opaque ARGB colour; for example,
// BackColor {255, 128, 0} gives 0xFFFF8000.
D3DCOLOR Background() {
  return 0xFF000000u | (static_cast<D3DCOLOR>(KZ.BackColor[0] & 0xFF) << 16) |
         (static_cast<D3DCOLOR>(KZ.BackColor[1] & 0xFF) << 8) | static_cast<D3DCOLOR>(KZ.BackColor[2] & 0xFF);
}

// Culled is cleared for every object each frame, then set again. While the movie plays, objects
// without MovieOnly are hidden. Objects with ScreenCull are tested against the base size when
// ScreenScaling is 1, and against the back buffer otherwise.
void Cull() {
  const bool scaled = KZ.ScreenScaling == 1;
  const float width = scaled ? static_cast<float>(BaseWidth) : static_cast<float>(D3DApp.BackBufferDesc.Width);
  const float height = scaled ? static_cast<float>(BaseHeight) : static_cast<float>(D3DApp.BackBufferDesc.Height);
  for (int i = 0; i < CharaObject_Count(); ++i) {
    KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(i);
    if (!o) continue;
    o->Culled = 0;
    if (Movie.State == MOVIE_PLAYING && o->MovieOnly == 0) o->Culled = 1;
    if (!o->ScreenCull || o->Culled) continue;
    D3DXVECTOR3 at, above;
    KZ.Camera_WorldToScreen(&at, o->Position[0], o->Position[1], o->Position[2]);
    // A point 5 units above the position gives the cull test a second screen y, along with the
    // projected position.
    KZ.Camera_WorldToScreen(&above, o->Position[0], o->Position[1] + 5.0f, o->Position[2]);
    if (Render_CullTest(at.x, at.y, at.z, above.y, width, height)) o->Culled = 1;
  }
}

// The white material and the point light in slot 1 are set every frame. Attenuation0 of 1 with no
// other terms gives constant intensity out to the 65000 range.
void LightAndMaterial() {
  D3DDevice->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  D3DDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  D3DMATERIAL9 material{};
  material.Diffuse = material.Ambient = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
  material.Power = 20.0f;
  D3DDevice->SetMaterial(&material);
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_POINT;
  light.Diffuse = D3DCOLORVALUE{SceneLight.Color[0], SceneLight.Color[1], SceneLight.Color[2], 0.0f};
  light.Specular = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 0.0f};
  light.Ambient = D3DCOLORVALUE{KZ.Ambient[0], KZ.Ambient[1], KZ.Ambient[2], 0.0f};
  light.Position = D3DVECTOR{SceneLight.Position[0], SceneLight.Position[1], SceneLight.Position[2]};
  light.Direction = D3DVECTOR{1.0f, -1.0f, 1.0f};
  light.Range = 65000.0f;
  light.Attenuation0 = 1.0f;
  D3DDevice->SetLight(1, &light);
  D3DDevice->LightEnable(1, TRUE);
}

void FixedScene() {
  Render_DefaultStates();
  // While loading, only the default states are set and nothing 3D is drawn, though the toon stage
  // below is still cleared.
  if (KZ.Loading) return;
  if (Render_3DPassGet()) {
    D3DDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    KZO_DrawAll();
    DrawList_Draw();
    Shadow_BlobDraw();
    Shadow_PlanarDraw();
    Shadow_StencilDraw();
    ModelRenderer_PostDraw();
  }
  // The world transform goes back to identity before the effects draw, so no matrix left by the
  // passes above carries over.
  D3DXMATRIX identity;
  KZ.Matrix_Identity(&identity);
  D3DDevice->SetTransform(D3DTS_WORLD, &identity);
  Effect.Draw3D();
  KZ.Device_WorldSet(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
  D3DDevice->SetTexture(0, nullptr);
  Game_Draw3D();
  if (ToonFlag) D3DDevice->SetTexture(TOON_STAGE, nullptr);
}

}  // namespace

void RenderFrame() {
  if (!D3DDevice) return;
  KZ_Lib::MODEL3_LOCK lock;
  // If the shader targets cannot be made, shader mode is switched off for good and this frame
  // takes the fixed path.
  if (LibOption.ShaderMode && !ShaderTargets_Create()) LibOption.ShaderMode = false;
  // While a video plays, no scene is begun and nothing is drawn.
  if (D3DApp.VideoPlaying) return;
  ModelRenderer.ObjectsDrawn = 0;
  ModelRenderer.TrianglesDrawn = 0;
  Effect.InstancesPlace();
  Cull();
  DrawList_Build();
  LightAndMaterial();

  const D3DCOLOR background = Background();
  if (LibOption.ShaderMode) {
    // If BeginScene fails, the frame ends here without Render2D or EndScene. The shader path
    // clears only while loading, and the fixed path clears before BeginScene.
    if (FAILED(D3DDevice->BeginScene())) return;
    if (KZ.Loading)
      D3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0);
    else
      RenderHLSL();
  } else {
    DWORD flags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
    if (LibOption.Stencil) flags |= D3DCLEAR_STENCIL;
    D3DDevice->Clear(0, nullptr, flags, background, 1.0f, 0);
    if (ToonFlag) Toon_TexMatrixSet();
    if (FAILED(D3DDevice->BeginScene())) return;
    FixedScene();
  }
  // The 2D pass draws inside the same scene, over the 3D result, before it is closed.
  Render2D();
  D3DDevice->EndScene();
}

void Render2D() {
  if (!D3DDevice) return;
  D3DDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_NONE);
  D3DDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_NONE);
  KZB_DrawAll();
  Obj2_DrawAll();
  if (Movie.State == MOVIE_PLAYING) Movie_ImagesDraw();
  Effect.Draw2D();
  Effect.ParticleDraw();
  D3DDevice->SetTexture(0, nullptr);
  Game_Draw2D();
  Text_Flush();
  // The fade alpha is the inverse of FadeLevel. FadeLevel 1 gives 0, so no quad is drawn.
  // FadeLevel 0.5 gives 255 - 127 = 128, a half-dark black quad over the base area.
  const int a = 255 - static_cast<int>(SceneLight.FadeLevel * 255.0f);
  if (a > 0) {
    Image_TextureSet(-1);
    static constexpr float kUv[8] = {0.01f, 0.01f, 0.99f, 0.01f, 0.99f, 0.99f, 0.01f, 0.99f};
    Draw_PixelQuad2D(0, 0, BaseWidth, BaseHeight, 0, 0, 0, a, kUv);
  }
}
