// KZL layouts: the layout table, the KZL reader and writer, and the draw.
#include "scene/kzl_layout.h"

#include <strings.h>
#include <text_convert.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "core/byte_stream.h"
#include "core/files.h"
#include "core/format_load.h"
#include "core/kz.h"
#include "core/log.h"
#include "render/image_table.h"

KZL_LAYOUT::KZL_LAYOUT() {}
KZL_LAYOUT::~KZL_LAYOUT() {}

// Restores a record to an empty, unused state with id -1. clear keeps the vectors' capacity,
// unlike Free.
void KZL_LAYOUT::Reset() {
  Placements.clear();
  Images.clear();
  InUse = 0;
  Id = -1;
  Version = KZL_VERSION_CURRENT;
  OffsetX = OffsetY = 0;
  Reserved = 0;
}

// Swapping with empty vectors releases their storage, which clear would keep.
void KZL_LAYOUT::Free() {
  std::vector<KZL_PLACEMENT>().swap(Placements);
  std::vector<KZL_IMAGE>().swap(Images);
}

int KZL_Count() { return static_cast<int>(SysState.Layouts.size()); }

// Ids are indices into the table. A released record (InUse 0) is still returned.
KZL_LAYOUT* KZL_Get(int id) {
  if (id < 0 || id >= KZL_Count()) return nullptr;
  return SysState.Layouts[static_cast<size_t>(id)];
}

// Reuses the lowest-indexed record that is not in use, so its id equals its index. A reused record
// is not Reset: its offsets, Version and Path carry over from its last use. Otherwise a new record
// is appended.
int KZL_Create() {
  auto& table = SysState.Layouts;
  for (size_t i = 0; i < table.size(); ++i)
    if (!table[i]->InUse) {
      table[i]->Id = static_cast<int32_t>(i);
      table[i]->InUse = 1;
      return table[i]->Id;
    }
  auto* layout = new KZL_LAYOUT;
  layout->Reset();
  layout->Id = static_cast<int32_t>(table.size());
  layout->InUse = 1;
  table.push_back(layout);
  return layout->Id;
}

// Clears only the lists and the in-use byte. The record stays in the table so KZL_Create can hand
// its id out again.
void KZL_Release(int id) {
  KZL_LAYOUT* layout = KZL_Get(id);
  if (!layout) return;
  layout->Placements.clear();
  layout->Images.clear();
  layout->InUse = 0;
}

// Deletes every record and empties the table. After this, every id is out of range and any
// KZL_LAYOUT pointer taken earlier refers to freed memory.
void KZL_ClearAll() {
  for (int i = 0; i < KZL_Count(); ++i) KZL_Release(i);
  for (KZL_LAYOUT* layout : SysState.Layouts) {
    layout->Free();
    delete layout;
  }
  std::vector<KZL_LAYOUT*>().swap(SysState.Layouts);
}

// Returns the new placement's index. The image index is not checked here; KZL_Draw checks it.
int KZL_PlacementAdd(KZL_LAYOUT* layout, int32_t image, int32_t x, int32_t y, int32_t spare) {
  if (!layout) return -1;
  layout->Placements.push_back({image, x, y, spare});
  return static_cast<int>(layout->Placements.size()) - 1;
}

void KZL_OffsetSet(KZL_LAYOUT* layout, int32_t x, int32_t y) {
  if (!layout) return;
  layout->OffsetX = x;
  layout->OffsetY = y;
}

void KZL_Draw(const KZL_LAYOUT* layout) {
  if (!layout) return;
  const int32_t images = static_cast<int32_t>(layout->Images.size());
  for (const KZL_PLACEMENT& p : layout->Placements) {
    // A placement whose image index is not in Images is skipped. For example, with 2 images an
    // Image of 2 or -1 draws nothing.
    if (p.Image < 0 || p.Image >= images) continue;
    Image_Draw(&layout->Images[static_cast<size_t>(p.Image)].Handle, layout->OffsetX + p.X, layout->OffsetY + p.Y);
  }
}

// ---- The file ----

