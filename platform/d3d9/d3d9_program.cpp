// The D3DX layer's programs: declared uniforms, stored values, and the functions of
// d3d9_internal.h, which hand the GL work to the device.
#include "d3d9/d3d9_program.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "d3d9/d3d9_device.h"

namespace kzd3d9 {

namespace {

struct Tokenizer {
  const char* p;
  std::string Next() {
    for (;;) {
      while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
      if (p[0] == '/' && p[1] == '/') {
        while (*p && *p != '\n') ++p;
        continue;
      }
      if (p[0] == '/' && p[1] == '*') {
        p += 2;
        while (*p && !(p[0] == '*' && p[1] == '/')) ++p;
        if (*p) p += 2;
        continue;
      }
      if (p[0] == '#') {  // preprocessor lines are not declarations
        while (*p && *p != '\n') ++p;
        continue;
      }
      break;
    }
    // The empty string marks the end of the source, and callers stop on it.
    if (!*p) return std::string();
    const char* start = p;
    if (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_') {
      while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_') ++p;
    } else {
      ++p;
    }
    return std::string(start, p);
  }
};

constexpr unsigned long kMaxUniformElements = 65536;

// Gives the kind and component count of a GLSL type name; bool types are stored as Int, and mat3
// keeps 9 floats. Any other type, a struct or sampler3D for example, gives false and its
// declaration is skipped.
bool TypeOf(const std::string& t, ProgramUniform::Kind* kind, int* components) {
  struct Entry {
    const char* name;
    ProgramUniform::Kind kind;
    int components;
  };
  static const Entry kTypes[] = {
      {"float", ProgramUniform::Float, 1},       {"vec2", ProgramUniform::Float, 2},
      {"vec3", ProgramUniform::Float, 3},        {"vec4", ProgramUniform::Float, 4},
      {"int", ProgramUniform::Int, 1},           {"ivec2", ProgramUniform::Int, 2},
      {"ivec3", ProgramUniform::Int, 3},         {"ivec4", ProgramUniform::Int, 4},
      {"bool", ProgramUniform::Int, 1},          {"bvec2", ProgramUniform::Int, 2},
      {"bvec3", ProgramUniform::Int, 3},         {"bvec4", ProgramUniform::Int, 4},
      {"mat3", ProgramUniform::Matrix, 9},       {"mat4", ProgramUniform::Matrix, 16},
      {"sampler2D", ProgramUniform::Sampler, 1}, {"samplerCube", ProgramUniform::Sampler, 6},
  };
  for (const Entry& e : kTypes)
    if (t == e.name) {
      *kind = e.kind;
      *components = e.components;
      return true;
    }
  return false;
}

}  // namespace

// Scans for each "uniform" token, skips precision qualifiers, reads the type, then one or more
// names, each with an optional [N]. For "uniform vec4 a, b[3];" it adds a (Float, 4 components,
// size 1) and b (Float, 4, size 3). Called for the vertex source and then the fragment source into
// one list, so a name declared in both keeps the first declaration.
void ParseUniforms(const char* source, std::vector<ProgramUniform>* out) {
  if (!source) return;
  Tokenizer tk{source};
  for (std::string tok = tk.Next(); !tok.empty(); tok = tk.Next()) {
    if (tok != "uniform") continue;
    std::string type = tk.Next();
    while (type == "lowp" || type == "mediump" || type == "highp") type = tk.Next();
    ProgramUniform::Kind kind;
    int components;
    if (!TypeOf(type, &kind, &components)) continue;
    for (;;) {
      std::string name = tk.Next();
      // The source ended inside a declaration.
      if (name.empty()) return;
      int arraySize = 1;
      std::string t = tk.Next();
      if (t == "[") {
        std::string n = tk.Next();
        // Values are kept for every element: bound what a source may declare.
        unsigned long v = std::strtoul(n.c_str(), nullptr, 10);
        // strtoul gives 0 for anything that is not a number, such as a constant's name, so "[N]"
        // and "[0]" both give 1, and "[100000]" is held to 65536.
        arraySize = v < 1 ? 1 : v > kMaxUniformElements ? kMaxUniformElements : static_cast<int>(v);
        while (!t.empty() && t != "]") t = tk.Next();
        t = tk.Next();
      }
      if (name.compare(0, 3, "kz_") != 0) {
        bool known = false;
        for (const ProgramUniform& u : *out) known = known || u.name == name;
        if (!known) {
          ProgramUniform u;
          u.name = name;
          u.kind = kind;
          u.components = components;
          u.arraySize = arraySize;
          out->push_back(u);
        }
      }
      // Only a comma leads to another name; ";" or any other token ends this declaration.
      if (t != ",") break;
    }
  }
}

}  // namespace kzd3d9

