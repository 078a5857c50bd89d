// The window's rules that need no display: the application title, the error
// box's period, the placement, and texts between the code page and Qt.
#include <string>

#include <gtest/gtest.h>

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include "app/window/Application.h"
#include "app/window/QtText.h"
#include "app/window/Zerv2HTMFrm.h"

TEST(ApplicationTitle, FromProgramFileName) {
  struct Case {
    const char* path;
    const char* title;
  } cases[] = {
      {"/usr/bin/Zerv2HTM", "Zerv2htm"},
      {"/opt/zerv/ZERV2HTM.EXE", "Zerv2htm"},
      {"Zerv2HTM.exe", "Zerv2htm"},
      {"/x/zerv2htm.exe", "zerv2htm"},
      {"/x/zerv.tool.exe", "zerv"},
      {"/x.y/Prog", "Prog"},  // a point in a folder name plays no part
      {"/x/.hidden", ""},
      {"/x/\xC4" "BC", "\xC4" "bc"},  // only ASCII letters change case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ApplicationTitleFromPath(c.path), c.title);
  }
}

TEST(ErrorBoxText, PeriodRule) {
  struct Case {
    const char* message;
    const char* text;
  } cases[] = {
      {"Cannot create file /x/Orders.htm", "Cannot create file /x/Orders.htm."},
      {"Record 12", "Record 12."},
      {"Done.", "Done."},
      {"See (x)", "See (x)"},
      {"Stop!", "Stop!"},
      {"a,", "a,"},
      {"trailing ", "trailing "},
      {"", ""},
      {"slash/", "slash/."},  // 0x2F is above 0x2E
      {"minus-", "minus-"},   // 0x2D is below it
      {"caf\xE9", "caf\xE9."},  // bytes from 0x80 up count as unsigned
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(ErrorBoxText(c.message), c.text);
  }
}

// The first-use box around a message of one line: the button's way, and no
// heading of a way by hand that the message does not give.
TEST(AliasFolderOfferText, AMessageOfOneLine) {
  EXPECT_EQ(AliasFolderOfferText("Alias 'UserData' is not defined."),
            "Alias 'UserData' is not defined.\n\nPress \"Choose Folder\xE2\x80\xA6\" and choose the folder of the tables: "
            "it is written into the aliases file and the export goes on.");
}

TEST(Placement, CentredAndClampedEachCoordinateByItself) {
  struct Case {
    QRect screen;
    QPoint expected;
  } cases[] = {
      {QRect(0, 0, 1024, 768), QPoint(120, 114)},
      {QRect(0, 0, 1920, 1080), QPoint(568, 270)},
      {QRect(0, 0, 784, 541), QPoint(0, 0)},    // (1/2) in integer division
      {QRect(0, 0, 1024, 500), QPoint(120, 0)}, // only too low: still centred across
      {QRect(0, 0, 640, 768), QPoint(0, 114)},  // only too narrow
      {QRect(0, 0, 640, 480), QPoint(0, 0)},
      {QRect(1920, 0, 1024, 768), QPoint(2040, 114)},  // a primary screen not at the origin
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen.width());
    EXPECT_EQ(CentredWindowPosition(c.screen, QSize(783, 540)), c.expected);
  }
}

TEST(Windows1252, DecodingTable) {
  struct Case {
    unsigned char byte;
    char16_t unicode;
  } cases[] = {
      {0x41, u'A'},      {0x80, 0x20AC}, {0x81, 0x0081}, {0x85, 0x2026}, {0x8D, 0x008D}, {0x8F, 0x008F},
      {0x90, 0x0090},    {0x99, 0x2122}, {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9},
      {0xFF, 0x00FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte);
    EXPECT_EQ(Windows1252ToUnicode(c.byte), c.unicode);
  }
  EXPECT_EQ(Windows1252ToQString("caf\xE9 \x80"), QString::fromUtf8("café €"));
}

TEST(Windows1252, DisplayTextReadsUtf8PathsAndWindows1252Bytes) {
  EXPECT_EQ(DisplayTextToQString("Cannot create file /home/B\xC3\xBC" "cher/A.htm"),
            QString::fromUtf8("Cannot create file /home/Bücher/A.htm"));
  EXPECT_EQ(DisplayTextToQString("Wert \xFC" "ber \x80"), QString::fromUtf8("Wert über €"));
}
