#include "ui/AboutDialog.h"

#include "ui/skin/WrappedText.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace {

// The dialog's font and size, in dialog units: horizontal units are a quarter of the font's
// average character width, vertical ones an eighth of its height.
constexpr const char* kDialogFontFamily = "Verdana";
constexpr int kDialogFontPoints = 8;
constexpr int kDialogWidthUnits = 139;
constexpr int kDialogHeightUnits = 132;

struct DialogUnits {
    int baseX;
    int baseY;
    int x(int units) const { return units * baseX / 4; }
    int y(int units) const { return units * baseY / 8; }
    QRect rect(int left, int top, int width, int height) const {
        return {x(left), y(top), x(width), y(height)};
    }
};

DialogUnits unitsFor(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average width of the 52 letters, rounded, as dialog templates measure it.
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(letters / 26 + 1) / 2, metrics.height()};
}

// The credit's second line names the packer's site; a reserved example domain stands for it.
constexpr const char* kCredit = "Compiled by Tunpak\nwww.tunpak.example";

} // namespace

QString safeLinkTarget(const QString& link) {
    QString text = link.trimmed();
    if (text.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) {
        text.prepend(QLatin1String("http://"));
    }
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
                           scheme != QLatin1String("mailto"))) {
        return {};
    }
    return url.toString();
}

AboutDialog::AboutDialog(QWidget* owner, const std::string& infoText, const std::string& linkText,
                         std::function<void(const QString&)> openLink)
    : QDialog(owner) {
    setWindowTitle(QStringLiteral("About"));
    // Caption, close box and a fixed frame; no help or size buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    QFont font(QString::fromLatin1(kDialogFontFamily));
    font.setPointSize(kDialogFontPoints);
    setFont(font);
    const DialogUnits du = unitsFor(font);
    setFixedSize(du.x(kDialogWidthUnits), du.y(kDialogHeightUnits));

    // Created in the template's order, which is also the tab order: OK gets the focus.
    ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(du.rect(7, 111, 50, 14));
    ok->setDefault(true);
    auto* infoCaption = new QLabel(QStringLiteral("Information:"), this);
    infoCaption->setGeometry(du.rect(7, 7, 42, 8));
    info = new QLabel(QString::fromStdString(decodeWrappedText(infoText)), this);
    info->setGeometry(du.rect(7, 17, 125, 43));
    info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    info->setWordWrap(true);
    info->setTextFormat(Qt::PlainText);
    auto* linkCaption = new QLabel(QStringLiteral("Link to website:"), this);
    linkCaption->setGeometry(du.rect(7, 63, 52, 8));
    const QString linkShown = QString::fromStdString(decodeWrappedText(linkText));
    QString shownOnButton = linkShown;
    link = new QPushButton(shownOnButton.replace(QLatin1Char('&'), QLatin1String("&&")), this);
    link->setGeometry(du.rect(7, 74, 125, 14));
    link->setAutoDefault(false);
    auto* credit = new QLabel(QString::fromLatin1(kCredit), this);
    credit->setGeometry(du.rect(62, 108, 70, 17));
    credit->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    if (!openLink) {
        openLink = [](const QString& target) { QDesktopServices::openUrl(QUrl(target)); };
    }
    connect(ok, &QPushButton::clicked, this, [this] { done(0); });
    connect(link, &QPushButton::clicked, this, [linkShown, openLink] {
        const QString target = safeLinkTarget(linkShown);
        if (!target.isEmpty()) {
            openLink(target);
        }
    });
}
