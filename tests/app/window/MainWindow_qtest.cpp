// The main window offscreen: its settings, controls, focus, idle state, the
// handler wrapper with its error box, and closing during an export.
#include <filesystem>

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QFontInfo>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

#include "app/export/MemoText.h"
#include "app/window/EventDispatcher.h"
#include "app/window/WindowFakes.h"
#include "db/Exception.h"
#include "html/RegionalSettings.h"
#include "support/MemDataSet.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

class MainWindowTest : public QObject {
  Q_OBJECT

 public:
  // The event dispatcher main() installs.
  static void initMain() { ChooseEventDispatcher(); }

 private slots:
  // Qt Test runs this once before the other tests, also when a single test is picked on the
  // command line, so the application-wide setup is in place for each of them.
  void initTestCase() { SetUpApplication(*qApp); }

  void applicationTitleComesFromProgramFile() {
    // This test program is MainWindow_qtest: its title by the same rule.
    QCOMPARE(ApplicationTitle(), std::string("Mainwindow_qtest"));
    // The title keeps the first letter as a capital and puts the rest in lower case, so the W of
    // MainWindow becomes a w.
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Mainwindow_qtest"));
    QVERIFY(QGuiApplication::applicationDisplayName() == QCoreApplication::applicationName());
    QVERIFY(!QApplication::windowIcon().isNull());
  }

  void programIconIs32By32() {
    const QIcon icon = ProgramIcon();
    QVERIFY(!icon.isNull());
    const QImage image = icon.pixmap(32, 32).toImage();
    // A QIcon does not enlarge its pixmaps: asked for 32 by 32 it gives a smaller one if that is
    // all it holds. The exact size therefore shows that the icon really has an image that large.
    QCOMPARE(image.size(), QSize(32, 32));
  }

  void windowSettings() {
    FakeWorld world;
    TfrmZerv2HTM& w = *world.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.objectName(), QStringLiteral("frmZerv2HTM"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Zerv2HTM"));
    // The size includes the window frame, so the client area is smaller wherever the platform
    // draws one. The centring below is worked out from the same outer size.
    QCOMPARE(w.frameGeometry().size(), QSize(783, 540));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(w.frameGeometry().topLeft(), CentredWindowPosition(screen, QSize(783, 540)));
    const Qt::WindowFlags flags = w.windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowMaximizeButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QCOMPARE(w.palette().color(QPalette::Window), w.palette().color(QPalette::Button));
    QCOMPARE(w.font().pixelSize(), 11);
    // font() gives the family that was asked for, whether or not it is installed. QFontInfo below
    // tells which one is used; that family depends on the machine and is only logged, while the
    // pixel size has to match.
    QCOMPARE(w.font().family(), QStringLiteral("MS Sans Serif"));
    const QFontInfo used(w.btnExport->font());
    qInfo("window font drawn with %s at %d px", qPrintable(used.family()), used.pixelSize());
    QCOMPARE(used.pixelSize(), 11);
    QVERIFY(!w.windowIcon().isNull());
  }

  void controlsAtTheirPlaces() {
    FakeWorld world;
    TfrmZerv2HTM& w = *world.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.btnExport->text(), QStringLiteral("&Export . . . "));
    QCOMPARE(w.btnExport->objectName(), QStringLiteral("btnExport"));
    QCOMPARE(w.btnExport->geometry(), QRect(352, 248, 75, 25));
    // Only place and height are fixed. The width follows the text and is checked in
    // labelIsSizedToItsText.
    QCOMPARE(w.lblTableName->pos(), QPoint(312, 304));
    QCOMPARE(w.lblTableName->height(), 13);
    QCOMPARE(w.pbTablesProcessed->geometry(), QRect(312, 328, 150, 13));
    QCOMPARE(w.pbRowsProcessed->geometry(), QRect(312, 384, 150, 13));
    QVERIFY(!w.pbTablesProcessed->isTextVisible());
    QCOMPARE(w.pbTablesProcessed->Step(), 1);
    // The rows bar moves by 10 for each step, the tables bar by 1.
    QCOMPARE(w.pbRowsProcessed->Step(), 10);
    // Positions are those of the client area: the canvas starts at its corner.
    QCOMPARE(w.canvas()->mapTo(&w, QPoint(0, 0)), QPoint(0, 0));
    // At its initial size the window holds the whole canvas, so neither scroll bar is needed.
    QVERIFY(!w.scrollArea()->horizontalScrollBar()->isVisible());
    QVERIFY(!w.scrollArea()->verticalScrollBar()->isVisible());
  }

