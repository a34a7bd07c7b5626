#pragma once
// Digests as the openssl command computes them: the independent peer of the
// driver's own hashes.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace pvpad::e2e {

// `openssl dgst -<algorithm>` of the bytes, hexadecimal, upper case if asked;
// the bytes go through a file in `folder`.
inline std::string OpenSslDigestHex(const std::string& bytes, const std::string& folder, const std::string& algorithm,
                                    bool upper) {
  const std::string file = folder + "/digest-input.bin";
  std::ofstream(file, std::ios::binary) << bytes;
  std::string out;
  if (FILE* pipe = popen(("openssl dgst -" + algorithm + " -r " + file).c_str(), "r")) {
    char buffer[256];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  out = out.substr(0, out.find(' '));
  if (upper)
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

inline std::string OpenSslDigestHex(const std::vector<uint8_t>& bytes, const std::string& folder,
                                    const std::string& algorithm, bool upper) {
  return OpenSslDigestHex(std::string(bytes.begin(), bytes.end()), folder, algorithm, upper);
}

}  // namespace pvpad::e2e
