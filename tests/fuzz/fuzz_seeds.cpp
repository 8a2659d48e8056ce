// Writes the seed corpus of every fuzz target: fuzz_seeds <folder> fills <folder>/<target>/ with
// small valid files of the target's format, one per stored version where a format has several.
// The binary formats come from the test suite's byte builders (which follow the stored layouts,
// independently of the engine's writers) or, where the tests have none, from the engine's
// writers; the text formats are written here.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/engine_objects.inc"
#include "models/model3.h"
#include "models/model3_import.h"
#include "scene/effect.h"
#include "scene/kzl_layout.h"
#include "scene/map2.h"
#include "support/image_builders.h"
#include "support/image_files.h"
#include "support/kza_builder.h"
#include "support/kzb_builder.h"
#include "support/kzc_builder.h"
#include "support/kze_builder.h"
#include "support/kzo_builder.h"
#include "support/kzp_builder.h"
#include "support/kzv_builder.h"
#include "support/midi_builder.h"
#include "support/wave_builder.h"
#include "support/x_files.h"

namespace {

namespace fs = std::filesystem;

// Output folder, set once by main from its single argument; every Put writes beneath it.
fs::path root;
// Count of files Put has written, printed by main at the end.
int written = 0;

// Creates <root>/<target> and writes the bytes there. A failed open, a short write or a failed
// close exits with status 1, so a partial corpus is never reported as complete. When the open
// fails, the short-circuit skips fwrite and fclose on the null handle.
void Put(const char* target, const std::string& name, const std::vector<uint8_t>& bytes) {
  const fs::path dir = root / target;
  fs::create_directories(dir);
  FILE* f = std::fopen((dir / name).c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", (dir / name).c_str());
    std::exit(1);
  }
  ++written;
}
// Text seeds go through the byte overload, one byte per char.
void Put(const char* target, const std::string& name, const std::string& text) {
  Put(target, name, std::vector<uint8_t>(text.begin(), text.end()));
}

// Gives w*h opaque pixels: the top byte is forced to 0xFF, and the lower bytes vary with the
// index. For example, i=1 gives 0xFF010305 and i=2 gives 0xFF02060A. The size is multiplied in
// size_t, so the product is not computed in int.
std::vector<uint32_t> Pixels(int w, int h) {
  std::vector<uint32_t> p(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < p.size(); ++i) p[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x10305u);
  return p;
}

// A model holding one quad and one triangle, for the writers of other tools' formats.
MODEL3_DATA* QuadModel() {
  MODEL3_DATA* m = Model3_Create();
  m->Positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}};
  m->Normals.assign(5, FLOAT3{0, 0, 1});
  m->Colors.assign(5, FLOAT4{255, 255, 255, 255});
  m->Uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}};
  m->SkinWeights.assign(5, SKIN_WEIGHT{});
  m->SkinnedPositions.assign(5, FLOAT3{});
  m->AveragedNormals.assign(5, FLOAT3{});
  // Each count equals the five entries just assigned to its list.
  m->PositionCount = m->NormalCount = m->ColorCount = m->UvCount = 5;
  m->Faces.assign(2, MODEL3_FACE{});
  // The quad uses positions 0-3. The triangle takes the first three of {0,1,4,4}, so its unused
  // fourth slot still holds a valid index.
  const int corners[2][4] = {{0, 1, 2, 3}, {0, 1, 4, 4}};
  for (int f = 0; f < 2; ++f) {
    m->Faces[f].CornerCount = f == 0 ? 4 : 3;
    // Every corner slot is set, including those past CornerCount. Slot 2 is always 0, and slots 0,
    // 1 and 3 reuse the corner's position index, which stays below 5 for every list.
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k) m->Faces[f].Corner[c][k] = k == 2 ? 0 : corners[f][c];
  }
  m->FaceCount = 2;
  return m;
}

