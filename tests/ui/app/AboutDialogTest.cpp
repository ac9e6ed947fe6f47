/*
 * Tests for AboutDialog, run against real widgets by sending key events and clicking buttons. Each
 * dialog gets the fixture's recorder as its link callback, so a click on the link button ends up
 * as an entry in a vector instead of starting a browser. The cases cover which actions end the
 * dialog, which link texts are opened, and how the geometry follows from the font.
 */
#include "AppTestSupport.h"

#include "ui/AboutDialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

class AboutDialogTest : public ::testing::Test {
  protected:
    void SetUp() override { testApplication(); }

    void press(QWidget* target, int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &up);
    }

    std::vector<QString> opened;
    // Captures the fixture, which outlives the dialogs because they are locals of the test bodies.
    std::function<void(const QString&)> recorder = [this](const QString& link) {
        opened.push_back(link);
    };
};

} // namespace

TEST_F(AboutDialogTest, EscapeAndTheCloseBoxLeaveItOpen) {
    AboutDialog dialog(nullptr, "info", "http://tunpak.example/", recorder);
    dialog.show();
    // With no focus widget the key goes straight to the dialog; otherwise it starts at the focused
    // child, as real typing would.
    press(dialog.focusWidget() ? dialog.focusWidget() : &dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.close()); // the close box
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(AboutDialogTest, OkAndEnterEndIt) {
    {
        AboutDialog dialog(nullptr, "", "", recorder);
        dialog.show();
        dialog.okButton()->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), 0);
    }
    {
        AboutDialog dialog(nullptr, "", "", recorder);
        dialog.show();
        QCoreApplication::processEvents();
        press(&dialog, Qt::Key_Return);
        EXPECT_FALSE(dialog.isVisible());
    }
    {
        // Modal, as the About command runs it: Enter ends the dialog's own loop.
        AboutDialog dialog(nullptr, "", "", recorder);
        // Queued before exec() blocks, so the key press arrives once the modal loop is running. If
        // Enter did not end that loop, the test would hang here.
        QTimer::singleShot(0, &dialog, [&] { press(&dialog, Qt::Key_Enter); });
        dialog.exec();
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST_F(AboutDialogTest, ShowsTheTextsAndOpensOnlyWebLinks) {
    // The CR LF pair must come out as a single newline, and the bytes c3 a9 must be read as UTF-8.
    AboutDialog dialog(nullptr, "Line one\r\nCaf\xc3\xa9", "https://tunpak.example/a?b=1",
                       recorder);
    EXPECT_EQ(dialog.infoLabel()->text(), QString::fromUtf8("Line one\nCaf\xc3\xa9"));
    EXPECT_EQ(dialog.linkButton()->text(), QStringLiteral("https://tunpak.example/a?b=1"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About"));
    dialog.linkButton()->click();
    // Asserts rather than expects, since opened[0] below is out of range when nothing was
    // recorded.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QStringLiteral("https://tunpak.example/a?b=1"));

    struct Case {
        const char* link;
        const char* target; // empty: nothing is opened
    };
    const Case cases[] = {
        {"http://tunpak.example/", "http://tunpak.example/"},
        {"www.tunpak.example", "http://www.tunpak.example"},
        {"mailto:someone@tunpak.example", "mailto:someone@tunpak.example"},
        {"", ""},
        {"file:///usr/bin/xterm", ""},
        {"/usr/bin/xterm", ""},
        {"javascript:alert(1)", ""},
        {"not a link", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(safeLinkTarget(QString::fromUtf8(c.link)), QString::fromUtf8(c.target)) << c.link;
    }
    // Drops the link recorded by the first dialog, so the final check sees only the empty dialog's
    // click.
    opened.clear();
    AboutDialog empty(nullptr, "", "", recorder);
    empty.linkButton()->click();
    EXPECT_TRUE(opened.empty());
}

TEST_F(AboutDialogTest, TheLayoutComesFromDialogUnits) {
    AboutDialog dialog(nullptr, "", "", recorder);
    const QFontMetrics metrics(dialog.font());
    // Average letter width rounded to nearest: a 52-letter total of 390 gives 15, then (15 + 1) /
    // 2 = 8.
    const int baseX = (metrics.horizontalAdvance(
                           QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                           26 +
                       1) /
                      2;
    const int baseY = metrics.height();
    // Multiplication comes before the truncating division: with baseX 7 and baseY 13 the size is
    // 243 by 214.
    EXPECT_EQ(dialog.size(), QSize(139 * baseX / 4, 132 * baseY / 8));
    EXPECT_EQ(dialog.okButton()->geometry(),
              QRect(7 * baseX / 4, 111 * baseY / 8, 50 * baseX / 4, 14 * baseY / 8));
    EXPECT_EQ(dialog.linkButton()->geometry(),
              QRect(7 * baseX / 4, 74 * baseY / 8, 125 * baseX / 4, 14 * baseY / 8));
    EXPECT_EQ(dialog.font().family(), QStringLiteral("Verdana"));
    EXPECT_EQ(dialog.font().pointSize(), 8);
}
