// The built program exports the serial routines by name, for code loaded into it, and
// nothing else of its own: read from its dynamic symbol table.
#include "tests/app/ProgramRun.h"

#include <gtest/gtest.h>

#include <cstring>
#include <elf.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// The names the executable's dynamic symbol table defines (functions only).
std::set<std::string> DefinedFunctions(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    // A missing or unreadable file ends up here with no bytes, and the caller gets an empty set.
    if (file.size() < sizeof(Elf64_Ehdr))
        return names;
    Elf64_Ehdr header;
    // Copied rather than cast, because the byte buffer promises no alignment for the ELF
    // structures.
    std::memcpy(&header, file.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return names;
    // A header that would reach past the end of the file comes back zeroed. Its type is then
    // SHT_NULL, which the loop below skips.
    const auto section = [&](size_t i) {
        Elf64_Shdr s {};
        const size_t at = header.e_shoff + i * header.e_shentsize;
        if (at + sizeof s <= file.size())
            std::memcpy(&s, file.data() + at, sizeof s);
        return s;
    };
    for (size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM || symbols.sh_entsize == 0)
            continue;
        // For a symbol table sh_link is the index of its string table. If that header is out of
        // range its size is 0, and each symbol is then skipped by the name check.
        const Elf64_Shdr strings = section(symbols.sh_link);
        for (size_t k = 0; k < symbols.sh_size / symbols.sh_entsize; ++k) {
            Elf64_Sym sym;
            const size_t at = symbols.sh_offset + k * symbols.sh_entsize;
            if (at + sizeof sym > file.size())
                break;
            std::memcpy(&sym, file.data() + at, sizeof sym);
            // Undefined symbols are imports from other libraries, not exports of the program.
            if (sym.st_shndx == SHN_UNDEF || ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_name >= strings.sh_size)
                continue;
            // Names are zero-terminated in the string table, so the offset alone is enough.
            names.insert(std::string(file.data() + strings.sh_offset + sym.st_name));
        }
    }
    return names;
}

TEST(ProgramExportsTest, TheSerialRoutinesAreExportedByTheirPlainNames)
{
    const std::set<std::string> names = DefinedFunctions(programrun::ProgramPath());
    // Without this, an unreadable program would satisfy the checks below that expect a name to be
    // absent.
    ASSERT_FALSE(names.empty()) << programrun::ProgramPath();
    // A name mangled for C++ would be another string and count 0, so this also holds the routines
    // to C linkage.
    for (const char* routine : { "SerOpenN", "SerCloseN", "SerReadN", "SerWriteN", "SerGetBufN", "SerEstEnvoiN",
                                 "SerSetBrkN", "SerClrBrkN", "SerResetN", "SerErrorN", "GetErreurPortSerieN",
                                 "AfficheConfigN" })
        EXPECT_EQ(names.count(routine), 1u) << routine;
    EXPECT_EQ(names.count("SerialPortName"), 0u) << "the program's other functions stay its own";
    EXPECT_EQ(names.count("main"), 0u);
}

} // namespace
