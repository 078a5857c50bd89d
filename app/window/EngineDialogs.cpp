/*
 * Answers the engine's questions for a table password or an alias login with modal dialogs. A
 * prompt builds its dialog on the stack, runs it, and takes the password whichever way the dialog
 * was closed, so the field is emptied before the dialog is destroyed. Names are decoded by
 * EngineTextToQString on the way in, and typed text becomes bytes through QStringToEngineText on
 * the way out. InstallEngineDialogs registers one prompt of each kind with the default session.
 */
#include "app/window/EngineDialogs.h"

#include <string.h>  // explicit_bzero

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>

#include "app/window/Application.h"
#include "app/window/QtText.h"
#include "db/text/Windows1252.h"

namespace {

const char* const kRejectedText = "The password was not accepted. Try again.";

// Table and alias names reach these labels; with Qt's automatic format a name such as "<b>x</b>"
// would be rendered as markup instead of shown literally.
QLabel* PlainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QLineEdit* PasswordField(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setEchoMode(QLineEdit::Password);
  return edit;
}

// OK (the default button) and Cancel, wired to accept and reject.
QDialogButtonBox* OkCancel(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  ok = buttons->button(QDialogButtonBox::Ok);
  cancel = buttons->button(QDialogButtonBox::Cancel);
  ok->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

// The field's text for the engine; the field is emptied and the copies this
// takes are overwritten.
std::string TakeSecret(QLineEdit* edit) {
  QString text = edit->text();
  edit->setText(QString());  // `text` now holds the only reference to the field's buffer
  std::string bytes = QStringToEngineText(text);
  // Has to follow the emptying of the field: while the field still shared the buffer, WipeString
  // would only let go of it and the characters would stay.
  WipeString(text);
  return bytes;
}

}  // namespace

void WipeString(QString& text) {
  QString::DataPointer& data = text.data_ptr();
  // Also true for a string without an allocated block, such as a null one, so the code below works
  // only on a writable buffer that this string alone holds.
  if (data.needsDetach()) {
    text.clear();
    return;
  }
  // The text may start some way into its allocation, so the wipe steps back to the start, from
  // where the capacity is counted: with 3 free units in front and a capacity of 16, it begins 3
  // units earlier and covers 32 bytes.
  char16_t* const begin = data.data() - data.freeSpaceAtBegin();
  explicit_bzero(begin, static_cast<std::size_t>(data.constAllocatedCapacity()) * sizeof(char16_t));
  text.resize(0);
}

QString EngineTextToQString(const std::string& bytes) {
  // Stateless makes a sequence cut off at the end count as an error instead of being held for a
  // next call: "Caf" plus byte E9 fails here and is shown through Windows-1252 as "Café".
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (!utf8.hasError()) return text;
  return Windows1252ToQString(bytes);
}

std::string QStringToEngineText(const QString& text) {
  QByteArray utf8 = text.toUtf8();
  std::string bytes = Utf8ToEngineText(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  explicit_bzero(utf8.data(), static_cast<std::size_t>(utf8.size()));
  return bytes;
}

TTablePasswordDialog::TTablePasswordDialog(const std::string& tableName, bool rejected, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("Enter password");
  setWindowFlags(kDialogFrame);
  setModal(true);
  tableLabel_ = PlainLabel("Table: " + EngineTextToQString(tableName), this);
  passwordEdit_ = PasswordField(this);
  rejectedLabel_ = PlainLabel(kRejectedText, this);
  rejectedLabel_->setVisible(rejected);

  auto* form = new QFormLayout;
  form->addRow("&Password:", passwordEdit_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tableLabel_);
  layout->addLayout(form);
  layout->addWidget(rejectedLabel_);
  layout->addWidget(OkCancel(this, okButton_, cancelButton_));
  passwordEdit_->setFocus();
}

std::string TTablePasswordDialog::TakePassword() { return TakeSecret(passwordEdit_); }

TDatabaseLoginDialog::TDatabaseLoginDialog(const std::string& aliasName, const std::string& userName,
                                           bool rejected, QWidget* parent)
    : QDialog(parent), shownUserName_(EngineTextToQString(userName)) {
  setWindowTitle("Database Login");
  setWindowFlags(kDialogFrame);
  setModal(true);
  aliasLabel_ = PlainLabel("Database: " + EngineTextToQString(aliasName), this);
  userNameEdit_ = new QLineEdit(shownUserName_, this);
  passwordEdit_ = PasswordField(this);
  rejectedLabel_ = PlainLabel(kRejectedText, this);
  rejectedLabel_->setVisible(rejected);

  auto* form = new QFormLayout;
  form->addRow("&User Name:", userNameEdit_);
  form->addRow("&Password:", passwordEdit_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(aliasLabel_);
  layout->addLayout(form);
  layout->addWidget(rejectedLabel_);
  layout->addWidget(OkCancel(this, okButton_, cancelButton_));
  passwordEdit_->setFocus();
}

std::string TDatabaseLoginDialog::UserName(const std::string& original) const {
  const QString typed = userNameEdit_->text();
  // Converting an untouched name could change its bytes: a UTF-8 name C3 A9 is shown as "é", which
  // would go back as the single byte E9.
  return typed == shownUserName_ ? original : QStringToEngineText(typed);
}

std::string TDatabaseLoginDialog::TakePassword() { return TakeSecret(passwordEdit_); }

std::optional<std::string> TDialogPasswordPrompt::AskTablePassword(const std::string& tableName, bool rejected) {
  TTablePasswordDialog dialog(tableName, rejected, owner_.data());
  const bool accepted = dialog.exec() == QDialog::Accepted;
  std::string password = dialog.TakePassword();
  // An empty password that was accepted comes back as an empty string, distinct from the nullopt
  // of a cancelled dialog.
  if (accepted) return password;
  explicit_bzero(password.data(), password.size());
  return std::nullopt;
}

std::optional<std::string> TDialogLoginPrompt::AskLogin(const std::string& aliasName, std::string& userName,
                                                        bool rejected) {
  TDatabaseLoginDialog dialog(aliasName, userName, rejected, owner_.data());
  const bool accepted = dialog.exec() == QDialog::Accepted;
  std::string password = dialog.TakePassword();
  if (accepted) {
    // The caller's user name is replaced only on OK; after a cancel it keeps its old value.
    userName = dialog.UserName(userName);
    return password;
  }
  explicit_bzero(password.data(), password.size());
  return std::nullopt;
}

void InstallEngineDialogs(QWidget* owner) {
  // Static because the session is given their addresses, which must stay valid after this function
  // returns.
  static TDialogPasswordPrompt passwordPrompt;
  static TDialogLoginPrompt loginPrompt;
  passwordPrompt.SetOwner(owner);
  loginPrompt.SetOwner(owner);
  TSession::Default().SetPasswordPrompt(&passwordPrompt);
  TSession::Default().SetLoginPrompt(&loginPrompt);
}
