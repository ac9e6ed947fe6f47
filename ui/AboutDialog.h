#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QPushButton;

// The About dialog: the information text and the link of the last wrapped player file, a fixed
// credit and OK. Only OK (or Enter) ends it; Escape and the close box leave it open.
class AboutDialog : public QDialog {
  public:
    // Control ids of the dialog layout.
    static constexpr int kOkId = 1;
    static constexpr int kLinkId = 1000;
    static constexpr int kInfoId = 1001;

    // `openLink` receives the link when its button is pressed (the desktop's URL handler by
    // default).
    AboutDialog(QWidget* owner, const std::string& infoText, const std::string& linkText,
                std::function<void(const QString&)> openLink = {});

    QPushButton* okButton() const { return ok; }
    QPushButton* linkButton() const { return link; }
    QLabel* infoLabel() const { return info; }

    // Escape and the close box end in here; the dialog stays open.
    void reject() override {}

  private:
    QPushButton* ok = nullptr;
    QPushButton* link = nullptr;
    QLabel* info = nullptr;
};

// What the link button may hand to the desktop: web and mail links only ("www." names are taken
// as web addresses); none for anything else, so that a file's text cannot make the desktop open
// or run a local program.
QString safeLinkTarget(const QString& link);
