/*
 * Lets the user pick an existing folder from a tree and returns its path as file system bytes. The
 * tree's selection is the only state: it enables OK, is checked again on acceptance and is read
 * once more by BrowseForFolder() after the dialog closes. Cancelling gives nullopt.
 */
#include "app/FolderBrowser.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/Windows1252.h"

TFolderBrowserDialog::TFolderBrowserDialog(QWidget* owner)
    : QDialog(owner),
      prompt_(new QLabel(this)),
      model_(new QFileSystemModel(this)),
      tree_(new QTreeView(this)),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
  setObjectName(QStringLiteral("FolderBrowser"));
  setWindowTitle(QStringLiteral("Browse for Folder"));
  setWindowModality(Qt::ApplicationModal);
  setSizeGripEnabled(true);
  resize(320, 360);

  prompt_->setTextFormat(Qt::PlainText);
  prompt_->setWordWrap(true);

  // Without QDir::Hidden, hidden folders are not listed.
  model_->setFilter(QDir::Dirs | QDir::NoDotAndDotDot);
  model_->setReadOnly(true);
  model_->setRootPath(QStringLiteral("/"));

  tree_->setModel(model_);
  tree_->setHeaderHidden(true);
  for (int column = 1; column < model_->columnCount(); ++column) tree_->hideColumn(column);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setUniformRowHeights(true);
  // No root index is set on the view, so "/" is itself a row that can be chosen; expanding it
  // shows its folders at once.
  tree_->expand(model_->index(QStringLiteral("/")));
  tree_->setCurrentIndex(QModelIndex());
  tree_->clearSelection();

  buttons_->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons_, &QDialogButtonBox::accepted, this, &TFolderBrowserDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &TFolderBrowserDialog::reject);
  // Must follow setModel(), which gives the view a new selection model; a connection to the
  // earlier one would miss the user's choices.
  connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TFolderBrowserDialog::UpdateOkButton);
  // No selection signal has come yet, so this call is what starts OK disabled.
  UpdateOkButton();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt_);
  layout->addWidget(tree_, 1);
  layout->addWidget(buttons_);
  tree_->setFocus();
}

void TFolderBrowserDialog::SetPrompt(const QString& prompt) { prompt_->setText(prompt); }

QString TFolderBrowserDialog::SelectedFolder() const {
  const QModelIndexList selected = tree_->selectionModel()->selectedRows();
  if (selected.isEmpty()) return {};
  return model_->filePath(selected.front());
}

void TFolderBrowserDialog::accept() {
  const QString folder = SelectedFolder();
  // The folder may have vanished since it was selected; returning here leaves the dialog open for
  // another choice.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;  // only an existing folder is accepted
  QDialog::accept();
}

void TFolderBrowserDialog::UpdateOkButton() {
  buttons_->button(QDialogButtonBox::Ok)->setEnabled(!SelectedFolder().isEmpty());
}

std::optional<std::string> TDialogFolderBrowser::BrowseForFolder(const std::string& prompt) {
  TFolderBrowserDialog dialog(owner_);
  dialog.SetPrompt(DisplayTextToQString(prompt));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QByteArray path = QFile::encodeName(dialog.SelectedFolder());
  // An empty path must not get through: DestinationFolder() would turn it into "/".
  if (path.isEmpty()) return std::nullopt;
  return std::string(path.constData(), static_cast<std::size_t>(path.size()));
}
