#include "app/window/Zerv2HTMFrm.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

#include "app/window/FolderBrowser.h"
#include "app/window/ProgressBar.h"
#include "app/window/QtText.h"
#include "app/window/WindowFrame.h"
#include "db/Table.h"

namespace {

constexpr int kLineHeight = 13;

// "MS Sans Serif" at 11 pixels (8 points at 96 dpi); where it is missing, a
// sans-serif face of the same pixel size takes its place.
QFont WindowFont() {
  const QString family = QStringLiteral("MS Sans Serif");
  if (QFont::substitutes(family).isEmpty()) {
    QFont::insertSubstitutions(family, {QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                                        QStringLiteral("DejaVu Sans")});
  }
  QFont font(family);
  font.setPixelSize(11);
  font.setStyleHint(QFont::SansSerif);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  return font;
}

// lblTableName to assistive technology: a static text whose name says what
// it shows, "Table being exported: ORDERS.DB", or "No table being exported"
// between exports. The label announces every change of its text as a change
// of its name itself.
class TTableNameAccessible : public QAccessibleWidget {
 public:
  explicit TTableNameAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

  QString text(QAccessible::Text kind) const override {
    if (kind != QAccessible::Name) return QAccessibleWidget::text(kind);
    const QString shown = static_cast<const QLabel*>(widget())->text();
    return shown.isEmpty() ? QStringLiteral("No table being exported") : "Table being exported: " + shown;
  }
};

QAccessibleInterface* TableNameAccessible(const QString& className, QObject* object) {
  auto* label = qobject_cast<QLabel*>(object);
  if (className != QLatin1String("QLabel") || !label || label->objectName() != QLatin1String("lblTableName")) {
    return nullptr;
  }
  return new TTableNameAccessible(label);
}

}  // namespace

QPoint CentredWindowPosition(const QRect& screen, const QSize& window) {
  const int left = std::max(0, (screen.width() - window.width()) / 2);
  const int top = std::max(0, (screen.height() - window.height()) / 2);
  return screen.topLeft() + QPoint(left, top);
}

TfrmZerv2HTM::TfrmZerv2HTM(TfrmZerv2HTMSeams seams, TExportOptions options)
    : QWidget(nullptr),
      folderBrowser_(seams.folderBrowser),
      errorBox_(seams.errorBox),
      messagePump_(seams.messagePump),
      tableLister_(seams.tableLister),
      tblCurrent_(seams.makeTable ? seams.makeTable() : std::make_unique<TTable>()) {
  if (!folderBrowser_) {
    ownFolderBrowser_ = std::make_unique<TDialogFolderBrowser>(this);
    folderBrowser_ = ownFolderBrowser_.get();
  }
  if (!errorBox_) {
    ownErrorBox_ = std::make_unique<TMessageBoxErrorBox>(this);
    errorBox_ = ownErrorBox_.get();
  }
  if (!messagePump_) {
    ownMessagePump_ = std::make_unique<TProcessEventsPump>();
    messagePump_ = ownMessagePump_.get();
  }
  if (!tableLister_) {
    ownTableLister_ = std::make_unique<TSessionTableLister>();
    tableLister_ = ownTableLister_.get();
  }

  setObjectName(QStringLiteral("frmZerv2HTM"));
  setWindowTitle(QStringLiteral("Zerv2HTM"));
  setWindowIcon(ProgramIcon());
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setFont(WindowFont());
  QPalette buttonFace = palette();
  buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
  setPalette(buttonFace);
  setAutoFillBackground(true);

  CreateControls();

  command_ = std::make_unique<TExportCommand>(
      TExportCommand::Parts{*folderBrowser_, *messagePump_, *tableLister_, *this, *tblCurrent_, producer_, this},
      options);
  // The events run the window's handlers, which hand the work to the command.
  tblCurrent_->AfterOpen = [this](TDataSet& dataSet) { tblCurrentAfterOpen(dataSet); };
  tblCurrent_->AfterScroll = [this](TDataSet& dataSet) { tblCurrentAfterScroll(dataSet); };
  producer_.OnFormatCell = [this](TDataSetTableProducer& sender, std::int32_t row, std::int32_t column,
                                  THTMLBgColor& bgColor, THTMLAlign& align, THTMLVAlign& vAlign,
                                  std::string& customAttrs, std::string& cellData) {
    DataSetTableProducerFormatCell(sender, row, column, bgColor, align, vAlign, customAttrs, cellData);
  };

  connect(btnExport, &QPushButton::clicked, this, Guarded([this] { btnExportClick(btnExport); }));

  SetAccessibleTexts();
  FitOuterSize(KnownFrame());
}

