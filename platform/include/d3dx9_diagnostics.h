// What the D3DX stand-in can tell beyond an HRESULT: the reason a load failed, for the engine's
// log (the HRESULT alone does not say which part of a file is wrong).
#pragma once

// Why the last D3DXLoadMeshFromXA or D3DXLoadMeshFromXInMemory of the calling thread failed: the
// X reader's own text (the file does not open, or the part of it that does not read); "" after a
// load that succeeded.
const char* D3DXLoadMeshFromX_LastError();

// Why the last D3DXCreateTextureFromFileExA (or D3DXCreateTextureFromFileA) of the calling thread
// made no texture: the file layer's refusal ("file not found", "a folder, not a file", "not a
// regular file", "file not readable") or the decoder's own text ("PNG size out of range", "PNG
// data truncated"); "" after a load that made one.
const char* D3DXCreateTextureFromFile_LastError();
