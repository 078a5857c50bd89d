/*
 * Lets the user pick a folder from a tree that reads the disk only as far as it is opened, and
 * hands the choice back as a byte path. The view asks the model for rows, and a folder's first
 * expansion runs fetchMore, which reads, filters and sorts its subfolders into nodes. Model
 * indexes carry raw node pointers, so a node must stay at its address while the model lives.
 * Selecting a row switches OK on, and accepting checks the disk once more before the dialog
 * closes.
 */
#include "app/window/FolderBrowser.h"

#include "app/window/Application.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/window/QtText.h"
#include "db/os/Posix.h"

namespace {

// stat follows links, so a link to a folder counts as one, while a dangling link or a missing path
// gives false.
bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Avoids a doubled slash: "/" and "usr" give "/usr", "/home" and "ann" give "/home/ann". Find
// compares paths as text, so nodes and lookups must both be joined here.
std::string ChildPath(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

QString Shown(const std::string& bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

// The owning pointers keep each node in place when a vector of them is moved or sorted, which the
// pointers inside model indexes and `parent` rely on.
struct TFolderTreeModel::Node {
  std::string path;
  QString shown;
  Node* parent = nullptr;
  // Must equal the node's position in its parent's list, or in roots_ for a root, because IndexOf
  // builds the index from it.
  int row = 0;
  bool listed = false;
  std::vector<std::unique_ptr<Node>> children;
};

TFolderRoots UserFolderRoots() {
  TFolderRoots roots;
  roots.home = posix::HomeFolder();
  while (roots.home.size() > 1 && roots.home.back() == '/') roots.home.pop_back();
  // An unknown home is empty, fails the stat and ends up cleared too. A home of "/" is dropped so
  // that the same tree is not offered twice.
  if (roots.home == roots.top || !IsFolder(roots.home)) roots.home.clear();
  return roots;
}

TFolderTreeModel::TFolderTreeModel(const TFolderRoots& roots, QObject* parent) : QAbstractItemModel(parent) {
  for (const std::string* path : {&roots.home, &roots.top}) {
    if (path->empty()) continue;
    auto node = std::make_unique<Node>();
    node->path = *path;
    node->shown = Shown(*path);
    node->row = static_cast<int>(roots_.size());
    // Compares addresses, not texts, to tell which of the two roots this is. Without a home
    // homeRow_ stays -1.
    if (path == &roots.home) homeRow_ = node->row;
    roots_.push_back(std::move(node));
  }
}

TFolderTreeModel::~TFolderTreeModel() = default;

// Null stands for the invalid index, which the callers take as the invisible parent of the roots.
TFolderTreeModel::Node* TFolderTreeModel::NodeOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

QModelIndex TFolderTreeModel::IndexOf(const Node* node) const {
  return node ? createIndex(node->row, 0, const_cast<Node*>(node)) : QModelIndex();
}

QModelIndex TFolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  const Node* folder = NodeOf(parent);
  const auto& rows = folder ? folder->children : roots_;
  if (row >= static_cast<int>(rows.size())) return {};
  return IndexOf(rows[static_cast<std::size_t>(row)].get());
}

QModelIndex TFolderTreeModel::parent(const QModelIndex& child) const {
  const Node* node = NodeOf(child);
  return node ? IndexOf(node->parent) : QModelIndex();
}

int TFolderTreeModel::rowCount(const QModelIndex& parent) const {
  // By Qt's convention only column 0 has children.
  if (parent.column() > 0) return 0;
  const Node* folder = NodeOf(parent);
  return static_cast<int>(folder ? folder->children.size() : roots_.size());
}

int TFolderTreeModel::columnCount(const QModelIndex& /*parent*/) const { return 1; }

QVariant TFolderTreeModel::data(const QModelIndex& index, int role) const {
  const Node* node = NodeOf(index);
  if (!node) return {};
  switch (role) {
    case Qt::DisplayRole:
      return node->shown;
    case Qt::ToolTipRole:
      return Shown(node->path);
    case Qt::DecorationRole:
      if (!node->parent && node->row == homeRow_) return QApplication::style()->standardIcon(QStyle::SP_DirHomeIcon);
      if (!node->parent) return QFileIconProvider().icon(QFileIconProvider::Drive);
      return QFileIconProvider().icon(QFileIconProvider::Folder);
    default:
      return {};
  }
}

Qt::ItemFlags TFolderTreeModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool TFolderTreeModel::hasChildren(const QModelIndex& parent) const {
  const Node* folder = NodeOf(parent);
  if (!folder) return !roots_.empty();
  // An unlisted folder has a rowCount of 0, so claiming children is what gives it an expander and
  // lets the user trigger the listing.
  return !folder->listed || !folder->children.empty();  // unknown until listed
}

bool TFolderTreeModel::canFetchMore(const QModelIndex& parent) const {
  // The invisible parent never has more to fetch, since the constructor fills the roots.
  const Node* folder = NodeOf(parent);
  return folder && !folder->listed;
}

void TFolderTreeModel::fetchMore(const QModelIndex& parent) {
  Node* folder = NodeOf(parent);
  if (!folder || folder->listed) return;
  // Set before reading and never cleared, so each folder is read once, even when reading fails or
  // finds nothing.
  folder->listed = true;

  std::vector<std::unique_ptr<Node>> found;
  std::vector<posix::FolderEntry> entries;
  posix::ListFolder(folder->path, entries);  // a folder that cannot be read has no subfolders
  for (const posix::FolderEntry& entry : entries) {
    const std::string& name = entry.name;
    if (name.empty() || name[0] == '.') continue;  // hidden folders
    const std::string path = ChildPath(folder->path, name);
    // The entry type spares a stat for plain folders. Only links, and entries whose type the file
    // system does not report, are looked up.
    if (entry.type != DT_DIR && !((entry.type == DT_LNK || entry.type == DT_UNKNOWN) && IsFolder(path))) {
      continue;
    }
    auto node = std::make_unique<Node>();
    node->path = path;
    node->shown = Shown(name);
    node->parent = folder;
    found.push_back(std::move(node));
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    const int byShown = a->shown.compare(b->shown, Qt::CaseInsensitive);
    // Names that differ only in case compare equal above, so the bytes decide: "Docs" comes before
    // "docs".
    return byShown != 0 ? byShown < 0 : a->path < b->path;
  });
  // Leaves early because an insertion of no rows would give beginInsertRows a last row of -1,
  // before the first.
  if (found.empty()) {
    emit dataChanged(parent, parent);  // no expander any more
    return;
  }
  // The children may change only between the begin and end calls, which keep the view's own
  // indexes in step. Rows are numbered after sorting.
  beginInsertRows(parent, 0, static_cast<int>(found.size()) - 1);
  for (std::size_t i = 0; i < found.size(); ++i) found[i]->row = static_cast<int>(i);
  folder->children = std::move(found);
  endInsertRows();
}

std::string TFolderTreeModel::Path(const QModelIndex& index) const {
  const Node* node = NodeOf(index);
  return node ? node->path : std::string();
}

QModelIndex TFolderTreeModel::HomeIndex() const { return homeRow_ < 0 ? QModelIndex() : index(homeRow_, 0); }

// The top is added last, so it is row 1 after a home folder and row 0 without one.
QModelIndex TFolderTreeModel::TopIndex() const { return index(static_cast<int>(roots_.size()) - 1, 0); }

// Walks down one name at a time. From "/" to "/usr/lib", `from` starts at 1, "usr" matches "/usr",
// then "lib" matches "/usr/lib". An unmatched name, such as a hidden folder, makes `at` invalid
// and ends the loop.
QModelIndex TFolderTreeModel::Find(const QModelIndex& root, const std::string& path) {
  QModelIndex at = root;
  const std::string base = Path(root);
  if (path.compare(0, base.size(), base) != 0) return {};
  std::size_t from = base.size();
  while (at.isValid() && from < path.size()) {
    while (from < path.size() && path[from] == '/') ++from;
    if (from == path.size()) break;
    const std::size_t end = std::min(path.find('/', from), path.size());
    const std::string wanted = ChildPath(Path(at), path.substr(from, end - from));
    // Rows exist only after listing, so this must precede the search; it does nothing for a folder
    // already listed.
    fetchMore(at);
    QModelIndex next;
    for (int row = 0; row < rowCount(at) && !next.isValid(); ++row) {
      if (Path(index(row, 0, at)) == wanted) next = index(row, 0, at);
    }
    at = next;
    from = end;
  }
  return at;
}

TFolderBrowserDialog::TFolderBrowserDialog(QWidget* owner, const TFolderRoots& roots)
    : QDialog(owner),
      prompt_(new QLabel(this)),
      model_(new TFolderTreeModel(roots, this)),
      tree_(new QTreeView(this)),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
  setObjectName(QStringLiteral("FolderBrowser"));
  setWindowFlags(kDialogFrame);
  setWindowTitle(QStringLiteral("Browse for Folder"));
  setWindowModality(Qt::ApplicationModal);
  setSizeGripEnabled(true);
  resize(320, 360);

