#include "ExportTables.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace pvpad::test {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string StripComments(const std::string& text) {
  static const std::regex block(R"(/\*[\s\S]*?\*/)");
  static const std::regex line(R"(//[^\n]*)");
  return std::regex_replace(std::regex_replace(text, block, " "), line, " ");
}

template <class Ehdr, class Shdr, class Sym>
std::set<std::string> ReadDynamicSymbols(const std::string& image) {
  auto at = [&](size_t offset, size_t size) {
    if (offset > image.size() || size > image.size() - offset)
      throw std::runtime_error("ELF structure outside the file");
    return image.data() + offset;
  };
  Ehdr eh;
  std::memcpy(&eh, at(0, sizeof eh), sizeof eh);
  if (eh.e_shentsize != sizeof(Shdr)) throw std::runtime_error("unexpected section header size");
  std::vector<Shdr> sections(eh.e_shnum);
  for (size_t i = 0; i < sections.size(); ++i)
    std::memcpy(&sections[i], at(eh.e_shoff + i * sizeof(Shdr), sizeof(Shdr)), sizeof(Shdr));
  std::set<std::string> names;
  for (const Shdr& sh : sections) {
    if (sh.sh_type != SHT_DYNSYM) continue;
    if (sh.sh_link >= sections.size() || sh.sh_entsize != sizeof(Sym))
      throw std::runtime_error("bad dynamic symbol table");
    const Shdr& strtab = sections[sh.sh_link];
    const char* strings = at(strtab.sh_offset, strtab.sh_size);
    for (size_t off = 0; off + sizeof(Sym) <= sh.sh_size; off += sizeof(Sym)) {
      Sym sym;
      std::memcpy(&sym, at(sh.sh_offset + off, sizeof sym), sizeof sym);
      const unsigned bind = sym.st_info >> 4;
      if (sym.st_shndx == SHN_UNDEF || sym.st_shndx == SHN_ABS) continue;  // imports, version nodes
      if (bind != STB_GLOBAL && bind != STB_WEAK) continue;
      if (sym.st_name >= strtab.sh_size) throw std::runtime_error("symbol name outside its table");
      names.insert(std::string(strings + sym.st_name,
                               strnlen(strings + sym.st_name, strtab.sh_size - sym.st_name)));
    }
  }
  return names;
}

}  // namespace

std::vector<std::string> HeaderExports(const std::string& headerPath, const std::string& exportMacro) {
  // Preprocessor lines (the PVPAD_API definition among them) declare nothing.
  std::istringstream lines(StripComments(ReadAll(headerPath)));
  std::string text, line;
  while (std::getline(lines, line)) {
    const size_t b = line.find_first_not_of(" \t");
    if (b != std::string::npos && line[b] == '#') continue;
    text += line + "\n";
  }
  // The declarator name is the last identifier before the parameter list.
  const std::regex decl(exportMacro + R"(\s+[^;(]*?([A-Za-z_][A-Za-z0-9_]*)\s*\()");
  std::vector<std::string> names;
  for (std::sregex_iterator it(text.begin(), text.end(), decl), end; it != end; ++it)
    names.push_back((*it)[1]);
  return names;
}

std::vector<std::string> VersionScriptExports(const std::string& mapPath) {
  const std::string text = StripComments(ReadAll(mapPath));
  const size_t global = text.find("global:");
  const size_t local = text.find("local:");
  if (global == std::string::npos || local == std::string::npos || local < global)
    throw std::runtime_error("version script without global: and local: sections");
  std::istringstream entries(text.substr(global + 7, local - global - 7));
  std::vector<std::string> names;
  std::string entry;
  while (std::getline(entries, entry, ';')) {
    const size_t b = entry.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) continue;
    names.push_back(entry.substr(b, entry.find_last_not_of(" \t\r\n") - b + 1));
  }
  return names;
}

std::set<std::string> DynamicSymbols(const std::string& elfPath) {
  const std::string image = ReadAll(elfPath);
  if (image.size() < EI_NIDENT || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0)
    throw std::runtime_error(elfPath + " is not an ELF file");
  if (image[EI_DATA] != ELFDATA2LSB) throw std::runtime_error("only little-endian ELF is read");
  if (image[EI_CLASS] == ELFCLASS64)
    return ReadDynamicSymbols<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(image);
  if (image[EI_CLASS] == ELFCLASS32)
    return ReadDynamicSymbols<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(image);
  throw std::runtime_error("unknown ELF class");
}

std::string BuiltLibraryPath() { return BuiltLibraryPath("libpvpad.so"); }
std::string BuiltLibraryPath(const std::string& fileName) { return std::string(PVPAD_BUILD_LIB_DIR) + "/" + fileName; }
std::string SourcePath(const std::string& relative) {
  return std::string(PVPAD_SOURCE_DIR) + "/" + relative;
}

}  // namespace pvpad::test
