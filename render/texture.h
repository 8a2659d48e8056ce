// Texture loading: the engine's raw kzi images, Photoshop PSD images (RGB, 8 bits, raw or
// PackBits) and every other format through D3DX with the colour key of SysState; the null
// texture, the toon ramp and the height-map to normal-map tool.
#pragma once

#include <d3d9.h>
#include <d3dx9tex.h>

#include <cstdint>
#include <functional>

#include "models/model_mesh.h"
#include "render/image_table.h"
#include "render/psd.h"
#include "render/texture_limits.h"

// Releases what *texture holds, then loads file into it (A8R8G8B8, managed pool); *texture stays
// null on failure, with the line "*** ERROR *** <file> Loadできませんでした。 : <reason>" (the file
// not found, a folder or not a regular file, or the reader's own text: "kzi size out of range",
// "PNG data truncated"). info receives the image's own width and height (kzi and PSD fill only
// these). The folder is not part of the path: file is opened as passed.
//
// One texture per file: a load of a file whose texture someone still holds gives that texture
// (one more reference, the same info) instead of decoding the file again, whatever the name that
// led to it (case and separators as the file layer resolves them, relative or absolute) and
// whichever list named it (images, effect and layout image lists, model texture slots, KZB and KZO
// textures). The share is keyed by the file the name resolves to, the reader its extension picks
// (kzi, PSD, D3DX) and the colour key; a file changed since (another size or time) is decoded
// anew. Each holder releases its own reference; the share keeps one of its own and lets it go
// once nobody else holds the texture (at the next load that decodes, at image releases, or
// Texture_ShareTrim). A file that did not load gives the same refusal, logged again, until the
// next image release (at most 4096 such files are remembered). A holder that writes into its
// texture makes it its own first (Texture_Own).
void Texture_Load(IDirect3DTexture9** texture, const char* folder, const char* file, D3DXIMAGE_INFO* info);
void Texture_LoadHere(IDirect3DTexture9** texture, const char* file, D3DXIMAGE_INFO* info);
// The KZB and KZO texture load: releases *texture, then loads file through D3DX with the given
// colour key (point filtered, full mip chain), through the share as above. False, *texture null
// and no log line, for a null file or a file that does not load.
bool Texture_LoadKeyed(IDirect3DTexture9** texture, const char* file, D3DCOLOR colorKey, D3DXIMAGE_INFO* info);
// The same texture on the current device: its size, levels, usage, format, pool and level of
// detail, and the pixels of every level that can be locked (a render target's cannot, and starts
// empty). Null when the device cannot make it.
IDirect3DTexture9* Texture_Copy(IDirect3DTexture9* from);
// Makes *texture its holder's own before it is written: a texture others share it through is
// replaced by a copy of it (the holder's reference to the shared one released); one only the
// share and the holder hold leaves the share. Others keep what they see.
void Texture_Own(IDirect3DTexture9** texture);
// Lets go of the textures that only the share still holds, and forgets the files that did not
// load (Image_Release and Image_ReleaseAll call it).
void Texture_ShareTrim();
// For the device made anew: hands carry each texture the share holds for another holder (it is
// replaced by its copy on the new device), so loads after it share the carried textures.
void Texture_ShareCarry(const std::function<void(IDirect3DTexture9** texture)>& carry);
// The null texture of SysState from "%s\\System\\tex_null.bmp" of the data folder, and the vertex
// work buffer. True in every case.
bool Texture_NullLoad();
// The toon ramp "%s\\System\\Toon.JPG" into ToonTexture; sets ToonFlag (models/model_mesh.h) on
// success.
bool Texture_ToonLoad();
// The colour key of SysState (red, green, blue, alpha) that D3DX loads make transparent.
void Texture_ColorKeySet(int r, int g, int b, int a);

// "%s/KZ_Heightmap.jpg" of the program folder to the normal map "%s/KZ_Normalmap.BMP".
void NormalMap_Create();

extern IMAGE_SLOT ToonTexture;