void Models() {
  // One KZP seed per stored version, from the same sample through the test builder.
  for (int v : {2004002, 2005000, 2006000, 2008000, 2009000, 2020000})
    Put("kzp", "sample_" + std::to_string(v) + ".kzp", kzp_test::Build(kzp_test::Sample(), v).data);

  kza_test::Object kza;
  kza.textures = {{"a.png", 4, 4}};
  kza_test::Part arm;
  // One motion of two keys; the second is moved to frame 30 with a rotation of 90.
  arm.keys = {{kza_test::Key{}, kza_test::Key{}}};
  arm.keys[0][1].frame = 30;
  arm.keys[0][1].rot = 90;
  kza.parts = {arm};
  Put("kza", "arm.kza", kza_test::Build(kza).data);

  Put("kzb", "quad.kzb", kzb_test::Build(kzb_test::Quad()).data);

  kzo_test::Object kzo;
  // The first motion's key frames run 0 to 30, and the part's second key rotates 45 on its second
  // axis.
  kzo.motions[0].keyFrames = {0, 30};
  kzo_test::Part part;
  part.keys = {{kzo_test::Key{}, kzo_test::Key{}}};
  part.keys[0][1].rot[1] = 45;
  kzo.parts = {part};
  Put("kzo", "part.kzo", kzo_test::Build(kzo).data);

  // The same model feeds three writers. Motions and names are set only after the LWO and MX seeds
  // are written, so only the KZM seed carries two of each.
  MODEL3_DATA* m = QuadModel();
  Put("lwo", "quad.lwo", Lwo_WriteMemory(m));
  Put("mx", "quad.mx", Mx_WriteMemory(m));
  m->Motions.resize(2);
  m->MotionCount = 2;
  m->NameCount = 2;
  Put("kzm", "two.kzm", KZM_WriteMemory(m));
  Model3_Free(m);

  // DXF text alternates group-code and value lines: one four-corner 3DFACE, then a LINE, inside an
  // ENTITIES section.
  Put("dxf", "face.dxf",
      "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n12\n1\n22\n1\n32\n0\n13\n0\n"
      "23\n1\n33\n0\n0\nLINE\n10\n0\n20\n0\n30\n0\n0\nENDSEC\n0\nEOF\n");
  // CRLF text with one textured material and one four-vertex object: a quad with UVs, then a
  // triangle without.
  Put("mqo", "cube.mqo",
      "Metasequoia Document\r\nFormat Text Ver 1.1\r\n\r\nMaterial 1 {\r\n\t\"red\" col(1 0 0 1) "
      "tex(\"red.bmp\")\r\n}\r\n"
      "Object \"a\" {\r\n\tvertex 4 {\r\n\t\t0 0 0\r\n\t\t1 0 0\r\n\t\t1 1 0\r\n\t\t0 1 0\r\n\t}\r\n\tface 2 {\r\n"
      "\t\t4 V(0 1 2 3) M(0) UV(0 0 1 0 1 1 0 1)\r\n\t\t3 V(0 1 2) M(0)\r\n\t}\r\n}\r\nEof\r\n");
  // Three numbered points, three lines joining them in a loop, and one face over them. The line
  // after END00 is left unread, and a 13-entry palette follows.
  std::string rok = "rok file\r\nheader\r\nPOINT\r\n";
  const char* points[3] = {"1\r\n0\r\n0\r\n0\r\n0\r\n1.0\r\n2.0\r\n3.0\r\n",
                           "2\r\n0\r\n0\r\n0\r\n0\r\n4.0\r\n5.0\r\n6.0\r\n",
                           "3\r\n0\r\n0\r\n0\r\n0\r\n7.0\r\n8.0\r\n9.0\r\n"};
  for (const char* p : points) rok += p;
  rok += "LINE0\r\n1\r\n2\r\n0\r\n0\r\n2\r\n3\r\n0\r\n0\r\n3\r\n1\r\n0\r\n0\r\n";
  rok += "FACE0\r\n3\r\n1\r\n1\r\n1\r\n2\r\n3\r\nEND00\r\nskipped\r\nPALC0\r\n13\r\n0\r\n";
  // Palette entries: the first uses 255 in its two varying fields, and the other twelve use 10.
  for (int i = 0; i < 13; ++i) {
    const std::string r = i == 0 ? "255" : "10";
    rok += r + "\r\n0\r\n0\r\n" + r + "\r\n0\r\n0\r\n0\r\n";
  }
  rok += "ENDP0\r\n";
  Put("rok", "triangle.rok", rok);
}

