// A fuzz target's entry point run without libFuzzer, for the tests: every input file named (a
// directory: each file in it, in name order; one not there: none) is given to the target once,
// in a scratch directory of its own that is removed after. A finding aborts, as it does under
// libFuzzer; no input at all fails.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        const fs::path named = fs::absolute(argv[i], ec);  // a target may change directory
        if (fs::is_directory(named, ec)) {
            std::vector<fs::path> in_dir;
            for (const auto& e : fs::directory_iterator(named, ec))
                if (e.is_regular_file()) in_dir.push_back(e.path());
            std::sort(in_dir.begin(), in_dir.end());
            inputs.insert(inputs.end(), in_dir.begin(), in_dir.end());
        } else if (fs::exists(named, ec)) {
            inputs.push_back(named);
        }
    }
    std::string scratch = (fs::temp_directory_path() / "quipwall-replay.XXXXXX").string();
    if (mkdtemp(scratch.data()) == nullptr || setenv("QW_FUZZ_DIR", scratch.c_str(), 1) != 0) {
        std::perror("quipwall replay: a scratch directory");
        return 2;
    }
    for (const fs::path& input : inputs) {
        std::ifstream in(input, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "quipwall replay: cannot read %s\n", input.c_str());
            return 2;
        }
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::fprintf(stderr, "%s\n", input.c_str());  // the input a finding's report follows
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    const int chdir_back = chdir("/");
    std::error_code ec;
    fs::remove_all(scratch, ec);
    std::printf("%zu inputs replayed\n", inputs.size());
    return chdir_back == 0 && !inputs.empty() ? 0 : 1;
}
