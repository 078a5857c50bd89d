// The folder browser: the home folder and "/", folders only, names that are
// not valid UTF-8, the keyboard, the scroll bar, and its accessible texts.
#include <filesystem>

#include <QAbstractButton>
#include <QAccessible>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include "app/window/EventDispatcher.h"
#include "app/window/FolderBrowser.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// A home folder and a top folder of a temporary tree, the top holding `names`.
struct FolderWorld {
  // Both roots are plain path strings below this directory, so a FolderWorld has to stay in scope
  // as long as a dialog or model built on its roots is in use. The tests declare it first for that
  // reason.
  TempDir dir;
  TFolderRoots roots;
  explicit FolderWorld(const std::vector<std::string>& names) {
    roots.home = (dir.path() / "home").string();
    roots.top = (dir.path() / "top").string();
    // This makes the home folder and its one child in a single call, so the home entry has
    // something to open in the keyboard test.
    fs::create_directories(roots.home + "/Documents");
    fs::create_directories(roots.top);
    // create_directory makes no missing parents, so the top folder has to exist by now. The name
    // is appended byte for byte, which lets a test pass names that are not valid UTF-8.
    for (const std::string& name : names) fs::create_directory(roots.top + "/" + name);
  }
};

// Gives the text a view would draw for an entry, which can differ from the bytes of its path.
QString Shown(const TFolderTreeModel& model, const QModelIndex& index) {
  return model.data(index, Qt::DisplayRole).toString();
}

}  // namespace

// Works at three levels: the model alone, the dialog on the roots of a temporary tree, and
// TDialogFolderBrowser, which blocks until its dialog closes and so needs its key presses queued
// beforehand. Qt Test runs a slot ending in _data first, to fill the table for the slot of the
// same name.
class FolderBrowserTest : public QObject {
  Q_OBJECT

 public:
  // The event dispatcher main() installs.
  static void initMain() { ChooseEventDispatcher(); }

