// The dialog templates as the program's resources hold them: ids, classes,
// texts, positions, sizes and styles, in template (tab) order.
#include "resources/resource.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One control as read back from a template: its id, its class name in upper case, its text, its
// position and size in dialog units, and its style with WS_CHILD and WS_VISIBLE included.
struct Item {
    int id;
    std::wstring cls;
    std::wstring text;
    int x, y, w, h;
    DWORD style;
};

// The dialog header fields the tests check, plus the controls in the order the template stores
// them. The zero and empty defaults stay when the resource is not found.
struct Template {
    DWORD style = 0;
    int w = 0, h = 0;
    std::wstring caption, font;
    int point_size = 0;
    std::vector<Item> items;
};

// Reads a name-or-ordinal field; the predefined classes come as ordinals.
std::wstring name_or_ordinal(const WORD*& p) {
    // A leading 0xFFFF word marks an ordinal in the next word, so the field takes two words. The
    // four classes the templates use map to their names; any other ordinal becomes '#' and its
    // decimal value, e.g. 0x85 gives "#133".
    if (*p == 0xFFFF) {
        WORD ordinal = p[1];
        p += 2;
        switch (ordinal) {
        case 0x80:
            return L"BUTTON";
        case 0x81:
            return L"EDIT";
        case 0x82:
            return L"STATIC";
        case 0x83:
            return L"LISTBOX";
        default:
            return L"#" + std::to_wstring(ordinal);
        }
    }
    // Otherwise the field is a zero-terminated UTF-16 string. The pointer moves past its
    // characters and the terminator, so an empty string still consumes one word.
    std::wstring s(reinterpret_cast<const wchar_t*>(p));
    p += s.size() + 1;
    return s;
}

// Rounds the address up to the next multiple of four and leaves an aligned one unchanged: an
// address ending in 6 becomes one ending in 8. Each control record starts on such a boundary, so
// the pointer is aligned before each one.
const WORD* align_dword(const WORD* p) {
    return reinterpret_cast<const WORD*>((reinterpret_cast<uintptr_t>(p) + 3) & ~uintptr_t(3));
}

// Walks the extended dialog template of the given id field by field. The pointer p moves past each
// field as it is read, so the reads must follow the template's layout order exactly.
Template load(int id) {
    Template t;
    HRSRC res = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5)); // RT_DIALOG
    EXPECT_NE(res, nullptr);
    // Returning early keeps a failed lookup to one test failure instead of reading through a null
    // pointer.
    if (!res) return t;
    const WORD* p = static_cast<const WORD*>(LockResource(LoadResource(nullptr, res)));
    // The first two words are version 1 and the 0xFFFF signature of an extended template; the
    // older layout would be misread by every step below.
    EXPECT_EQ(p[0], 1); // extended template
    EXPECT_EQ(p[1], 0xFFFF);
    // Three DWORDs follow the signature: help id, extended style and style, so the style is the
    // third.
    const DWORD* d = reinterpret_cast<const DWORD*>(p + 2);
    t.style = d[2];
    p = reinterpret_cast<const WORD*>(d + 3);
    // The control count is one WORD. The tests check only the size and not x and y, and the size
    // is read as signed shorts.
    int count = *p++;
    p += 2; // x, y
    t.w = static_cast<short>(*p++);
    t.h = static_cast<short>(*p++);
    // The menu and class fields are read only to move past them.
    name_or_ordinal(p); // menu
    name_or_ordinal(p); // class
    t.caption = name_or_ordinal(p);
    // The point size is read without moving the pointer. The skip then covers it, the weight word
    // and the italic and charset bytes, six bytes in all.
    t.point_size = *p;
    p += 3; // point size, weight, italic and charset
    t.font = name_or_ordinal(p);
    for (int i = 0; i < count; ++i) {
        p = align_dword(p);
        d = reinterpret_cast<const DWORD*>(p);
        Item item;
        // Each control record begins with help id, extended style and style DWORDs, then four
        // signed shorts for x, y, width and height, then a DWORD id at r + 4, so the class name
        // starts at r + 6.
        item.style = d[2];
        const short* r = reinterpret_cast<const short*>(d + 3);
        item.x = r[0], item.y = r[1], item.w = r[2], item.h = r[3];
        item.id = static_cast<int>(*reinterpret_cast<const DWORD*>(r + 4));
        p = reinterpret_cast<const WORD*>(r + 6);
        item.cls = name_or_ordinal(p);
        CharUpperW(item.cls.data()); // class names match without regard to case
        item.text = name_or_ordinal(p);
        // A word giving the length in bytes of the creation data follows the text. Skipping that
        // many bytes reaches the end of the record, and the next record's start is realigned at
        // the top of the loop.
        WORD extra = *p++;
        p = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(p) + extra);
        t.items.push_back(item);
    }
    return t;
}

