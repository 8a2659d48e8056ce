// The loader, COM start-up and the identities of the DirectMusic classes and interfaces.
#include <sys/stat.h>
#include <win32_file.h>
#include <win32_sys.h>

#include <cstring>
#include <string>

#include "media/music_internal.h"

namespace {

// Builds every class and interface identity from one fixed pattern whose first field is offset by
// n, so distinct values of n give identities that compare unequal with ==.
constexpr GUID Identity(uint32_t n) {
  return GUID{0x4B5A4D00u + n, 0x4D55, 0x5349, {'K', 'Z', 'M', 'E', 'D', 'I', 'A', 0}};
}

}  // namespace

const GUID GUID_NULL = {};
// The numbers 1 to 20 are each used once, so no two of these identities compare equal.
const CLSID CLSID_DirectMusicLoader = Identity(1);
const CLSID CLSID_DirectMusicPerformance = Identity(2);
const CLSID CLSID_DirectMusicSegment = Identity(3);
const CLSID CLSID_DirectMusicScript = Identity(4);
const CLSID CLSID_DirectMusicStyle = Identity(5);
const CLSID CLSID_DirectMusicChordMap = Identity(6);
const GUID GUID_DirectMusicAllTypes = Identity(7);
const IID IID_IDirectMusicLoader8 = Identity(8);
const IID IID_IDirectMusicPerformance8 = Identity(9);
const IID IID_IDirectMusicSegment8 = Identity(10);
const IID IID_IDirectMusicAudioPath8 = Identity(11);
const IID IID_IDirectMusicScript8 = Identity(12);
const IID IID_IDirectMusicStyle8 = Identity(13);
const IID IID_IDirectMusicChordMap8 = Identity(14);
const IID IID_IDirectSound3DListener = Identity(15);
const IID IID_IDirectSound3DBuffer = Identity(16);
const GUID GUID_All_Objects = Identity(17);
const GUID GUID_StandardMIDIFile = Identity(18);
const GUID GUID_IDirectMusicStyle = Identity(19);
const GUID GUID_NOTIFICATION_SEGMENT = Identity(20);

namespace kzmedia {

namespace {

// Converts in two passes. The first asks for the size including the terminator ("ab" gives 3), and
// the second fills the buffer. The resize then drops the terminator, leaving 2 bytes. A null input
// or a failed size query gives an empty string.
std::string Utf8(const WCHAR* text) {
  if (!text) return std::string();
  const int needed = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return std::string();
  std::string out(static_cast<size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), needed, nullptr, nullptr);
  out.resize(static_cast<size_t>(needed - 1));
  return out;
}

// A leading slash or backslash, or a colon as the second character (as in "C:music"), counts as
// absolute; an empty path is relative.
bool IsAbsolute(const std::string& path) {
  return !path.empty() && (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
}

// The loader keeps its own reference to each segment it makes, in held_. It drops that reference
// through ReleaseObjectByUnknown, CollectGarbage or its destructor.
class Loader final : public RefCounted<IDirectMusicLoader8> {
 public:
  ~Loader() override {
    for (IUnknown* object : held_) object->Release();
  }

  // *object is cleared first so that every failure below leaves the caller's pointer null.
  HRESULT GetObjectA(DMUS_OBJECTDESC* desc, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!desc) return E_POINTER;
    // A class identity is required. When both flags are set, memory data wins over a file name. A
    // descriptor with neither gives DMUS_E_NOT_FOUND.
    if (!(desc->dwValidData & DMUS_OBJ_CLASS)) return E_INVALIDARG;
    if (desc->dwValidData & DMUS_OBJ_MEMORY) {
      // A non-positive length is rejected before the cast to size_t, which would turn a negative
      // length into a huge size.
      if (!desc->pbMemData || desc->llMemLength <= 0) return E_INVALIDARG;
      return Make(desc->guidClass, iid, desc->pbMemData, static_cast<size_t>(desc->llMemLength), object);
    }
    if (desc->dwValidData & DMUS_OBJ_FILENAME) {
      std::string path = Utf8(desc->wszFileName);
      if (!(desc->dwValidData & DMUS_OBJ_FULLPATH)) path = InFolder(path);
      return FromFile(desc->guidClass, iid, path, object);
    }
    return DMUS_E_NOT_FOUND;
  }

  // The folder is stored only if Win32_ResolvePath succeeds and stat reports a directory;
  // otherwise the previous folder stays. The unresolved text is what InFolder later joins to.
  HRESULT SetSearchDirectory(REFGUID, WCHAR* path, BOOL) override {
    if (!path) return E_POINTER;
    const std::string folder = Utf8(path);
    char resolved[1024];
    struct stat info {};
    if (!Win32_ResolvePath(folder.c_str(), resolved, sizeof resolved) || stat(resolved, &info) != 0 ||
        !S_ISDIR(info.st_mode))
      return DMUS_E_LOADER_BADPATH;
    folder_ = folder;
    return S_OK;
  }

  // Walks from the end so that erasing element i does not shift the indices still to be visited.
  HRESULT CollectGarbage() override {
    for (size_t i = held_.size(); i-- > 0;) {
      IUnknown* object = held_[i];
      // The AddRef is undone at once and only reads the count. A segment the caller has already
      // released reads 2 and is freed; one the caller still holds reads 3 and stays.
      const ULONG refs = object->AddRef();
      object->Release();
      if (refs == 2) {  // the loader's and the one just taken: nobody else holds it
        held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
        object->Release();
      }
    }
    return S_OK;
  }

  // Drops only the loader's reference, and only for the first match; S_FALSE means this loader did
  // not hold the object.
  HRESULT ReleaseObjectByUnknown(IUnknown* object) override {
    if (!object) return E_POINTER;
    for (size_t i = 0; i < held_.size(); ++i)
      if (held_[i] == object) {
        held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
        object->Release();
        return S_OK;
      }
    return S_FALSE;
  }

  HRESULT LoadObjectFromFile(REFGUID classGuid, REFIID iid, WCHAR* file, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!file) return E_POINTER;
    return FromFile(classGuid, iid, InFolder(Utf8(file)), object);
  }

