#include "AppTestSupport.h"

#include "source/WrappedFileWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

QApplication& testApplication() {
    static int argc = 1;
    static char name[] = "tunpak_app_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *application;
}

TempFolder::TempFolder() {
    char pattern[] = "/tmp/tunpak-app-XXXXXX";
    if (mkdtemp(pattern) != nullptr) {
        root = pattern;
    }
}

TempFolder::~TempFolder() {
    if (!root.empty()) {
        const std::string command = "rm -rf '" + root + "'";
        [[maybe_unused]] const int ignored = std::system(command.c_str());
    }
}

std::vector<unsigned char> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::string fixture(const char* name) {
    return std::string(TUNPAK_FIXTURES_DIR) + "/" + name;
}

std::string playableFixture() {
    return fixture("l3-m1-44100-js-128-cbr.mp3");
}

std::string otherFixture() {
    return fixture("l3-m1-48000-js-128-cbr.mp3");
}

std::string copyFile(const std::string& source, const std::string& destination) {
    writeBytes(destination, readBytes(source));
    return destination;
}

std::string writeWrapped(const std::string& destination, const std::vector<unsigned char>& mp3,
                         const std::string& info, const std::string& link) {
    WrappedFileContents contents;
    contents.player = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0};
    contents.mp3 = mp3;
    contents.scrollText = "Scroll";
    contents.infoText = info;
    contents.linkText = link;
    std::string error;
    EXPECT_TRUE(writeWrappedFile(contents, destination.c_str(), error)) << error;
    return destination;
}
