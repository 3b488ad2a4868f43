// The first chart and the whole processing of a song file, without a backend.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>

#include "audio_codec/decode.h"
#include "audio_codec/resample.h"
#include "test_material.h"
#include "worker/centre_extractor.h"
#include "worker/chart_builder.h"
#include "worker/song_audio.h"
#include "worker/song_pipeline.h"

namespace lyrafold::worker {
namespace {

using namespace testing;

// The ordering and reference rules of a version-1 chart that a generated chart could break.
void expect_chart_rules(const Json& chart) {
  ASSERT_EQ(chart["schemaVersion"], 1);
  const auto duration = chart["song"]["durationMs"].get<std::int64_t>();
  EXPECT_GE(duration, 1);
  const double bpm = chart["song"]["bpm"].get<double>();
  EXPECT_TRUE(bpm >= 20 && bpm <= 400) << bpm;
  EXPECT_LE(chart["song"]["key"].get<std::string>().size(), 30u);
  EXPECT_TRUE(chart["song"]["audioFingerprint"].is_null());
  // The declared parts become a set; each line's only singer must be one of them.
  const std::set<std::string> parts = chart["parts"];
  std::set<std::string> ids;
  std::int64_t previous = -1;
  for (const Json& line : chart["lines"]) {
    // Each line has exactly seven keys.
    ASSERT_EQ(line.size(), 7u);
    const auto id = line["id"].get<std::string>();
    EXPECT_TRUE(std::regex_match(id, std::regex("^[A-Za-z0-9_-]{1,64}$")));
    EXPECT_TRUE(ids.insert(id).second) << id;
    const auto start = line["startMs"].get<std::int64_t>(), end = line["endMs"].get<std::int64_t>();
    // Starts never decrease, each line has positive length and ends within the song.
    EXPECT_TRUE(start >= previous && start < end && end <= duration) << id;
    previous = start;
    ASSERT_EQ(line["singers"].size(), 1u);
    EXPECT_TRUE(parts.contains(line["singers"][0])) << id;
    EXPECT_EQ(line["type"], "solo");
    EXPECT_EQ(line["text"], "");
    EXPECT_TRUE(line["words"].empty());
  }
  const Json& pitch = chart["referencePitch"];
  EXPECT_EQ(pitch.size(), 2u);
  // Every pitch value is a number within 0..20000 Hz.
  for (const Json& hz : pitch["f0Hz"]) EXPECT_TRUE(hz.is_number() && hz >= 0 && hz <= 20000);
}

TEST(Chart, AlternatesPartsAndKeepsLinesInsideTheSongInOrder) {
  // Input that breaks each rule: bpm 1000, a zero-length line at 1500, a line starting before its
  // predecessor, a line past the 10000 ms end and a pitch of 25000 Hz.
  const Json chart = build_chart({.title = "Probe",
                                  .artist = "",
                                  .duration_ms = 10000,
                                  .key = "C-Dur",
                                  .bpm = 1000,
                                  .lines = {{0, 2000}, {1500, 1500}, {1000, 4000}, {9000, 12000}},
                                  .hop_ms = 10,
                                  .f0_hz = {0.0f, 220.5f, 25000.0f}});
  expect_chart_rules(chart);
  const Json& lines = chart["lines"];
  ASSERT_EQ(lines.size(), 4u);
  std::vector<std::string> singers;
  for (const Json& l : lines) singers.push_back(l["singers"][0]);
  // Parts alternate P1, P2 by line index.
  EXPECT_EQ(singers, (std::vector<std::string>{"P1", "P2", "P1", "P2"}));
  EXPECT_EQ(lines[1]["endMs"], 1501);    // an empty span still lasts a millisecond
  EXPECT_EQ(lines[2]["startMs"], 1500);  // never before the previous line
  EXPECT_EQ(lines[3]["endMs"], 10000);   // never past the song
  // The bpm 1000 comes out as 400, the top of the range checked above.
  EXPECT_EQ(chart["song"]["bpm"], 400);
  EXPECT_EQ(chart["referencePitch"]["f0Hz"], Json::parse("[0.0,220.5,20000.0]"));
}

class SongPipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory name holds the process id and test name, so parallel runs and tests do not
    // share files; TearDown removes it.
    dir_ = std::filesystem::temp_directory_path() /
           ("worker-pipeline-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  Result<ProcessedSong> process(const std::filesystem::path& file) {
    // The progress callback records a stage once its fraction reaches 1 and always returns true.
    return process_song(file, {"Probe", "Die Band"}, dir_, CentreExtractor(),
                        [this](Stage stage, double f) {
                          if (f >= 1.0) finished_.push_back(stage);
                          return true;
                        });
  }

