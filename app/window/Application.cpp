#include "app/window/Application.h"

#include <algorithm>
#include <cmath>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/window/QtText.h"
#include "db/text/Ascii.h"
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
    if (watched == qApp && event->type() == QEvent::LocaleChange) LoadRegionalSettings();
    return QObject::eventFilter(watched, event);
  }
};

// The error box as screen readers take it: an alert, the role of a standard
// message box, so that a reader announcing the new window reads its message.
QAccessibleInterface* ErrorBoxAccessible(const QString& className, QObject* object) {
  if (className != QLatin1String(TErrorBoxDialog::staticMetaObject.className())) return nullptr;
  auto* box = qobject_cast<TErrorBoxDialog*>(object);
  return box != nullptr ? new QAccessibleWidget(box, QAccessible::AlertMessage) : nullptr;
}

}  // namespace

std::string ApplicationTitleFromPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  if (name.empty()) return std::string();
  // Appended piece by piece: GCC 12 warns wrongly about the sum of two temporaries.
  std::string title(1, name.front());
  title += AsciiLowered(name.substr(1));
  return title;
}

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > 0x2E) text.push_back('.');
  return text;
}

TErrorBoxDialog::TErrorBoxDialog(const QString& title, const QString& text, QWidget* owner, const QString& choice)
    : QDialog(owner), icon_(new QLabel(this)), text_(new QTextEdit(this)) {
  setObjectName(QStringLiteral("ErrorBox"));
  setWindowFlags(kDialogFrame);
  setWindowTitle(title);
  setWindowModality(Qt::ApplicationModal);
  static const bool accessibleAsAlert = (QAccessible::installFactory(ErrorBoxAccessible), true);
  (void)accessibleAsAlert;
  setAccessibleDescription(text);  // what a screen reader says after the title

  const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(iconSize, iconSize));
  icon_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

  text_->setObjectName(QStringLiteral("ErrorText"));
  text_->setReadOnly(true);
  text_->setAcceptRichText(false);
  text_->setPlainText(text);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text_->setFrameShape(QFrame::NoFrame);
  text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  text_->viewport()->setAutoFillBackground(false);
  text_->setAccessibleName(QStringLiteral("Message"));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  ok_->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  if (!choice.isEmpty()) {
    choice_ = buttons->addButton(choice, QDialogButtonBox::ActionRole);
    choice_->setAutoDefault(false);
    connect(choice_, &QPushButton::clicked, this, [this] {
      choiceChosen_ = true;
      accept();
    });
  }

  auto* row = new QHBoxLayout;
  row->addWidget(icon_, 0, Qt::AlignTop);
  row->addWidget(text_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row, 1);
  layout->addWidget(buttons);
  ok_->setFocus();
  FitToText();
}

QString TErrorBoxDialog::Text() const { return text_->toPlainText(); }

void TErrorBoxDialog::showEvent(QShowEvent* event) {
  FitToText();  // the screen is known now
  QDialog::showEvent(event);
  QAccessibleEvent alert(this, QAccessible::Alert);  // as a message box tells screen readers
  QAccessible::updateAccessibility(&alert);
}

// The text's width: its longest line up to kMaxTextWidth (and what the screen
// leaves); its height: every wrapped line, up to what the screen leaves.
void TErrorBoxDialog::FitToText() {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  // Room that the icon, the layout's margins, the button row and a frame take.
  const int chromeWidth = icon_->sizeHint().width() + 64;
  const int chromeHeight = ok_->sizeHint().height() + 96;

  QTextDocument measure;
  measure.setDefaultFont(text_->font());
  measure.setDocumentMargin(text_->document()->documentMargin());
  measure.setDefaultTextOption(text_->document()->defaultTextOption());
  measure.setPlainText(text_->toPlainText());
  measure.setTextWidth(-1);
  const int longest = static_cast<int>(std::ceil(measure.size().width())) + 1;
  const int width = std::max(1, std::min({longest, kMaxTextWidth, available.width() - chromeWidth}));
  measure.setTextWidth(width);
  const int height = static_cast<int>(std::ceil(measure.size().height()));
  const int maxHeight = std::max(QFontMetrics(text_->font()).lineSpacing() * 3, available.height() - chromeHeight);
  const bool scrolls = height > maxHeight;
  text_->setFixedSize(width + (scrolls ? text_->verticalScrollBar()->sizeHint().width() : 0),
                      scrolls ? maxHeight : height);
  adjustSize();
}

void TMessageBoxErrorBox::ShowError(const std::string& title, const std::string& text) {
  TErrorBoxDialog box(DisplayTextToQString(title), DisplayTextToQString(text), owner_);
  box.exec();
}

bool TMessageBoxErrorBox::ShowErrorWithChoice(const std::string& title, const std::string& text,
                                              const std::string& choice) {
  TErrorBoxDialog box(DisplayTextToQString(title), DisplayTextToQString(text), owner_, DisplayTextToQString(choice));
  box.exec();
  return box.ChoiceChosen();
}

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
  QGuiApplication::setDesktopFileName(QStringLiteral(ZERV_DESKTOP_FILE_NAME));
  QApplication::setWindowIcon(ProgramIcon());
  application.installEventFilter(new TLocaleWatcher(&application));
}