  prompt_->setTextFormat(Qt::PlainText);
  prompt_->setWordWrap(true);
  prompt_->setBuddy(tree_);

  tree_->setObjectName(QStringLiteral("FolderTree"));
  tree_->setModel(model_);
  tree_->setHeaderHidden(true);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setUniformRowHeights(true);
  tree_->setAccessibleName(QStringLiteral("Folders"));
  tree_->setAccessibleDescription(
      QStringLiteral("Your home folder, then every folder from the top of the file system. Type a folder's name "
                     "to go to it; the arrow keys move, open and close folders."));
  // The whole of "/" is listed before the first paint, so the scroll bar
  // agrees with the list from the start.
  const QModelIndex top = model_->TopIndex();
  model_->fetchMore(top);
  tree_->expand(top);
  tree_->setCurrentIndex(QModelIndex());
  tree_->clearSelection();

  QPushButton* ok = buttons_->button(QDialogButtonBox::Ok);
  QPushButton* cancel = buttons_->button(QDialogButtonBox::Cancel);
  ok->setDefault(true);
  ok->setAccessibleName(QStringLiteral("OK"));
  ok->setAccessibleDescription(QStringLiteral("Use the selected folder"));
  cancel->setAccessibleName(QStringLiteral("Cancel"));
  cancel->setAccessibleDescription(QStringLiteral("Close without choosing a folder"));
  connect(buttons_, &QDialogButtonBox::accepted, this, &TFolderBrowserDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &TFolderBrowserDialog::reject);
  // The selection model belongs to the model set above, so this connection has to come after
  // setModel.
  connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TFolderBrowserDialog::UpdateOkButton);
  // No selection change has been signalled yet, so OK is switched off here by hand.
  UpdateOkButton();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt_);
  layout->addWidget(tree_, 1);
  layout->addWidget(buttons_);
  tree_->setFocus();
}