  std::filesystem::path dir_;
  std::vector<Stage> finished_;
};

TEST_F(SongPipeline, MakesStemsTheDecoderReadsExactlyAWaveformAndAValidChart) {
  const double seconds = 13.0;
  const ChannelData mix =
      centred_mix(sung_voice(test_melody(), seconds), wide_instrumental(seconds));
  // The 48 kHz mix is resampled to 44.1 kHz and stored as 16-bit PCM, so the pipeline must decode
  // and resample it back; 13 s gives 13000 ms and 13·48000 frames.
  write_pcm16_wav(dir_ / "song.wav", 44100, *resample_channels(mix, 48000, 44100));

  auto song = process(dir_ / "song.wav");
  ASSERT_TRUE(song) << song.error();
  EXPECT_EQ(song->duration_ms, 13000);
  // Stages finish in this order, each exactly once.
  EXPECT_EQ(finished_, (std::vector<Stage>{Stage::decode, Stage::tempo_key, Stage::separate,
                                           Stage::waveform, Stage::pitch, Stage::chart}));
  auto instrumental = decode_audio_file(song->instrumental);
  ASSERT_TRUE(instrumental) << instrumental.error();
  ASSERT_EQ(instrumental->size(), 2u);
  EXPECT_EQ((*instrumental)[0].size(), 13u * 48000u);
  ASSERT_TRUE(song->vocals.has_value());
  auto vocals = decode_audio_file(*song->vocals);
  ASSERT_TRUE(vocals) << vocals.error();
  // The vocal stem is mono while the instrumental keeps both channels.
  EXPECT_EQ(vocals->size(), 1u);
  // The stems sum back to the decoded original, sample for sample up to float rounding.
  auto original = decode_audio_file(dir_ / "song.wav");
  // Every 997th sample of the first channel is checked; float stems keep the values, so the sum
  // stays within 1e-5 of the original.
  for (std::size_t i = 0; i < (*original)[0].size(); i += 997)
    EXPECT_NEAR((*instrumental)[0][i] + (*vocals)[0][i], (*original)[0][i], 1e-5f) << i;

  const Json waveform = Json::parse(song->waveform);
  EXPECT_NEAR(waveform["duration"].get<double>(), 13.0, 0.05);
  EXPECT_EQ(waveform["peaks"].size(), 2u);

  expect_chart_rules(song->chart);
  EXPECT_EQ(song->chart["song"]["title"], "Probe");
  EXPECT_EQ(song->chart["song"]["artist"], "Die Band");
  EXPECT_EQ(song->chart["song"]["durationMs"], 13000);
  EXPECT_EQ(song->chart["lines"].size(), test_melody_lines().size());
  // 1300 pitch values for 13 s, one per 10 ms.
  EXPECT_EQ(song->chart["referencePitch"]["f0Hz"].size(), 1300u);
}

TEST_F(SongPipeline, GivesAMonoSongNoVocalStemButLinesAndPitchFromTheMix) {
  // A one-channel file, so no vocal stem can be separated.
  write_pcm16_wav(dir_ / "mono.wav", 48000, ChannelData{sung_voice(test_melody(), 13.0)});
  auto song = process(dir_ / "mono.wav");
  ASSERT_TRUE(song) << song.error();
  EXPECT_FALSE(song->vocals.has_value());
  auto instrumental = decode_audio_file(song->instrumental);
  ASSERT_TRUE(instrumental) << instrumental.error();
  EXPECT_EQ(instrumental->size(), 1u);
  EXPECT_EQ(Json::parse(song->waveform)["peaks"].size(), 1u);
  expect_chart_rules(song->chart);
  EXPECT_EQ(song->chart["lines"].size(), test_melody_lines().size());
  const Json& f0 = song->chart["referencePitch"]["f0Hz"];
  // More than 600 voiced frames show that pitch comes from the mix itself.
  EXPECT_GT(std::count_if(f0.begin(), f0.end(), [](const Json& hz) { return hz > 0; }), 600);
}

TEST_F(SongPipeline, RefusesDamagedAndOverlongFilesWithTheirSentences) {
  // 5000 bytes of one repeated value that no decoder accepts.
  std::ofstream(dir_ / "noise.mp3", std::ios::binary) << std::string(5000, '\x17');
  auto damaged = process(dir_ / "noise.mp3");
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error(), kUnreadableText);

  // Six minutes pass; one second more (below the decoder's own bound) and eight minutes do not.
  for (const auto& [seconds, ok] : {std::pair{360.0, true}, {361.0, false}, {480.0, false}}) {
    // An 8 kHz rate keeps the files small: 360 s is 2,880,000 frames.
    const auto frames = static_cast<std::size_t>(seconds * 8000);
    write_pcm16_wav(dir_ / "long.wav", 8000, ChannelData{std::vector<float>(frames, 0.0f)});
    auto loaded = load_song_audio(dir_ / "long.wav");
    // The six-minute limit is enforced by load_song_audio itself.
    EXPECT_EQ(loaded.ok(), ok) << seconds;
    if (!ok) {
      EXPECT_EQ(loaded.error(), kTooLongText) << seconds;
    }
  }
}

}  // namespace
}  // namespace lyrafold::worker
