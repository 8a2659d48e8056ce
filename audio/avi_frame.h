// The recorder's frame filled from a saved screenshot: the BMP file the screenshot code writes is
// read back and its top-left part copied into the 1280 x 720 frame of the AVI recorder.
#pragma once

#include <cstdint>
#include <vector>

// The size of the recorder's frame in pixels.
constexpr int kAviFrameWidth = 1280;
constexpr int kAviFrameHeight = 720;

// Reads an uncompressed 24- or 32-bit BMP file into pixels (0xAARRGGBB, alpha 0xFF for 24-bit
// files, top row first). False for a file that does not open or is not such a BMP.
bool Bmp_Read(const char* path, int* width, int* height, std::vector<uint32_t>* pixels);
// Copies the top-left 1280 x 720 pixels of an image (0xAARRGGBB, top row first), clipped to the
// image, into the recorder's frame (3 bytes a pixel, rows bottom-up). Null arguments or an empty
// image leave the frame as it is.
void AVI_FrameCopy(uint8_t* frame, const uint32_t* pixels, int width, int height);
