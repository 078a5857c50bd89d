// frmZerv2HTM: the main window, of class TfrmZerv2HTM.
//
// Four controls at fixed positions (pixels at 96 dpi, from the top-left of
// the client area) on a canvas inside a scroll area, so that nothing moves
// when the window is resized and scroll bars appear when it is too small:
//   btnExport          352,248  75 x 25   "&Export . . . ", the only control that takes the focus
//   lblTableName       312,304  sized to its text x 13
//   pbTablesProcessed  312,328  150 x 13
//   pbRowsProcessed    312,384  150 x 13
// and two non-visual components: tblCurrent (the one table, alias "UserData")
// and DataSetTableProducer (renders it). The window holds no export logic: a
// TExportCommand sets the two up as every view of the export has them, and
// the handlers below only hand their work to it.
//
// Every handler that Qt calls runs inside Guarded(): a failure that leaves it
// is shown in the error box there. A close request met while a handler runs
// (an export pumps messages) is carried out once that handler has ended.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include "app/export/ExportCommand.h"
#include "app/window/Application.h"
#include "html/TableProducer.h"

class QLabel;
class QPushButton;
class QScrollArea;
class IFolderBrowser;
class TDataSet;
class TProgress;
class TProgressBar;
class TTable;

// The top-left corner of a window of `window` size centred on `screen`:
// (screen size - window size) / 2 in integer division, each coordinate raised
// to 0 (the screen's own edge) when it would lie before it.
QPoint CentredWindowPosition(const QRect& screen, const QSize& window);

// The first-use box's text, around the engine's message of an alias that is
// not set up: its first line (what is wrong), then the first way, the box's
// button, then the rest of the message as the second way, by hand (the
// aliases file, the section to write, ZERV2HTM_ALIASES). The command line,
// which cannot browse, shows the engine's message alone. For the message
//   Alias 'UserData' is not defined.
//   Aliases file: /a.ini
//   Add a section like: ...
// the box reads
//   Alias 'UserData' is not defined.
//
//   Press "Choose Folder…" and choose the folder of the tables: it is written
//   into the aliases file and the export goes on.      (one line)
//
//   Or set the alias up by hand:
//   Aliases file: /a.ini
//   Add a section like: ...
std::string AliasFolderOfferText(const std::string& engineMessage);

// What a test puts in place of the user and the system. Null members take the
// program's own: the folder dialog, the message box, processEvents, the
// default session's listing and a TTable of the default session.
struct TfrmZerv2HTMSeams {
  IFolderBrowser* folderBrowser = nullptr;
  IErrorBox* errorBox = nullptr;
  IMessagePump* messagePump = nullptr;
  ITableLister* tableLister = nullptr;
  std::function<std::unique_ptr<TTable>()> makeTable;
};

class TfrmZerv2HTM : public QWidget, private IExportView, private IAliasFolderOffer {
  Q_OBJECT

 public:
  // Outer size of the window, frame and caption included.
  static constexpr QSize kOuterSize{783, 540};
  // The design's client area: what a standard frame (4-pixel borders, a
  // 19-pixel caption) leaves of the outer size. Smaller, and scroll bars appear.
  static constexpr QSize kCanvasSize{775, 513};

  // `options`: what the command line chose for the window (--charset,
  // --code-page); the defaults otherwise.
  explicit TfrmZerv2HTM(TfrmZerv2HTMSeams seams = {}, TExportOptions options = {});
  ~TfrmZerv2HTM() override;

  // The controls, owned by the window.
  QPushButton* btnExport;
  QLabel* lblTableName;
  TProgressBar* pbTablesProcessed;
  TProgressBar* pbRowsProcessed;

  // The non-visual components, owned by the window.
  TTable& tblCurrent() { return *tblCurrent_; }
  TDataSetTableProducer& DataSetTableProducer() { return producer_; }

  QScrollArea* scrollArea() const { return scrollArea_; }
  QWidget* canvas() const { return canvas_; }

  // The handlers.
  void btnExportClick(QObject* Sender);
  void tblCurrentAfterOpen(TDataSet& DataSet);
  void tblCurrentAfterScroll(TDataSet& DataSet);
  void DataSetTableProducerFormatCell(TDataSetTableProducer& Sender, std::int32_t CellRow, std::int32_t CellColumn,
                                      THTMLBgColor& BgColor, THTMLAlign& Align, THTMLVAlign& VAlign,
                                      std::string& CustomAttrs, std::string& CellData);

  // `handler` wrapped for a Qt connection: a failure that leaves it is shown
  // in the error box, and a close request met meanwhile is carried out after it.
  template <class Handler>
  auto Guarded(Handler handler) {
    return [this, handler]() mutable { RunGuarded(std::function<void()>(handler)); };
  }
  void RunGuarded(const std::function<void()>& handler);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // IExportView
  void SetExportEnabled(bool enabled) override;
  void SetWaitCursor(bool wait) override;
  TProgress& TablesBar() override;
  TProgress& RowsBar() override;
  // lblTableName shows the entry, and is emptied when the export ends.
  void TableNamed(const TListedTable& table) override;
  void TablesEnded() override;
  // IAliasFolderOffer: the error box with "Choose Folder…", then the folder browser.
  std::optional<std::string> OfferAliasFolder(const std::string& message) override;

  // `entry`'s bytes as the caption of lblTableName, sized to it.
  void SetTableNameCaption(const std::string& entry);
  void CreateControls();
  void SetAccessibleTexts();
  // The outer size and the centring rule for the window inside `frame`: the
  // client area is what the frame leaves of kOuterSize, and the frame's
  // top-left corner goes where the rule puts a window of kOuterSize. Runs
  // before the first map with the frame learnt then (or the one Qt knows:
  // none on X11), and once more if the frame the window gets differs.
  void FitOuterSize(const QMargins& frame);
  void FitFrameSeenAfterMap(bool exposed);
  // The frame as Qt knows it now (none before the window manager has said).
  QMargins KnownFrame() const;

  std::unique_ptr<IFolderBrowser> ownFolderBrowser_;
  std::unique_ptr<IErrorBox> ownErrorBox_;
  std::unique_ptr<IMessagePump> ownMessagePump_;
  std::unique_ptr<ITableLister> ownTableLister_;
  IFolderBrowser* folderBrowser_;
  IErrorBox* errorBox_;
  IMessagePump* messagePump_;
  ITableLister* tableLister_;

  // The table outlives the producer bound to it, and both the command that
  // set them up.
  std::unique_ptr<TTable> tblCurrent_;
  TDataSetTableProducer producer_;
  std::unique_ptr<TExportCommand> command_;

  QScrollArea* scrollArea_ = nullptr;
  QWidget* canvas_ = nullptr;
  int handlersRunning_ = 0;
  bool closePending_ = false;
  bool placed_ = false;
  QMargins frameUsed_;              // the frame FitOuterSize last fitted the window into
  bool frameCheckPending_ = false;  // the frame was not learnt before the map and is not seen yet
};
