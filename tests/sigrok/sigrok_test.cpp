// sigrok-cli as the outside reader: dumps that velkaro-cli convert writes and
// the virtual chip's recording give their samples back in libsigrok, and a
// capture of sigrok's demo driver imports as sigrok's own samples. GTKWave's
// loader takes the same dumps.
#include "core/rate.h"
#include "core/sample_file.h"
#include "sigrok.h"
#include "tests/cli/support.h"
#include "tests/support/rates.h"
#include "tests/support/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

double achieved(uint32_t requested) {
    GeneratorState s;
    EXPECT_TRUE(set_rates(s, requested)) << requested;
    return s.predkosc_transmisji_ustawiona;
}

std::vector<uint8_t> samples_in(const CliFolder& folder, const std::string& name) {
    std::ifstream in(folder.dir / name, std::ios::binary);
    SampleReadResult r = read_samples(in);
    EXPECT_EQ(r.status, ReadStatus::ok);
    return r.samples;
}

// velkaro-cli's exit code, with its messages when it fails.
void expect_done(const CliFolder& folder, const std::vector<std::string>& args) {
    CliRun run = folder.run(args);
    ASSERT_EQ(run.code, 0) << run.err;
}

// Runs of random lengths, so that only some samples change the pins.
std::vector<uint8_t> waveform(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> w(count);
    for (size_t i = 0; i < count; ++i)
        w[i] = i == 0 || random() % 3 == 0 ? static_cast<uint8_t>(random()) : w[i - 1];
    return w;
}

class SigrokConvert : public testing::TestWithParam<uint32_t> {};

// Text -> velkaro-cli convert -> dump -> sigrok: every sample at its time.
TEST_P(SigrokConvert, DumpGivesTheSamplesBack) {
    const uint32_t requested = GetParam();
    CliFolder folder;
    const std::vector<uint8_t> w = waveform(2000, requested);
    folder.write("w.txt", write_samples(w.data(), static_cast<int>(w.size())));
    ASSERT_NO_FATAL_FAILURE(
        expect_done(folder, {"convert", "w.txt", "w.vcd", "--freq", std::to_string(requested)}));
    sigrok::Capture c = sigrok::read_vcd(folder.dir / "w.vcd");
    EXPECT_EQ(sigrok::differences(c, w, achieved(requested)), "") << requested << " Hz";
}

class GtkWave : public testing::TestWithParam<uint32_t> {};

