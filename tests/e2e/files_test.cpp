// Sample files through the real Open and Save dialogs: names outside code page
// 1250, line ends, the format written, and a save that cannot replace the old file.
#include "fixture.h"

namespace e2e {
namespace {

// One load case: the test's name, the exact bytes written to the sample file, and the samples the
// panel must show after loading them.
struct Read {
    const char* name;
    const char* bytes;
    std::vector<int> samples;
};
// gtest prints a parameter through this overload, so a failing case is reported by its name rather
// than by its raw bytes.
void PrintTo(const Read& c, std::ostream* os) {
    *os << c.name;
}

// Each case expects the same samples however the lines end, with or without a final line end. A
// line without a number repeats the previous sample, so "5, abc, empty, 7" gives 5 5 5 7. The
// number_forms case expects a leading blank and a plus sign to be skipped and trailing letters to
// be ignored. "0x" and "0X" read as hex (0x1F is 31), a leading 0 reads as octal (010 is 8, and 08
// stops at the 8, giving 0), and only the low byte is kept (-1 is 255, 256 is 0, 300 is 44).
const Read reads[] = {
    {"crlf_final_line_end", "1\r\n2\r\n3\r\n", {1, 2, 3}},
    {"lf_final_line_end", "1\n2\n3\n", {1, 2, 3}},
    {"no_final_line_end", "1\n2\n3", {1, 2, 3}},
    {"lines_without_numbers_repeat", "5\nabc\n\n7", {5, 5, 5, 7}},
    {"number_forms",
     " 7\n+9\n12abc\n0x1F\n0XfF\n010\n08\n-1\n256\n300",
     {7, 9, 12, 31, 255, 8, 0, 255, 0, 44}},
};

class FilesRead : public E2e, public ::testing::WithParamInterface<Read> {};

TEST_P(FilesRead, Samples) {
    launch();
    // The file must exist before the Open dialog is given its path.
    scratch().write("data.txt", GetParam().bytes);
    app().click(load_file);
    app().file_dialog("Otwórz plik", scratch().path("data.txt"));
    // A message box here would mean the load was refused; every case must load without one.
    EXPECT_FALSE(app().has_box());
    // The count field shows the number of samples in decimal; for example, it shows 4 for
    // lines_without_numbers_repeat.
    EXPECT_EQ(app().text(count_field), std::to_string(GetParam().samples.size()));
    EXPECT_EQ(app().listing().text, expected_listing(GetParam().samples));
    exit_program();
}

// gtest accepts only letters, digits and underscores in parameter names, so the case names in the
// table use underscores.
INSTANTIATE_TEST_SUITE_P(Load, FilesRead, ::testing::ValuesIn(reads),
                         [](const auto& info) { return std::string(info.param.name); });

// A file name with non-ASCII characters, given to both the Open and the Save dialog.
struct Name {
    const char* name;
    const char* file;
};
void PrintTo(const Name& c, std::ostream* os) {
    *os << c.name;
}

const Name names[] = {
    {"polish", "próbki źdźbło.txt"},
    {"cyrillic", "Осциллограмма.txt"},
    {"cjk", "波形データ.txt"},
};

class FilesNamed : public E2e, public ::testing::WithParamInterface<Name> {};

TEST_P(FilesNamed, LoadAndSaveByName) {
    launch();
    const std::vector<int> values = {3, 1, 4, 1, 5};
    load(values, GetParam().file);
    EXPECT_EQ(app().listing().text, expected_listing(values));
    // The copy keeps the non-ASCII characters and adds a space, so the save path also goes through
    // the file dialog with such a name.
    std::string copy = std::string("kopia ") + GetParam().file;
    app().click(save_file);
    app().file_dialog("Zapisz plik", scratch().path(copy));
    EXPECT_FALSE(app().has_box());
    // The saved form is one decimal sample per line, separated by CRLF, with no line end after the
    // last sample.
    EXPECT_EQ(scratch().read(copy), "3\r\n1\r\n4\r\n1\r\n5");
    exit_program();
}

INSTANTIATE_TEST_SUITE_P(Unicode, FilesNamed, ::testing::ValuesIn(names),
                         [](const auto& info) { return std::string(info.param.name); });

using Files = E2e;

// 2000 is the largest count a load accepts; the messages test refuses 2001. The values (i * 37 +
// 11) % 256 start 11, 48, 85, so neighbouring samples differ.
TEST_F(Files, TwoThousandSamplesRoundTrip) {
    launch();
    std::vector<int> values;
    for (int i = 0; i < 2000; ++i)
        values.push_back((i * 37 + 11) % 256);
    scratch().write("data.txt", sample_file(values, true)); // a final line end adds nothing
    app().click(load_file);
    app().file_dialog("Otwórz plik", scratch().path("data.txt"));
    EXPECT_FALSE(app().has_box());
    EXPECT_EQ(app().text(count_field), "2000");
    // At the starting 900 Hz, 2000 samples take 2000 / 900 = 2.222 s.
    EXPECT_EQ(app().text(estimate_field), "2.222 s");
    app().click(save_file);
    app().file_dialog("Zapisz plik", scratch().path("out.txt"));
    // The saved file equals sample_file's form without the final line end, unlike the input
    // written with true.
    EXPECT_EQ(scratch().read("out.txt"), sample_file(values));
    exit_program();
}

// A name ending in .vcd saves a value change dump at the achieved frequency
// (900 Hz: a sample every 1111.1 us, stamped in 10 us units) and loads it back.
TEST_F(Files, ValueChangeDumpRoundTrip) {
    launch();
    const std::vector<int> values = {0, 165, 165, 255, 1};
    load(values);
    app().click(save_file);
    app().file_dialog("Zapisz plik", scratch().path("wave.vcd"));
    EXPECT_FALSE(app().has_box());
    const std::string dump = scratch().read("wave.vcd");
    // The 10 us unit keeps the timestamps whole: one sample is 1111.1 us, which is 111 units.
    EXPECT_NE(dump.find("$timescale 10us $end"), std::string::npos);
    // The first change after time 0 comes one sample later: 1111.1 us / 10 gives 111.
    EXPECT_NE(dump.find("#111\n"), std::string::npos);
    EXPECT_NE(dump.find("#555\n"), std::string::npos); // the end of the last sample

    // A one-sample load first, so the count can reach 5 only through reading the dump back.
    load({9});
    app().click(load_file);
    app().file_dialog("Otwórz plik", scratch().path("wave.vcd"));
    // The dump is loaded by hand, so this waits for its count as load() does for text files.
    app().wait_until([&] { return app().text(count_field) == "5"; }, "the dump's load");
    EXPECT_EQ(app().listing().text, expected_listing(values));

    // A dump the program refuses must raise a read error owned by the panel and keep the five
    // samples already loaded.
    scratch().write("bad.vcd", "$timescale 1ns $end\n#0\n1!\n");
    app().click(load_file);
    app().file_dialog("Otwórz plik", scratch().path("bad.vcd"));
    expect_error("Błąd odczytu pliku", app().panel());
    EXPECT_EQ(app().text(count_field), "5");
    exit_program();
}

TEST_F(Files, SaveReplacesAnExistingFile) {
    launch();
    scratch().write("out.txt", "old contents");
    load({0});
    app().click(save_file);
    app().file_dialog("Zapisz plik", scratch().path("out.txt")); // answers "replace?" with yes
    EXPECT_FALSE(app().has_box());
    // Only "0" remains, with no line end, so the old, longer contents leave no tail behind.
    EXPECT_EQ(scratch().read("out.txt"), "0");
    exit_program();
}

TEST_F(Files, FailedSaveLeavesTheOldFile) {
    launch();
    scratch().write("out.txt", "old contents");
    // Held open by another program: the new contents cannot take its place.
    HANDLE held = CreateFileW(scratch().path("out.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    // Shared for reading only, so any open that asks for write or delete access to this file fails
    // while the handle is held.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    load({1, 2, 3});
    app().click(save_file);
    app().file_dialog("Zapisz plik", scratch().path("out.txt"));
    // The handle is closed only once the box is up, so the save ran entirely against the held
    // file.
    Box b = app().wait_box();
    CloseHandle(held);
    app().close_box(b);
    EXPECT_EQ(b.text, "Błąd otwarcia pliku");
    EXPECT_EQ(b.caption, "Błąd");
    EXPECT_EQ(b.owner, app().panel());
    // The failed save must not have touched the old contents.
    EXPECT_EQ(scratch().read("out.txt"), "old contents");
    // No temporary file is left beside it.
    const std::set<std::string> ours = {"velkaro.exe", "FTD2XX.dll", "vchip.ini", "Velkaro.ini",
                                        "vchip.log",   "out.txt",    "data.txt"};
    std::set<std::string> others;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((scratch().dir + L"\\*").c_str(), &fd);
    // The loop runs only if FindFirstFileW succeeded and stops when FindNextFileW returns FALSE.
    // Directories, such as . and .., are skipped.
    for (BOOL ok = h != INVALID_HANDLE_VALUE; ok; ok = FindNextFileW(h, &fd))
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !ours.count(narrow(fd.cFileName)))
            others.insert(narrow(fd.cFileName));
    FindClose(h);
    // gtest evaluates the streamed message only when the check fails, when others holds at least
    // one name.
    EXPECT_TRUE(others.empty()) << *others.begin();
    exit_program();
}

TEST_F(Files, CancelledDialogsChangeNothing) {
    launch();
    load({1, 2, 3});
    app().click(load_file);
    app().cancel_file_dialog("Otwórz plik");
    app().click(save_file);
    app().cancel_file_dialog("Zapisz plik");
    EXPECT_FALSE(app().has_box());
    // Both cancelled dialogs must leave the three loaded samples as they were.
    EXPECT_EQ(app().listing().text, expected_listing({1, 2, 3}));
    exit_program();
}

} // namespace
} // namespace e2e
