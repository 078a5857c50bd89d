// The error box's window: long texts are shown whole, wrapped, within the screen.
#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QtTest>
#include <QTestAccessibility>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include "app/window/Application.h"

class ErrorBoxTest : public QObject {
  Q_OBJECT

 private slots:
  // `wraps` tells whether some paragraph takes more than one visual line, `fitsWithoutScrolling`
  // whether the vertical scroll bar stays hidden.
  void longTextsAreShownWhole_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fitsWithoutScrolling");
    QTest::addColumn<bool>("wraps");
    QTest::newRow("short") << QString("Stream write error") << true << false;
    // 251 letters plus ".htm" make a 255-byte name without a space, so wrapping at word ends is
    // not enough: the line has to break inside the name, or a horizontal bar would appear.
    QTest::newRow("a 255-byte name") << "Cannot create file /tmp/dest/" + QString(251, QChar(u'n')) + ".htm." << true
                                     << true;
    QTest::newRow("many words") << QString("word ").repeated(200) << true << true;
    // Short lines that need no wrapping but are too many for the screen: the box must stop growing
    // and scroll vertically.
    QTest::newRow("longer than the screen") << QString("line\n").repeated(400) << false << false;
  }
  void longTextsAreShownWhole() {
    QFETCH(QString, text);
    QFETCH(bool, fitsWithoutScrolling);
    QFETCH(bool, wraps);
    TErrorBoxDialog box(QStringLiteral("Zerv2htm"), text);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.Text(), text);
    QTextEdit* view = box.TextView();
    QVERIFY(!view->horizontalScrollBar()->isVisible());
    QCOMPARE(view->verticalScrollBar()->isVisible(), !fitsWithoutScrolling);
    // The limit applies to the text; a vertical scroll bar may add its own width to the view.
    QVERIFY(view->width() <= TErrorBoxDialog::kMaxTextWidth + view->verticalScrollBar()->width());
    int lines = 0;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
      // A block is a paragraph, and lineCount() gives the visual lines it was laid out in.
      lines += block.layout()->lineCount();
    }
    // More lines than blocks means that a paragraph was wrapped. The 400 "line\n" make 401 blocks,
    // the last one empty, with a line each, so 401 > 401 is false.
    QCOMPARE(lines > view->document()->blockCount(), wraps);
    if (fitsWithoutScrolling) QVERIFY(view->document()->size().height() <= view->viewport()->height());
    // frameGeometry() includes the window frame, so the title bar has to fit on the screen too.
    QVERIFY(box.screen()->availableGeometry().contains(box.frameGeometry()));
    QVERIFY(!box.IconLabel()->pixmap().isNull());
    QVERIFY(box.OkButton()->isDefault());
  }

  void enterClosesTheBox() {
    TErrorBoxDialog box(QStringLiteral("Zerv2htm"), QStringLiteral("Failed."));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // Sent to the box, not to the button, so it passes only if the dialog itself turns Return into
    // OK.
    QTest::keyClick(&box, Qt::Key_Return);
    QCOMPARE(box.result(), int(QDialog::Accepted));
    QVERIFY(!box.isVisible());
  }

  // A second button beside OK: only pressing it counts as the choice.
  void aChoiceBesideOk_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("chosen");
    QTest::newRow("the choice pressed") << "choice" << true;
    QTest::newRow("OK pressed") << "ok" << false;
    QTest::newRow("Enter") << "enter" << false;
    QTest::newRow("Escape") << "escape" << false;
  }
  void aChoiceBesideOk() {
    QFETCH(QString, action);
    QFETCH(bool, chosen);
    TErrorBoxDialog box(QStringLiteral("Zerv2htm"), QStringLiteral("Alias 'UserData' is not defined."), nullptr,
                        QStringLiteral("Choose Folder\u2026"));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QVERIFY(box.ChoiceButton() != nullptr);
    QCOMPARE(box.ChoiceButton()->text(), QStringLiteral("Choose Folder\u2026"));
    QVERIFY(box.OkButton()->isDefault());
    QVERIFY(!box.ChoiceButton()->isDefault());
    // Each row matches one of these four conditions. Whichever it is must close the box, and
    // ChoiceChosen() is read after that.
    if (action == "choice") box.ChoiceButton()->click();
    if (action == "ok") box.OkButton()->click();
    if (action == "enter") QTest::keyClick(&box, Qt::Key_Return);
    if (action == "escape") QTest::keyClick(&box, Qt::Key_Escape);
    QVERIFY(!box.isVisible());
    QCOMPARE(box.ChoiceChosen(), chosen);
    // Without a fourth argument the box has no second button, and ChoiceButton() returns null.
    TErrorBoxDialog plain(QStringLiteral("Zerv2htm"), QStringLiteral("Failed."));
    QVERIFY(plain.ChoiceButton() == nullptr);
  }

  // A screen reader that announces a new window says what went wrong, not
  // only the title and "OK": the box is an alert, as a standard message box
  // is, its description is the whole message, and it tells the reader when it
  // opens. The text area keeps its own name. The same for the first-use box.
  void screenReadersHearTheWholeMessage_data() {
    QTest::addColumn<QString>("choice");
    QTest::newRow("error box") << QString();
    QTest::newRow("first-use box") << QStringLiteral("Choose Folder\u2026");
  }
  void screenReadersHearTheWholeMessage() {
    QFETCH(QString, choice);
    QTestAccessibility::initialize();
    // As when a screen reader listens: the platform's bridge is on.
    QPlatformAccessibility* bridge = QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(bridge != nullptr);
    // Qt reports accessibility events to the platform only while its bridge is active.
    bridge->setActive(true);
    // A failed QVERIFY or QCOMPARE returns from the slot at once; the guard still switches the
    // bridge off and drops the recorded events, so the next row starts clean of them.
    const auto off = qScopeGuard([bridge] {
      bridge->setActive(false);
      QTestAccessibility::clearEvents();
    });
    // A line break and a 300-letter run make a description that was shortened, or cut at the first
    // line, fail the comparison below.
    const QString text = QStringLiteral("Cannot create file /tmp/dest/ORDERS.htm.\nSecond line, ") +
                         QString(300, QChar(u'x')) + QStringLiteral(" end.");
    TErrorBoxDialog box(QStringLiteral("Zerv2htm"), text, nullptr, choice);
    // Drops what constructing the box recorded, so the alert found later must come from showing
    // it.
    QTestAccessibility::clearEvents();
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));

    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&box);
    QVERIFY(window != nullptr);
    QCOMPARE(window->role(), QAccessible::AlertMessage);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Zerv2htm"));
    QCOMPARE(window->text(QAccessible::Description), text);
    // A sample event to compare with: containsEvent() looks for a recorded one that equals it.
    QAccessibleEvent opened(&box, QAccessible::Alert);
    QVERIFY(QTestAccessibility::containsEvent(&opened));

    QAccessibleInterface* area = QAccessible::queryAccessibleInterface(box.TextView());
    QVERIFY(area != nullptr);
    QCOMPARE(area->text(QAccessible::Name), QStringLiteral("Message"));
    QVERIFY(area->textInterface() != nullptr);
    // Reads the full character range, so a part hidden by scrolling counts too, and the line break
    // must come back as "\n".
    QCOMPARE(area->textInterface()->text(0, area->textInterface()->characterCount()), text);
    QVERIFY(window->indexOfChild(area) >= 0);
  }
};

QTEST_MAIN(ErrorBoxTest)
#include "ErrorBox_qtest.moc"