  void labelIsSizedToItsText() {
    FakeWorld world;
    TfrmZerv2HTM& w = *world.window;
    QCOMPARE(w.lblTableName->text(), QString());
    // The label is empty before the export, so its width can only be compared while a table is
    // being exported. The pump callback is the place to look.
    world.pump.onPump = [&] {
      if (!w.lblTableName->text().isEmpty()) {
        QCOMPARE(w.lblTableName->width(), w.lblTableName->fontMetrics().horizontalAdvance("A_LONGER_NAME.DB"));
      }
    };
    TempDir dir;
    world.AddTable("A_LONGER_NAME.DB", MemoTable({}));
    world.browser.answer = dir.path().string();
    world.Click();
    // An export that failed would end in the error box instead of throwing out of Click(), so the
    // box has to be checked explicitly.
    QVERIFY(world.errorBox.shown.empty());
  }

  void resizingMovesNothingAndShowsScrollBars() {
    FakeWorld world;
    TfrmZerv2HTM& w = *world.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Too small both ways: the button ends at 352 + 75 = 427, beyond a width of 400, and the rows
    // bar at 384 + 13 = 397, beyond a height of 300.
    w.resize(400, 300);
    // The layout may need a turn of the event loop after the resize, so this check waits and
    // retries.
    QTRY_VERIFY(w.scrollArea()->verticalScrollBar()->isVisible());
    QVERIFY(w.scrollArea()->horizontalScrollBar()->isVisible());
    QCOMPARE(w.btnExport->geometry(), QRect(352, 248, 75, 25));
    w.resize(1200, 900);
    QTRY_VERIFY(!w.scrollArea()->verticalScrollBar()->isVisible());
    // A larger window leaves the controls where they are; they are neither stretched nor centred
    // anew.
    QCOMPARE(w.btnExport->geometry(), QRect(352, 248, 75, 25));
    QCOMPARE(w.canvas()->mapTo(&w, QPoint(0, 0)), QPoint(0, 0));
  }

