// The application object: its title, its error box and its message pump.
//
// The title is derived once from the running program file's name:
//   ApplicationTitleFromPath("/usr/bin/Zerv2HTM")        -> "Zerv2htm"
//   ApplicationTitleFromPath("/opt/zerv.tool.bin")       -> "zerv"     cut at the first "."
//   ApplicationTitleFromPath("ZERV2HTM.EXE")             -> "Zerv2htm" the first character keeps its case
// It names the task-bar entry (the window class and the desktop entry) and
// titles every error box; the main window's caption is its own ("Zerv2HTM").
//
// The error box shows a failure's message with the period rule:
//   ErrorBoxText("Cannot create file /x/Orders.htm") -> "Cannot create file /x/Orders.htm."
//   ErrorBoxText("Done.") -> "Done."   ErrorBoxText("(x)") -> "(x)"   ErrorBoxText("") -> ""
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include <QDialog>
#include <Qt>

#include "app/export/Ports.h"

class QApplication;
class QIcon;
class QLabel;
class QPushButton;
class QTextEdit;
class QWidget;

std::string ApplicationTitleFromPath(std::string_view path);

// The message with "." appended when it is not empty and its last byte,
// taken as unsigned, is greater than 0x2E.
std::string ErrorBoxText(std::string_view message);

// The frame of the program's dialogs (the error box, the folder browser, the
// password and login dialogs): a caption and a close button, as a message box
// has, without the minimise and maximise buttons of a main window.
inline constexpr Qt::WindowFlags kDialogFrame =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// The error box's window: the stop icon beside the text, one OK button (the
// default; Enter and Escape close the box too), modal for the whole
// application. The text is plain, selectable, and wraps at blanks or, in a run
// too long for a line (a path of 255-byte names), anywhere, so it is shown
// whole. The box is as wide as the text's longest line up to kMaxTextWidth and
// grows in height with the text up to the screen's available height; only a
// longer text scrolls. Screen readers take it as they take a message box: an
// alert whose description is the whole text, announced when it is shown.
class TErrorBoxDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kMaxTextWidth = 560;

  // A `choice` that is not empty is a second button beside OK (not the
  // default); pressing it closes the box too.
  TErrorBoxDialog(const QString& title, const QString& text, QWidget* owner = nullptr,
                  const QString& choice = QString());

  QString Text() const;
  QTextEdit* TextView() const { return text_; }
  QLabel* IconLabel() const { return icon_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* ChoiceButton() const { return choice_; }  // nullptr without a choice
  // Whether the box was closed by the choice (not by OK, Enter or Escape).
  bool ChoiceChosen() const { return choiceChosen_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FitToText();

  QLabel* icon_;
  QTextEdit* text_;
  QPushButton* ok_;
  QPushButton* choice_ = nullptr;
  bool choiceChosen_ = false;
};

// The box of the application (a TErrorBoxDialog), owned by `owner` (the main
// window) when it is given.
class TMessageBoxErrorBox : public IErrorBox {
 public:
  explicit TMessageBoxErrorBox(QWidget* owner = nullptr) : owner_(owner) {}
  void ShowError(const std::string& title, const std::string& text) override;
  bool ShowErrorWithChoice(const std::string& title, const std::string& text, const std::string& choice) override;

 private:
  QWidget* owner_;
};

class TProcessEventsPump : public IMessagePump {
 public:
  void Pump() override;
};

// The title derived at start (SetUpApplication); the name of the program file
// before that.
const std::string& ApplicationTitle();

// Shows `failure`'s message through `box` with the period rule and the
// application title. Never throws.
void ReportFailure(IErrorBox& box, const std::exception& failure) noexcept;
void ReportFailure(IErrorBox& box, std::string_view message) noexcept;

// The program icon: 32 x 32, 16 colours.
QIcon ProgramIcon();

// Start-up of the application object: derives the title from the program
// file, names the task-bar entry after it, sets the program icon, and reloads
// the regional settings whenever the application is told that the locale changed.
void SetUpApplication(QApplication& application);
