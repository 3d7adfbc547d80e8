// 7q-rescomp: compiles resource sources into one resource file.
//
//   7q-rescomp -o <output .RSR> <source>...
#include "tools/rescomp/Compiler.h"

#include <cstring>
#include <iostream>

int main(int argc, char** argv)
{
    std::string output;
    std::vector<std::string> sources;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            output = argv[++i];
        else
            sources.push_back(argv[i]);
    }
    if (output.empty() || sources.empty()) {
        std::cerr << "usage: 7q-rescomp -o <output .RSR> <source>...\n";
        return 2;
    }
    return rescomp::CompileFiles(sources, output, std::cerr);
}
