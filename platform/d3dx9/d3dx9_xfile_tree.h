// The data-object tree of an X file, as the reader (d3dx9_xfile.cpp) parses it, and the builder
// (d3dx9_xfile_mesh.cpp) that merges the meshes of its frames into one mesh in world space.
#pragma once

#include <string>
#include <vector>

#include "d3dx9/d3dx9_xfile.h"

namespace kzd3dx9 {

struct XObject {
  std::string type;
  std::string name;
  bool isReference = false;  // { Name }: refers to an object defined elsewhere
  std::vector<double> numbers;
  std::vector<std::string> strings;
  std::vector<XObject> children;
};

// Whether the parser keeps the numbers and strings of an object of this type: only those the mesh
// builder reads (meshes and their parts, materials, frame transforms, texture file names); the
// others are read and dropped, so a file's animation keys cost only their objects.
bool XObjectKeepsValues(const std::string& type);

// Merges every mesh of every frame of the top-level objects, with its frame transform applied,
// into *out (which starts empty), with the materials of each. Meshes no frame references load at
// the top level as they are. False with a reason when a count or index is out of range, the
// merged mesh would be larger than the reader accepts, or there is no mesh.
bool BuildMergedMesh(const std::vector<XObject>& top, XMeshData* out, std::string* why);

}  // namespace kzd3dx9
