// The engine's own dialogs ("Enter password", "Database Login") as Qt dialogs.
//
// The engine asks through the prompt interfaces of db/Session.h; the prompts
// here show a modal dialog for each question. Texts cross that interface as
// bytes: names coming from the engine are shown decoded as UTF-8 when they
// are valid UTF-8 (file names of this system), else as Windows-1252. What the
// user types goes back as Windows-1252, or as UTF-8 when a character has no
// Windows-1252 byte (so that no two passwords come back as the same bytes).
// A typed password is never kept by a dialog after it has been read: the
// field's buffer is wiped whole when it is taken, also what backspaced
// characters left beyond its end. Beyond reach through Qt: the smaller
// buffers the field gave back while the text grew, its undo steps and the
// key events.
#pragma once

#include <QDialog>
#include <QPointer>
#include <optional>
#include <string>

#include "db/Session.h"

class QLabel;
class QLineEdit;
class QPushButton;

// "Enter password": asks for the password of one protected table.
// The dialog's widgets are exposed so that a test can fill them in.
class TTablePasswordDialog : public QDialog {
  Q_OBJECT

 public:
  // `tableName` as the engine gives it; `rejected` shows the line saying
  // that the previous password was not accepted.
  TTablePasswordDialog(const std::string& tableName, bool rejected, QWidget* parent = nullptr);

  // The text typed, as bytes for the engine (see above); clears the field.
  std::string TakePassword();

  QLabel* TableLabel() const { return tableLabel_; }
  QLineEdit* PasswordEdit() const { return passwordEdit_; }
  QLabel* RejectedLabel() const { return rejectedLabel_; }
  QPushButton* OkButton() const { return okButton_; }
  QPushButton* CancelButton() const { return cancelButton_; }

 private:
  QLabel* tableLabel_;
  QLineEdit* passwordEdit_;
  QLabel* rejectedLabel_;
  QPushButton* okButton_;
  QPushButton* cancelButton_;
};

// "Database Login": the login of an alias, with its user name filled in.
class TDatabaseLoginDialog : public QDialog {
  Q_OBJECT

 public:
  TDatabaseLoginDialog(const std::string& aliasName, const std::string& userName, bool rejected,
                       QWidget* parent = nullptr);

  // The user name: `original` unchanged when the field still shows it.
  std::string UserName(const std::string& original) const;
  // The password typed, as bytes for the engine; clears the field.
  std::string TakePassword();

  QLabel* AliasLabel() const { return aliasLabel_; }
  QLineEdit* UserNameEdit() const { return userNameEdit_; }
  QLineEdit* PasswordEdit() const { return passwordEdit_; }
  QLabel* RejectedLabel() const { return rejectedLabel_; }
  QPushButton* OkButton() const { return okButton_; }
  QPushButton* CancelButton() const { return cancelButton_; }

 private:
  QString shownUserName_;
  QLabel* aliasLabel_;
  QLineEdit* userNameEdit_;
  QLineEdit* passwordEdit_;
  QLabel* rejectedLabel_;
  QPushButton* okButton_;
  QPushButton* cancelButton_;
};

// Prompts that show the dialogs above modally over `owner` (which may be
// null, and may go away before the prompt does).
class TDialogPasswordPrompt : public IPasswordPrompt {
 public:
  explicit TDialogPasswordPrompt(QWidget* owner = nullptr) : owner_(owner) {}
  void SetOwner(QWidget* owner) { owner_ = owner; }
  std::optional<std::string> AskTablePassword(const std::string& tableName, bool rejected) override;

 private:
  QPointer<QWidget> owner_;
};

class TDialogLoginPrompt : public ILoginPrompt {
 public:
  explicit TDialogLoginPrompt(QWidget* owner = nullptr) : owner_(owner) {}
  void SetOwner(QWidget* owner) { owner_ = owner; }
  std::optional<std::string> AskLogin(const std::string& aliasName, std::string& userName, bool rejected) override;

 private:
  QPointer<QWidget> owner_;
};

// The engine's byte texts shown in a dialog: UTF-8 when valid, else Windows-1252.
QString EngineTextToQString(const std::string& bytes);
// Typed text for the engine by the rule of the terminal's prompts
// (Utf8ToEngineText): Windows-1252 when every character has a byte there,
// else UTF-8.
std::string QStringToEngineText(const QString& text);

// Overwrites every character that `text`'s buffer holds, also those beyond
// its end left by longer earlier contents, and empties it. A buffer shared
// with another string is only let go: wiping it would wipe a copy.
void WipeString(QString& text);

// Makes the default session ask through modal dialogs owned by `owner`.
// The prompts live for the rest of the program; a second call changes the owner.
void InstallEngineDialogs(QWidget* owner);
