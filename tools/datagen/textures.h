// Painted pictures: the stage's textures, the title and HUD images and the blob shadow. Noise
// comes from a hash of the pixel position, so every picture is the same on every run.
#pragma once

#include <string>

#include "image_io.h"

namespace datagen {

// A value in 0..1 from the integer coordinates and a seed.
float Noise(int x, int y, int seed);

Image GroundTexture();                                             // 128 x 128 stone slabs, tiles seamlessly
Image BrickTexture();                                              // 128 x 64 bricks
Image CrateTexture();                                              // 64 x 64 planks with a frame
Image SignTexture(const std::string& text, Rgba board, Rgba ink);  // 128 x 64
Image PadTexture();                                                // 64 x 64 glowing exit marker
Image TitleImage();                                                // 640 x 480
Image IconImage();                                                 // 128 x 128, black is transparent
Image ExplosionImage();                                            // 64 x 64 RGBA
Image CrosshairImage();                                            // 128 x 80 RGBA, centred at (64, 40)
Image BlobShadowImage();                                           // 64 x 64 RGBA

}  // namespace datagen
