/*
 * Runs the save command on wrapped tracks and compares the file it writes with the bytes that were
 * wrapped. addWrapped builds such a file, lists it and selects it, and the command acts on that
 * selection. The destination comes from dialogs.saveAs and messages end up in dialogs.boxes, so
 * saveAs has to be set before the command is sent and the boxes read after it.
 */
#include "AppTestSupport.h"

#include "ui/core/CommandId.h"

#include <random>

namespace {

class ExtractionTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        makeWindow();
    }
    // A wrapped file whose region is `size` seeded bytes, added to the list and selected; the
    // boxes shown so far are forgotten.
    std::vector<unsigned char> addWrapped(std::size_t size) {
        // Seeding with the size gives the same bytes on every run, so a failing size can be
        // repeated.
        std::mt19937 random(static_cast<unsigned>(size));
        std::vector<unsigned char> region(size);
        for (unsigned char& byte : region) {
            byte = static_cast<unsigned char>(random());
        }
        const std::string path = writeWrapped(folder.path("wrapped"), region);
        // Seeded bytes do not play: the file is reported and stays listed, marked, for saving.
        shell().addToPlayList(path);
        EXPECT_EQ(playList().trackPath(playList().trackCount() - 1), path);
        dialogs.boxes.clear();
        playList().selectForItemMenu(playList().trackCount() - 1);
        return region;
    }
};

} // namespace

TEST_F(ExtractionTest, WritesTheRegionByteForByte) {
    for (std::size_t size : {std::size_t{2500}, std::size_t{1024}, std::size_t{1}, std::size_t{0},
                             std::size_t{70000}}) {
        // Each round reuses the path "wrapped", which a list refuses as a duplicate, so each round
        // needs a new window with an empty list.
        makeWindow();
        const std::vector<unsigned char> region = addWrapped(size);
        const std::string out = folder.path("out" + std::to_string(size) + ".mp3");
        // An existing longer file is replaced entirely.
        writeBytes(out, std::vector<unsigned char>(size + 5000, 0xAA));
        dialogs.saveAs = out;
        EXPECT_EQ(window->shell().onCommand(command::kSaveOriginalMp3), 0);
        EXPECT_EQ(readBytes(out), region) << size;
        EXPECT_TRUE(dialogs.boxes.empty()) << size;
    }
}

TEST_F(ExtractionTest, APlainFileAsksNothing) {
    ASSERT_TRUE(shell().addToPlayList(plainTracks(1)[0]));
    playList().selectForItemMenu(0);
    // A destination is ready, so a command that wrongly went ahead would leave a file behind.
    dialogs.saveAs = folder.path("never.mp3");
    window->shell().onCommand(command::kSaveOriginalMp3);
    EXPECT_EQ(dialogs.saveDialogs, 0);
    EXPECT_TRUE(readBytes(folder.path("never.mp3")).empty());
}

TEST_F(ExtractionTest, CancellingWritesNothing) {
    addWrapped(2500);
    // With no path held the dialog counts as cancelled; the count of 1 below shows that it was
    // reached.
    dialogs.saveAs.reset();
    window->shell().onCommand(command::kSaveOriginalMp3);
    EXPECT_EQ(dialogs.saveDialogs, 1);
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(ExtractionTest, FailuresAreReportedInWarningBoxes) {
    addWrapped(2500);
    const std::string unreachable = folder.path("no/such/folder/out.mp3");
    dialogs.saveAs = unreachable;
    window->shell().onCommand(command::kSaveOriginalMp3);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "Could not create file: " + unreachable);
    EXPECT_EQ(dialogs.boxes[0].caption, "Error!");
    EXPECT_EQ(dialogs.boxes[0].kind, "warning");

    // Opening this device succeeds, unlike the path above, so the failure comes from the write and
    // brings a different message. The first box is still held, hence index 1.
    dialogs.saveAs = "/dev/full"; // every write fails
    window->shell().onCommand(command::kSaveOriginalMp3);
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[1].text, "Write mp3 file error! Extract stoped!");
    EXPECT_EQ(dialogs.boxes[1].caption, "Error!");
    EXPECT_EQ(dialogs.boxes[1].kind, "warning");
}

TEST_F(ExtractionTest, ASourceDeletedAfterTheMenuOpenedIsIgnored) {
    addWrapped(2500);
    // The selection was made while the file existed, so the command has to look at the file again
    // before it asks for a destination.
    ASSERT_EQ(std::remove(folder.path("wrapped").c_str()), 0);
    dialogs.saveAs = folder.path("out.mp3");
    window->shell().onCommand(command::kSaveOriginalMp3);
    EXPECT_EQ(dialogs.saveDialogs, 0);
    EXPECT_TRUE(dialogs.boxes.empty());
}
