// The streaming readers give what the whole-file readers give, in any pieces,
// and say on which line a file stopped being readable.
#include "core/sample_file.h"
#include "core/sample_stream.h"
#include "core/vcd.h"

#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace {

// The reader hands over at most `piece` bytes at a time; `fail_at` bytes in,
// the file becomes unreadable.
ByteReader pieces(const std::string& text, size_t piece, size_t fail_at = SIZE_MAX) {
    size_t at = 0;
    // The lambda owns a copy of the text and its offset, so each reader is independent; pieces
    // never cross fail_at, it returns -1 once fail_at bytes are given, and 0 when the text is used
    // up.
    return [text, piece, fail_at, at](char* buffer, size_t room) mutable -> long long {
        if (at >= fail_at) return -1;
        const size_t n = std::min({room, piece, text.size() - at, fail_at - at});
        std::copy_n(text.data() + at, n, buffer);
        at += n;
        return static_cast<long long>(n);
    };
}

// Reads step bytes at a time until a read comes back short; when the samples fill the last buffer
// exactly, one more read returns 0 and ends the loop.
template <class Source> std::vector<uint8_t> all_of(Source& stream, size_t step) {
    std::vector<uint8_t> samples;
    std::vector<uint8_t> buffer(step);
    for (;;) {
        const size_t n = stream.read(buffer.data(), step);
        samples.insert(samples.end(), buffer.begin(), buffer.begin() + static_cast<long>(n));
        if (n < step) break;
    }
    return samples;
}

std::vector<uint8_t> whole_text(const std::string& text) {
    std::istringstream in(text);
    return read_samples(in).samples;
}

TEST(TextStream, SameSamplesAsTheFileReaderInAnyPieces) {
    const std::string texts[] = {"",
                                 "5",
                                 "5\nabc\n\n7",
                                 "1\n2\n3",
                                 "1\n2\n3\n",
                                 "1\r\n2\r\n3\r\n",
                                 "\n\n",
                                 "0x1F\n010\n08\n-1\n300",
                                 " +9\n12abc\n0XfF"};
    for (const std::string& text : texts)
        for (size_t piece : {1, 2, 7, 4096})
            for (size_t step : {1, 3, 1000}) {
                // Every pairing of source piece size and caller step must give what read_samples
                // gives and end in the ended state, so numbers and line ends split across pieces
                // must not change a sample.
                auto stream = open_text_stream(pieces(text, piece));
                EXPECT_EQ(all_of(*stream, step), whole_text(text)) << text << " " << piece << " " << step;
                EXPECT_EQ(stream->status(), StreamStatus::ended);
            }
}