namespace {

constexpr const char* kTruncated = BYTE_READER::kTruncated;

bool Text(BYTE_READER& in, char* out, size_t outSize) {
  return in.SjisText(out, outSize, SJIS_TEXT_STORED_MAX, "ファイル名", true);
}

// Reads the 8-byte head (skipped, since the caller checks it), a placement count, then 16 bytes
// for each placement. Next come an image count and one string for each image.
bool Parse(BYTE_READER& in, std::vector<KZL_PLACEMENT>* placements, std::vector<KZL_IMAGE>* images) {
  int32_t count;
  if (!in.Skip(8) || !in.I32(&count)) return in.Refuse("%s", kTruncated);
  if (count < 0) return in.Refuse("配置数 %d が範囲外です", count);
  // The count is checked against the bytes left before resize, so a huge count allocates nothing.
  // For example, 1000 placements need 16000 bytes.
  if (!in.Fits(static_cast<uint64_t>(count), 16)) return in.Refuse("%s", kTruncated);
  placements->resize(static_cast<size_t>(count));
  for (KZL_PLACEMENT& p : *placements)
    if (!in.I32(&p.Image) || !in.I32(&p.X) || !in.I32(&p.Y) || !in.I32(&p.Spare)) return in.Refuse("%s", kTruncated);
  if (!in.I32(&count)) return in.Refuse("%s", kTruncated);
  if (count < 0) return in.Refuse("画像数 %d が範囲外です", count);
  // Each image needs at least its 4-byte string length.
  if (!in.Fits(static_cast<uint64_t>(count), 4)) return in.Refuse("%s", kTruncated);
  images->resize(static_cast<size_t>(count));
  for (KZL_IMAGE& image : *images)
    if (!Text(in, image.File, sizeof image.File)) return false;
  return true;
}

}  // namespace

bool KZL_ReadMemory(KZL_LAYOUT* layout, const uint8_t* bytes, size_t size, const char* path) {
  if (!layout) return false;
  BYTE_READER in(bytes, size);
  std::vector<KZL_PLACEMENT> placements;
  std::vector<KZL_IMAGE> images;
  // Parsing fills local vectors, so a failed read leaves the layout's lists as they were.
  if (!Parse(in, &placements, &images)) {
    KZ.Log_Print("*** Error *** KZL 読み込み失敗 %s : %s", path ? path : "", in.Reason());
    return false;
  }
  // Version becomes the current one whatever version the file holds.
  layout->Version = KZL_VERSION_CURRENT;
  layout->Placements = std::move(placements);
  layout->Images = std::move(images);
  return true;
}

bool KZL_Read2012000(KZL_LAYOUT* layout, const char* path) {
  std::vector<uint8_t> bytes;
  if (!layout || !FormatLoad_Bytes(path, &bytes)) return false;
  return KZL_ReadMemory(layout, bytes.data(), bytes.size(), path);
}

// Writes the layout Parse reads. Image handles and offsets are not stored.
void KZL_WriteMemory(const KZL_LAYOUT& layout, std::vector<uint8_t>* bytes) {
  BYTE_WRITER out;
  out.Bytes("KZL ", 4);
  out.I32(KZL_VERSION_CURRENT);
  out.I32(static_cast<int32_t>(layout.Placements.size()));
  for (const KZL_PLACEMENT& p : layout.Placements) {
    out.I32(p.Image);
    out.I32(p.X);
    out.I32(p.Y);
    out.I32(p.Spare);
  }
  out.I32(static_cast<int32_t>(layout.Images.size()));
  for (const KZL_IMAGE& image : layout.Images) out.SjisText(image.File);
  *bytes = out.Data();
}

bool KZL_Save(KZL_LAYOUT* layout, const char* path) {
  if (!layout || !path || !path[0]) return false;
  layout->Version = KZL_VERSION_CURRENT;
  std::vector<uint8_t> bytes;
  KZL_WriteMemory(*layout, &bytes);
  return ByteStream_SaveFile(path, bytes.data(), bytes.size());
}

int KZL_Load(int id, const char* path) {
  // Id -1 makes a new record. Any other id must already be in the table.
  if (id == -1)
    id = KZL_Create();
  else if (!KZL_Get(id))
    return -1;
  KZL_LAYOUT* layout = KZL_Get(id);
  std::vector<uint8_t> bytes;
  if (!FormatLoad_NameGiven(path) || !FormatLoad_Bytes(path, &bytes)) return -1;
  int32_t version = 0;
  FormatLoad_Version(bytes, 4, &version);  // a file too short for it reads as version 0
  // Only a .kzl path is parsed. With another extension the bytes are read but the layout is left
  // untouched, and the id is still returned.
  if (strcasecmp(Path_ExtGet(path), "kzl") == 0) {
    if (version <= 2011999) {
      FormatLoad_Message("KZL 2012 以上に対応しています。\n\n%s", path);
      return -1;
    }
    if (version > KZL_VERSION_CURRENT) {
      FormatLoad_TooNew("KZL", path);
      return -1;
    }
    if (!KZL_ReadMemory(layout, bytes.data(), bytes.size(), path)) return -1;
    Utf8_CopyBounded(layout->Path, sizeof layout->Path, path);
    // Image names come from the file: one that would lead out of the data folder loads nothing.
    for (KZL_IMAGE& image : layout->Images) {
      char file[4096 + 1024];
      // Each image gets handle -1 when its path cannot be joined inside the data folder.
      image.Handle = Path_DataJoinHere(file, sizeof file, image.File, "KZL_Load") ? Image_Load(file) : -1;
    }
  }
  KZ.Time_Reset();
  return id;
}

int KZL_LoadHere(const char* path) { return KZL_Load(-1, path); }
