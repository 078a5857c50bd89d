// The folder browser: asks the user for the destination folder of an export.
#pragma once

#include <optional>
#include <string>

#include <QDialog>

class QDialogButtonBox;
class QFileSystemModel;
class QLabel;
class QTreeView;

class IFolderBrowser {
 public:
  virtual ~IFolderBrowser() = default;
  // Shows `prompt` above a tree of folders, modal for the whole application.
  // The chosen folder's path (bytes as the file system has them), or nullopt
  // when the user cancels or the browser cannot be shown.
  virtual std::optional<std::string> BrowseForFolder(const std::string& prompt) = 0;
};

// The dialog of the program: the prompt, a tree of folders from "/" (shown
// expanded, nothing preselected, folders only), OK (the default button) and
// Cancel; no path field and no command for making a folder. Typing a folder's
// name selects the matching visible folder, the arrows move and expand,
// Enter accepts and Escape cancels. OK accepts only a folder that exists.
class TFolderBrowserDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TFolderBrowserDialog(QWidget* owner = nullptr);

  void SetPrompt(const QString& prompt);
  // The selected folder's path; empty when none is selected.
  QString SelectedFolder() const;

  QTreeView* tree() const { return tree_; }
  QLabel* promptLabel() const { return prompt_; }
  QDialogButtonBox* buttons() const { return buttons_; }

  void accept() override;

 private:
  void UpdateOkButton();

  QLabel* prompt_;
  QFileSystemModel* model_;
  QTreeView* tree_;
  QDialogButtonBox* buttons_;
};

// IFolderBrowser through a TFolderBrowserDialog owned by `owner`.
class TDialogFolderBrowser : public IFolderBrowser {
 public:
  explicit TDialogFolderBrowser(QWidget* owner) : owner_(owner) {}
  std::optional<std::string> BrowseForFolder(const std::string& prompt) override;

 private:
  QWidget* owner_;
};