 private:
  // With folder_ "music", "intro.mid" becomes "music/intro.mid". With no folder set, or for an
  // absolute name, the name is returned unchanged.
  std::string InFolder(const std::string& file) const {
    return folder_.empty() || IsAbsolute(file) ? file : folder_ + "/" + file;
  }

  // The class is checked before any file is read, so only segment files are ever opened.
  HRESULT FromFile(REFGUID classGuid, REFIID iid, const std::string& path, void** object) {
    if (!(classGuid == CLSID_DirectMusicSegment)) return DMUS_E_UNSUPPORTED_STREAM;
    std::vector<uint8_t> bytes;
    if (path.empty() || !Win32_ReadWholeFile(path.c_str(), &bytes)) return DMUS_E_LOADER_FAILEDOPEN;
    return Make(classGuid, iid, bytes.data(), bytes.size(), object);
  }

  // Parse errors are returned unchanged and nothing is created.
  HRESULT Make(REFGUID classGuid, REFIID iid, const uint8_t* bytes, size_t size, void** object) {
    if (!(classGuid == CLSID_DirectMusicSegment)) return DMUS_E_UNSUPPORTED_STREAM;
    if (!(iid == IID_IDirectMusicSegment8)) return E_NOINTERFACE;
    SegmentContent content;
    const HRESULT parsed = ParseSegmentContent(bytes, size, &content);
    if (FAILED(parsed)) return parsed;
    auto* segment = new Segment(std::move(content));
    segment->AddRef();  // one for the loader, one for the caller
    held_.push_back(segment);
    *object = static_cast<IDirectMusicSegment8*>(segment);
    return S_OK;
  }

  std::string folder_;
  std::vector<IUnknown*> held_;
};

// Counts are per thread, so each thread must call CoInitialize before CoCreateInstance succeeds on
// it.
thread_local int t_comInits = 0;

}  // namespace
}  // namespace kzmedia

// The first call on a thread gives S_OK and nested calls give S_FALSE; each call needs a matching
// CoUninitialize.
HRESULT CoInitialize(LPVOID) { return kzmedia::t_comInits++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  // Surplus calls are ignored rather than taking the count below zero.
  if (kzmedia::t_comInits > 0) --kzmedia::t_comInits;
}

// Only the loader and the performance can be made, in-process and without aggregation. The new
// object is not AddRef'd here; the reference it starts with goes to the caller, as in Make.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (kzmedia::t_comInits == 0) return CO_E_NOTINITIALIZED;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!(context & CLSCTX_INPROC)) return REGDB_E_CLASSNOTREG;
  if (clsid == CLSID_DirectMusicLoader) {
    if (!(iid == IID_IDirectMusicLoader8)) return E_NOINTERFACE;
    *object = static_cast<IDirectMusicLoader8*>(new kzmedia::Loader);
    return S_OK;
  }
  if (clsid == CLSID_DirectMusicPerformance) {
    if (!(iid == IID_IDirectMusicPerformance8)) return E_NOINTERFACE;
    *object = static_cast<IDirectMusicPerformance8*>(new kzmedia::Performance);
    return S_OK;
  }
  return REGDB_E_CLASSNOTREG;
}
