// Builds rok text files for the tests: points, edges, faces of edges and the 13-colour palette,
// one value a line.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace rok_test {

// Defaults describe three points, three edges joining them in a loop, and one face made of those
// edges. Point and edge numbers in the text start at 1. Text() writes the sections in a fixed
// order: POINT, LINE0, FACE0, END00, PALC0 and, optionally, ENDP0.
struct RokFile {
  std::vector<std::array<float, 3>> points = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  std::vector<std::array<int, 2>> edges = {{1, 2}, {2, 3}, {3, 1}};
  struct Face {
    int corners, palette, number;
    std::vector<int> edges;
  };
  std::vector<Face> faces = {{3, 1, 1, {1, 2, 3}}};
  int paletteSize = 13;
  int paletteRecords = 13;
  bool endMarker = true;
  std::string eol = "\r\n";

  std::string Text() const {
    std::string s = "rok file" + eol + "header" + eol + "POINT" + eol;
    auto line = [&](const std::string& v) { s += v + eol; };
    // Each point is written as its number, four zeros and its three coordinates. std::to_string
    // writes a coordinate of 1 as "1.000000".
    for (size_t i = 0; i < points.size(); ++i) {
      line(std::to_string(i + 1));
      for (int k = 0; k < 4; ++k) line("0");
      for (float v : points[i]) line(std::to_string(v));
    }
    line("LINE0");
    for (const auto& e : edges) {
      line(std::to_string(e[0]));
      line(std::to_string(e[1]));
      line("0");
      line("0");
    }
    line("FACE0");
    // A face is written as its corner count, palette and number, then its edge numbers. The corner
    // count is not checked against the size of edges.
    for (const Face& f : faces) {
      line(std::to_string(f.corners));
      line(std::to_string(f.palette));
      line(std::to_string(f.number));
      for (int e : f.edges) line(std::to_string(e));
    }
    line("END00");
    line("skipped");
    line("PALC0");
    // The size written and the number of records written are separate fields, so a test can make
    // them disagree. Both default to 13.
    line(std::to_string(paletteSize));
    line("0");
    for (int i = 0; i < paletteRecords; ++i) {
      // Each record is seven values: the first is 255 0 0 255 0 0 0, and every later one is 10 0 0
      // 10 0 0 0.
      const int r = i == 0 ? 255 : 10;
      for (int v : {r, 0, 0, r, 0, 0, 0}) line(std::to_string(v));
    }
    // Setting endMarker to false leaves out the closing ENDP0 line.
    if (endMarker) line("ENDP0");
    return s;
  }
};

}  // namespace rok_test