void Scenes() {
  // One seed per stored KZE version, each from the sample built for that version.
  for (int v : {2009000, 2009100, 2009110})
    Put("kze", "sample_" + std::to_string(v) + ".kze", kze_test::Build(kze_test::Sample(v)));
  // The most parts an effect may have, none of them keyed, at the longest length; and a model
  // list naming a file that does not exist.
  kze_test::Effect keyless;
  keyless.length = KZ_Lib::EFFECT_LENGTH_MAX;
  keyless.parts.assign(KZ_Lib::EFFECT_PART_MAX, kze_test::Part{"", 0, "", "", {}});
  Put("kze", "keyless_parts.kze", kze_test::Build(keyless));
  kze_test::Effect models = kze_test::Sample(2009110);
  // 200 entries all naming the same absent file.
  models.models.assign(200, kze_test::Entry{"models", "none.kzp"});
  Put("kze", "missing_models.kze", kze_test::Build(models));

  for (int v : {2002000, 2002010, 2020000, 2020100, 2021000})
    Put("kzc", "sample_" + std::to_string(v) + ".kzc", kzc_test::Build(kzc_test::Sample(), v).data);
  // For the fuzz target's data folder, which holds fx\fx.kze: many placements of that file in
  // several spellings, and a model list naming a file that does not exist.
  kzc_test::Scene placements;
  // Ten empty slots, as in the missing_models scene below.
  placements.slots.assign(10, {0, ""});
  const char* folders[] = {"fx", "FX", "fx\\.", ".\\fx\\"};
  // The 64 placements cycle through the four folder spellings and alternate the file's case. For
  // example, i=5 gives folder "FX" and file "fx.kze". Each sits at x=i, so no two are identical.
  for (int i = 0; i < 64; ++i) {
    kzc_test::Effect e;
    e.folder = folders[i % 4];
    e.file = i % 2 ? "fx.kze" : "FX.KZE";
    e.pos[0] = static_cast<float>(i);
    placements.effects.push_back(e);
  }
  Put("kzc", "placements.kzc", kzc_test::Build(placements, 2021000).data);
  kzc_test::Scene listed;
  listed.slots.assign(10, {0, ""});
  // 400 model entries naming one absent file, with eight default placements.
  listed.models.assign(400, kzc_test::Model{"models", "none.kzp"});
  listed.placements.assign(8, kzc_test::Placement{});
  Put("kzc", "missing_models.kzc", kzc_test::Build(listed, 2020000).data);

  // For each version, a 120-frame movie with four items, one sound, one text and a next file. The
  // camera's second key is at frame 60, raised 2 on its second axis.
  for (int v : {2004050, 2006000, 2006060, 2010000}) {
    kzv_test::Movie movie;
    movie.version = v;
    movie.frames = 120;
    kzv_test::Item camera;
    camera.type = 5;
    camera.keys = {kzv_test::Key{}, kzv_test::Key{}};
    camera.keys[1].frame = 60;
    camera.keys[1].pos[1] = 2;
    kzv_test::Item image;
    image.type = 0;
    image.folder = "Movie";
    image.file = "a.png";
    kzv_test::Item value;
    value.type = 6;
    kzv_test::Item subtitle;
    subtitle.type = 9;
    subtitle.keys[0].value = 1;
    movie.items = {camera, image, value, subtitle};
    movie.sounds = {{"voice", "a.wav"}};
    movie.texts = {"text"};
    movie.nextFile = "next.KZV";
    Put("kzv", "sample_" + std::to_string(v) + ".kzv", kzv_test::Build(movie));
  }

  // The layout seed comes from the engine's own writer, with two placements at distinct positions.
  KZL_LAYOUT layout;
  KZL_PlacementAdd(&layout, 0, 10, 20, 0);
  KZL_PlacementAdd(&layout, 0, 30, 40, 1);
  std::vector<uint8_t> bytes;
  KZL_WriteMemory(layout, &bytes);
  Put("kzl", "two.kzl", bytes);

  auto map = std::make_unique<MAP2_DATA>();
  map->Columns = 4;
  map->Rows = 3;
  map->KindCount = 2;
  std::snprintf(map->KindFiles[0], sizeof map->KindFiles[0], "grass.png");
  std::snprintf(map->KindFiles[1], sizeof map->KindFiles[1], "wall.png");
  // A checkerboard: (r + c) & 1 alternates kinds 0 and 1, so both listed kinds are used.
  for (int r = 0; r < map->Rows; ++r)
    for (int c = 0; c < map->Columns; ++c) map->Tiles[r][c] = (r + c) & 1;
  // The buffer is reused from the layout, so it is emptied before the map is written.
  bytes.clear();
  MAP2_WriteMemory(*map, &bytes);
  Put("map2", "small.map", bytes);
}