 private slots:
  // Checks the state straight after construction, without showing the dialog.
  void homeFirstCollapsedThenTopExpanded() {
    FolderWorld world({"alpha"});
    TFolderBrowserDialog dialog(nullptr, world.roots);
    TFolderTreeModel& model = *dialog.model();
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.HomeIndex(), model.index(0, 0));
    QCOMPARE(model.TopIndex(), model.index(1, 0));
    QCOMPARE(Shown(model, model.HomeIndex()), QString::fromStdString(world.roots.home));
    QCOMPARE(Shown(model, model.TopIndex()), QString::fromStdString(world.roots.top));
    QVERIFY(!dialog.tree()->isExpanded(model.HomeIndex()));
    // The expander has to be there although the entry is collapsed, or the user could not open the
    // home folder.
    QVERIFY(model.hasChildren(model.HomeIndex()));
    QVERIFY(dialog.tree()->isExpanded(model.TopIndex()));
    // No fetchMore here: the dialog has listed the top folder itself by expanding it.
    QCOMPARE(model.rowCount(model.TopIndex()), 1);
    QVERIFY(dialog.SelectedFolder().empty());
    // With nothing selected there is no folder to return, so OK is disabled even though it is the
    // default button.
    QVERIFY(!dialog.buttons()->button(QDialogButtonBox::Ok)->isEnabled());
    QVERIFY(dialog.buttons()->button(QDialogButtonBox::Ok)->isDefault());
    QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
    dialog.SetPrompt(QStringLiteral("Select destination folder for export . . . "));
    QCOMPARE(dialog.promptLabel()->text(), QStringLiteral("Select destination folder for export . . . "));
  }

  void userRoots_data() {
    // A byte array, because an environment variable holds bytes and not text.
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QString>("expected");  // "temp": the temporary folder itself
    QTest::newRow("home folder") << QByteArray("temp") << QString("temp");
    QTest::newRow("trailing slash") << QByteArray("temp/") << QString("temp");
    QTest::newRow("home is /: no home entry") << QByteArray("/") << QString();
    QTest::newRow("home is gone: no home entry") << QByteArray("temp/gone") << QString();
  }
  void userRoots() {
    QFETCH(QByteArray, home);
    QFETCH(QString, expected);
    TempDir dir;
    const QByteArray saved = qgetenv("HOME");
    // "temp" is replaced in place, so "temp/gone" becomes a path below the temporary folder that
    // was never created, while "/" has nothing to replace and stays.
    qputenv("HOME", home.replace("temp", QByteArray::fromStdString(dir.path().string())));
    const TFolderRoots roots = UserFolderRoots();
    // HOME is put back before the first comparison, because a failing QCOMPARE leaves the function
    // at once and later tests would run with the changed value.
    qputenv("HOME", saved);
    QCOMPARE(QString::fromStdString(roots.home), expected.replace("temp", QString::fromStdString(dir.path().string())));
    QCOMPARE(roots.top, std::string("/"));
    // An empty expectation means the home entry is left out, so "/" is the only row; otherwise
    // there are two.
    QCOMPARE(TFolderTreeModel(roots).rowCount(), expected.isEmpty() ? 1 : 2);
  }

  // Hidden folders, files and links to files are left out, while a link to a folder counts as a
  // folder. The order ignores case: "Alpha" comes before "beta" although it was created after it.
  void listsFoldersOnly() {
    FolderWorld world({"beta", "Alpha", ".hidden", "gamma"});
    WriteFileBytes(world.roots.top + "/file.txt", "");
    fs::create_directory_symlink(world.roots.top + "/gamma", world.roots.top + "/link-to-gamma");
    fs::create_symlink(world.roots.top + "/file.txt", world.roots.top + "/link-to-file");
    TFolderTreeModel model(world.roots);
    const QModelIndex top = model.TopIndex();
    // No view is attached that would ask for the rows, so the test requests the listing itself.
    model.fetchMore(top);
    QStringList shown;
    for (int row = 0; row < model.rowCount(top); ++row) shown << Shown(model, model.index(row, 0, top));
    QCOMPARE(shown, (QStringList{"Alpha", "beta", "gamma", "link-to-gamma"}));
    // A folder with nothing below it loses its expander once listed.
    const QModelIndex alpha = model.index(0, 0, top);
    // Before the folder is listed the model answers yes, although nothing is below it; only the
    // listing settles the matter.
    QVERIFY(model.hasChildren(alpha));
    model.fetchMore(alpha);
    QVERIFY(!model.hasChildren(alpha));
  }

  void namesThatAreNotUtf8_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown");
    // The literal is split after \xBC because a hex escape takes in every hex digit that follows,
    // and the "c" of "cher" is one.
    QTest::newRow("UTF-8") << QByteArray("B\xC3\xBC" "cher") << QString::fromUtf16(u"B\u00FCcher");
    QTest::newRow("Latin-1 byte") << QByteArray("Caf\xE9") << QString::fromUtf16(u"Caf\uFFFD");
    // Each bad byte gives a replacement character of its own: FF FE x is shown as two of them and
    // the x.
    QTest::newRow("two bad bytes") << QByteArray("\xFF\xFE" "x") << QString::fromUtf16(u"\uFFFD\uFFFDx");
    QTest::newRow("cut sequence") << QByteArray("a\xC3") << QString::fromUtf16(u"a\uFFFD");
  }
  void namesThatAreNotUtf8() {
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    FolderWorld world({name.toStdString()});
    const std::string path = world.roots.top + "/" + name.toStdString();
    TDialogFolderBrowser browser(nullptr);
    // The browser the program shows, with "/" as the top: the folder is
    // found below it, shown with replacement characters, and chosen by its bytes.
    QString seen;
    // BrowseForFolder returns only when its dialog is closed, so this is queued before the call
    // and runs once the dialog's event loop is going. The captured locals stay alive because the
    // call below has not returned yet.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<TFolderBrowserDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      const QModelIndex found = dialog->model()->Find(dialog->model()->TopIndex(), path);
      QVERIFY(found.isValid());
      seen = Shown(*dialog->model(), found);
      dialog->tree()->setCurrentIndex(found);
      // Return accepts the selected folder and closes the dialog, which lets BrowseForFolder
      // return.
      QTest::keyClick(dialog->tree(), Qt::Key_Return);
    });
    // The path is compared as bytes; one rebuilt from the shown text would hold replacement
    // characters and name another folder.
    QCOMPARE(browser.BrowseForFolder("Select destination folder for export . . . "), std::optional(path));
    QCOMPARE(seen, shown);
  }

  // Follows one selection through both entries, so each step relies on the one before: the home
  // folder opened here has to be still open when "doc" is typed near the end.
  void keyboardAcrossBothEntries() {
    FolderWorld world({"alpha", "beta"});
    TFolderBrowserDialog dialog(nullptr, world.roots);
    TFolderTreeModel& model = *dialog.model();
    QTreeView* tree = dialog.tree();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    tree->setFocus();
    // Down from nothing selects the home folder; Right opens it, Down enters it.
    QTest::keyClick(tree, Qt::Key_Down);
    QCOMPARE(dialog.SelectedFolder(), world.roots.home);
    QTest::keyClick(tree, Qt::Key_Right);
    QVERIFY(tree->isExpanded(model.HomeIndex()));
    QTest::keyClick(tree, Qt::Key_Down);
    QCOMPARE(dialog.SelectedFolder(), world.roots.home + "/Documents");
    // Typing finds a folder below the other entry.
    QTest::keyClicks(tree, QStringLiteral("bet"));
    // The search starts in the home folder's subtree and crosses into the top entry, whose
    // children are visible because the dialog opened it.
    QCOMPARE(dialog.SelectedFolder(), world.roots.top + "/beta");
    QVERIFY(dialog.buttons()->button(QDialogButtonBox::Ok)->isEnabled());
    // Up twice: alpha, then the top entry; Left on it closes it.
    QTest::keyClick(tree, Qt::Key_Up);
    QTest::keyClick(tree, Qt::Key_Up);
    QCOMPARE(dialog.SelectedFolder(), world.roots.top);
    QTest::keyClick(tree, Qt::Key_Left);
    QVERIFY(!tree->isExpanded(model.TopIndex()));
    QTest::qWait(QApplication::keyboardInputInterval() + 100);  // a new search, not "betdoc"
    QTest::keyClicks(tree, QStringLiteral("doc"));
    // The current entry is now the closed top folder, the last row, so the search has to wrap
    // round to the beginning to reach Documents.
    QCOMPARE(dialog.SelectedFolder(), world.roots.home + "/Documents");
    QTest::keyClick(tree, Qt::Key_Escape);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
  }

  // A folder can vanish between being selected and being accepted. Return then leaves the dialog
  // open, and another folder can still be chosen in it.
  void enterAcceptsOnlyAFolderThatStillExists() {
    FolderWorld world({"alpha", "beta"});
    TFolderBrowserDialog dialog(nullptr, world.roots);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.tree()->setCurrentIndex(dialog.model()->Find(dialog.model()->TopIndex(), world.roots.top + "/beta"));
    // The selection was made while the folder existed, so the model still holds an entry for a
    // folder that is gone.
    fs::remove(world.roots.top + "/beta");
    QTest::keyClick(dialog.tree(), Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    dialog.tree()->setCurrentIndex(dialog.model()->Find(dialog.model()->TopIndex(), world.roots.top + "/alpha"));
    QTest::keyClick(dialog.tree(), Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.SelectedFolder(), world.roots.top + "/alpha");
  }

  void scrollBarAgreesWithTheListFromTheFirstShow() {
    std::vector<std::string> many;
    // Numbers from 100 to 179 have the same number of digits, so sorting by name gives the numeric
    // order too.
    for (int i = 0; i < 80; ++i) many.push_back("folder" + std::to_string(100 + i));
    FolderWorld world(many);
    TFolderBrowserDialog dialog(nullptr, world.roots);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QScrollBar* bar = dialog.tree()->verticalScrollBar();
    QVERIFY(bar->isVisible());
    // Home, top and 80 folders make 82 rows, more than the tree can show, so there must be a
    // distance to scroll.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), 0);
    // A value of 0 has to mean that the first row is really drawn at the top. indexAt takes
    // viewport coordinates, so a point near the corner hits that row.
    QCOMPARE(dialog.tree()->indexAt(QPoint(2, 2)), dialog.model()->HomeIndex());
  }

  void accessibleNamesAndDescriptions() {
    FolderWorld world({});
    TFolderBrowserDialog dialog(nullptr, world.roots);
    dialog.SetPrompt(QStringLiteral("Select destination folder for export . . . "));
    dialog.show();
    // The last case expects the prompt as the dialog's own description, which is why SetPrompt is
    // called before the comparisons.
    struct Case {
      QWidget* widget;
      QString name;
      QString description;
    } cases[] = {
        {dialog.tree(), "Folders",
         "Your home folder, then every folder from the top of the file system. Type a folder's name to go to it; "
         "the arrow keys move, open and close folders."},
        {dialog.buttons()->button(QDialogButtonBox::Ok), "OK", "Use the selected folder"},
        {dialog.buttons()->button(QDialogButtonBox::Cancel), "Cancel", "Close without choosing a folder"},
        {&dialog, "Browse for Folder", "Select destination folder for export . . . "},
    };
    for (const Case& c : cases) {
      // Qt returns null for an object without an accessible interface, so the pointer is checked
      // before use.
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(c.widget);
      QVERIFY(accessible);
      QCOMPARE(accessible->text(QAccessible::Name), c.name);
      QCOMPARE(accessible->text(QAccessible::Description), c.description);
    }
  }

  // Leaving with Escape gives an empty optional and not an empty path, so a caller can tell it
  // from a choice.
  void seamReturnsNothingOnEscape() {
    TDialogFolderBrowser browser(nullptr);
    QTimer::singleShot(0, [] {
      auto* dialog = qobject_cast<TFolderBrowserDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QCOMPARE(browser.BrowseForFolder("Select destination folder for export . . . "), std::nullopt);
  }
};

// The macro calls initMain before it creates the QApplication, the moment by which an event
// dispatcher has to be chosen. The .moc file is included below because a class with Q_OBJECT is
// defined in this source file.
QTEST_MAIN(FolderBrowserTest)
#include "FolderBrowser_qtest.moc"
