// 7q-rescomp: compiles resource sources into one resource file.
//
//   7q-rescomp -o <output .RSR> <source>...
//   7q-rescomp --list <file .RSR>      (what a resource file holds, one line each)
#include "tools/rescomp/Compiler.h"

#include "toolbox/ResourceFork.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

namespace {

int List(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ResForkMap map;
    // A file that could not be opened has failbit set without eofbit, and is caught here. An empty
    // file gets through and is left to the parser.
    if (!in.good() && !in.eof()) {
        std::cerr << path << ": cannot read the file\n";
        return 1;
    }
    if (ResForkParse(image.data(), image.size(), map) != kResForkOk) {
        std::cerr << path << ": not a resource file, or a damaged one\n";
        return 1;
    }
    for (const ResForkEntry& e : map.entries) {
        char type[5];
        for (int i = 0; i < 4; ++i) {
            char c = char(uint8_t(e.type >> (24 - 8 * i)));
            // Bytes outside printable ASCII show as '?'. This holds whether char is signed or not:
            // 0x80 and above is either negative, failing the first test, or too large for the
            // second.
            type[i] = c >= 0x20 && c < 0x7F ? c : '?';
        }
        type[4] = 0;
        std::printf("'%s' %6d %8u bytes  attributes 0x%02X", type, e.id, e.dataSize, e.attributes);
        if (e.hasName)
            std::printf("  \"%s\"", e.name.c_str());
        std::printf("\n");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--list") == 0)
        return List(argv[2]);
    std::string output;
    std::vector<std::string> sources;
    for (int i = 1; i < argc; ++i) {
        // A later -o replaces an earlier one. As the last argument, -o has no value to take and is
        // kept as a source name.
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            output = argv[++i];
        else
            sources.push_back(argv[i]);
    }
    if (output.empty() || sources.empty()) {
        std::cerr << "usage: 7q-rescomp -o <output .RSR> <source>...\n"
                     "       7q-rescomp --list <file .RSR>\n";
        // 2 marks wrong usage, apart from the 1 that CompileFiles returns for a failed
        // compilation.
        return 2;
    }
    return rescomp::CompileFiles(sources, output, std::cerr);
}
