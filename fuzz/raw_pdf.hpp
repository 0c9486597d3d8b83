#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace paperwren {

// A complete file from object bodies numbered 1, 2, ... in order, with a correct cross-reference
// table; `trailer_entries` go into the trailer beside /Size. Shared by the fuzz targets and the
// hostile-input fixtures, which both need files whose every byte they choose.
inline std::string raw_pdf(const std::vector<std::string>& objects,
                           const std::string& trailer_entries = "/Root 1 0 R") {
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  char line[32];
  for (size_t offset : offsets) {
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " " + trailer_entries +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace paperwren
