#pragma once
// The export table as three sources state it: the public header, the linker
// version script and the built library's dynamic symbol table.
#include <set>
#include <string>
#include <vector>

namespace pvpad::test {

// Function names declared with `exportMacro` in the header, in order.
std::vector<std::string> HeaderExports(const std::string& headerPath, const std::string& exportMacro = "PVPAD_API");
// Names listed under "global:" in a version script.
std::vector<std::string> VersionScriptExports(const std::string& mapPath);
// Defined, global or weak, non-absolute symbols of an ELF file's dynamic
// symbol table. Throws std::runtime_error for a file that is not ELF.
std::set<std::string> DynamicSymbols(const std::string& elfPath);

std::string BuiltLibraryPath();  // libpvpad.so in the build's lib folder
std::string BuiltLibraryPath(const std::string& fileName);  // another library there
std::string SourcePath(const std::string& relative);

}  // namespace pvpad::test