void TFolderBrowserDialog::SetPrompt(const QString& prompt) {
  prompt_->setText(prompt);
  setAccessibleDescription(prompt);
}

std::string TFolderBrowserDialog::SelectedFolder() const {
  const QModelIndexList selected = tree_->selectionModel()->selectedRows();
  if (selected.isEmpty()) return {};
  return model_->Path(selected.front());
}

void TFolderBrowserDialog::accept() {
  const std::string folder = SelectedFolder();
  // The tree may be older than the disk: a folder deleted since it was listed leaves the dialog
  // open instead of being returned.
  if (folder.empty() || !IsFolder(folder)) return;  // only an existing folder is accepted
  QDialog::accept();
}

void TFolderBrowserDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  tree_->scrollToTop();
}

// Looks only at the selection; whether the folder still exists is left to accept.
void TFolderBrowserDialog::UpdateOkButton() {
  buttons_->button(QDialogButtonBox::Ok)->setEnabled(!SelectedFolder().empty());
}

// Blocks in exec until the dialog closes. The path is read while the dialog still lives, and
// cancelling gives nullopt.
std::optional<std::string> TDialogFolderBrowser::BrowseForFolder(const std::string& prompt) {
  TFolderBrowserDialog dialog(owner_);
  dialog.SetPrompt(DisplayTextToQString(prompt));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  std::string path = dialog.SelectedFolder();
  if (path.empty()) return std::nullopt;
  return path;
}
