// The folder browser: asks the user for the destination folder of an export.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QDialog>

#include "app/export/Ports.h"

class QDialogButtonBox;
class QLabel;
class QTreeView;

// Where the tree starts: like the desktop at the top of the file-system
// namespace, the user's home folder comes first, then the whole file system.
struct TFolderRoots {
  std::string home;  // empty: no home entry (no home folder, or it is "/")
  std::string top = "/";
};

// $HOME (else the password database's home folder) and "/".
TFolderRoots UserFolderRoots();

// The folders of the browser as a tree model of one column. The top-level
// rows are the roots, shown by their paths: the home folder, then the top.
// Below them each folder's subfolders, listed when it is first expanded
// (fetchMore): every entry that is a folder or a link to one, except "." and
// "..", and hidden ones (names beginning with "."); sorted by their shown
// names without regard to case, then by their bytes. Names stay bytes as
// the file system has them: a name that is not valid UTF-8 is shown with
// U+FFFD for each byte that does not decode, and its folder is still chosen
// by its bytes:
//   bytes "Caf\xE9"       shown "Caf\uFFFD"   Path() ".../Caf\xE9"
//   bytes "B\xC3\xBC" "cher" shown "Bücher"
// A folder that cannot be read has no subfolders.
class TFolderTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  explicit TFolderTreeModel(const TFolderRoots& roots, QObject* parent = nullptr);
  ~TFolderTreeModel() override;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

  // The folder's full path, bytes as the file system has them; empty for an
  // invalid index.
  std::string Path(const QModelIndex& index) const;
  // The row of the home folder (invalid where there is none) and of the top.
  QModelIndex HomeIndex() const;
  QModelIndex TopIndex() const;
  // The row of `path` (bytes) below `root`, listing every folder on the way;
  // invalid when some part of it is not listed there.
  QModelIndex Find(const QModelIndex& root, const std::string& path);

 private:
  struct Node;
  Node* NodeOf(const QModelIndex& index) const;
  QModelIndex IndexOf(const Node* node) const;

  std::vector<std::unique_ptr<Node>> roots_;
  int homeRow_ = -1;
};

// The dialog of the program: the prompt, the tree of folders (the home
// folder collapsed, then "/" expanded; nothing preselected), OK (the default
// button) and Cancel; no path field and no command for making a folder.
// Typing a folder's name selects the next visible folder whose shown name
// begins with it, across both top-level entries; the arrows move, expand and
// collapse; Enter accepts and Escape cancels. OK accepts only a folder that
// still exists. The vertical scroll bar starts at the top, as the list does.
class TFolderBrowserDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TFolderBrowserDialog(QWidget* owner = nullptr, const TFolderRoots& roots = UserFolderRoots());

  void SetPrompt(const QString& prompt);
  // The selected folder's path, bytes as the file system has them; empty
  // when none is selected.
  std::string SelectedFolder() const;

  QTreeView* tree() const { return tree_; }
  TFolderTreeModel* model() const { return model_; }
  QLabel* promptLabel() const { return prompt_; }
  QDialogButtonBox* buttons() const { return buttons_; }

  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void UpdateOkButton();

  QLabel* prompt_;
  TFolderTreeModel* model_;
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
