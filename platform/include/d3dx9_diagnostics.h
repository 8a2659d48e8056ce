// What the D3DX stand-in can tell beyond an HRESULT: the reason a load failed, for the engine's
// log (the HRESULT alone does not say which part of a file is wrong).
#pragma once

// Why the last D3DXLoadMeshFromXA or D3DXLoadMeshFromXInMemory of the calling thread failed: the
// X reader's own text (the file does not open, or the part of it that does not read); "" after a
// load that succeeded.
const char* D3DXLoadMeshFromX_LastError();
