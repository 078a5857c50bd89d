/*
 * Checks the dialogs that ask for a table password or a database login, the prompt objects that
 * run them, and the text conversion between engine bytes and QString. Some tests build a dialog
 * directly, show it without blocking and inspect its widgets. The prompt tests go through a modal
 * call that does not return until the dialog closes, so they first queue their clicks and keys
 * with WhenShown and check the answer after the call. The last test installs the prompts on the
 * default session, which is shared state of the process, and asks through it.
 */
#include "app/window/EngineDialogs.h"
#include "app/window/EventDispatcher.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "db/Session.h"

namespace {

// Runs `interact` on the modal dialog of type D once it is shown. When no
// such dialog comes up, every open dialog is cancelled so the test cannot
// hang, and `found` stays false.
template <typename D>
void WhenShown(bool& found, std::function<void(D*)> interact) {
  found = false;
  // The zero timer must be queued before the blocking prompt call: it then fires inside the
  // dialog's own event loop, when the dialog is already the active modal widget. The functor is
  // copied into the timer, but `found` is held by reference, so the caller's flag has to live
  // until the prompt returns.
  QTimer::singleShot(0, [&found, interact] {
    // The cast gives null both when nothing modal is open and when the open dialog is of another
    // type, so either case takes the cancelling branch.
    auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* other = qobject_cast<QDialog*>(widget)) other->reject();
      }
      return;
    }
    found = true;
    interact(dialog);
  });
}

}  // namespace

// QtTest runs a slot once for each row its `_data` partner adds, and QFETCH reads that row's
// columns by name.
class EngineDialogsTest : public QObject {
  Q_OBJECT

 public:
  // The event dispatcher main() installs.
  static void initMain() { ChooseEventDispatcher(); }

 private slots:
  void passwordDialogLooksRight_data() {
    QTest::addColumn<bool>("rejected");
    QTest::newRow("first ask") << false;
    QTest::newRow("after a wrong password") << true;
  }
  void passwordDialogLooksRight() {
    QFETCH(bool, rejected);
    TTablePasswordDialog dialog("ORDERS.DB", rejected);
    // show() returns at once, unlike exec(), yet it is needed: isVisible() on a child label is
    // true only while its window is shown too.
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QString("Enter password"));
    QVERIFY(dialog.isModal());
    QCOMPARE(dialog.TableLabel()->text(), QString("Table: ORDERS.DB"));
    QCOMPARE(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
    QVERIFY(dialog.OkButton()->isDefault());
    QVERIFY(!dialog.CancelButton()->isDefault());
    QCOMPARE(dialog.RejectedLabel()->isVisible(), rejected);
    // Compared in both rows, because a hidden label still keeps its text.
    QCOMPARE(dialog.RejectedLabel()->text(), QString("The password was not accepted. Try again."));
  }

  void loginDialogLooksRight_data() {
    QTest::addColumn<bool>("rejected");
    QTest::newRow("first ask") << false;
    QTest::newRow("after a wrong password") << true;
  }
  void loginDialogLooksRight() {
    QFETCH(bool, rejected);
    TDatabaseLoginDialog dialog("UserData", "me", rejected);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QString("Database Login"));
    QVERIFY(dialog.isModal());
    QCOMPARE(dialog.AliasLabel()->text(), QString("Database: UserData"));
    QCOMPARE(dialog.UserNameEdit()->text(), QString("me"));
    QCOMPARE(dialog.UserNameEdit()->echoMode(), QLineEdit::Normal);
    QCOMPARE(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
    // The user name comes filled in, the password field does not, even after a rejected attempt.
    QVERIFY(dialog.PasswordEdit()->text().isEmpty());
    QVERIFY(dialog.OkButton()->isDefault());
    QCOMPARE(dialog.RejectedLabel()->isVisible(), rejected);
  }

