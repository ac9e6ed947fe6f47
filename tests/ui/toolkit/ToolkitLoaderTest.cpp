#include "ui/ToolkitLoader.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// The C maths library is on every system and holds plain functions with known results.
constexpr const char* mathLibrary = "libm.so.6";

TEST(ToolkitLoader, FilledSlotsCallTheLibrarysFunctions) {
    const std::array<const char*, 2> names = {"cos", "hypot"};
    std::array<ToolkitEntry, 2> slots = {toolkitUsedBeforeLoading, toolkitUsedBeforeLoading};
    std::string error;
    ASSERT_TRUE(loadSymbols(mathLibrary, names.data(), slots.data(), slots.size(), error)) << error;
    const auto cosine = reinterpret_cast<double (*)(double)>(slots[0]);
    const auto hypotenuse = reinterpret_cast<double (*)(double, double)>(slots[1]);
    EXPECT_NEAR(cosine(0.0), 1.0, 1e-15);
    EXPECT_NEAR(cosine(3.141592653589793), -1.0, 1e-15);
    EXPECT_NEAR(hypotenuse(3.0, 4.0), 5.0, 1e-15);
}

// A load that fails names what is missing; slots before the missing function are filled, the
// others keep the trap.
struct FailedLoad {
    const char* name;
    const char* soname;
    std::vector<const char*> functions;
    const char* named; // must appear in the message
    std::size_t filled;
};

void PrintTo(const FailedLoad& load, std::ostream* out) {
    *out << load.name;
}

class ToolkitLoaderFailure : public testing::TestWithParam<FailedLoad> {};

TEST_P(ToolkitLoaderFailure, NamesWhatIsMissing) {
    const FailedLoad& load = GetParam();
    std::vector<ToolkitEntry> slots(load.functions.size(), toolkitUsedBeforeLoading);
    std::string error;
    EXPECT_FALSE(
        loadSymbols(load.soname, load.functions.data(), slots.data(), slots.size(), error));
    EXPECT_NE(error.find(load.named), std::string::npos) << error;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(slots[i] != toolkitUsedBeforeLoading, i < load.filled) << load.functions[i];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolkitLoaderFailure,
    testing::Values(
        FailedLoad{"MissingLibrary", "libtunpak-absent.so.0", {"cos"}, "libtunpak-absent.so.0", 0},
        FailedLoad{"MissingFunction",
                   mathLibrary,
                   {"cos", "tunpak_absent_function", "sin"},
                   "tunpak_absent_function",
                   1}),
    [](const testing::TestParamInfo<FailedLoad>& info) { return info.param.name; });

TEST(ToolkitLoader, LoadsLibrariesInTurnAndStopsAtTheFirstMissing) {
    const std::array<const char*, 1> cosName = {"cos"};
    const std::array<const char*, 1> sinName = {"sin"};
    std::array<ToolkitEntry, 3> slots = {toolkitUsedBeforeLoading, toolkitUsedBeforeLoading,
                                         toolkitUsedBeforeLoading};
    const std::array<DeferredLibrary, 3> libraries = {
        DeferredLibrary{mathLibrary, cosName.data(), &slots[0], 1},
        DeferredLibrary{"libtunpak-absent.so.0", cosName.data(), &slots[1], 1},
        DeferredLibrary{mathLibrary, sinName.data(), &slots[2], 1}};
    std::string error;
    EXPECT_FALSE(loadToolkit(libraries, error));
    EXPECT_NE(error.find("libtunpak-absent.so.0"), std::string::npos) << error;
    EXPECT_NE(slots[0], toolkitUsedBeforeLoading);
    EXPECT_EQ(slots[1], toolkitUsedBeforeLoading);
    EXPECT_EQ(slots[2], toolkitUsedBeforeLoading);

    error.clear();
    EXPECT_TRUE(loadToolkit({}, error)) << "nothing deferred loads nothing";
    EXPECT_TRUE(error.empty());
}

TEST(ToolkitLoaderDeathTest, ASlotNotYetFilledSaysSoAndAborts) {
    const ToolkitEntry slot = toolkitUsedBeforeLoading;
    EXPECT_DEATH(slot(), "the toolkit was used before it was loaded");
}

} // namespace