void Media() {
  std::vector<uint8_t> samples(64);
  // The 64 sample bytes are i*37 truncated to 8 bits.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 37);
  const std::vector<uint8_t> wav = wave_test::Riff(
      {wave_test::FmtChunk(1, 2, 22050, 16), wave_test::DataChunk(samples)});
  Put("wave", "stereo16.wav", wav);
  // A LIST chunk of four bytes sits between fmt and data, so the reader must step over an unknown
  // chunk.
  Put("wave", "mono8.wav",
      wave_test::Riff({wave_test::FmtChunk(1, 1, 11025, 8), {"LIST", {1, 2, 3, 4}}, wave_test::DataChunk(samples)}));
  const std::vector<uint8_t> midi = midi_test::Notes({60, 64, 67});
  Put("music", "notes.mid", midi);
  Put("music", "notes.rmi", midi_test::Rmid(midi));
  // The stereo wave also seeds the music target.
  Put("music", "stereo16.wav", wav);

  // The image decoders, alone and behind the D3DX texture loader: every format, the run-length,
  // progressive (in scans of each component, refined, arithmetic-coded) and deflated forms whose
  // sizes are bounded by their bytes among them.
  const std::vector<uint32_t> pixels = Pixels(4, 3);
  // One DXT1 block is 8 bytes, which covers the single 4x4 block of this header.
  std::vector<uint8_t> dds = testimg::DdsHeader(4, 4, "DXT1");
  dds.insert(dds.end(), 8, 0x5A);
  // Without a four-character code, the 16 bytes fill 2x2 pixels of four bytes each.
  std::vector<uint8_t> rawDds = testimg::DdsHeader(2, 2, nullptr);
  rawDds.insert(rawDds.end(), 16, 0xA5);
  // Both targets get the identical set of files.
  for (const char* target : {"image", "texture"}) {
    Put(target, "rgba.png", testimg::Png(4, 3, pixels, true));
    Put(target, "grey.png", testimg::GreyPng(9, 5));
    Put(target, "rgb.jpg", testimg::Jpeg(4, 3, pixels));
    Put(target, "progressive.jpg", testimg::GreyJpeg(16, 9, testimg::Scans::Progressive));
    Put(target, "colour-scans.jpg", testimg::FlatJpeg(24, 16, 3, testimg::BitPerBlockScans(3)));
    Put(target, "arithmetic.jpg", testimg::FlatJpeg(24, 16, 3, testimg::BitPerBlockScans(3), true));
    Put(target, "refined.jpg",
        testimg::FlatJpeg(16, 16, 1, {{1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 1}, {1, {0}, 1, 63, 1, 0}}));
    Put(target, "zero-rgba.png", testimg::ZeroPng(9, 5, 6));
    Put(target, "rgb24.tga", testimg::Tga(4, 3, pixels, 24));
    Put(target, "grey-rle.tga", testimg::RleGreyTga(9, 5));
    Put(target, "rgb.bmp", imgfile::Bmp(4, 3, pixels));
    Put(target, "rle8.bmp", testimg::Rle8Bmp(9, 5, testimg::Rle8Rows(9, 5)));
    Put(target, "dxt1.dds", dds);
    Put(target, "a8r8g8b8.dds", rawDds);
  }

  // A text X file compressed (the binary and compressed binary forms come from the fixtures).
  const std::string mesh = "Mesh m {\n3; 0;0;0;, 1;0;0;, 0;1;0;;\n1; 3;0,1,2;;\n}\n";
  Put("xfile", "triangle_tzip.x", xfile_test::CompressedText(mesh, " ", 1, ""));

  Put("kzi", "small.kzi", imgfile::Kzi(4, 3, pixels));
  // The header declares 3x3 but carries only six pixels.
  Put("kzi", "cut.kzi", imgfile::Kzi(3, 3, Pixels(3, 2)));

  // PSD: raw planes, and PackBits rows (per row a byte count, then a run and a literal).
  imgfile::PsdHeader h;
  h.width = 4;
  h.height = 2;
  imgfile::Bytes raw = imgfile::Psd(h);
  // Writes 3 x 8 bytes of raw plane data for the 4x2 image.
  for (int i = 0; i < 3 * 8; ++i) raw.push_back(static_cast<uint8_t>(i * 11));
  Put("psd", "raw.psd", raw);
  h.channels = 4;
  h.compression = 1;
  imgfile::Bytes packed = imgfile::Psd(h);
  // With four channels of two rows, there are eight row byte counts of 4 each.
  for (int row = 0; row < 4 * 2; ++row) imgfile::Be16(packed, 4);
  // Each row is 0xFE (a run repeating the next byte three times), then 0x00 (a one-byte literal)
  // and 0x77, giving four pixels to match the width.
  for (int row = 0; row < 4 * 2; ++row) packed.insert(packed.end(), {0xFE, static_cast<uint8_t>(row * 30), 0x00, 0x77});
  Put("psd", "packbits.psd", packed);
}

}  // namespace

// Needs exactly one argument, otherwise it returns 2. The groups run in order, each adding to the
// same root and count.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
    return 2;
  }
  root = argv[1];
  Models();
  Scenes();
  Media();
  std::printf("fuzz_seeds: %d files in %s\n", written, argv[1]);
  return 0;
}