  void onlyTheButtonTakesFocus() {
    FakeWorld world;
    TfrmZerv2HTM& w = *world.window;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.btnExport));
    for (QWidget* child : w.findChildren<QWidget*>()) {
      if (child == w.btnExport) continue;
      // Hidden children, such as scroll bars that are not needed, may keep a focus policy, since
      // they cannot take the focus while invisible.
      QVERIFY2(child->focusPolicy() == Qt::NoFocus || !child->isVisible(), qPrintable(child->objectName()));
    }
    // With no other widget to go to, Tab has to come back to the button.
    QTest::keyClick(&w, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.btnExport));
  }

  void accessibleNamesAndDescriptions() {
    FakeWorld world;
    TfrmZerv2HTM& w = *world.window;
    w.show();
    // The expected names are written for a screen reader: the button's has neither the & of its
    // access key nor the trailing dots of its caption.
    struct Case {
      QWidget* control;
      QString name;
      QString description;
    } cases[] = {
        {w.btnExport, "Export",
         "Choose a destination folder, then write every table of the UserData database there as an HTML document"},
        {w.lblTableName, "No table being exported", "The name of the table being exported"},
        {w.pbTablesProcessed, "Tables exported", "How many of the tables have been exported"},
        {w.pbRowsProcessed, "Records of the current table", "How far the export of the current table has got"},
    };
    for (const Case& c : cases) {
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(c.control);
      QVERIFY2(accessible, qPrintable(c.control->objectName()));
      QCOMPARE(accessible->text(QAccessible::Name), c.name);
      QCOMPARE(accessible->text(QAccessible::Description), c.description);
    }
    // The label's name follows the table shown, the bars give their values.
    QString during;
    world.pump.onPump = [&] {
      // Only the first pump with a table name counts; later ones leave the recorded text alone.
      if (during.isEmpty() && !w.lblTableName->text().isEmpty()) {
        during = QAccessible::queryAccessibleInterface(w.lblTableName)->text(QAccessible::Name);
      }
    };
    TempDir dir;
    world.AddTable("ORDERS.DB", MemoTable({"a"}));
    world.browser.answer = dir.path().string();
    world.Click();
    QCOMPARE(during, QStringLiteral("Table being exported: ORDERS.DB"));
    // After the export the label is empty again, and its accessible name has to go back with it.
    QCOMPARE(QAccessible::queryAccessibleInterface(w.lblTableName)->text(QAccessible::Name),
             QStringLiteral("No table being exported"));
    QAccessibleInterface* tables = QAccessible::queryAccessibleInterface(w.pbTablesProcessed);
    QCOMPARE(tables->role(), QAccessible::ProgressBar);
    QVERIFY(tables->valueInterface());
    // One table was added, so the export set the maximum of the tables bar to 1, down from 100.
    QCOMPARE(tables->valueInterface()->maximumValue().toInt(), 1);
  }

  void startsIdle() {
    FakeWorld world;
    QVERIFY(world.Idle());
    QCOMPARE(world.window->pbTablesProcessed->Min(), 0);
    QCOMPARE(world.window->pbTablesProcessed->Max(), 100);
    QCOMPARE(world.window->pbRowsProcessed->Max(), 100);
    QCOMPARE(world.window->tblCurrent().DatabaseName(), std::string("UserData"));
    QCOMPARE(world.window->tblCurrent().TableName(), std::string());
    // This is the largest 32-bit int, so the row limit does not cut a table short in practice.
    QCOMPARE(world.window->DataSetTableProducer().MaxRows, 2147483647);
    QCOMPARE(world.window->DataSetTableProducer().TableAttributes.Border, 1);
    // The addresses are compared: the producer has to read the window's own table object, the one
    // the export opens.
    QVERIFY(world.window->DataSetTableProducer().DataSet() == &world.window->tblCurrent());
  }

  // Only a string of length zero is replaced. A single space stays, and "<b>" passes through
  // unescaped, so this handler does no HTML escaping.
  void formatCellGivesEmptyCellsNbsp() {
    FakeWorld world;
    struct Case {
      std::string in, out;
    } cases[] = {{"", "&nbsp;"}, {" ", " "}, {"x", "x"}, {"<b>", "<b>"}};
    for (const Case& c : cases) {
      // The handler receives these by reference and could change them. Recognisable values are set
      // so that the comparisons below would notice.
      THTMLBgColor bg = "red";
      THTMLAlign align = haLeft;
      THTMLVAlign vAlign = haTop;
      std::string custom = "c";
      std::string data = c.in;
      world.window->DataSetTableProducerFormatCell(world.window->DataSetTableProducer(), 0, 0, bg, align, vAlign,
                                                   custom, data);
      QCOMPARE(data, c.out);
      QCOMPARE(bg, std::string("red"));
      QCOMPARE(align, haLeft);
      QCOMPARE(vAlign, haTop);
      QCOMPARE(custom, std::string("c"));
    }
  }

  // The window has to be active, because Qt delivers a window's shortcuts only then. A recorded
  // prompt shows that the key press got as far as the folder browser.
  void altEPressesTheButton() {
    FakeWorld world;
    TfrmZerv2HTM& w = *world.window;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_E, Qt::AltModifier);
    // The access key clicks the button after its short press animation.
    QTRY_COMPARE(world.browser.prompts.size(), std::size_t{1});
  }

  void failureInHandlerShowsBoxAndLeavesWindowAlive() {
    FakeWorld world;
    TfrmZerv2HTM& w = *world.window;
    w.show();
    // Guarded returns a new callable that wraps the one it is given, hence the second pair of
    // parentheses that runs it.
    w.Guarded([] { throw EInvalidOperation("TProgressBar property out of range"); })();
    // Something thrown that is no exception object carries no message, so the box shows a fixed
    // text.
    w.Guarded([] { throw 42; })();
    QCOMPARE(world.errorBox.shown.size(), std::size_t{2});
    QCOMPARE(world.errorBox.shown[0].title, std::string("Mainwindow_qtest"));
    // The full stop is added when the failure is reported; the message thrown above has none.
    QCOMPARE(world.errorBox.shown[0].text, std::string("TProgressBar property out of range."));
    QCOMPARE(world.errorBox.shown[1].text, std::string("Unknown failure."));
    QVERIFY(w.isVisible());
    QVERIFY(world.Idle());
    // Another export can start at once.
    world.browser.answer = std::nullopt;
    // The browser answers with no folder, as when the user cancels, so the click ends after
    // asking. One prompt in all also shows that the two failures above never got that far.
    world.Click();
    QCOMPARE(world.browser.prompts.size(), std::size_t{1});
  }

  // Uses the real error box in place of the fake one. It blocks in ReportFailure until it is
  // closed, so the inspection is queued first.
  void messageBoxOfTheApplication() {
    FakeWorld world;
    TMessageBoxErrorBox box(world.window.get());
    QString title, text;
    bool hasIcon = false;
    int buttons = 0;
    Qt::WindowModality modality = Qt::NonModal;
    QTimer::singleShot(0, [&] {
      auto* shown = qobject_cast<TErrorBoxDialog*>(QApplication::activeModalWidget());
      QVERIFY(shown);
      // The values are copied while the dialog is up and compared only after ReportFailure has
      // returned, when the dialog need no longer exist.
      title = shown->windowTitle();
      text = shown->Text();
      hasIcon = !shown->IconLabel()->pixmap().isNull();
      buttons = static_cast<int>(shown->findChildren<QAbstractButton*>().size());
      modality = shown->windowModality();
      // Ends the modal dialog; without the click ReportFailure would not return.
      shown->OkButton()->click();
    });
    // The message mixes encodings: the lone byte FC is no valid UTF-8 and is read as Latin-1,
    // while the pair C3 BC is read as UTF-8, and both come out as ü. The literals are split
    // because the b and c that follow are hex digits and would join the escape.
    ReportFailure(box, std::string_view("Wert \xFC" "ber /home/B\xC3\xBC" "cher/A.htm"));
    QCOMPARE(title, QStringLiteral("Mainwindow_qtest"));
    QCOMPARE(text, QString::fromUtf8("Wert über /home/Bücher/A.htm."));
    QVERIFY(hasIcon);
    QCOMPARE(buttons, 1);
    QCOMPARE(modality, Qt::ApplicationModal);
  }

  void closingDuringExportLetsItFinish() {
    TempDir dir;
    FakeWorld world;
    TfrmZerv2HTM& w = *world.window;
    world.AddTable("A.DB", MemoTable({"a"}));
    world.AddTable("B.DB", MemoTable({"b"}));
    world.browser.answer = dir.path().string();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    bool closed = false;
    bool visibleAfterClose = false;
    world.pump.onPump = [&] {
      // Waits for the first table, so that the second is still to come when the window is asked to
      // close. The flag keeps the request to a single one.
      if (!closed && w.lblTableName->text() == "A.DB") {
        closed = true;
        w.close();  // the user closes the window in the middle of the export
        visibleAfterClose = w.isVisible();
      }
    };
    world.Click();
    QVERIFY(closed);
    QVERIFY(visibleAfterClose);  // the window is still there, painted, while the export runs
    QVERIFY(fs::exists(dir.path() / "A.htm"));
    // The second table was started after the close request, so its file shows that the export went
    // on to the end.
    QVERIFY(fs::exists(dir.path() / "B.htm"));
    QVERIFY(!w.isVisible());  // then the close took effect
  }

  void closingDuringFailedExportClosesAfterTheBox() {
    TempDir dir;
    FakeWorld world;
    TfrmZerv2HTM& w = *world.window;
    // Makes the listing of the tables fail, so the export ends with an error before it has written
    // a table.
    world.lister.failure = "Cannot read the alias folder";
    world.browser.answer = dir.path().string();
    w.show();
    // Asks to close at every pump, not just once, so repeated requests have to be harmless too.
    world.pump.onPump = [&] { w.close(); };
    world.Click();
    QCOMPARE(world.errorBox.shown.size(), std::size_t{1});
    QCOMPARE(world.errorBox.shown[0].text, std::string("Cannot read the alias folder."));
    QVERIFY(world.errorBox.shown[0].windowVisible);  // the box comes first, over the window
    QVERIFY(!w.isVisible());                         // then the window closes
  }

  void closingWhenIdleIsImmediate() {
    FakeWorld world;
    world.window->show();
    // close() returns true only if the window accepted the request; with no export running there
    // is nothing to wait for.
    QVERIFY(world.window->close());
    QVERIFY(!world.window->isVisible());
  }

  // Goes through one bar step by step, so each check depends on the values left by the earlier
  // ones.
  void progressBarRules() {
    TProgressBar bar;
    QCOMPARE(bar.Min(), 0);
    QCOMPARE(bar.Max(), 100);
    bar.SetMax(3);
    bar.SetStep(1);
    // Moves the position by the step of 1, from 0 to 1.
    bar.StepIt();
    QCOMPARE(bar.Position(), 1);
    bar.SetPosition(7);  // outside the range: kept, drawn full
    QCOMPARE(bar.Position(), 7);
    QCOMPARE(bar.value(), 3);
    QCOMPARE(bar.maximum(), 3);
    try {
      // The minimum is 0, so -1 is refused with an exception. The old maximum of 3 has to survive,
      // as is checked after the catch.
      bar.SetMax(-1);
      QFAIL("a maximum below the minimum was accepted");
    } catch (const EInvalidOperation& e) {
      QCOMPARE(std::string(e.what()), std::string("TProgressBar property out of range"));
    }
    QCOMPARE(bar.Max(), 3);
    try {
      // The same rule from the other side: a minimum of 4 would lie above the maximum of 3.
      bar.SetMin(4);
      QFAIL("a minimum above the maximum was accepted");
    } catch (const EInvalidOperation& e) {
      QCOMPARE(std::string(e.what()), std::string("TProgressBar property out of range"));
    }
    bar.SetMax(0);  // an empty range draws an empty bar, not a busy one
    // QProgressBar shows a moving busy indicator when its minimum and maximum are both 0, so the
    // drawn range has to stay wider than the logical one.
    QVERIFY(bar.maximum() > bar.minimum());
    QCOMPARE(bar.value(), 0);
    // Neither the refused changes nor the new range touch the assigned position.
    QCOMPARE(bar.Position(), 7);
  }

  void recordCountMinusOneThroughMemDataSet() {
    FakeWorld world;
    TMemDataSet data;
    data.AddColumn("Note", ftMemo, 1);
    data.AppendRecord({TMemValue::Text("x")});
    // The data set holds one record but reports -1. The window takes the reported count as the
    // maximum of the rows bar, where -1 lies below the minimum of 0.
    data.SetReportedRecordCount(-1);
    data.AfterOpen = [&](TDataSet& d) { world.window->tblCurrentAfterOpen(d); };
    data.AfterScroll = [&](TDataSet& d) { world.window->tblCurrentAfterScroll(d); };
    try {
      // The exception from the AfterOpen handler passes through Open() to the caller, and the data
      // set must not stay open behind it.
      data.Open();
      QFAIL("a record count of -1 was accepted");
    } catch (const EInvalidOperation& e) {
      QCOMPARE(std::string(e.what()), std::string("TProgressBar property out of range"));
    }
    QVERIFY(!data.Active());
    // The tables bar was stepped before the failure; no pump, no rows position.
    QCOMPARE(world.log, (std::vector<std::string>{"tables.Position 1"}));
    // The refused count leaves the bar at its initial maximum.
    QCOMPARE(world.window->pbRowsProcessed->Max(), 100);
  }

  // The handler goes by the exact field type: a formatted memo is left alone like a string field,
  // and a memo is bound wherever it stands among the columns.
  void afterOpenBindsMemoFieldsOnly() {
    FakeWorld world;
    TMemDataSet data;
    data.AddColumn("First", ftMemo, 1);
    data.AddColumn("Styled", ftFmtMemo, 1);
    data.AddColumn("Second", ftMemo, 1);
    data.AddColumn("Code", ftString, 4);
    data.AfterOpen = [&](TDataSet& d) { world.window->tblCurrentAfterOpen(d); };
    data.Open();
    QVERIFY(data.Fields(0).OnGetText == &TFieldGetTextEventHost::GetMemoText);
    QVERIFY(data.Fields(1).OnGetText == nullptr);
    QVERIFY(data.Fields(2).OnGetText == &TFieldGetTextEventHost::GetMemoText);
    QVERIFY(data.Fields(3).OnGetText == nullptr);
    // The log fixes the order of the steps: tables bar, rows range from the record count (0 here),
    // then the pump. In the test above, the failure at the second step cuts it off after the first
    // entry.
    QCOMPARE(world.log, (std::vector<std::string>{"tables.Position 1", "rows.Max 0", "pump "}));
  }

  // Needs no window, because the event goes to the application object itself.
  void localeChangeReloadsRegionalSettings() {
    RegionalSettings odd = ProgramRegionalSettings();
    // Plants a mark that a regional setting would hardly supply, so finding it gone shows that the
    // settings were loaded again.
    odd.DecimalMark = '#';
    StoreProgramRegionalSettings(odd);
    QEvent change(QEvent::LocaleChange);
    // sendEvent delivers the event before it returns, so the result can be checked on the next
    // line without running the event loop.
    QCoreApplication::sendEvent(qApp, &change);
    QVERIFY(ProgramRegionalSettings().DecimalMark != '#');
  }
};

// As QTEST_MAIN creates the QApplication before the first test runs, initTestCase can already use
// qApp.
QTEST_MAIN(MainWindowTest)
#include "MainWindow_qtest.moc"
