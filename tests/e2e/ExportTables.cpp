/*
 * Reads three views of the library's export list so the tests can compare them: the names declared
 * with the export macro in the public header, the names under "global:" in the linker version
 * script, and the defined global or weak symbols in the built ELF file's dynamic symbol table.
 * Both text readers load the whole file, strip C and C++ comments, then scan the text by hand. The
 * ELF reader checks the identification bytes and picks 32- or 64-bit structures for one templated
 * table walk. A failed read or a malformed structure throws std::runtime_error instead of
 * returning a partial list.
 */
#include "ExportTables.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pvpad::test {
namespace {

// In one read: a sanitizer build's library is some 80 MB.
std::string ReadAll(const std::string& path) {
  // Opening at the end lets tellg report the file size before any byte is read.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot read " + path);
  const std::streamoff size = in.tellg();
  if (size < 0) throw std::runtime_error("cannot size " + path);
  // The buffer is exactly the file size, so a short read fails the stream and throws on the read
  // below.
  std::string bytes(size_t(size), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), size)) throw std::runtime_error("cannot read " + path);
  return bytes;
}

// Each comment becomes one space; a line comment keeps its line end.
std::string StripComments(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "/*") == 0) {
      const size_t end = text.find("*/", i + 2);
      // An unterminated block comment removes the rest of the text.
      i = end == std::string::npos ? text.size() : end + 2;
      out += ' ';
    } else if (text.compare(i, 2, "//") == 0) {
      const size_t end = text.find('\n', i + 2);
      // The scan stops at the newline, not after it, so callers still split lines there: "a//b\nc"
      // becomes "a \nc".
      i = end == std::string::npos ? text.size() : end;
      out += ' ';
    } else {
      out += text[i++];
    }
  }
  return out;
}

// One walk serves both ELF classes. The caller has already checked the magic, the byte order and
// the class.
template <class Ehdr, class Shdr, class Sym>
std::set<std::string> ReadDynamicSymbols(const std::string& image) {
  // Offset and size are checked separately, offset first and then size against what remains, so a
  // huge value cannot wrap a sum past the test.
  auto at = [&](size_t offset, size_t size) {
    if (offset > image.size() || size > image.size() - offset)
      throw std::runtime_error("ELF structure outside the file");
    return image.data() + offset;
  };
  Ehdr eh;
  // Each structure is copied into a local instead of being read in place, so no access depends on
  // the string buffer's alignment.
  std::memcpy(&eh, at(0, sizeof eh), sizeof eh);
  // If the entry size differed from the struct, every header after the first would be read at the
  // wrong offset.
  if (eh.e_shentsize != sizeof(Shdr)) throw std::runtime_error("unexpected section header size");
  // A file with no section headers gives an empty list and an empty result.
  std::vector<Shdr> sections(eh.e_shnum);
  for (size_t i = 0; i < sections.size(); ++i)
    std::memcpy(&sections[i], at(eh.e_shoff + i * sizeof(Shdr), sizeof(Shdr)), sizeof(Shdr));
  std::set<std::string> names;
  for (const Shdr& sh : sections) {
    if (sh.sh_type != SHT_DYNSYM) continue;
    // sh_link is the index of this symbol table's string table, so it must name an existing
    // section.
    if (sh.sh_link >= sections.size() || sh.sh_entsize != sizeof(Sym))
      throw std::runtime_error("bad dynamic symbol table");
    const Shdr& strtab = sections[sh.sh_link];
    const char* strings = at(strtab.sh_offset, strtab.sh_size);
    // Only whole entries are read. Trailing bytes shorter than one symbol are ignored.
    for (size_t off = 0; off + sizeof(Sym) <= sh.sh_size; off += sizeof(Sym)) {
      Sym sym;
      std::memcpy(&sym, at(sh.sh_offset + off, sizeof sym), sizeof sym);
      // The upper four bits of st_info hold the binding.
      const unsigned bind = sym.st_info >> 4;
      if (sym.st_shndx == SHN_UNDEF || sym.st_shndx == SHN_ABS) continue;  // imports, version nodes
      if (bind != STB_GLOBAL && bind != STB_WEAK) continue;
      if (sym.st_name >= strtab.sh_size) throw std::runtime_error("symbol name outside its table");
      // strnlen stops at the end of the string table, so a last name without a terminator cannot
      // run past it.
      names.insert(std::string(strings + sym.st_name,
                               strnlen(strings + sym.st_name, strtab.sh_size - sym.st_name)));
    }
  }
  return names;
}

}  // namespace

