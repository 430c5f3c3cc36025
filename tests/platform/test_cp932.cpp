#include "platform/Cp932.h"
#include "platform/ProgramDirectory.h"

#include <gtest/gtest.h>

using namespace tollgate;

TEST(Cp932, ConvertsTheMicrosoftVariant) {
    struct Case {
        std::string utf8, cp932;
    };
    for (const Case& c : {
             Case{"～", "\x81\x60"}, // fullwidth tilde, not the wave dash
             Case{"接続できます～～",
                  "\x90\xDA\x91\xB1\x82\xC5\x82\xAB\x82\xDC\x82\xB7\x81\x60\x81\x60"},
             Case{"ﾘﾀﾞｲﾔﾙ中", "\xD8\xC0\xDE\xB2\xD4\xD9\x92\x86"}, // half-width katakana
             Case{"表\\ソ", "\x95\x5C\x5C\x83\x5C"},               // second bytes 0x5C
             Case{"①Ⅰ㈱", "\x87\x40\x87\x54\x87\x8A"},             // NEC row 13
             Case{"纊", "\xFA\x5C"}, // IBM extension preferred over NEC's copy
             Case{"\\~", "\\~"}, Case{"\xEE\x80\x80", "\xF0\x40"}, // user-defined area
         }) {
        EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932) << c.utf8;
        EXPECT_EQ(Cp932ToUtf8(c.cp932), c.utf8) << c.utf8;
    }
    EXPECT_EQ(Cp932ToUtf8("\xED\x40"), "纊"); // NEC-selected copy reads as the same character
}

TEST(Cp932, InvalidBytesSurviveAReadAndAWrite) {
    for (const std::string& bytes : {std::string("\x80\xA0\xFD\xFE\xFF"), std::string("a\x81"),
                                     std::string("\x81\x20x"), std::string("\x85\x40\x85\x80"),
                                     std::string("\xEF\x40", 2), std::string("\0\x81\0", 3)}) {
        const std::string text = Cp932ToUtf8(bytes);
        EXPECT_EQ(Utf8ToCp932(text), bytes);
    }
    // What cannot be held, and broken UTF-8, becomes "?"; never a control byte.
    EXPECT_EQ(Utf8ToCp932("a😀b€\xC0\xAF\xED\xA0\x80"), "a?b??????");
    EXPECT_EQ(Utf8ToCp932("\xEF\x9C\x8A"), "?"); // U+F70A is not an escape of "\n"
}

TEST(DirectoryOfPath, TakesTheDirectoryWithoutItsSeparator) {
    struct Case {
        std::string path, dir;
    };
    for (const Case& c : {
             Case{"C:\\Tools\\Dial\\app.exe", "C:\\Tools\\Dial"},
             Case{"C:\\app.exe", "C:"},
             Case{"app.exe", ""},
             Case{"C:app.exe", "C:"},
             Case{"/opt/tollgate/bin/tollgate", "/opt/tollgate/bin"},
             Case{"/tollgate", ""},
             Case{"C:\\表\\app.exe", "C:\\表"}, // 表 is 0x95 0x5C in CP932
             Case{"/home/u/ソフト能/tollgate", "/home/u/ソフト能"},
             Case{"C:\\Tools\\", "C:\\Tools"},
         }) {
        EXPECT_EQ(DirectoryOfPath(c.path), c.dir) << c.path;
    }
}
