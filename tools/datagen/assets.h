// The generator's writers, one per kind of asset, and the file helpers they share. Every writer
// takes the game folder (Data/Velmora) or the data folder and returns false with a line on
// stderr when a file cannot be written.
//
// Nothing depends on the clock or on the machine: the same build writes the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mesh_builder.h"

namespace datagen {

// ---- Files (files.cpp) ----
// Creates the folders of path and writes the bytes; false (and a line on stderr) on failure.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool WriteText(const std::string& path, const std::string& text);
// The model as a KZP file through the engine's writer.
bool SaveModel(const MeshBuilder& mesh, const std::vector<BoneSpec>& bones, const std::vector<MotionSpec>& motions,
               const std::string& path);

// ---- Assets ----
bool WriteCharacters(const std::string& game);    // Character/<folder>/<file>.KZP
bool WriteWeapons(const std::string& game);       // Weapon/マシンガン*/Machinegun.KZP
bool WriteEffects(const std::string& game);       // Effect/炎_3D, Effect/真空刃
bool WriteStageModels(const std::string& game);   // Map/000_開発用: ground, walls, crates, signs
bool WriteStageScene(const std::string& game);    // Map/000_開発用/メッセージ.KZC, from Stage()
bool WriteImages(const std::string& game);        // title, HUD images
bool WriteSystemImages(const std::string& data);  // System/shadow2d.png, BumpGround/
bool WriteSounds(const std::string& game);        // SE/*.wav
bool WriteMusic(const std::string& game);         // BGM/*.mp3
bool WriteTexts(const std::string& game);         // opening.txt, ending.txt
bool WriteMovie(const std::string& game);         // Movie/兵士.KZV, through MovieSave

}  // namespace datagen