using kzd3d9::DeviceBase;
using kzd3d9::ProgramUniform;

// hasVertex is set by whether a vertex source was given. mayDiscard is true when "discard" appears
// anywhere in the fragment text, comments included; SamplesRoute then never counts the draw as
// opaque. The core is held until the destructor.
D3D9Program::D3D9Program(kzd3d9::DeviceCore* core, const char* vertexSource, const char* fragmentSource)
    : core(core),
      serial(core->NextSerial()),
      hasVertex(vertexSource != nullptr),
      mayDiscard(fragmentSource && std::strstr(fragmentSource, "discard")),
      vertexSource(vertexSource ? vertexSource : ""),
      fragmentSource(fragmentSource ? fragmentSource : "") {
  core->AddRef();
  kzd3d9::ParseUniforms(vertexSource, &uniforms);
  kzd3d9::ParseUniforms(fragmentSource, &uniforms);
  // byName maps each name to its index in uniforms; it is filled after both sources are parsed,
  // when uniforms no longer grows.
  for (size_t i = 0; i < uniforms.size(); ++i) byName[uniforms[i].name] = static_cast<int>(i);
}

D3D9Program::~D3D9Program() {
  // destroyGl is called only when it has been set on this program.
  if (destroyGl) destroyGl(this);
  core->Release();
}

void D3D9Program::Release() {
  // The thread that drops the last reference deletes the program.
  if (refs.fetch_sub(1) == 1) delete this;
}

ProgramUniform* D3D9Program::Find(const char* name) {
  if (!name) return nullptr;
  auto it = byName.find(std::string_view(name));
  return it == byName.end() ? nullptr : &uniforms[it->second];
}

HRESULT D3D9_ProgramCreate(IDirect3DDevice9* device, const char* vertexSource, const char* fragmentSource,
                           D3D9Program** program, std::string* errors) {
  if (errors) errors->clear();
  if (!device || !fragmentSource || !program) return D3DERR_INVALIDCALL;
  *program = nullptr;
  DeviceBase* d = static_cast<DeviceBase*>(device);
  // The program comes from the core's factory, so a recording device gets its own subclass;
  // compiling is then the device's work.
  D3D9Program* p = d->Core()->objects.NewProgram(d->Core(), vertexSource, fragmentSource);
  HRESULT hr = d->CompileProgram(p, errors);
  if (FAILED(hr)) {
    // A program that fails to compile is released here, so *program stays null and the caller owns
    // nothing.
    p->Release();
    return hr;
  }
  *program = p;
  return D3D_OK;
}

void D3D9_ProgramRelease(D3D9Program* program) {
  if (program) program->Release();
}

HRESULT D3D9_ProgramUse(IDirect3DDevice9* device, D3D9Program* program) {
  if (!device) return D3DERR_INVALIDCALL;
  return static_cast<DeviceBase*>(device)->UseProgram(program);
}

bool D3D9_ProgramHasUniform(D3D9Program* program, const char* name) {
  return program && program->Find(name) != nullptr;
}

static ProgramUniform* Settable(D3D9Program* program, const char* name, ProgramUniform::Kind kind, UINT count) {
  ProgramUniform* u = program->Find(name);
  if (!u || count == 0) return nullptr;
  // An Int request also matches a Sampler uniform here, but SetInts then refuses samplers, so only
  // SetSamplerStage changes them.
  bool kindOk = u->kind == kind || (kind == ProgramUniform::Int && u->kind == ProgramUniform::Sampler);
  return kindOk ? u : nullptr;
}

HRESULT D3D9Program::SetFloats(const char* name, const float* values, UINT count) {
  ProgramUniform* u = Settable(this, name, ProgramUniform::Float, count);
  if (!u || !values) return D3DERR_INVALIDCALL;
  // Values beyond the declared room are dropped: for vec4 a[3] the room is 12, so 20 floats keep
  // the first 12. Fewer values replace the stored ones and leave the rest unset.
  UINT room = static_cast<UINT>(u->components * u->arraySize);
  if (count > room) count = room;
  u->floats.assign(values, values + count);
  // Each set stamps the uniform with the program's next counter value, so a later set always
  // carries a higher gen than earlier ones.
  u->gen = ++gen;
  return D3D_OK;
}