// Compares controls pairwise in template order, which is also tab order, so a control in the wrong
// place fails even when all its fields are right.
void expect_items(const Template& t, const std::vector<Item>& expected) {
    // ASSERT stops on a count mismatch, so the loop never indexes past the shorter list.
    ASSERT_EQ(t.items.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Item& a = t.items[i];
        const Item& e = expected[i];
        // Failure messages number items from 1.
        SCOPED_TRACE("item " + std::to_string(i + 1));
        EXPECT_EQ(a.id, e.id);
        EXPECT_EQ(a.cls, e.cls);
        EXPECT_EQ(a.text, e.text);
        EXPECT_EQ((std::vector<int>{a.x, a.y, a.w, a.h}), (std::vector<int>{e.x, e.y, e.w, e.h}));
        // The expected styles leave out WS_CHILD and WS_VISIBLE and the comparison adds them, so
        // every control must carry both bits and no bits beyond the listed ones.
        EXPECT_EQ(a.style, e.style | WS_CHILD | WS_VISIBLE);
    }
}

// Short names for the style combinations the expected rows use. read_only builds on number, so
// read-only fields also keep ES_NUMBER, the border and the tab stop.
constexpr DWORD check_box = BS_AUTOCHECKBOX;
constexpr DWORD def_button = BS_DEFPUSHBUTTON | WS_TABSTOP;
constexpr DWORD button = BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD label = SS_LEFT;
constexpr DWORD group = BS_GROUPBOX;
constexpr DWORD number = ES_NUMBER | WS_BORDER | WS_TABSTOP;
constexpr DWORD read_only = number | ES_READONLY;
// Style of the main and info dialogs: a visible, centred modal popup with a caption, a system menu
// and its font set.
constexpr DWORD panel_style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER |
                              DS_SETFONT | DS_FIXEDSYS | DS_3DLOOK;

// Labels and group boxes carry id 0 and the exit button has id 2, the system's cancel id; every
// other control uses an id from the resource header.
TEST(Templates, MainPanel) {
    Template t = load(IDD_MAIN);
    EXPECT_EQ(t.caption, L"Generator przebiegów cyfrowych na bazie FTDI (Velkaro v1.0  - 20141222)");
    EXPECT_EQ(t.style, panel_style);
    EXPECT_EQ(t.w, 432);
    EXPECT_EQ(t.h, 444);
    EXPECT_EQ(t.font, L"Ms Shell Dlg");
    EXPECT_EQ(t.point_size, 8);
    expect_items(t, {
                        {40022, L"BUTTON", L"Negacja bitów", 12, 392, 61, 8, check_box | WS_DISABLED},
                        {0, L"STATIC", L"Ustawiona częstotliwość próbkowania w Hz:", 138, 337, 141, 8, label},
                        {0, L"STATIC", L"Liczba próbek przebiegu:", 138, 352, 80, 8, label},
                        {0, L"STATIC", L"Szacunkowa długość przebiegu:", 138, 367, 105, 8, label},
                        {0, L"STATIC", L"Zmierzona długość przebiegu:", 138, 380, 96, 8, label},
                        {40013, L"BUTTON", L"Pętla", 378, 205, 32, 8, check_box},
                        {40012, L"BUTTON", L"Ustaw", 325, 229, 32, 14, def_button},
                        {40009, L"BUTTON", L"Start", 206, 202, 61, 14, def_button | WS_DISABLED},
                        {0, L"STATIC", L"Okres próbkowania w ms (od 20ms)", 141, 232, 113, 8, label},
                        {40011, L"EDIT", L"", 264, 231, 56, 12, number},
                        {40015, L"EDIT", L"", 283, 335, 58, 12, read_only},
                        {40016, L"EDIT", L"", 283, 350, 58, 12, read_only},
                        {40018, L"EDIT", L"", 283, 365, 58, 12, read_only},
                        {40020, L"EDIT", L"", 283, 380, 58, 12, read_only},
                        {40014, L"BUTTON", L"Ustaw", 213, 304, 30, 14, def_button},
                        {40019, L"BUTTON", L"Generuj", 264, 304, 37, 14, def_button | WS_DISABLED},
                        {40021, L"STATIC", L"Zadana częstotliwość próbkowania w Hz (od 1000 do 4000 000)",
                         141, 286, 204, 8, label},
                        {40017, L"EDIT", L"", 141, 304, 67, 12, number},
                        {0, L"BUTTON", L"Wyświetlanie danych", 135, 83, 87, 84, group},
                        {0, L"BUTTON", L"Praca krokowa i automatyczna", 135, 183, 275, 74, group},
                        {40006, L"BUTTON", L"Dziesiętnie", 145, 100, 60, 14, def_button},
                        {40005, L"BUTTON", L"Szesnastkowo", 145, 120, 60, 14, def_button},
                        {40007, L"BUTTON", L"Binarnie", 145, 140, 60, 14, def_button},
                        {40008, L"BUTTON", L"Na początek", 141, 202, 60, 14, def_button | WS_DISABLED},
                        {40003, L"BUTTON", L"Krok", 272, 202, 60, 14, def_button | WS_DISABLED},
                        {0, L"BUTTON", L"Przebieg szybkozmienny", 135, 266, 275, 146, group},
                        {40010, L"BUTTON", L"Stop", 337, 202, 36, 14, def_button | WS_DISABLED},
                        {40001, L"BUTTON", L"Odczytaj dane z pliku", 12, 52, 140, 14, button},
                        {40024, L"BUTTON", L"Zapisz dane do pliku", 161, 52, 82, 14, button},
                        {40023, L"BUTTON", L"Edytor graficzny", 12, 414, 71, 14, button},
                        {40025, L"BUTTON", L"INFO", 378, 12, 37, 14, button},
                        {40002, L"BUTTON", L"Ręczne sterowanie portem wyjściowym ", 12, 32, 140, 14,
                         button | WS_DISABLED},
                        {40000, L"BUTTON", L"Wybierz urządzenie", 12, 12, 140, 14, button},
                        {2, L"BUTTON", L"Wyjście", 370, 414, 40, 14, button},
                        {40004, L"EDIT", L"", 12, 82, 99, 305,
                         ES_MULTILINE | ES_READONLY | ES_UPPERCASE | ES_AUTOHSCROLL | ES_NOHIDESEL |
                             WS_VSCROLL | WS_BORDER},
                    });
}

