/*
 * Checks the run-time loader that puts the addresses of library functions into tables of slots. A
 * slot starts as a trap function; loadSymbols replaces the traps for one library, and loadToolkit
 * does so for several in turn and then seals the slot table it is given. Outcomes are read from
 * the slots themselves, from the error text and, where a call or write may kill the process, from
 * the way a death-test child ends.
 */
#include "ui/ToolkitLoader.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <span>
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
    // The slot type says nothing of the real signature, so the cast must match the library
    // function exactly; calling through a wrong type is undefined.
    const auto cosine = reinterpret_cast<double (*)(double)>(slots[0]);
    const auto hypotenuse = reinterpret_cast<double (*)(double, double)>(slots[1]);
    EXPECT_NEAR(cosine(0.0), 1.0, 1e-15);
    EXPECT_NEAR(cosine(3.141592653589793), -1.0, 1e-15);
    // The 3-4-5 triangle also shows that the second name went into the second slot.
    EXPECT_NEAR(hypotenuse(3.0, 4.0), 5.0, 1e-15);
}

// A load that fails names what is missing; slots before the missing function are filled, the
// others keep the trap.
struct FailedLoad {
    const char* name;
    const char* soname;
    std::vector<const char*> functions;
    const char* named; // must appear in the message
    // Index of the first missing function, or 0 when the library itself is absent.
    std::size_t filled;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name instead of the
// struct's raw bytes.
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
        // Both sides are bools. For MissingFunction, filled is 1: slot 0 (cos) must have changed,
        // while slot 1 and slot 2 must still be the trap, although sin does exist in the library.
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
    // The third library and its function exist, so a trap left in slots[2] shows that loading
    // stopped at the second.
    const std::array<DeferredLibrary, 3> libraries = {
        DeferredLibrary{mathLibrary, cosName.data(), &slots[0], 1},
        DeferredLibrary{"libtunpak-absent.so.0", cosName.data(), &slots[1], 1},
        DeferredLibrary{mathLibrary, sinName.data(), &slots[2], 1}};
    std::string error;
    // The empty second member means no slot table to seal, so a plain local array will do for the
    // slots.
    EXPECT_FALSE(loadToolkit({libraries, {}}, error));
    EXPECT_NE(error.find("libtunpak-absent.so.0"), std::string::npos) << error;
    EXPECT_NE(slots[0], toolkitUsedBeforeLoading);
    EXPECT_EQ(slots[1], toolkitUsedBeforeLoading);
    EXPECT_EQ(slots[2], toolkitUsedBeforeLoading);

    // Cleared so that the emptiness check below speaks for the second call alone.
    error.clear();
    EXPECT_TRUE(loadToolkit({}, error)) << "nothing deferred loads nothing";
    EXPECT_TRUE(error.empty());
}

TEST(ToolkitLoaderDeathTest, ASlotNotYetFilledSaysSoAndAborts) {
    const ToolkitEntry slot = toolkitUsedBeforeLoading;
    EXPECT_DEATH(slot(), "the toolkit was used before it was loaded");
}

// A slot table as the trampolines have it: a page of its own. Once sealed it stays read-only
// for the rest of the program, so each test has its own.
struct alignas(toolkitSlotPageBytes) SlotTable {
    std::array<ToolkitEntry, toolkitSlotTableSize(1)> slots;
};
// The alignment already rounds the size up to whole pages, so this fails only when the slots spill
// into another page.
static_assert(sizeof(SlotTable) == toolkitSlotPageBytes);

// Writes into SLOT, without a core file when that faults.
void overwrite(ToolkitEntry& slot) {
    // Runs in the death test's child, so the limit does not touch the test process.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    *static_cast<volatile ToolkitEntry*>(&slot) = nullptr;
    // Reached only if the volatile store, which the compiler may not drop, went through: exit code
    // 0 means writable, SIGSEGV means sealed.
    std::exit(0);
}

TEST(ToolkitLoaderDeathTest, ALoadedTableIsReadOnlyAndItsSlotsStillCall) {
    // Static, because a sealed page on the stack would fault as soon as later calls reused it.
    static SlotTable table;
    table.slots.fill(toolkitUsedBeforeLoading);
    const std::array<const char*, 2> names = {"cos", "hypot"};
    const DeferredLibrary library{mathLibrary, names.data(), table.slots.data(), names.size()};
    std::string error;
    // The library fills two slots, but the whole page is passed as the table to seal.
    ASSERT_TRUE(loadToolkit({{&library, 1}, table.slots}, error)) << error;

    EXPECT_EXIT(overwrite(table.slots[0]), testing::KilledBySignal(SIGSEGV), "");
    EXPECT_EXIT(overwrite(table.slots.back()), testing::KilledBySignal(SIGSEGV), "")
        << "the page's last slot is sealed too";
    const auto hypotenuse = reinterpret_cast<double (*)(double, double)>(table.slots[1]);
    EXPECT_NEAR(hypotenuse(5.0, 12.0), 13.0, 1e-15);
}

// A table that is not whole pages of its own is refused and left writable: sealing it would seal
// whatever shares its pages.
struct PartialTable {
    const char* name;
    std::size_t firstSlot;
    std::size_t slotCount;
};

void PrintTo(const PartialTable& table, std::ostream* out) {
    *out << table.name;
}

class ToolkitLoaderPartialTableDeathTest : public testing::TestWithParam<PartialTable> {};

TEST_P(ToolkitLoaderPartialTableDeathTest, IsRefusedAndStaysWritable) {
    // Two adjacent pages keep the longest spans in bounds: 1 + slotsPerPage and 0 + (slotsPerPage
    // + 1) both end just after pages[1].slots[0].
    static SlotTable pages[2];
    const PartialTable& partial = GetParam();
    const std::span<ToolkitEntry> slots(pages[0].slots.data() + partial.firstSlot,
                                        partial.slotCount);
    // The pages are shared by all cases, so the slot is set afresh for each.
    slots[0] = toolkitUsedBeforeLoading;
    const std::array<const char*, 1> cosName = {"cos"};
    const DeferredLibrary library{mathLibrary, cosName.data(), slots.data(), 1};
    std::string error;
    EXPECT_FALSE(loadToolkit({{&library, 1}, slots}, error));
    EXPECT_NE(error.find("not whole pages"), std::string::npos) << error;
    EXPECT_EXIT(overwrite(slots[0]), testing::ExitedWithCode(0), "");
    // Two of the cases reach into this second page; it must stay writable as well.
    EXPECT_EXIT(overwrite(pages[1].slots[0]), testing::ExitedWithCode(0), "");
}

constexpr std::size_t slotsPerPage = toolkitSlotTableSize(1);

INSTANTIATE_TEST_SUITE_P(Cases, ToolkitLoaderPartialTableDeathTest,
                         testing::Values(PartialTable{"HalfAPage", 0, slotsPerPage / 2},
                                         PartialTable{"OffThePageStart", 1, slotsPerPage},
                                         PartialTable{"APageAndABit", 0, slotsPerPage + 1}),
                         [](const testing::TestParamInfo<PartialTable>& info) {
                             return info.param.name;
                         });

} // namespace
