#pragma once

#include "ui/UserDialogs.h"

// The dialogs as the user sees them: QFileDialog, QMessageBox and the About dialog.
class QtUserDialogs : public UserDialogs {
  public:
    std::vector<std::string> askOpenFiles(QWidget* owner) override;
    std::optional<std::string> askSaveFile(QWidget* owner) override;
    void showError(const char* text, const char* caption) override;
    void showWarning(const char* text, const char* caption) override;
    void showMessage(const char* text, const char* caption) override;
    void runAbout(QWidget* owner, const std::string& infoText,
                  const std::string& linkText) override;
};