TfrmZerv2HTM::~TfrmZerv2HTM() {
  producer_.SetDataSet(nullptr);
  tblCurrent_->Close();
}

void TfrmZerv2HTM::CreateControls() {
  scrollArea_ = new QScrollArea(this);
  scrollArea_->setObjectName(QStringLiteral("ClientArea"));
  scrollArea_->setFrameShape(QFrame::NoFrame);
  scrollArea_->setFocusPolicy(Qt::NoFocus);
  scrollArea_->setWidgetResizable(true);
  scrollArea_->setBackgroundRole(QPalette::Window);

  canvas_ = new QWidget;
  canvas_->setObjectName(QStringLiteral("Canvas"));
  canvas_->setMinimumSize(kCanvasSize);
  canvas_->setAutoFillBackground(true);
  canvas_->setFocusPolicy(Qt::NoFocus);

  pbTablesProcessed = new TProgressBar(canvas_);
  pbTablesProcessed->setObjectName(QStringLiteral("pbTablesProcessed"));
  pbTablesProcessed->setGeometry(312, 328, 150, 13);  // Step 1: set by the export command

  pbRowsProcessed = new TProgressBar(canvas_);
  pbRowsProcessed->setObjectName(QStringLiteral("pbRowsProcessed"));
  pbRowsProcessed->setGeometry(312, 384, 150, 13);
  pbRowsProcessed->SetStep(10);

  btnExport = new QPushButton(QStringLiteral("&Export . . . "), canvas_);
  btnExport->setObjectName(QStringLiteral("btnExport"));
  btnExport->setGeometry(352, 248, 75, 25);
  btnExport->setFocusPolicy(Qt::StrongFocus);
  btnExport->setAutoDefault(false);

  lblTableName = new QLabel(canvas_);
  lblTableName->setObjectName(QStringLiteral("lblTableName"));
  lblTableName->setTextFormat(Qt::PlainText);
  lblTableName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  lblTableName->setFocusPolicy(Qt::NoFocus);
  SetTableNameCaption(std::string());

  scrollArea_->setWidget(canvas_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scrollArea_);

  setFocusProxy(btnExport);
  btnExport->setFocus();
}

QMargins TfrmZerv2HTM::KnownFrame() const {
  const QRect outer = frameGeometry();
  const QRect inner = geometry();
  return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                  outer.bottom() - inner.bottom());
}

// The client area's own geometry is set, frame offset included, so that the
// result does not depend on whether Qt knows the frame yet. A frame said to
// be as large as the window itself is not believed.
void TfrmZerv2HTM::FitOuterSize(const QMargins& given) {
  const QSize left = kOuterSize.shrunkBy(given);
  const QMargins frame = left.width() > 0 && left.height() > 0 ? given : QMargins();
  frameUsed_ = frame;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QPoint outer = screen ? CentredWindowPosition(screen->geometry(), kOuterSize) : pos();
  setGeometry(QRect(outer + QPoint(frame.left(), frame.top()), kOuterSize.shrunkBy(frame)));
}

// Runs before the window is mapped: the frame is learnt from the window
// manager now, so the first frame on screen already has the outer size.
void TfrmZerv2HTM::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (placed_) return;
  placed_ = true;
  // A window that starts maximised or minimised keeps the place it was given.
  if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
  const std::optional<QMargins> learnt = FrameBeforeMap(*this);
  FitOuterSize(learnt.value_or(KnownFrame()));
  frameCheckPending_ = !learnt;
  // The window's first exposure and moves tell when the frame is there.
  if (frameCheckPending_ && windowHandle()) windowHandle()->installEventFilter(this);
}

bool TfrmZerv2HTM::eventFilter(QObject* watched, QEvent* event) {
  if (frameCheckPending_ && watched == windowHandle() &&
      (event->type() == QEvent::Expose || event->type() == QEvent::Move)) {
    FitFrameSeenAfterMap(event->type() == QEvent::Expose);
  }
  return QWidget::eventFilter(watched, event);
}

// Where the frame could not be learnt before the map: once the window
// manager has framed the window, the window is fitted into that frame,
// unless it has been given another size or state meanwhile. A window
// manager frames a window before it maps it, so a window exposed without a
// frame has none (no window manager runs) and is left as it is.
void TfrmZerv2HTM::FitFrameSeenAfterMap(bool exposed) {
  const QMargins frame = FrameAfterMap(*this).value_or(KnownFrame());
  if (frame.isNull() && !exposed) return;
  frameCheckPending_ = false;
  windowHandle()->removeEventFilter(this);
  if (frame.isNull()) return;
  if (frame == frameUsed_ || size() != kOuterSize.shrunkBy(frameUsed_)) return;
  if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
  FitOuterSize(frame);
}

