#pragma once
// netpbm's pamscale as the independent peer of our Lanczos3: a grey picture
// goes out as a PGM file, `pamscale -filter=lanczos` scales it, and its PGM
// answer comes back.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace pvpad::test {

// Row-major grey bytes of `width` x `height` scaled to `toWidth` x `toHeight`;
// none when pamscale cannot be run or answers something else.
inline std::optional<std::vector<uint8_t>> Pamscale(const std::vector<uint8_t>& grey, int width, int height,
                                                    int toWidth, int toHeight) {
  char dir[] = "/tmp/pvpad-pamscale-XXXXXX";
  if (!mkdtemp(dir)) return std::nullopt;
  const std::string in = std::string(dir) + "/in.pgm", out = std::string(dir) + "/out.pgm";
  {
    std::ofstream f(in, std::ios::binary);
    f << "P5\n" << width << " " << height << "\n255\n";
    f.write(reinterpret_cast<const char*>(grey.data()), std::streamsize(grey.size()));
  }
  const std::string command = "pamscale -filter=lanczos -width " + std::to_string(toWidth) + " -height " +
                              std::to_string(toHeight) + " " + in + " > " + out + " 2>/dev/null";
  const int rc = std::system(command.c_str());
  std::optional<std::vector<uint8_t>> result;
  std::ifstream f(out, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  if (rc == 0 && f >> magic >> w >> h >> maxval && magic == "P5" && w == toWidth && h == toHeight && maxval == 255) {
    f.get();  // the one white-space byte before the samples
    std::vector<uint8_t> pixels(size_t(w) * size_t(h));
    if (f.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size()))) result = std::move(pixels);
  }
  f.close();
  std::remove(in.c_str());
  std::remove(out.c_str());
  rmdir(dir);
  return result;
}

}  // namespace pvpad::test
