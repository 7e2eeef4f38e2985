// hkw-sign: writes a program signature into the reserved section of a linked executable.
//   hkw-sign --key KEY.pem --identifier ID FILE
// The key is made on first use (mode 0600, in a folder of mode 0700).

#include "platform/ProgramSignature.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

int main(int argc, char **argv)
{
    std::string key, identifier, file;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--key" && i + 1 < argc)
            key = argv[++i];
        else if (arg == "--identifier" && i + 1 < argc)
            identifier = argv[++i];
        else if (file.empty() && !arg.starts_with("--"))
            file = arg;
        else {
            std::fprintf(stderr, "hkw-sign: unexpected argument %s\n", arg.c_str());
            return 64;
        }
    }
    if (key.empty() || identifier.empty() || file.empty()) {
        std::fprintf(stderr, "usage: hkw-sign --key KEY.pem --identifier ID FILE\n");
        return 64;
    }
    const std::string::size_type slash = key.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        const std::string folder = key.substr(0, slash);
        ::mkdir(folder.c_str(), 0700);
    }
    std::string error;
    if (!ProgramSignature::sign(file, identifier, key, error)) {
        std::fprintf(stderr, "hkw-sign: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
