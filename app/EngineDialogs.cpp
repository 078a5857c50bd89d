/*
 * Asks for table passwords and database logins in modal Qt dialogs on behalf of the default
 * session. InstallEngineDialogs() registers two prompts; each builds a fresh dialog per question,
 * runs it, empties its password field and returns the answer, or nullopt on cancel. Names and
 * passwords cross between the engine's bytes and Qt's UTF-16 through EngineTextToQString() and
 * QStringToEngineText(), which are not exact inverses. Several temporary copies of a password are
 * overwritten on the way, so the order of taking, clearing and converting matters.
 */
#include "app/EngineDialogs.h"

#include <string.h>  // explicit_bzero

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace {

// The code points of Windows-1252 bytes 0x80-0x9F (the five unassigned bytes
// stand for the C1 control of the same number); the other bytes are Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The Windows-1252 byte of `ch`, or -1 when it has none.
int Cp1252Byte(char16_t ch) {
  // U+0080 to U+009F must go through the table, because Windows-1252 puts other characters on most
  // of those bytes.
  if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) return ch;
  for (int i = 0; i < 32; ++i) {
    // U+2122 stands at index 25, so its byte is 0x80 + 25 = 0x99.
    if (kCp1252High[i] == ch) return 0x80 + i;
  }
  return -1;
}

const char* const kRejectedText = "The password was not accepted. Try again.";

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
  edit->clear();  // `text` now holds the only reference, so it is wiped in place below
  // Passed by const reference, so the conversion does not detach `text` from the data wiped next.
  // The returned bytes are the caller's to overwrite.
  std::string bytes = QStringToEngineText(text);
  text.fill(QChar(u'\0'));
  return bytes;
}

}  // namespace

QString EngineTextToQString(const std::string& bytes) {
  // Stateless makes a sequence cut off at the end an error, instead of being held back for a next
  // call.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  // Text that is not valid UTF-8 is read again from the start, byte by byte, as Windows-1252: the
  // single byte E9 becomes U+00E9, as do the valid UTF-8 bytes C3 A9.
  if (!utf8.hasError()) return text;
  text.clear();
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (const char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    text += QChar(byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : char16_t{byte});
  }
  return text;
}

std::string QStringToEngineText(const QString& text) {
  std::string bytes;
  // One byte per UTF-16 unit is the most the loop appends, so the string never grows into a new
  // buffer and leaves part of a password in the old one.
  bytes.reserve(static_cast<std::size_t>(text.size()));
  for (const QChar ch : text) {
    const int byte = Cp1252Byte(ch.unicode());
    // A single character without a Windows-1252 byte turns the whole text into UTF-8, so the two
    // encodings are never mixed: U+00E9 alone gives E9, but followed by U+0416 it gives C3 A9 D0
    // 96.
    if (byte < 0) {
      // Wiped before assign(), which may move to a larger buffer and free this one. Unlike memset,
      // explicit_bzero is not optimised away.
      explicit_bzero(bytes.data(), bytes.size());
      QByteArray utf8 = text.toUtf8();
      bytes.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
      explicit_bzero(utf8.data(), static_cast<std::size_t>(utf8.size()));
      return bytes;
    }
    bytes += static_cast<char>(byte);
  }
  return bytes;
}

TTablePasswordDialog::TTablePasswordDialog(const std::string& tableName, bool rejected, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("Enter password");
  setModal(true);
  tableLabel_ = PlainLabel("Table: " + EngineTextToQString(tableName), this);
  passwordEdit_ = PasswordField(this);
  rejectedLabel_ = PlainLabel(kRejectedText, this);
  // The line shows only when the engine asks again after a refused password.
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
  // The user name is already filled in, so typing starts at the password.
  passwordEdit_->setFocus();
}

std::string TDatabaseLoginDialog::UserName(const std::string& original) const {
  const QString typed = userNameEdit_->text();
  // An untouched name goes back as its original bytes, since a round trip could change them: C3 A9
  // is shown as U+00E9, which would be encoded as E9.
  return typed == shownUserName_ ? original : QStringToEngineText(typed);
}

std::string TDatabaseLoginDialog::TakePassword() { return TakeSecret(passwordEdit_); }

std::optional<std::string> TDialogPasswordPrompt::AskTablePassword(const std::string& tableName, bool rejected) {
  TTablePasswordDialog dialog(tableName, rejected, owner_.data());
  const bool accepted = dialog.exec() == QDialog::Accepted;
  // Taken on cancel as well, so that the field is emptied either way; the unused bytes are
  // overwritten below.
  std::string password = dialog.TakePassword();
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
    // `userName` is both the name shown and the answer; a cancelled dialog leaves it unchanged.
    userName = dialog.UserName(userName);
    return password;
  }
  explicit_bzero(password.data(), password.size());
  return std::nullopt;
}

void InstallEngineDialogs(QWidget* owner) {
  // Static, because the session is given their addresses and asks long after this function
  // returns. A second call only changes the owner.
  static TDialogPasswordPrompt passwordPrompt;
  static TDialogLoginPrompt loginPrompt;
  passwordPrompt.SetOwner(owner);
  loginPrompt.SetOwner(owner);
  TSession::Default().SetPasswordPrompt(&passwordPrompt);
  TSession::Default().SetLoginPrompt(&loginPrompt);
}