void TfrmZerv2HTM::SetAccessibleTexts() {
  struct Text {
    QWidget* control;
    const char* name;
    const char* description;
  } texts[] = {
      {btnExport, "Export",
       "Choose a destination folder, then write every table of the UserData database there as an HTML document"},
      {lblTableName, nullptr, "The name of the table being exported"},
      {pbTablesProcessed, "Tables exported", "How many of the tables have been exported"},
      {pbRowsProcessed, "Records of the current table", "How far the export of the current table has got"},
  };
  for (const Text& text : texts) {
    if (text.name) text.control->setAccessibleName(QString::fromUtf8(text.name));
    text.control->setAccessibleDescription(QString::fromUtf8(text.description));
  }
  // The label's name is what it shows (see TableNameAccessible).
  static const bool installed = [] {
    QAccessible::installFactory(&TableNameAccessible);
    return true;
  }();
  (void)installed;
}

void TfrmZerv2HTM::closeEvent(QCloseEvent* event) {
  // Closing is never refused: during a handler (an export) the request is
  // kept and carried out as soon as the handler has ended.
  if (handlersRunning_ > 0) {
    closePending_ = true;
    event->ignore();
    return;
  }
  event->accept();
}

void TfrmZerv2HTM::RunGuarded(const std::function<void()>& handler) {
  ++handlersRunning_;
  try {
    handler();
  } catch (const std::exception& failure) {
    ReportFailure(*errorBox_, failure);
  } catch (...) {
    ReportFailure(*errorBox_, std::string_view("Unknown failure"));
  }
  --handlersRunning_;
  if (handlersRunning_ == 0 && closePending_) {
    closePending_ = false;
    close();
  }
}

void TfrmZerv2HTM::btnExportClick(QObject* /*Sender*/) { command_->Run(); }

void TfrmZerv2HTM::tblCurrentAfterOpen(TDataSet& DataSet) { command_->TableOpened(DataSet); }

void TfrmZerv2HTM::tblCurrentAfterScroll(TDataSet& DataSet) { command_->RecordReached(DataSet); }

void TfrmZerv2HTM::DataSetTableProducerFormatCell(TDataSetTableProducer& Sender, std::int32_t CellRow,
                                                  std::int32_t CellColumn, THTMLBgColor& BgColor, THTMLAlign& Align,
                                                  THTMLVAlign& VAlign, std::string& CustomAttrs,
                                                  std::string& CellData) {
  TExportCommand::FormatCell(Sender, CellRow, CellColumn, BgColor, Align, VAlign, CustomAttrs, CellData);
}

std::string AliasFolderOfferText(const std::string& engineMessage) {
  const std::size_t lineEnd = engineMessage.find('\n');
  std::string text = engineMessage.substr(0, lineEnd);
  text += "\n\nPress \"" + std::string(kChooseAliasFolderButton) +
          "\" and choose the folder of the tables: it is written into the aliases file and the export goes on.";
  if (lineEnd != std::string::npos && lineEnd + 1 < engineMessage.size()) {
    text += "\n\nOr set the alias up by hand:\n" + engineMessage.substr(lineEnd + 1);
  }
  return text;
}

std::optional<std::string> TfrmZerv2HTM::OfferAliasFolder(const std::string& message) {
  if (!errorBox_->ShowErrorWithChoice(ApplicationTitle(), ErrorBoxText(AliasFolderOfferText(message)),
                                      std::string(kChooseAliasFolderButton))) {
    return std::nullopt;
  }
  return folderBrowser_->BrowseForFolder(std::string(kAliasFolderPrompt));
}

TProgress& TfrmZerv2HTM::TablesBar() { return *pbTablesProcessed; }

TProgress& TfrmZerv2HTM::RowsBar() { return *pbRowsProcessed; }

void TfrmZerv2HTM::SetExportEnabled(bool enabled) { btnExport->setEnabled(enabled); }

void TfrmZerv2HTM::SetWaitCursor(bool wait) {
  if (wait) {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void TfrmZerv2HTM::TableNamed(const TListedTable& table) { SetTableNameCaption(table.entry); }

void TfrmZerv2HTM::TablesEnded() { SetTableNameCaption(std::string()); }

void TfrmZerv2HTM::SetTableNameCaption(const std::string& entry) {
  const QString caption = DisplayTextToQString(entry);
  lblTableName->setText(caption);
  lblTableName->setGeometry(312, 304, lblTableName->fontMetrics().horizontalAdvance(caption), kLineHeight);
}