  void namesFromTheEngine_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ASCII") << QByteArray("ORDERS.DB") << QString("ORDERS.DB");
    // C3 BC is valid UTF-8 for U+00FC and is read that way. The literal is split because the "c"
    // of "cher" is a hex digit and would otherwise be taken into the escape.
    QTest::newRow("UTF-8 file name") << QByteArray("B\xC3\xBC" "cher.DB") << QString::fromUtf16(u"B\u00FCcher.DB");
    // A lone FC is not valid UTF-8, so the same name is reached by reading the byte as
    // Windows-1252.
    QTest::newRow("Windows-1252") << QByteArray("B\xFC" "cher.DB") << QString::fromUtf16(u"B\u00FCcher.DB");
    // 80 and 9F map to U+20AC and U+0178, outside Latin-1. 81 has no character in Windows-1252 and
    // comes through as the control character U+0081 instead of being dropped.
    QTest::newRow("Windows-1252 high range") << QByteArray("\x80 \x9F \x81") << QString::fromUtf16(u"\u20AC \u0178 \u0081");
    QTest::newRow("markup stays text") << QByteArray("<b>x</b>.DB") << QString("<b>x</b>.DB");
  }
  void namesFromTheEngine() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(EngineTextToQString(bytes.toStdString()), shown);
    TTablePasswordDialog dialog(bytes.toStdString(), false);
    QCOMPARE(dialog.TableLabel()->text(), "Table: " + shown);
    // QLabel's default format guesses whether a text is rich text, so a table name such as
    // "<b>x</b>.DB" would be drawn as markup without this.
    QCOMPARE(dialog.TableLabel()->textFormat(), Qt::PlainText);
  }

  void typedTextForTheEngine_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ASCII") << QString("secret") << QByteArray("secret");
    QTest::newRow("Latin-1 letter") << QString::fromUtf16(u"p\u00E4ss") << QByteArray("p\xE4ss");
    // U+20AC becomes the single Windows-1252 byte 80. The "5" stands in its own literal because it
    // is a hex digit.
    QTest::newRow("euro sign") << QString::fromUtf16(u"\u20AC5") << QByteArray("\x80" "5");
    // One character without a Windows-1252 byte switches the whole text to UTF-8: U+00F3 has the
    // byte F3 there, but it comes out as C3 B3 like its neighbours.
    QTest::newRow("no Windows-1252 byte: UTF-8") << QString::fromUtf16(u"\u0142\u00F3d\u017A")
                                                  << QByteArray("\xC5\x82\xC3\xB3" "d\xC5\xBA");
  }
  void typedTextForTheEngine() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, bytes);
    QCOMPARE(QByteArray::fromStdString(QStringToEngineText(typed)), bytes);
  }

  void passwordPromptOkReturnsTheText() {
    TDialogPasswordPrompt prompt;
    bool found = false;
    bool sawRejected = false;
    QString shownTable;
    // The lambda copies what it sees into locals for checking after the call. A failed QCOMPARE in
    // here would return from the lambda alone and leave the dialog open.
    WhenShown<TTablePasswordDialog>(found, [&](TTablePasswordDialog* dialog) {
      shownTable = dialog->TableLabel()->text();
      sawRejected = dialog->RejectedLabel()->isVisible();
      dialog->PasswordEdit()->insert(QString::fromUtf16(u"s\u00E9cret"));  // keyClicks is ASCII only
      QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    // Blocks until the lambda has pressed OK. The `true` is what makes the rejection label
    // visible.
    const std::optional<std::string> answer = prompt.AskTablePassword("ORDERS.DB", true);
    QVERIFY(found);
    QCOMPARE(shownTable, QString("Table: ORDERS.DB"));
    QVERIFY(sawRejected);
    QVERIFY(answer.has_value());
    QCOMPARE(QByteArray::fromStdString(*answer), QByteArray("s\xE9" "cret"));
  }

  void passwordPromptEnterPressesOk() {
    TDialogPasswordPrompt prompt;
    bool found = false;
    WhenShown<TTablePasswordDialog>(found, [](TTablePasswordDialog* dialog) {
      QTest::keyClicks(dialog->PasswordEdit(), "secret");
      // The key goes to the line edit, not the button: the edit lets Return pass on to the dialog,
      // which presses its default button.
      QTest::keyClick(dialog->PasswordEdit(), Qt::Key_Return);
    });
    const std::optional<std::string> answer = prompt.AskTablePassword("ORDERS.DB", false);
    QVERIFY(found);
    QCOMPARE(answer, std::optional<std::string>("secret"));
  }

  void passwordPromptCancelReturnsNothing() {
    TDialogPasswordPrompt prompt;
    bool found = false;
    WhenShown<TTablePasswordDialog>(found, [](TTablePasswordDialog* dialog) {
      // Text is typed before cancelling to show that it is not returned; no value at all is
      // distinct from an empty password.
      QTest::keyClicks(dialog->PasswordEdit(), "secret");
      QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    });
    const std::optional<std::string> answer = prompt.AskTablePassword("ORDERS.DB", false);
    QVERIFY(found);
    QVERIFY(!answer.has_value());
  }

  void takingThePasswordEmptiesTheField() {
    TTablePasswordDialog dialog("ORDERS.DB", false);
    QTest::keyClicks(dialog.PasswordEdit(), "secret");
    QCOMPARE(dialog.TakePassword(), std::string("secret"));
    QVERIFY(dialog.PasswordEdit()->text().isEmpty());
  }

  void wipeStringOverwritesTheWholeBuffer_data() {
    QTest::addColumn<QString>("contents");
    QTest::addColumn<int>("keep");
    QTest::newRow("whole text") << QString("secret") << 6;
    // Shrinking 15 characters to 3 changes the size and puts a terminator at index 3, while the
    // characters from index 4 on stay in memory. Wiping just size() characters would miss them.
    QTest::newRow("cut short: the rest is still in the buffer") << QString("a longer secret") << 3;
    QTest::newRow("empty") << QString() << 0;
  }
  void wipeStringOverwritesTheWholeBuffer() {
    QFETCH(QString, contents);
    QFETCH(int, keep);
    QString text = contents;
    // The copy shares its buffer with `contents`. Detaching gives `text` a buffer of its own, so
    // the wipe may overwrite it in place.
    text.detach();
    text.resize(keep);
    // Start of the allocated block, which can lie before the first character. The loop below reads
    // through this pointer after the wipe, so the test depends on WipeString leaving that buffer
    // allocated.
    const char16_t* begin = text.data_ptr().data() - text.data_ptr().freeSpaceAtBegin();
    const qsizetype room = text.data_ptr().constAllocatedCapacity();
    WipeString(text);
    QVERIFY(text.isEmpty());
    for (qsizetype i = 0; i < room; ++i) QCOMPARE(int(begin[i]), 0);
  }

  void wipeStringLeavesASharedBufferToItsOtherOwner() {
    // repeated(2) builds the text in an allocated buffer, whereas a bare literal refers to static
    // data. The copy on the next line then truly shares a counted buffer, and zeroing it in place
    // would also destroy `other`.
    const QString other = QStringLiteral("secret").repeated(2);
    QString text = other;
    WipeString(text);
    QVERIFY(text.isEmpty());
    QCOMPARE(other, QString("secretsecret"));
  }

  void loginPromptOkReturnsPasswordAndUserName_data() {
    QTest::addColumn<QString>("typedUser");
    QTest::addColumn<QByteArray>("userAfter");
    // Nothing is typed, so the name must come back as the bytes C3 A9 it went in with. Converting
    // the displayed text back would give E9 and change the stored name without any edit.
    QTest::newRow("user name kept") << QString() << QByteArray("m\xC3\xA9");  // the original bytes, unchanged
    // Typing "x" after the filled-in name makes an edited text, which is converted as a whole: the
    // two UTF-8 bytes become E9, followed by "x".
    QTest::newRow("user name changed") << QString("x") << QByteArray("m\xE9x");
  }
  void loginPromptOkReturnsPasswordAndUserName() {
    QFETCH(QString, typedUser);
    QFETCH(QByteArray, userAfter);
    TDialogLoginPrompt prompt;
    bool found = false;
    QString shownAlias;
    QString shownUser;
    WhenShown<TDatabaseLoginDialog>(found, [&](TDatabaseLoginDialog* dialog) {
      shownAlias = dialog->AliasLabel()->text();
      shownUser = dialog->UserNameEdit()->text();
      QTest::keyClicks(dialog->UserNameEdit(), typedUser);
      QTest::keyClicks(dialog->PasswordEdit(), "secret");
      QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    // Passed by reference as both input and output: it fills the user name field and receives the
    // name after OK.
    std::string userName = "m\xC3\xA9";  // UTF-8 from the alias file
    const std::optional<std::string> answer = prompt.AskLogin("UserData", userName, false);
    QVERIFY(found);
    QCOMPARE(shownAlias, QString("Database: UserData"));
    QCOMPARE(shownUser, QString::fromUtf16(u"m\u00E9"));
    QCOMPARE(answer, std::optional<std::string>("secret"));
    QCOMPARE(QByteArray::fromStdString(userName), userAfter);
  }

  void loginPromptCancelReturnsNothing() {
    TDialogLoginPrompt prompt;
    bool found = false;
    WhenShown<TDatabaseLoginDialog>(found, [](TDatabaseLoginDialog* dialog) {
      QTest::keyClicks(dialog->UserNameEdit(), "other");
      QTest::keyClicks(dialog->PasswordEdit(), "secret");
      QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    });
    std::string userName = "me";
    const std::optional<std::string> answer = prompt.AskLogin("UserData", userName, true);
    QVERIFY(found);
    QVERIFY(!answer.has_value());
    // A cancelled login must leave the caller's variable alone, even though "other" was typed into
    // the field.
    QCOMPARE(userName, std::string("me"));
  }

  void installSetsTheDefaultSessionsPrompts() {
    QWidget owner;
    InstallEngineDialogs(&owner);
    TSession& session = TSession::Default();
    QVERIFY(dynamic_cast<TDialogPasswordPrompt*>(session.PasswordPrompt()) != nullptr);
    QVERIFY(dynamic_cast<TDialogLoginPrompt*>(session.LoginPrompt()) != nullptr);

    // The dialogs come up over the owner.
    bool found = false;
    QWidget* parent = nullptr;
    // The parent is noted while the dialog is open and compared after the prompt returns;
    // rejecting is what lets the call return.
    WhenShown<TTablePasswordDialog>(found, [&](TTablePasswordDialog* dialog) {
      parent = dialog->parentWidget();
      dialog->reject();
    });
    QVERIFY(!session.PasswordPrompt()->AskTablePassword("ORDERS.DB", false).has_value());
    QVERIFY(found);
    QCOMPARE(parent, &owner);
  }
};

// The generated main() calls initMain() before it constructs the QApplication, which is when a
// custom event dispatcher has to be in place.
QTEST_MAIN(EngineDialogsTest)
#include "EngineDialogs_qtest.moc"
