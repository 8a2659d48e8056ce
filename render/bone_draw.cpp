// Draw mode 5, GPU skinning with Bone.fx (see render/bone_draw.h).
#include "render/bone_draw.h"

#include <cmath>
#include <cstring>

#include "core/d3dapp.h"
#include "core/kz.h"
#include "models/mesh_vertex.h"
#include "models/model3_access.h"
#include "models/model3_bone.h"
#include "render/mode_draw.h"
#include "render/model_renderer.h"
#include "render/render_settings.h"
#include "render/shader_targets.h"

namespace {

// a × b, row vectors as the engine's math.
inline D3DXMATRIX Mul(const D3DXMATRIX& a, const D3DXMATRIX& b) {
  D3DXMATRIX out;
  D3DXMatrixMultiply(&out, &a, &b);
  return out;
}

// Bone.fx lives in this effect slot, and EffectSlot_Get returns null while the slot holds no
// effect.
constexpr int SLOT_BONE = 2;

// The palette, kept between draws so a frame allocates nothing.
D3DXMATRIX Palette[BONE_PALETTE_MAX];

// matWorld[i]: the point taken relative to bone i's rest position, then through its pose, the
// two steps of the CPU skinning. Entries past the model's bones repeat bone 0, as the CPU
// skinning repairs a bone index past the bone count to 0.
void PaletteFill(const MODEL3_DATA* m, const MODEL3_STATE* s) {
  // The bones used are the fewest of the model's bone count, the state's bone matrices and the
  // palette size. For example, BoneCount 40 with 40 matrices gives 32, so every palette entry
  // comes from its own bone.
  const int bones = std::min<int>(std::min<int>(m->BoneCount, static_cast<int>(s->BoneMatrices.size())),
                                  BONE_PALETTE_MAX);
  for (int i = 0; i < BONE_PALETTE_MAX; ++i) {
    // With no usable bone, every entry is the identity, so skinned vertices stay where the buffer
    // puts them.
    if (bones <= 0) {
      KZ.Matrix_Identity(&Palette[i]);
      continue;
    }
    const BONE_MATRIX& b = s->BoneMatrices[i < bones ? i : 0];
    D3DXMATRIX rest;
    // Only the translation row of the bind matrix is used, so the rest step moves the point by
    // minus the bind position and undoes no rotation. A bind at (1, 2, 3) gives a translation of
    // (-1, -2, -3).
    D3DXMatrixTranslation(&rest, -b.Bind.m[3][0], -b.Bind.m[3][1], -b.Bind.m[3][2]);
    // Row-vector order: the rest translation is applied first, then the pose.
    Palette[i] = Mul(rest, b.Pose);
  }
}

}  // namespace

bool BoneDraw_Fits(const MODEL3_DATA* m, int material) {
  // A null model, or one with more bones than the palette holds, is refused before the material is
  // looked at.
  if (!m || m->BoneCount > BONE_PALETTE_MAX) return false;
  // BoneDraw_Material indexes Materials without this range check.
  if (material < 0 || material >= static_cast<int>(m->Materials.size())) return false;
  const MODEL3_MATERIAL& mat = m->Materials[material];
  // Only the first n skin records are checked, n coming from Clamped over the vertex count and the
  // record count.
  const int n = KZ_Lib::Clamped(mat.VertexCount, mat.SkinWeights.size());
  for (int k = 0; k < n; ++k) {
    const SKIN_WEIGHT& w = mat.SkinWeights[k];
    if (w.BoneA >= BONE_PALETTE_MAX || w.BoneB >= BONE_PALETTE_MAX) return false;
  }
  return true;
}

void BoneDraw_FallBack(MODEL3_DATA* m, int id) {
  if (!m) return;
  // The log line appears once per process; every call still switches its own model to mode 0.
  static bool logged = false;
  if (!logged) {
    logged = true;
    KZ.Log_Print("描画モード 5 (Bone.fx) は骨 %d 本までのため描画モード 0 で描画します", BONE_PALETTE_MAX);
  }
  m->DrawMode = 0;
  // Only an animated model needs its CPU skin updated, and here it is updated at once with the
  // caller's id.
  if (m->Animated) Model3_SkinUpdate(m, id);
}