// GTKWave's own loader (vcd2fst) takes the dump, in whatever time unit, and
// its dump of the result (fst2vcd) reads back as the same samples.
TEST_P(GtkWave, DumpSurvivesItsReader) {
    const uint32_t requested = GetParam();
    CliFolder folder;
    const std::vector<uint8_t> w = waveform(2000, requested);
    folder.write("w.txt", write_samples(w.data(), static_cast<int>(w.size())));
    ASSERT_NO_FATAL_FAILURE(
        expect_done(folder, {"convert", "w.txt", "w.vcd", "--freq", std::to_string(requested)}));
    const std::string d = "'" + folder.dir.string() + "/";
    ASSERT_EQ(std::system(("vcd2fst " + d + "w.vcd' " + d + "w.fst' >/dev/null 2>&1").c_str()), 0);
    ASSERT_EQ(std::system(("fst2vcd " + d + "w.fst' >" + d + "back.vcd' 2>/dev/null").c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(
        expect_done(folder, {"convert", "back.vcd", "back.txt", "--freq", std::to_string(requested)}));
    EXPECT_EQ(samples_in(folder, "back.txt"), w) << requested << " Hz";
}

INSTANTIATE_TEST_SUITE_P(AcrossTheRange, GtkWave, testing::Values(900u, 10000u, 123456u, 1000000u, 4500000u));

INSTANTIATE_TEST_SUITE_P(AcrossTheRange, SigrokConvert,
                         testing::Values(900u, 1234u, 10000u, 44100u, 100000u, 1000000u, 1234567u, 3000000u,
                                         4500000u));

class SigrokRecording : public testing::TestWithParam<uint32_t> {};

// A burst played by velkaro-cli on the virtual chip, read from the chip's
// recording (1 ns, downsampled): the pins take each sample for one period of
// the achieved frequency, in order.
TEST_P(SigrokRecording, BurstGivesTheSamplesBack) {
    const uint32_t requested = GetParam();
    const double f = achieved(requested);
    CliFolder folder;
    // Every sample differs from the one before, so each is a run of its own;
    // the last is only there to end the one before it.
    std::vector<uint8_t> w;
    for (int i = 0; i < (requested < 10000 ? 40 : 400); ++i)
        w.push_back(static_cast<uint8_t>(i * 37 + 1));
    std::vector<uint8_t> played = w;
    played.push_back(static_cast<uint8_t>(w.back() ^ 0xFF));
    folder.write("w.txt", write_samples(played.data(), static_cast<int>(played.size())));
    ASSERT_NO_FATAL_FAILURE(expect_done(folder, {"play", "w.txt", "--freq", std::to_string(requested)}));

    const int downsample = std::max(1, static_cast<int>(1e9 / f / 20)); // about 20 per sample
    sigrok::Capture c = sigrok::read_vcd(folder.recording(), downsample);
    ASSERT_EQ(c.error, "");
    std::vector<sigrok::Run> runs = sigrok::runs(c.samples);
    // The idle pins before the burst, the waveform, and perhaps the start of the last sample.
    if (!runs.empty() && runs.back().value == played.back()) runs.pop_back();
    ASSERT_GE(runs.size(), w.size());
    const double per_sample = static_cast<double>(c.samplerate) / f;
    for (size_t i = 0; i < w.size(); ++i) {
        const sigrok::Run& r = runs[runs.size() - w.size() + i];
        ASSERT_EQ(r.value, w[i]) << "sample " << i << " at " << requested << " Hz";
        if (i + 1 < w.size()) {
            EXPECT_NEAR(static_cast<double>(r.length), per_sample, 0.02 * per_sample + 1)
                << "sample " << i << " at " << requested << " Hz";
        }
    }
}

// Above 1 MHz the chip's USB side, not the rate, paces its output.
INSTANTIATE_TEST_SUITE_P(UpToOneMegahertz, SigrokRecording, testing::Values(900u, 10000u, 100000u, 1000000u));

class SigrokDemo : public testing::TestWithParam<uint32_t> {};

// sigrok's demo driver, 8 logic channels, as a VCD; convert at the capture's
// rate gives exactly the samples sigrok itself reads from it.
TEST_P(SigrokDemo, CaptureImportsAsSigroksOwnSamples) {
    const uint32_t rate = GetParam();
    ASSERT_EQ(achieved(rate), static_cast<double>(rate)); // whole periods: sampled where sigrok samples
    CliFolder folder;
    const std::string capture =
        "/usr/bin/sigrok-cli -d demo --channels D0,D1,D2,D3,D4,D5,D6,D7 --config samplerate=" +
        std::to_string(rate) + " --samples 1500 -O vcd -o '" + (folder.dir / "demo.vcd").string() +
        "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(capture.c_str()), 0);
    sigrok::Capture c = sigrok::read_vcd(folder.dir / "demo.vcd");
    ASSERT_EQ(c.error, "");
    ASSERT_EQ(c.samplerate, rate);
    ASSERT_EQ(c.samples.size(), 1500u);
    ASSERT_GT(sigrok::runs(c.samples).size(), 10u); // a pattern, not idle pins

    ASSERT_NO_FATAL_FAILURE(
        expect_done(folder, {"convert", "demo.vcd", "demo.txt", "--freq", std::to_string(rate)}));
    EXPECT_EQ(samples_in(folder, "demo.txt"), c.samples);
}

INSTANTIATE_TEST_SUITE_P(Rates, SigrokDemo, testing::Values(1000000u, 100000u));

} // namespace
