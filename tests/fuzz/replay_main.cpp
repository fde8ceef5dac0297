// Runs a fuzz harness over files and folders of inputs (its seed corpus), so
// that any build can replay them without libFuzzer.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

int RunFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    {
        std::ifstream f(path, std::ios::binary);
        if (!f) {
            fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int failures = 0, inputs = 0;
    for (int i = 1; i < argc; ++i) {
        struct stat st;
        if (stat(argv[i], &st) != 0) {
            fprintf(stderr, "no such input: %s\n", argv[i]);
            ++failures;
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            failures += RunFile(argv[i]);
            ++inputs;
            continue;
        }
        // The names first: no descriptor of ours is open while a harness runs.
        std::vector<std::string> names;
        if (DIR* d = opendir(argv[i])) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') names.push_back(std::string(argv[i]) + "/" + e->d_name);
            closedir(d);
        }
        for (const std::string& name : names) {
            failures += RunFile(name);
            ++inputs;
        }
    }
    // An empty input too: the harness must take it.
    LLVMFuzzerTestOneInput(nullptr, 0);
    printf("%d inputs replayed\n", inputs);
    return failures ? 1 : 0;
}
