// Fuzzes both Metasequoia parsers: the model reader either fails or gives a sound record that
// saves as KZP; the table-driven parser either fails with empty tables or gives faces inside their objects.
#include <cstdint>

#include "app/engine_objects.inc"
#include "import_check.h"
#include "models/model3_import.h"
#include "models/mqo_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MODEL3_DATA* m = ImportModel(0);
  if (Mqo_ReadMemory(m, data, size, "fuzz.mqo")) {
    ImportCheckRecord(*m);
    ImportCheckKzp(m);
  }

  MQO_DOCUMENT doc;
  if (Mqo_ParseMemory(data, size, &doc)) {
    for (const MQO_PARSED_OBJECT& o : doc.Objects)
      for (const MQO_PARSED_FACE& f : o.Faces)
        for (int32_t v : f.Vertex) ImportCheck(v >= 0 && static_cast<size_t>(v) < o.Vertices.size());
  } else {
    ImportCheck(doc.Objects.empty() && doc.Materials.empty());
  }
  return 0;
}