// The returned list keeps header order and repeats a name that is declared twice.
std::vector<std::string> HeaderExports(const std::string& headerPath, const std::string& exportMacro) {
  // Preprocessor lines (the PVPAD_API definition among them) declare nothing.
  std::istringstream lines(StripComments(ReadAll(headerPath)));
  std::string text, line;
  while (std::getline(lines, line)) {
    const size_t b = line.find_first_not_of(" \t");
    if (b != std::string::npos && line[b] == '#') continue;
    text += line + "\n";
  }
  // The declarator name is the last identifier before the parameter list: the
  // first "(" after the macro and whitespace, with no ";" between. (A scan, not
  // std::regex, which takes most of a minute over the header in a Debug build.)
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  const auto isWord = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  };
  std::vector<std::string> names;
  for (size_t at = text.find(exportMacro); at != std::string::npos; at = text.find(exportMacro, at + 1)) {
    const size_t after = at + exportMacro.size();
    // The macro must be followed by whitespace, so a longer identifier that merely starts with the
    // macro text is passed over.
    if (after >= text.size() || !isSpace(text[after])) continue;
    // If ";" comes before "(", the macro marks a declaration with no parameter list, and it is
    // skipped.
    const size_t paren = text.find_first_of(";(", after);
    if (paren == std::string::npos || text[paren] != '(') continue;
    // The scan walks back from "(" over whitespace and then over identifier characters. For
    // "PVPAD_API int32_t Is256Pad (void)" it yields "Is256Pad".
    size_t end = paren;
    while (end > after && isSpace(text[end - 1])) --end;
    size_t begin = end;
    while (begin > after && isWord(text[begin - 1])) --begin;
    while (begin < end && text[begin] >= '0' && text[begin] <= '9') ++begin;  // a name starts with no digit
    // When nothing but whitespace lies before "(", there is no name to take.
    if (begin == end) continue;
    names.push_back(text.substr(begin, end - begin));
    // The next search starts after this "(", so no match can be found inside this declaration's
    // parameter list.
    at = paren;
  }
  return names;
}

std::vector<std::string> VersionScriptExports(const std::string& mapPath) {
  const std::string text = StripComments(ReadAll(mapPath));
  // Only the first "global:" and the first "local:" are used.
  const size_t global = text.find("global:");
  const size_t local = text.find("local:");
  if (global == std::string::npos || local == std::string::npos || local < global)
    throw std::runtime_error("version script without global: and local: sections");
  // The 7 skips the length of "global:". The entries are the text up to "local:".
  std::istringstream entries(text.substr(global + 7, local - global - 7));
  std::vector<std::string> names;
  std::string entry;
  // Each ';' ends an entry. Whitespace-only pieces, such as the gap before "local:", are dropped.
  while (std::getline(entries, entry, ';')) {
    const size_t b = entry.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) continue;
    // Leading and trailing whitespace is trimmed. Entries that contain patterns are kept as
    // written.
    names.push_back(entry.substr(b, entry.find_last_not_of(" \t\r\n") - b + 1));
  }
  return names;
}

std::set<std::string> DynamicSymbols(const std::string& elfPath) {
  const std::string image = ReadAll(elfPath);
  // The file must hold at least the identification bytes and begin with the ELF magic.
  if (image.size() < EI_NIDENT || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0)
    throw std::runtime_error(elfPath + " is not an ELF file");
  // Structures are copied without byte swapping, so big-endian files are refused here.
  if (image[EI_DATA] != ELFDATA2LSB) throw std::runtime_error("only little-endian ELF is read");
  if (image[EI_CLASS] == ELFCLASS64)
    return ReadDynamicSymbols<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(image);
  if (image[EI_CLASS] == ELFCLASS32)
    return ReadDynamicSymbols<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(image);
  throw std::runtime_error("unknown ELF class");
}

std::string BuiltLibraryPath() { return BuiltLibraryPath("libpvpad.so"); }
// Both directories are compile-time definitions. The file name is appended with a "/".
std::string BuiltLibraryPath(const std::string& fileName) { return std::string(PVPAD_BUILD_LIB_DIR) + "/" + fileName; }
std::string SourcePath(const std::string& relative) {
  return std::string(PVPAD_SOURCE_DIR) + "/" + relative;
}

}  // namespace pvpad::test
