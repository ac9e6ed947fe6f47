/*
 * Checks the play list by itself, first as index arithmetic over made-up paths and then against
 * real files in the ShellCoreTest fixture's folder. The navigation tests need no files, since
 * append takes paths that do not exist. The later tests do need them, because the answers of
 * accepts and selectForItemMenu depend on what is on the disk at that moment.
 */
#include "ui/core/PlayList.h"

#include "tests/ui/core/ShellCoreTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace {

PlayList listOf(int count) {
    PlayList list;
    for (int i = 0; i < count; ++i) {
        list.append("/m/" + std::to_string(i) + ".mp3");
    }
    return list;
}

struct StepCase {
    const char* name;
    int count;
    int current;
    bool loop;
    // No value means there is nowhere to go. It has to be distinct from 0, which is the index of
    // the first track.
    std::optional<int> previous;
    std::optional<int> next;
};

} // namespace

TEST(PlayListNavigation, PreviousAndNextFollowTheListAndWrapOnlyWithLoop) {
    const StepCase cases[] = {
        {"middle", 3, 1, false, 0, 2},
        {"first, no loop", 3, 0, false, std::nullopt, 1},
        {"last, no loop", 3, 2, false, 1, std::nullopt},
        {"first, loop", 3, 0, true, 2, 1},
        {"last, loop", 3, 2, true, 1, 0},
        {"only track, loop: itself", 1, 0, true, 0, 0},
        {"only track, no loop", 1, 0, false, std::nullopt, std::nullopt},
        {"not in the list", 3, -1, true, std::nullopt, std::nullopt},
        {"beyond the list", 3, 3, true, std::nullopt, std::nullopt},
    };
    // For three tracks with 2 current, the step forward would land on 3: without loop that gives
    // no value, with loop it wraps to 0. The step back gives 1 either way.
    for (const StepCase& c : cases) {
        const PlayList list = listOf(c.count);
        EXPECT_EQ(list.previousOf(c.current, c.loop), c.previous) << c.name;
        EXPECT_EQ(list.nextOf(c.current, c.loop), c.next) << c.name;
    }
}

TEST(PlayListNavigation, MovesStayWithinTheTracksAndFollowTheSelection) {
    PlayList list = listOf(3);
    list.selectForItemMenu(0);
    list.moveSelected(-1); // before the first track: nowhere to go
    list.moveSelected(3);  // after the last: that is the separator's place
    EXPECT_EQ(list.trackPath(0), "/m/0.mp3");
    list.moveSelected(2);
    // The move turned 0, 1, 2 into 1, 2, 0. Position 0 is still the selected one and now holds
    // 1.mp3, so removeSelected takes that track out and leaves 2, 0.
    EXPECT_EQ(list.indexOf("/m/0.mp3"), 2);
    EXPECT_EQ(list.selectedTrackPath(), "/m/1.mp3"); // the selection is a position
    list.removeSelected();
    EXPECT_EQ(list.trackCount(), 2);
    EXPECT_FALSE(list.indexOf("/m/1.mp3"));
    list.selectForItemMenu(5);
    list.removeSelected(); // a selection that has gone removes nothing
    EXPECT_EQ(list.trackCount(), 2);
}

TEST_F(ShellCoreTest, ThePlayListTakesMp3NamesAndWrappedFilesOnce) {
    const std::string plain = plainTracks(1)[0];
    // This file, the plain one and c.mp hold the same bytes, so only the name can make the answers
    // differ: "Mp3" passes in mixed case with an X after it, "mp" is one character short.
    const std::string upper = path("B.Mp3X");
    writeFile(upper, fixtureBytes("l3-m1-44100-js-128-cbr.mp3"));
    const std::string wrapped = wrappedTrack("song", fixtureBytes("l3-m1-44100-js-128-cbr.mp3"));
    const std::string notMp3 = path("c.mp");
    writeFile(notMp3, fixtureBytes("l3-m1-44100-js-128-cbr.mp3"));
    struct Case {
        const char* name;
        std::string path;
        bool accepted;
    } cases[] = {
        {"plain mp3", plain, true},
        {"three characters after the dot, any case", upper, true},
        {"a wrapped file whatever its name", wrapped, true},
        {"another extension", notMp3, false},
        {"a folder", folder, false},
        {"a missing file", path("gone.mp3"), false},
        {"empty", "", false},
        {"longer than the player can hold", "/" + std::string(kPathCapacity, 'x') + ".mp3", false},
    };
    PlayList list;
    for (const Case& c : cases) {
        EXPECT_EQ(list.accepts(c.path), c.accepted) << c.name;
    }
    list.append(plain);
    EXPECT_FALSE(list.accepts(plain)) << "already listed";
}

TEST_F(ShellCoreTest, TheItemMenuEnablesWhatTheTrackAndItsPlaceAllow) {
    const std::vector<std::string> plain = plainTracks(2);
    const std::string wrapped = wrappedTrack("song", fixtureBytes("l3-m1-44100-js-128-cbr.mp3"));
    PlayList list;
    // The wrapped file sits between the plain ones, so the middle place tests extraction while
    // both ends test the limits on moving.
    for (const std::string& p : {plain[0], wrapped, plain[1]}) {
        list.append(p);
    }
    using P = PlayList;
    PlayList::ItemEnabling first = list.selectForItemMenu(0);
    EXPECT_FALSE(first[P::kMoveUpPosition] || first[P::kMoveToTopPosition]);
    EXPECT_TRUE(first[P::kMoveDownPosition] && first[P::kMoveToBottomPosition]);
    EXPECT_TRUE(first[P::kPlayThisItemPosition] && first[P::kRemovePosition]);
    EXPECT_FALSE(first[P::kSavePosition]) << "a plain file has nothing to extract";

    const PlayList::ItemEnabling middle = list.selectForItemMenu(1);
    EXPECT_TRUE(middle[P::kSavePosition]);

    // The file goes after it was listed, which shows that the enabling is worked out when the menu
    // is asked for. The track keeps position 2, so it can still move up or be removed, but not be
    // played or saved.
    std::filesystem::remove(plain[1]);
    const PlayList::ItemEnabling gone = list.selectForItemMenu(2);
    EXPECT_FALSE(gone[P::kPlayThisItemPosition] || gone[P::kSavePosition]);
    EXPECT_FALSE(gone[P::kMoveDownPosition]);
    EXPECT_TRUE(gone[P::kMoveUpPosition] && gone[P::kRemovePosition]);

    PlayList single;
    single.append(plain[0]);
    EXPECT_FALSE(single.selectForItemMenu(0)[P::kRemovePosition]) << "the last track stays";
}