TEST(Templates, DeviceSelection) {
    Template t = load(IDD_OPEN_FTDI_DEVICE);
    EXPECT_EQ(t.caption, L"Wybierz urządzenie");
    // Width and height are compared as a pair, so one failure message shows both.
    EXPECT_EQ((std::vector<int>{t.w, t.h}), (std::vector<int>{252, 108}));
    expect_items(t, {
                        {0, L"STATIC", L"Wybierz urządzenie z listy poniżej:", 13, 17, 107, 8, label},
                        {40000, L"LISTBOX", L"", 12, 30, 230, 44,
                         LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_BORDER | WS_VSCROLL | WS_TABSTOP},
                        {2, L"BUTTON", L"Anuluj", 197, 84, 45, 14, button},
                        {1, L"BUTTON", L"Wybierz", 142, 84, 45, 14, def_button},
                    });
}

TEST(Templates, ManualPort) {
    Template t = load(IDD_MANUAL_FTDI_OUTPUT);
    EXPECT_EQ(t.caption, L"Ręczne sterowanie portem wyjściowym");
    EXPECT_EQ((std::vector<int>{t.w, t.h}), (std::vector<int>{210, 110}));
    std::vector<Item> items = {
        {40000, L"BUTTON", L"Ustaw wszystkie w stanie wysokim", 7, 47, 120, 14, button},
        {40001, L"BUTTON", L"Ustaw wszystkie w stanie niskim", 7, 67, 120, 14, button},
    };
    // Bits run from D7 on the left to D0 on the right, 15 units apart, each as a label above a
    // check box with id 50000 plus the bit: k = 7 gives x 22 and id 50007, k = 0 gives x 127 and
    // id 50000.
    for (int k = 7; k >= 0; --k) {
        int x = 22 + 15 * (7 - k);
        items.push_back({0, L"STATIC", L"D" + std::to_wstring(k), x, 17, 10, 8, label});
        items.push_back({50000 + k, L"BUTTON", L"", x, 27, 10, 8, check_box});
    }
    // Cancel (id 2) comes before OK (id 1) in the template, and the check includes that order.
    items.push_back({2, L"BUTTON", L"Wyjście", 157, 87, 45, 15, button});
    items.push_back({1, L"BUTTON", L"Zatwierdź", 157, 22, 45, 15, def_button});
    expect_items(t, items);
}

TEST(Templates, Info) {
    Template t = load(IDD_INFO);
    EXPECT_EQ(t.caption, L"INFO");
    EXPECT_EQ(t.style, panel_style);
    EXPECT_EQ((std::vector<int>{t.w, t.h}), (std::vector<int>{197, 190}));
    // The info text keeps its line breaks as \n characters within one centred static control.
    expect_items(
        t, {
               {0, L"STATIC",
                L"Generator przebiegów cyfrowych\nna bazie FTDI\n(Velkaro v1.0  - 20141222\n\n\nVelkaro\n"
                L"Projekt otwarty",
                7, 30, 173, 96, SS_CENTER},
               {1, L"BUTTON", L"Zamknij", 69, 155, 50, 14, def_button},
           });
}

} // namespace
