// The table sources the decoder compiles are generated from ../shared/standard-tables and
// committed. Running each generator again must give the committed file byte for byte; a
// difference means the committed table, its generator or the standard's text has drifted.
#include "tests/support/SharedData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Generated {
    const char* name;
    const char* committed; // from the repository's root
    // Builds the generator's argument list, program first, for a given output path. The lambdas
    // below capture nothing, which is what lets them convert to this plain pointer.
    std::vector<std::string> (*command)(const std::string& output);
};

const Generated kGenerated[] = {
    {"HuffmanTables", "decoder/layer3/HuffmanTables.cpp",
     [](const std::string& output) {
         return std::vector<std::string>{TUNPAK_HUFFMAN_GENERATOR,
                                         TUNPAK_TABLES_DIR "/huffman-codes.txt", output};
     }},
    {"SynthesisWindow", "decoder/synthesis/SynthesisWindowUnits.h",
     [](const std::string& output) {
         // CMake handles its arguments in order, so the -D definitions have to stand before -P for
         // the script to see them.
         return std::vector<std::string>{
             TUNPAK_CMAKE_COMMAND, "-DINPUT=" TUNPAK_TABLES_DIR "/synthesis-window.txt",
             "-DOUTPUT=" + output, "-P",
             TUNPAK_SOURCE_DIR "/decoder/synthesis/GenerateSynthesisWindow.cmake"};
     }},
};

void PrintTo(const Generated& g, std::ostream* os) {
    *os << g.committed;
}

// Runs argv[0] with these arguments (no shell); its exit code, or -1.
int runProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        // The pointers refer to the strings in args, which outlive the call. The cast is needed
        // because posix_spawn takes pointers to non-const characters.
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    // The argument array must end with a null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] has to be a path. It returns an error number on
    // failure.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    // A child ended by a signal has no exit code; -1 cannot be confused with one, as those run
    // from 0 to 255.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Reads the bytes unchanged, whitespace included. A file that cannot be opened gives an empty
// string and no error.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class GeneratedTablesTest : public testing::TestWithParam<Generated> {};

TEST_P(GeneratedTablesTest, RegeneratingGivesTheCommittedFile) {
    if (!sharedDataPresent()) {
        GTEST_SKIP() << sharedAbsentMessage();
    }
    const Generated& g = GetParam();
    // The process id and the case name keep test runs in parallel out of each other's directory.
    const fs::path dir = fs::path(testing::TempDir()) /
                         ("tunpak-regenerated-" + std::to_string(::getpid()) + "-" + g.name);
    fs::create_directories(dir);
    const fs::path output = dir / fs::path(g.committed).filename();
    ASSERT_EQ(runProgram(g.command(output.string())), 0) << "the generator of " << g.committed;
    const std::string regenerated = readAll(output);
    const std::string committed = readAll(fs::path(TUNPAK_SOURCE_DIR) / g.committed);
    // Both files are in memory by now, so the directory can go before an assertion that may leave
    // the function.
    fs::remove_all(dir);
    // Two unreadable files would otherwise compare equal as empty strings.
    ASSERT_FALSE(committed.empty()) << g.committed;
    // Compared as a plain condition so that a mismatch does not print both files in full.
    EXPECT_TRUE(regenerated == committed)
        << g.committed << " differs from what its generator makes of " << TUNPAK_TABLES_DIR << " ("
        << regenerated.size() << " bytes regenerated, " << committed.size()
        << " committed): regenerate it with the target tunpak_regenerate_tables";
}

INSTANTIATE_TEST_SUITE_P(Tables, GeneratedTablesTest, testing::ValuesIn(kGenerated),
                         [](const testing::TestParamInfo<Generated>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
