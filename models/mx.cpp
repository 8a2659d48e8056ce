// The mx model format: quads with per-corner positions, normals and texture coordinates, one
// colour per face and a list of texture names. Little-endian; a 32-byte header of section sizes
// and offsets, then a 60-byte record, the faces of 168 bytes and the names of 16 bytes. The
// file's y and z axes point the other way; texture coordinates are in texels.
#include <text_convert.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_stream.h"
#include "core/kz.h"
#include "models/import_common.h"
#include "models/model3_access.h"
#include "models/model3_bone.h"
#include "models/model3_edit.h"
#include "models/model3_import.h"
#include "models/model3_services.h"

namespace {

// A face is 16 position floats, 16 normal floats and 8 UV floats (160 bytes), plus a 4-byte colour
// and two 2-byte numbers: 168 bytes in all.
constexpr size_t kRecordBytes = 60, kFaceBytes = 168, kNameBytes = 16;
// The reader enforces these caps before it allocates. Model3_MxSave also checks kFaceMax, so
// anything it writes stays within what the reader accepts.
constexpr int kFaceMax = 2000, kNameMax = 256, kRecordMax = 34;

// One face, with its corners already put in the model's order by ReadFace.
struct MX_FACE {
  float Position[4][4];  // by corner: x, y, z, w (corner c at offset 48 - 16c)
  float Normal[4][4];    // by corner: x, y, z, unused (offset 112 - 16c)
  float Uv[4][2];        // offset 128 + 8c
  uint32_t Color;
  int16_t Texture;
  int16_t Material;
};

// Reads one 168-byte face field by field. The file stores positions and normals with corner 3
// first, so file slot 3 - c becomes corner c; UVs keep their file order. When any read fails, the
// result is false and the caller refuses the whole file.
bool ReadFace(BYTE_READER& in, MX_FACE* f) {
  float pos[4][4], nrm[4][4];
  bool ok = in.F32Array(&pos[0][0], 16) && in.F32Array(&nrm[0][0], 16) && in.F32Array(&f->Uv[0][0], 8) &&
            in.U32(&f->Color) && in.I16(&f->Texture) && in.I16(&f->Material);
  for (int c = 0; c < 4; ++c) {
    std::memcpy(f->Position[c], pos[3 - c], sizeof pos[0]);
    std::memcpy(f->Normal[c], nrm[3 - c], sizeof nrm[0]);
  }
  return ok;
}

// Turns NaN and infinities into 0, so no such value reaches the model.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

// Reads the header, checks the counts against the caps, reads every face and name, and checks each
// face's indices. Only after all of that does it write into the model's material, texture, vertex
// and face lists. Every face gets four vertices of its own.
bool Mx_ReadMemory(MODEL3_DATA* m, const uint8_t* data, size_t size, const char* path) {
  if (!m) return false;
  KZ_Lib::Import_FileName(m, path);
  BYTE_READER in(data, size);
  int32_t sizes[3] = {};
  // Reads the record, face and name section sizes at offsets 8, 16 and 24 and skips the words
  // between them. The sections are then read one after another, not by their offsets.
  if (!in.Skip(8) || !in.I32(&sizes[0]) || !in.Skip(4) || !in.I32(&sizes[1]) || !in.Skip(4) || !in.I32(&sizes[2]) ||
      !in.Skip(4))
    return KZ_Lib::Import_Refuse("mx", path, BYTE_READER::kTruncated);
  for (int32_t s : sizes)
    if (s < 0) return KZ_Lib::Import_Refuse("mx", path, "セクションの大きさが負です");
  // Counts are whole entries; a name section of 48 bytes gives 3 names.
  const size_t records = static_cast<size_t>(sizes[0]) / kRecordBytes;
  const size_t faceCount = static_cast<size_t>(sizes[1]) / kFaceBytes;
  const size_t nameCount = static_cast<size_t>(sizes[2]) / kNameBytes;
  char reason[128];
  // Each face needs four vertices, so four times the face count must fit within VertexMax; a
  // negative limit counts as 0.
  if (records > kRecordMax || faceCount > kFaceMax || nameCount > kNameMax ||
      faceCount * 4 > static_cast<size_t>(std::max(VertexMax, 0)) ||
      faceCount > static_cast<size_t>(std::max(PolygonMax, 0))) {
    std::snprintf(reason, sizeof reason, "面数 %zu・名前数 %zu・レコード数 %zu が上限を超えています", faceCount,
                  nameCount, records);
    return KZ_Lib::Import_Refuse("mx", path, reason);
  }
  std::vector<MX_FACE> faces(faceCount);
  // Only the record section's size is used; its bytes are skipped unread.
  bool ok = in.Skip(records * kRecordBytes);
  for (MX_FACE& f : faces) ok = ok && ReadFace(in, &f);
  std::vector<std::string> names(nameCount);
  for (std::string& name : names) {
    char raw[kNameBytes];
    ok = ok && in.Bytes(raw, sizeof raw);
    // A name ends at its first NUL, or after all 16 bytes when it has none.
    name = KZ_Lib::Import_Name(std::string_view(raw, strnlen(raw, sizeof raw)));
  }
  if (!ok) return KZ_Lib::Import_Refuse("mx", path, BYTE_READER::kTruncated);
  // A file without names has the one material every model has, and its faces no texture.
  for (const MX_FACE& f : faces)
    if (f.Material < 0 || static_cast<size_t>(f.Material) >= std::max<size_t>(nameCount, 1) || f.Texture < -1 ||
        f.Texture >= static_cast<int>(nameCount))
      return KZ_Lib::Import_Refuse("mx", path, "面のマテリアル番号またはテクスチャ番号が範囲外です");

  // nameCount is at most kNameMax here, so the cast to int cannot overflow.
  const int nn = static_cast<int>(nameCount);
  // One material per name; a file without names still gets the one material every model has.
  m->Materials.assign(std::max<size_t>(nameCount, 1), MODEL3_MATERIAL{});
  m->MaterialCount = std::max(nn, 1);
  // Entry 0 is what a face texture of -1 maps to. Name j becomes entry j + 1 with ".bmp" appended,
  // and an empty name leaves its entry unused.
  m->Textures.assign(nameCount + 1, MODEL3_TEXTURE{});
  for (int j = 0; j < nn; ++j)
    if (!names[j].empty()) {
      MODEL3_TEXTURE& t = m->Textures[j + 1];
      t.Used = 1;
      std::snprintf(t.File, sizeof t.File, "%s.bmp", names[j].c_str());
    }
  const size_t nv = faceCount * 4;
  KZ_Lib::Import_VertexLists(m, nv);
  KZ_Lib::EnsureSize(m->Faces, faceCount);
  for (size_t fi = 0; fi < faceCount; ++fi) {
    const MX_FACE& src = faces[fi];
    MODEL3_FACE& f = m->Faces[fi];
    f = MODEL3_FACE{};
    // Every face stays a quad, and all index slots of corner c point at the face's own vertex i.
    f.CornerCount = 4;
    f.Material = src.Material;
    // A material takes the texture of the face that uses it. When faces on one material name
    // different textures, the last face read decides.
    m->Materials[src.Material].TextureNo = src.Texture + 1;
    // The colour is 0xRRGGBB in the low 24 bits: 0x00FF8000 gives 255, 128, 0, and alpha is always
    // 255.
    const FLOAT4 colour{static_cast<float>((src.Color >> 16) & 0xFF), static_cast<float>((src.Color >> 8) & 0xFF),
                        static_cast<float>(src.Color & 0xFF), 255.0f};
    for (int c = 0; c < 4; ++c) {
      const size_t i = 4 * fi + static_cast<size_t>(c);
      const float* p = src.Position[c];
      const float* n = src.Normal[c];
      // y and z are negated into the model's axes; Mx_WriteMemory negates them back.
      m->Positions[i] = FLOAT3{Finite(p[0]), -Finite(p[1]), -Finite(p[2])};
      m->Normals[i] = FLOAT3{Finite(n[0]), -Finite(n[1]), -Finite(n[2])};
      m->Colors[i] = colour;
      // Texels are divided by 256, so 128 becomes 0.5 and 256 becomes 1.
      m->Uvs[i] = FLOAT2{Finite(src.Uv[c][0]) / 256.0f, Finite(src.Uv[c][1]) / 256.0f};
      for (int k = 0; k < 4; ++k) f.Corner[c][k] = static_cast<int32_t>(i);
    }
  }
  // All four vertex lists hold nv entries, one per face corner.
  m->PositionCount = m->NormalCount = m->ColorCount = m->UvCount = static_cast<int32_t>(nv);
  m->FaceCount = static_cast<int32_t>(faceCount);
  Model3_NormalCalcSet(m, 1);
  Model3_VertexWeld(m);
  // Entry 0 plus one entry per name.
  m->TextureCount = static_cast<int16_t>(nameCount + 1);
  for (MODEL3_MATERIAL& mat : m->Materials) {
    mat.TextureOn = 1;
    mat.UvMapKind = 10;
  }
  m->BuffersDirty = 1;
  return true;
}

// Textures are loaded only after a successful read, through the model's id.
int Model3_MxLoadMemory(int id, const char* path, const uint8_t* data, size_t size) {
  MODEL3_DATA* m = Model3_Get(id);
  if (!m || !path || !Mx_ReadMemory(m, data, size, path)) return 0;
  KZ_Lib::Import_TexturesLoad(id, m);
  KZ.Time_Reset();
  return 1;
}

// Passes Model3_MxLoadMemory to Import_FileLoad as the loader for the file's bytes.
int Model3_MxLoad(int id, const char* path) { return KZ_Lib::Import_FileLoad(id, path, Model3_MxLoadMemory); }

// Writes the 32-byte header, one 60-byte record, one 168-byte face per model face and nameCount
// 16-byte names.
std::vector<uint8_t> Mx_WriteMemory(const MODEL3_DATA* m, const char* path) {
  const int faces = KZ_Lib::Clamped(m->FaceCount, m->Faces.size());
  const int textures = KZ_Lib::Clamped(m->TextureCount, m->Textures.size());
  const int materials = KZ_Lib::Clamped(m->MaterialCount, m->Materials.size());
  // Names: slot t - 1 for texture entry t, its file name without the extension's four characters.
  std::vector<std::string> names(kNameMax);
  // t stops at kNameMax, so every slot t - 1 falls within the 256 names.
  for (int t = 1; t < std::min(textures, kNameMax + 1); ++t) {
    const MODEL3_TEXTURE& tex = m->Textures[t];
    if (tex.Used != 1) continue;
    std::string sjis = Utf8_ToSjis(tex.File);
    // Only used entries get a name; the other slots stay empty and are written as zero bytes.
    sjis.resize(sjis.size() > 4 ? sjis.size() - 4 : 0);
    // A name that does not fit in 16 bytes is cut to the length Sjis_FitLength gives, and the cut
    // is logged.
    const size_t fit = Sjis_FitLength(sjis, kNameBytes);
    if (fit < sjis.size()) {
      sjis.resize(fit);
      KZ.Log_Print("mx 書き込み %s : テクスチャ名 %s は %zu バイトに入らないので %s として書きます", path ? path : "",
                   tex.File, kNameBytes, Sjis_ToUtf8(sjis).c_str());
    }
    names[t - 1] = sjis;
  }
  // nameCount is the highest material number plus one, raised to any texture number a face's
  // material uses. Faces on materials 0 and 2, with material 2 on texture 5, give 5 names.
  int nameCount = 0;
  for (int f = 0; f < faces; ++f) {
    // Clamped the same way as the material field written below, so every written material number
    // is below nameCount, as the reader requires.
    const int material = std::clamp(m->Faces[f].Material, 0, kNameMax - 1);
    nameCount = std::max(nameCount, material + 1);
    // A texture a face refers to must be among the written names, or the file would not read back.
    if (material < materials) {
      const int t = m->Materials[material].TextureNo;
      if (t > 0 && t <= kNameMax && t < textures && m->Textures[t].Used == 1) nameCount = std::max(nameCount, t);
    }
  }

  BYTE_WRITER out;
  // Four bytes: the three letters and the string's terminating zero.
  out.Bytes("MXF", 4);
  out.I32(256);
  // The record section is 60 bytes at offset 32, so faces start at 92 = 32 + 60 and the names
  // follow right after the faces.
  out.I32(60);
  out.I32(32);
  out.I32(faces * static_cast<int32_t>(kFaceBytes));
  out.I32(92);
  out.I32(nameCount * static_cast<int32_t>(kNameBytes));
  out.I32(92 + faces * static_cast<int32_t>(kFaceBytes));
  // The 60-byte record: 32 zero bytes, four floats, two 16-bit numbers and two 32-bit numbers.
  for (int i = 0; i < 8; ++i) out.U32(0);
  const float section[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  out.F32Array(section, 4);
  out.U16(1);
  out.U16(static_cast<uint16_t>(faces));
  out.I32(0);
  out.I32(0);

  const int np = m->PositionCount, nn = m->NormalCount, nc = m->ColorCount, nu = m->UvCount;
  for (int fi = 0; fi < faces; ++fi) {
    const MODEL3_FACE& f = m->Faces[fi];
    // A triangle becomes a quad whose corner 3 repeats corner 0; a line one of no area, its two
    // ends repeated (1, 0).
    int corner[4] = {0, 1, 2, 3};
    if (f.CornerCount == 3) corner[3] = 0;
    if (f.CornerCount == 2) corner[2] = 1, corner[3] = 0;
    // A face whose material number is outside the list is written with a default material.
    const MODEL3_MATERIAL mat = f.Material >= 0 && f.Material < materials ? m->Materials[f.Material]
                                                                          : MODEL3_MATERIAL{};
    // Only a used texture gives a size; without one, width and height are 0 and every UV is
    // written as 0.
    const bool used = mat.TextureNo > 0 && mat.TextureNo < textures && m->Textures[mat.TextureNo].Used == 1;
    const float width = used ? static_cast<float>(m->Textures[mat.TextureNo].Width) : 0.0f;
    const float height = used ? static_cast<float>(m->Textures[mat.TextureNo].Height) : 0.0f;
    float pos[4][4] = {}, nrm[4][4] = {}, uv[4][2] = {};
    for (int c = 0; c < 4; ++c) {
      const int32_t* k = f.Corner[corner[c]];
      const FLOAT3 p = KZ_Lib::At(m->Positions, np, k[KZ_Lib::CORNER_POSITION]);
      const FLOAT3 n = KZ_Lib::At(m->Normals, nn, k[KZ_Lib::CORNER_NORMAL]);
      const FLOAT2 t = KZ_Lib::At(m->Uvs, nu, k[KZ_Lib::CORNER_UV]);
      // Puts positions and normals back in the file's reversed corner order with y and z negated,
      // mirroring the reader; w is always 1.
      float* pc = pos[3 - c];
      pc[0] = p[0], pc[1] = -p[1], pc[2] = -p[2], pc[3] = 1.0f;
      float* nc3 = nrm[3 - c];
      nc3[0] = n[0], nc3[1] = -n[1], nc3[2] = -n[2];
      // UVs are scaled by the texture's size into texels and written in model corner order.
      uv[c][0] = t[0] * width;
      uv[c][1] = t[1] * height;
    }
    // The face colour comes from the fourth written corner, which for a triangle or a line is
    // corner 0.
    const FLOAT4 colour = KZ_Lib::At(m->Colors, nc, f.Corner[corner[3]][KZ_Lib::CORNER_COLOR]);
    // Truncates toward zero, then clamps to 0–255: 300.7 gives 255 and -4 gives 0.
    auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(static_cast<int>(v), 0, 255)); };
    out.F32Array(&pos[0][0], 16);
    out.F32Array(&nrm[0][0], 16);
    out.F32Array(&uv[0][0], 8);
    out.U32(byte(colour[0]) << 16 | byte(colour[1]) << 8 | byte(colour[2]));
    // Texture numbers are written 0-based, with -1 for none, matching the +1 the reader adds.
    out.I16(static_cast<int16_t>(used ? mat.TextureNo - 1 : -1));
    out.I16(static_cast<int16_t>(std::clamp(f.Material, 0, kNameMax - 1)));
  }
  for (int j = 0; j < nameCount; ++j) {
    char raw[kNameBytes] = {};
    // Each name is padded with zeros to 16 bytes; a full 16-byte name has no NUL, which the
    // reader's strnlen allows.
    std::memcpy(raw, names[j].data(), std::min(names[j].size(), sizeof raw));
    out.Bytes(raw, sizeof raw);
  }
  return out.Data();
}

int Model3_MxSave(int id, const char* path) {
  const MODEL3_DATA* m = Model3_Get(id);
  if (!m || !path) return 0;
  // The reader refuses more than kFaceMax faces, so a larger model is not written at all.
  if (m->FaceCount > kFaceMax) {
    KZ.Log_Print("*** Error *** mx 書き込み失敗 %s : 面数 %d が上限 %d を超えています", path, m->FaceCount, kFaceMax);
    return 0;
  }
  const std::vector<uint8_t> bytes = Mx_WriteMemory(m, path);
  return ByteStream_SaveFile(path, bytes.data(), bytes.size()) ? 1 : 0;
}