void BoneDraw_Material(const BONE_DRAW& d) {
  ID3DXEffect* fx = EffectSlot_Get(SLOT_BONE);
  if (!fx || !d.Model || !d.State) return;
  const MODEL3_DATA* m = d.Model;
  const MODEL3_MATERIAL& mat = m->Materials[d.Material];
  // Software vertex processing stays on for the whole draw and is switched off again at the end;
  // the early return above comes before it, so nothing needs undoing there.
  D3DDevice->SetSoftwareVertexProcessing(TRUE);
  if (d.LightSet) {
    // The light direction is the negated light position made unit length; w carries Ambient[0]. A
    // light at (0, 10, 0) gives (0, -1, 0, ambient), and a light at the origin stays zero because
    // of the length guard.
    D3DXVECTOR3 p(-SceneLight.Position[0], -SceneLight.Position[1], -SceneLight.Position[2]);
    const float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    if (length > 0.0f) p = D3DXVECTOR3(p.x / length, p.y / length, p.z / length);
    const D3DXVECTOR4 light{p.x, p.y, p.z, KZ.Ambient[0]};
    fx->SetVector("vLightDir", &light);
  }
  PaletteFill(m, d.State);
  // All BONE_PALETTE_MAX matrices are uploaded every draw, whatever the model's bone count.
  fx->SetMatrixArray("matWorld", Palette, BONE_PALETTE_MAX);

  // With fewer mesh buffers than the material index, b is null: nothing is drawn, but the states
  // are still set here and reset at the end.
  const MESH_BUFFER* b = d.Material < static_cast<int>(d.State->MeshBuffers.size()) ? &d.State->MeshBuffers[d.Material]
                                                                                    : nullptr;
  D3DDevice->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);
  // With one weight, fixed-function blending gives the second bone 1 − w.
  D3DDevice->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
  D3DDevice->SetFVF(SKIN_VERTEX_FVF);
  if (b) D3DDevice->SetStreamSource(0, b->VertexBuffer, 0, sizeof(SKIN_VERTEX));
  fx->SetTechnique("BoneTechnique");
  if (d.LightSet) fx->SetBool("bLight", KZ.LightFlag ? TRUE : FALSE);
  // Time advances once per material drawn, so a model with three mode-5 materials adds 0.03 per
  // frame.
  if (d.Time) {
    *d.Time += 0.01f;
    fx->SetFloat("fTime", *d.Time);
  }
  D3DXMATRIX world, view, projection;
  D3DDevice->GetTransform(D3DTS_WORLD, &world);
  D3DDevice->GetTransform(D3DTS_VIEW, &view);
  D3DDevice->GetTransform(D3DTS_PROJECTION, &projection);
  const D3DXMATRIX wvp = Mul(Mul(world, view), projection);
  fx->SetMatrix("mViewProj", &wvp);

  // The primitive count is the lesser of the face count and the whole triangles in the buffer. For
  // example, FaceCount 100 with Count 250 gives 83.
  const int primitives = b ? std::min(mat.FaceCount, b->Count / 3) : 0;
  if (mat.Shading != 0 && b && b->VertexBuffer && b->IndexBuffer && b->Count > 0 && mat.VertexCount > 0 &&
      primitives > 0 && EffectSlot_OwnDrawAllowed()) {
    Material_AlphaTestBegin(m, static_cast<int16_t>(d.Material));
    ModeDraw_MaterialStates(mat, ModeDraw_Texture(m, d.State, d.Material, d.Kzo, d.Part));
    fx->SetFloat("uv_offset_u", static_cast<float>(mat.ScrollOffset[0]));
    fx->SetFloat("uv_offset_v", static_cast<float>(mat.ScrollOffset[1]));
    D3DDevice->SetIndices(b->IndexBuffer);
    UINT passes = 0;
    if (SUCCEEDED(fx->Begin(&passes, 0))) {
      for (UINT p = 0; p < passes; ++p) {
        fx->BeginPass(p);
        D3DDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(mat.VertexCount), 0,
                                        static_cast<UINT>(primitives));
        // Each pass adds b->Count / 3, so two passes over a 300-index buffer add 200.
        if (d.CountTriangles) ModelRenderer.TrianglesDrawn += b->Count / 3;
        fx->EndPass();
      }
      fx->End();
    }
    Material_AlphaTestEnd(m, static_cast<int16_t>(d.Material));
  }

  // The shader, the indexed blend and software processing are cleared, so a following
  // fixed-function draw is not skinned.
  D3DDevice->SetVertexShader(nullptr);
  D3DDevice->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
  D3DDevice->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
  D3DDevice->SetSoftwareVertexProcessing(FALSE);
}
