/*
 * Gives the program its title, its error boxes and its application-wide Qt settings.
 * SetUpApplication() derives the title from the executable's path and keeps it in one static
 * string, which reads "Zerv2HTM" until then. ReportFailure() takes that title, finishes the
 * message with ErrorBoxText() and hands both to an IErrorBox, whose Qt form here blocks until the
 * user closes it.
 */
#include "app/Application.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

#include "app/Windows1252.h"
#include "html/RegionalSettings.h"

namespace {

std::string& TitleStore() {
  static std::string title = "Zerv2HTM";
  return title;
}

// Reloads the regional settings when the application hears of a locale change.
class TLocaleWatcher : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A filter on the application object sees the events of other objects too; the test on
    // `watched` keeps a widget's own LocaleChange from causing a reload.
    if (watched == qApp && event->type() == QEvent::LocaleChange) LoadRegionalSettings();
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

std::string ApplicationTitleFromPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Cuts at the first dot, not the last: "/opt/Zerv2HTM.x86.bin" gives "Zerv2HTM", and the loop
  // below makes it "Zerv2htm".
  name = name.substr(0, name.find('.'));
  std::string title(name);
  for (std::size_t i = 1; i < title.size(); ++i) {
    if (title[i] >= 'A' && title[i] <= 'Z') title[i] = static_cast<char>(title[i] - 'A' + 'a');
  }
  return title;
}

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  // Bytes up to 0x2E, such as "!", ")" and "." itself, end the text as they are; letters and
  // digits get a full stop. Without the cast, bytes from 0x80 on would be negative where char is
  // signed and get none.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > 0x2E) text.push_back('.');
  return text;
}

void TMessageBoxErrorBox::ShowError(const std::string& title, const std::string& text) {
  QMessageBox box(QMessageBox::Critical, DisplayTextToQString(title), DisplayTextToQString(text), QMessageBox::Ok,
                  owner_);
  box.setWindowModality(Qt::ApplicationModal);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

bool TMessageBoxErrorBox::ShowErrorWithChoice(const std::string& title, const std::string& text,
                                              const std::string& choice) {
  QMessageBox box(QMessageBox::Critical, DisplayTextToQString(title), DisplayTextToQString(text), QMessageBox::Ok,
                  owner_);
  box.setWindowModality(Qt::ApplicationModal);
  box.setTextFormat(Qt::PlainText);
  QAbstractButton* choiceButton = box.addButton(DisplayTextToQString(choice), QMessageBox::ActionRole);
  box.setDefaultButton(QMessageBox::Ok);
  // Escape then counts as OK, so only a click on the choice button returns true.
  box.setEscapeButton(QMessageBox::Ok);
  box.exec();
  return box.clickedButton() == choiceButton;
}

// User input is handled here too, so handlers can run in the middle of the caller's work;
// TExportCommand::Run() disables its button before the first Pump().
void TProcessEventsPump::Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

const std::string& ApplicationTitle() { return TitleStore(); }

void ReportFailure(IErrorBox& box, const std::exception& failure) noexcept { ReportFailure(box, failure.what()); }

void ReportFailure(IErrorBox& box, std::string_view message) noexcept {
  try {
    box.ShowError(ApplicationTitle(), ErrorBoxText(message));
  } catch (...) {
    // Nothing is left that could report a failure of the box itself.
  }
}

QIcon ProgramIcon() { return QIcon(QStringLiteral(":/zerv2htm/zerv2htm.png")); }

void SetUpApplication(QApplication& application) {
  const QByteArray path = QFile::encodeName(QCoreApplication::applicationFilePath());
  TitleStore() = ApplicationTitleFromPath(std::string_view(path.constData(), static_cast<std::size_t>(path.size())));
  const QString title = DisplayTextToQString(TitleStore());
  // The application name becomes the window class of every window (the
  // task-bar entry); no display name is set, so no window title gains a suffix.
  QCoreApplication::setApplicationName(title);
  QGuiApplication::setDesktopFileName(QStringLiteral("zerv2htm"));
  QApplication::setWindowIcon(ProgramIcon());
  // The application is the watcher's parent and deletes it.
  application.installEventFilter(new TLocaleWatcher(&application));
}