TEST(TextStream, AFileThatTurnsUnreadableGivesItsLine) {
    const std::string text = "1\n2\n3\n44\n5\n";
    auto stream = open_text_stream(pieces(text, 3, 7)); // fails within "44"
    EXPECT_EQ(all_of(*stream, 100), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(stream->status(), StreamStatus::failed);
    EXPECT_EQ(stream->failed_line(), 4u);
}

TEST(VcdStream, SameSamplesAsTheDumpReaderInAnyPieces) {
    std::mt19937 random(7);
    // Each pair is the rate the dump is written at and the rate it is read at, covering equal,
    // faster and slower reading; most samples are 3, with a random byte about a quarter of the
    // time, so runs of equal values alternate with changes.
    const double rates[][2] = {{1e6, 1e6},   {1e6, 2e6},        {3e6, 1e6},
                               {4.5e6, 900}, {999983, 1234567}, {900, 4.5e6}};
    for (const auto& rate : rates) {
        std::vector<uint8_t> samples(1 + random() % 300);
        for (uint8_t& s : samples)
            s = static_cast<uint8_t>(random() % 4 == 0 ? random() : 3);
        const std::string dump = write_vcd(samples.data(), static_cast<int>(samples.size()), rate[0]);
        const SampleReadResult whole = read_vcd(dump, rate[1]);
        if (whole.status != ReadStatus::ok) continue; // beyond 2000 samples
        for (size_t piece : {1, 5, 65536}) {
            auto stream = open_vcd_stream(pieces(dump, piece), rate[1]);
            EXPECT_EQ(all_of(*stream, 7), whole.samples) << rate[0] << " -> " << rate[1] << " " << piece;
            EXPECT_EQ(stream->status(), StreamStatus::ended);
        }
    }
    // Hand-written dumps cover a bus vector, a value before any time stamp, declarations only, and
    // a 100 ps time scale with $dumpvars, two signals and a comment block; the stream must agree
    // with read_vcd on each.
    const char* const dumps[] = {
        "$timescale 1us $end $var wire 8 # bus $end $enddefinitions $end #0 b101 # #1 b1010 # #2",
        "$var wire 1 ! D0 $end $enddefinitions $end 1!",
        "$var wire 1 ! D0 $end $enddefinitions $end",
        "$timescale 100ps $end $var wire 1 ! a $end $var wire 1 \" b $end $enddefinitions $end "
        "#0 $dumpvars 1! 0\" $end #7 0! #13 1\" $comment x $end #29",
    };
    for (const char* dump : dumps) {
        auto stream = open_vcd_stream(pieces(dump, 3), 2e6);
        EXPECT_EQ(all_of(*stream, 5), read_vcd(dump, 2e6).samples) << dump;
    }
}

TEST(VcdStream, WhatIsNoReadableDumpFailsOnItsLine) {
    struct Bad {
        const char* dump;
        uint64_t line;
    } const bad[] = {
        {"", 1},
        {"1\n2\n3", 1},
        {"$var wire 1 ! D0 $end\n#0 1!", 2},                                    // no $enddefinitions
        {"$var wire 1 ! D0 $end\n$enddefinitions $end\n#0\n1!\n#1\nq!\n#2", 6}, // not a value
        {"$var wire 1 ! D0 $end $enddefinitions $end\n#10\n1!\n#5", 4},         // time goes back
        {"$var wire 1 ! D0 $end $enddefinitions $end\n#0\nb1", 3},              // cut after a vector
        {"$var wire 1 ! D0 $end $enddefinitions $end\n#0\n$comment cut", 3},    // cut in a comment
        {"$timescale 3 ns $end $var wire 1 ! D0 $end $enddefinitions $end", 1},
        {"$var wire 1 ! D0 $end $enddefinitions $end\n#7\n", 3}, // a time stamp, no value
        {"$var wire 1 ! D0 $end $enddefinitions $end\n", 2},     // declarations only
    };
    for (const Bad& b : bad) {
        auto stream = open_vcd_stream(pieces(b.dump, 2), 1e6);
        all_of(*stream, 16);
        EXPECT_EQ(stream->status(), StreamStatus::failed) << b.dump;
        EXPECT_EQ(stream->failed_line(), b.line) << b.dump;
        EXPECT_EQ(read_vcd(b.dump, 1e6).status, ReadStatus::read_error) << b.dump;
    }
    auto unreadable =
        open_vcd_stream(pieces("$var wire 1 ! D0 $end\n$enddefinitions $end\n#0 1!\n#5 0!", 64, 50), 1e6);
    all_of(*unreadable, 16);
    EXPECT_EQ(unreadable->status(), StreamStatus::failed);
    EXPECT_EQ(unreadable->failed_line(), 4u);
}

TEST(WaveformCopies, BackToBackFromMemoryOrByReadingTheFileAgain) {
    const std::string text = "1\n2\n3";
    // A limit of 2 is too small to keep the three samples, so each of the 4 copies reopens the
    // file; with the large limit the file is opened once and later copies come from memory.
    for (size_t limit : {size_t{1} << 20, size_t{2}}) {
        int opened = 0;
        WaveformCopies copies(
            [&] {
                ++opened;
                return open_text_stream(pieces(text, 2));
            },
            4, limit);
        EXPECT_EQ(all_of(copies, 5), (std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}));
        EXPECT_EQ(copies.status(), StreamStatus::ended);
        EXPECT_EQ(copies.copy_length(), 3u);
        EXPECT_EQ(opened, limit == 2 ? 4 : 1) << limit;
    }
}

TEST(WaveformCopies, EndlessUntilTheCallerStops) {
    // A copy count of 0 never ends: all 100001 bytes come back, the stream is still reading, and
    // index 100000, being even, falls on 7, the first of the two samples.
    WaveformCopies copies([] { return open_text_stream(memory_reader("7\n8", 3)); }, 0);
    std::vector<uint8_t> out(100001);
    EXPECT_EQ(copies.read(out.data(), out.size()), out.size());
    EXPECT_EQ(out[100000], 7);
    EXPECT_EQ(copies.status(), StreamStatus::reading);
}

TEST(WaveformCopies, AnEmptyOrUnopenableFileHasNoCopies) {
    // A file with no samples gives a zero-length read and ends rather than repeating nothing
    // forever; a factory returning a null stream leaves the copies unopened.
    WaveformCopies empty([] { return open_text_stream(memory_reader("", 0)); }, 0);
    uint8_t out[4];
    EXPECT_EQ(empty.read(out, 4), 0u);
    EXPECT_EQ(empty.status(), StreamStatus::ended);
    WaveformCopies missing([] { return std::unique_ptr<SampleStream>(); }, 1);
    EXPECT_FALSE(missing.opened());
}

} // namespace