HRESULT D3D9Program::SetInts(const char* name, const int* values, UINT count) {
  ProgramUniform* u = Settable(this, name, ProgramUniform::Int, count);
  if (!u || !values || u->kind == ProgramUniform::Sampler) return D3DERR_INVALIDCALL;
  UINT room = static_cast<UINT>(u->components * u->arraySize);
  if (count > room) count = room;
  u->ints.assign(values, values + count);
  u->gen = ++gen;
  return D3D_OK;
}

HRESULT D3D9Program::SetMatrices(const char* name, const D3DMATRIX* values, UINT count) {
  ProgramUniform* u = Settable(this, name, ProgramUniform::Matrix, count);
  if (!u || !values) return D3DERR_INVALIDCALL;
  // count is held to the array size: two matrices for a mat3 of size 1 keep only the first.
  if (count > static_cast<UINT>(u->arraySize)) count = static_cast<UINT>(u->arraySize);
  u->floats.clear();
  for (UINT i = 0; i < count; ++i) {
    const D3DMATRIX& m = values[i];
    if (u->components == 16) {
      // The 16 floats from _11 are copied in Direct3D row order, matching the v * M use the header
      // describes.
      u->floats.insert(u->floats.end(), &m._11, &m._11 + 16);
    } else {
      // A mat3 takes the upper-left three rows and columns of each matrix, row by row.
      const float rows[9] = {m._11, m._12, m._13, m._21, m._22, m._23, m._31, m._32, m._33};
      u->floats.insert(u->floats.end(), rows, rows + 9);
    }
  }
  u->gen = ++gen;
  return D3D_OK;
}

HRESULT D3D9Program::SetSamplerStage(const char* name, DWORD stage) {
  ProgramUniform* u = Find(name);
  // The stage must be a device stage below kMaxSamplers.
  if (!u || u->kind != ProgramUniform::Sampler || stage >= kzd3d9::kMaxSamplers) return D3DERR_INVALIDCALL;
  u->stage = stage;
  u->gen = ++gen;
  return D3D_OK;
}

HRESULT D3D9_ProgramSetFloats(D3D9Program* program, const char* name, const float* values, UINT count) {
  return program ? program->SetFloats(name, values, count) : D3DERR_INVALIDCALL;
}

HRESULT D3D9_ProgramSetInts(D3D9Program* program, const char* name, const int* values, UINT count) {
  return program ? program->SetInts(name, values, count) : D3DERR_INVALIDCALL;
}

HRESULT D3D9_ProgramSetMatrices(D3D9Program* program, const char* name, const D3DMATRIX* values, UINT count) {
  return program ? program->SetMatrices(name, values, count) : D3DERR_INVALIDCALL;
}

HRESULT D3D9_ProgramSetSamplerStage(D3D9Program* program, const char* name, DWORD stage) {
  return program ? program->SetSamplerStage(name, stage) : D3DERR_INVALIDCALL;
}

unsigned D3D9_TextureGLName(IDirect3DBaseTexture9* texture) {
  kzd3d9::TextureStore* store = kzd3d9::StoreOf(texture);
  if (!store) return 0;
  IDirect3DDevice9* device = nullptr;
  // GetDevice adds a reference to the device, released below whichever way the name is found.
  if (FAILED(texture->GetDevice(&device)) || !device) return 0;
  DeviceBase* d = static_cast<DeviceBase*>(device);
  // Off the thread that owns the device the answer is 0 and no GL work is done.
  unsigned name = d->OnOwnerThread() ? d->TextureGLName(store) : 0;
  device->Release();
  return name;
}

bool D3D9_MakeCurrent(IDirect3DDevice9* device) {
  if (!device) return false;
  DeviceBase* d = static_cast<DeviceBase*>(device);
  // The context is made current only when the caller is on the owner thread, as && skips it
  // otherwise.
  return d->OnOwnerThread() && d->MakeContextCurrent();
}

void D3D9_GlStateChanged(IDirect3DDevice9* device) {
  if (device) static_cast<DeviceBase*>(device)->GlStateChanged();
}
