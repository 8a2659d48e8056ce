// D3DX meshes: loading and saving DirectX X files, creating meshes, cloning to another vertex
// format, attribute sorting and drawing subsets. Meshes keep their buffers on the processor, so
// they can be made and filled on any thread; only DrawSubset draws.
#pragma once

#include "d3dx9core.h"

enum _D3DXMESH {
  D3DXMESH_32BIT = 0x001,
  D3DXMESH_DONOTCLIP = 0x002,
  D3DXMESH_POINTS = 0x004,
  D3DXMESH_RTPATCHES = 0x008,
  D3DXMESH_NPATCHES = 0x4000,
  D3DXMESH_VB_SYSTEMMEM = 0x010,
  D3DXMESH_VB_MANAGED = 0x020,
  D3DXMESH_VB_WRITEONLY = 0x040,
  D3DXMESH_VB_DYNAMIC = 0x080,
  D3DXMESH_VB_SOFTWAREPROCESSING = 0x8000,
  D3DXMESH_IB_SYSTEMMEM = 0x100,
  D3DXMESH_IB_MANAGED = 0x200,
  D3DXMESH_IB_WRITEONLY = 0x400,
  D3DXMESH_IB_DYNAMIC = 0x800,
  D3DXMESH_IB_SOFTWAREPROCESSING = 0x10000,
  D3DXMESH_VB_SHARE = 0x1000,
  D3DXMESH_USEHWONLY = 0x2000,
  D3DXMESH_SYSTEMMEM = 0x110,
  D3DXMESH_MANAGED = 0x220,
  D3DXMESH_WRITEONLY = 0x440,
  D3DXMESH_DYNAMIC = 0x880,
  D3DXMESH_SOFTWAREPROCESSING = 0x18000,
};

enum _D3DXMESHOPT {
  D3DXMESHOPT_COMPACT = 0x01000000,
  D3DXMESHOPT_ATTRSORT = 0x02000000,
  D3DXMESHOPT_VERTEXCACHE = 0x04000000,
  D3DXMESHOPT_STRIPREORDER = 0x08000000,
  D3DXMESHOPT_IGNOREVERTS = 0x10000000,
  D3DXMESHOPT_DONOTSPLIT = 0x20000000,
  D3DXMESHOPT_DEVICEINDEPENDENT = 0x00400000,
};

#define D3DXF_FILEFORMAT_BINARY 0
#define D3DXF_FILEFORMAT_TEXT 1
#define D3DXF_FILEFORMAT_COMPRESSED 2

struct D3DXATTRIBUTERANGE {
  DWORD AttribId;
  DWORD FaceStart;
  DWORD FaceCount;
  DWORD VertexStart;
  DWORD VertexCount;
};

// A material of an X file; the texture name is UTF-8, null when there is none.
struct D3DXMATERIAL {
  D3DMATERIAL9 MatD3D;
  LPSTR pTextureFilename;
};
typedef D3DXMATERIAL* LPD3DXMATERIAL;

struct D3DXEFFECTDEFAULT;
struct D3DXEFFECTINSTANCE {
  LPSTR pEffectFilename;
  DWORD NumDefaults;
  D3DXEFFECTDEFAULT* pDefaults;
};

struct ID3DXMesh;
typedef ID3DXMesh* LPD3DXMESH;

struct ID3DXBaseMesh : IUnknown {
  virtual HRESULT DrawSubset(DWORD attribId) = 0;
  virtual DWORD GetNumFaces() = 0;
  virtual DWORD GetNumVertices() = 0;
  virtual DWORD GetFVF() = 0;
  virtual DWORD GetNumBytesPerVertex() = 0;
  virtual DWORD GetOptions() = 0;
  virtual HRESULT GetDevice(LPDIRECT3DDEVICE9* device) = 0;
  virtual HRESULT CloneMeshFVF(DWORD options, DWORD fvf, LPDIRECT3DDEVICE9 device, LPD3DXMESH* clone) = 0;
  virtual HRESULT GetVertexBuffer(LPDIRECT3DVERTEXBUFFER9* buffer) = 0;
  virtual HRESULT GetIndexBuffer(LPDIRECT3DINDEXBUFFER9* buffer) = 0;
  virtual HRESULT LockVertexBuffer(DWORD flags, LPVOID* data) = 0;
  virtual HRESULT UnlockVertexBuffer() = 0;
  virtual HRESULT LockIndexBuffer(DWORD flags, LPVOID* data) = 0;
  virtual HRESULT UnlockIndexBuffer() = 0;
  // With table null: the number of ranges in *size.
  virtual HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) = 0;
  // Three entries per face: the face across each edge, 0xFFFFFFFF for none. Vertices within
  // epsilon of each other count as one point.
  virtual HRESULT GenerateAdjacency(FLOAT epsilon, DWORD* adjacency) = 0;

 protected:
  ~ID3DXBaseMesh() = default;
};

struct ID3DXMesh : ID3DXBaseMesh {
  virtual HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) = 0;
  virtual HRESULT UnlockAttributeBuffer() = 0;
  // D3DXMESHOPT_ATTRSORT sorts the faces by attribute (stably) and builds the attribute table;
  // the other optimisations leave the order. adjacencyOut, faceRemap (new face -> old face) and
  // vertexRemap may be null.
  virtual HRESULT Optimize(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                           LPD3DXBUFFER* vertexRemap, LPD3DXMESH* optimized) = 0;
  virtual HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                                  LPD3DXBUFFER* vertexRemap) = 0;
  virtual HRESULT SetAttributeTable(const D3DXATTRIBUTERANGE* table, DWORD size) = 0;

 protected:
  ~ID3DXMesh() = default;
};

// Loads every mesh of every frame of an X file (text, binary or compressed) merged into one mesh
// with the frame transforms applied. Materials come as D3DXMATERIAL records, adjacency as three
// DWORDs per face, effect instances (empty) one per material. The vertex format holds XYZ and
// NORMAL, DIFFUSE, TEX1 as the file has them; more than 65535 vertices give a 32-bit mesh.
HRESULT D3DXLoadMeshFromXA(LPCSTR file, DWORD options, LPDIRECT3DDEVICE9 device, LPD3DXBUFFER* adjacency,
                           LPD3DXBUFFER* materials, LPD3DXBUFFER* effectInstances, DWORD* numMaterials,
                           LPD3DXMESH* mesh);
// The same load from the bytes of an X file in memory.
HRESULT D3DXLoadMeshFromXInMemory(LPCVOID memory, DWORD size, DWORD options, LPDIRECT3DDEVICE9 device,
                                  LPD3DXBUFFER* adjacency, LPD3DXBUFFER* materials, LPD3DXBUFFER* effectInstances,
                                  DWORD* numMaterials, LPD3DXMESH* mesh);
HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, LPDIRECT3DDEVICE9 device,
                          LPD3DXMESH* mesh);
// Writes the mesh as an X file (binary; the text and compressed formats are written as binary
// too). Texture names are stored as Shift-JIS.
HRESULT D3DXSaveMeshToX(LPCSTR file, LPD3DXMESH mesh, const DWORD* adjacency, const D3DXMATERIAL* materials,
                        const D3DXEFFECTINSTANCE* effectInstances, DWORD numMaterials, DWORD format);

#define D3DXLoadMeshFromX D3DXLoadMeshFromXA
