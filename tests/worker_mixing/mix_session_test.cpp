/*
 * Runs the whole mix session on synthetic songs in temporary folders and checks what it writes.
 * Takes land at their start sample and are cut at the song's edges, and every mix reaches the
 * target loudness under the true-peak ceiling. Both the WAV and the MP3 keep the song's length.
 * Presets must differ audibly, failures must name the take or file in the band's wording, and the
 * thread count must change neither the bytes nor the failure. The guide voice is added only when a
 * vocal stem exists.
 */
#include "mixing/mix_session.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <cmath>
#include <fstream>
#include <limits>
#include <set>

#include "mix_fixtures.h"
#include "mixing/loudness_meter.h"
#include "mixing/master.h"
#include "mixing/mix_messages.h"

namespace lyrafold::mixing {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr std::size_t kSongSamples = 144000;  // 3 s

TEST(MixSession, ImpulsesLandAtStartSamplePlusOffsetAndNegativeStartsAreCut) {
  TempDir dir;
  testing::write_stereo(dir.path() / "inst.wav", ChannelData(2, std::vector<float>(kSongSamples)));
  struct Placed {
    const char* name;
    std::int64_t start;
    std::vector<std::size_t> impulses;
  };
  // d and e lie where a row that escaped the start check could put them: never heard, and no
  // position arithmetic may overflow on them.
  const Placed placed[] = {{"a", 10000, {123}},
                           {"b", -1000, {400, 1500}},
                           {"c", 140000, {100}},
                           {"d", std::numeric_limits<std::int64_t>::min(), {0, 2999}},
                           {"e", std::numeric_limits<std::int64_t>::max() - 10, {0, 2999}}};
  MixInputs in{.instrumental = dir.path() / "inst.wav", .output_dir = dir.path() / "out"};
  for (const auto& p : placed) {
    std::vector<float> take(3000, 0.0f);
    // Each take is 3000 silent samples with 0.5 impulses at the listed offsets.
    for (std::size_t i : p.impulses) take[i] = 0.5f;
    testing::write_mono(dir.path() / (std::string(p.name) + ".wav"), take);
    in.takes.push_back(testing::take_at(dir.path() / (std::string(p.name) + ".wav"), p.start,
                                        std::string("P") + char('1' + (&p - placed))));
  }
  std::vector<int> percents;
  // With voice processing off, take sample i lands unchanged at song sample start + i. For
  // example, a's 123 lands at 10123, b's 1500 at −1000 + 1500 = 500, and c's 100 at 140100.
  const auto out = mix_session(in, MixParams{.voice_processing = false},
                               [&](const MixProgress& p) { percents.push_back(p.percent); });
  ASSERT_TRUE(out.ok()) << out.error();

  const ChannelData wav = testing::decode(out->wav_path);
  ASSERT_EQ(wav.size(), 2u);
  ASSERT_EQ(wav[0].size(), kSongSamples);
  std::set<std::size_t> found;
  for (const auto& ch : wav) {
    for (std::size_t i = 0; i < ch.size(); ++i) {
      if (ch[i] != 0.0f) {
        // Every nonzero sample must be positive: no impulse may turn up inverted.
        EXPECT_GT(ch[i], 0.0f) << i;
        found.insert(i);
      }
    }
  }
  // b's impulse at 400 lay at song sample −600 and is gone; nothing was shifted to fill in.
  EXPECT_EQ(found, (std::set<std::size_t>{500, 10123, 140100}));

  ASSERT_FALSE(percents.empty());
  // Progress may never go back, and it must end at 100.
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_EQ(percents.back(), 100);
}

// A short song: backing, and two parts singing notes over it, one take overlapping the next.
MixInputs small_song(const fs::path& dir, double backing_level, double voice_level) {
  const double seconds = 8;
  testing::write_stereo(dir / "inst.wav", testing::backing(seconds, backing_level));
  MixInputs in{.instrumental = dir / "inst.wav",
               .title = "Über den Wolken",
               .artist = "Bärbel & Co",
               .output_dir = dir / "out"};
  struct Line {
    std::int64_t start;
    double f0;
    const char* part;
  };
  // Each take is a 1.6 s note followed by a 1.0 s note 12% higher, so the first take's head falls
  // before the song and the P2 take at 96000 still sounds when P1 starts again at 180000.
  const Line lines[] = {{-12000, 220, "P1"},
                        {96000, 247, "P2"},
                        {180000, 262, "P1"},
                        {300000, 294, "P2"}};  // the last one ends with the song
  int n = 0;
  for (const auto& l : lines) {
    auto take = testing::voice_note(l.f0, 1.6, voice_level);
    const auto more = testing::voice_note(l.f0 * 1.12, 1.0, voice_level);
    take.insert(take.end(), more.begin(), more.end());
    const auto path = dir / ("take" + std::to_string(n++) + ".wav");
    testing::write_mono(path, take);
    in.takes.push_back(testing::take_at(path, l.start, l.part));
  }
  return in;
}

struct Tags {
  std::string title, artist;
};

Tags tags_of(const fs::path& path) {
  AVFormatContext* ctx = nullptr;
  Tags tags;
  // A file that cannot be opened gives empty tags, which then fail the comparison.
  if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) != 0) return tags;
  auto get = [&](const char* key) {
    const AVDictionaryEntry* e = av_dict_get(ctx->metadata, key, nullptr, 0);
    return e ? std::string(e->value) : std::string();
  };
  tags = {get("title"), get("artist")};
  avformat_close_input(&ctx);
  return tags;
}

// What every finished mix must be: the song's length in both files, on target, under the
// ceiling, never clipped.
void expect_valid_mix(const MixOutput& out, std::size_t song_samples) {
  const ChannelData wav = testing::decode(out.wav_path);
  const ChannelData mp3 = testing::decode(out.mp3_path);
  ASSERT_EQ(wav.size(), 2u);
  EXPECT_EQ(wav[0].size(), song_samples);
  EXPECT_EQ(mp3.size(), 2u);
  EXPECT_EQ(mp3[0].size(), wav[0].size()) << "MP3 and WAV decode to different lengths";
  EXPECT_EQ(out.samples, std::int64_t(song_samples));
  // The expected duration assumes 48 samples per millisecond, e.g. 384000 samples give 8000 ms.
  EXPECT_EQ(out.duration_ms, std::int64_t(song_samples / 48));

  const double lufs = integrated_lufs(wav), peak = true_peak_dbtp(wav);
  // The mix must lie within 0.5 LU of the target, and the figures the session reports must match a
  // fresh measurement within 0.05.
  EXPECT_NEAR(lufs, kTargetLufs, 0.5);
  EXPECT_LE(peak, kCeilingDbtp);
  EXPECT_NEAR(out.integrated_lufs, lufs, 0.05);
  EXPECT_NEAR(out.true_peak_dbtp, peak, 0.05);
  float largest = 0;
  for (const auto& ch : wav) {
    for (float s : ch) largest = std::max(largest, std::abs(s));
  }
  // A plain sample bound, checked apart from the true-peak one.
  EXPECT_LT(largest, 0.95f);
  EXPECT_LT(out.wav_bytes, kMaxFileBytes);
  EXPECT_LT(out.mp3_bytes, kMaxFileBytes);
}

TEST(MixSession, QuietAndLoudSetsEndOnTargetLoudnessUnderTheCeiling) {
  struct Case {
    const char* name;
    double backing, voice;
  };
  // The levels differ by two orders of magnitude, the loud backing lying above full scale; both
  // must still reach the same target.
  for (const Case c : {Case{"quiet", 0.01, 0.004}, Case{"loud", 1.2, 1.0}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const MixInputs in = small_song(dir.path(), c.backing, c.voice);
    const auto out = mix_session(in, MixParams{});
    ASSERT_TRUE(out.ok()) << out.error();
    expect_valid_mix(*out, 8 * 48000);
  }
}

TEST(MixSession, PresetsSoundDifferentAndAreEachValid) {
  TempDir dir;
  MixInputs in = small_song(dir.path(), 0.3, 0.3);
  std::vector<ChannelData> results;
  for (Preset preset : {Preset::clean, Preset::warm, Preset::party}) {
    // Each preset writes to its own folder, so earlier results are not overwritten.
    in.output_dir = dir.path() / ("out" + std::to_string(results.size()));
    const auto out = mix_session(in, MixParams{.preset = preset});
    ASSERT_TRUE(out.ok()) << out.error();
    expect_valid_mix(*out, 8 * 48000);
    results.push_back(testing::decode(out->wav_path));
    if (preset == Preset::clean) {
      // Tags are checked once, on the clean preset; the non-ASCII title and the ampersand must
      // survive into the MP3.
      const Tags tags = tags_of(out->mp3_path);
      EXPECT_EQ(tags.title, "Über den Wolken");
      EXPECT_EQ(tags.artist, "Bärbel & Co");
    }
  }
  // Each pair differs by far more than rounding: at least −30 dB of the mix's own level.
  auto energy = [](const ChannelData& x, const ChannelData* minus) {
    double e = 0;
    for (std::size_t c = 0; c < 2; ++c) {
      for (std::size_t i = 0; i < x[c].size(); ++i) {
        const double d = x[c][i] - (minus ? (*minus)[c][i] : 0.0f);
        e += d * d;
      }
    }
    return e;
  };
  for (std::size_t a = 0; a < results.size(); ++a) {
    for (std::size_t b = a + 1; b < results.size(); ++b) {
      // The squared difference over both channels must exceed a thousandth of the first mix's own
      // energy; indexing both mixes alike relies on the equal lengths expect_valid_mix checked.
      EXPECT_GT(energy(results[a], &results[b]), 1e-3 * energy(results[a], nullptr))
          << "presets " << a << " and " << b;
    }
  }
}

TEST(MixSession, FailsWithTheSentenceTheBandSees) {
  TempDir dir;
  const MixInputs song = small_song(dir.path(), 0.3, 0.3);
  std::ofstream(dir.path() / "garbage.wav") << "not audio at all, just words";
  MixTake named = song.takes[1];
  named.singer = "Chris";
  named.line_text = "Über den Wolken";

  struct Case {
    const char* name;
    std::function<void(MixInputs&, MixParams&)> change;
    std::string expected;
  };
  // Both keep singer Chris and the line text the expected sentences quote, and replace take 1,
  // whose part is P2.
  MixTake missing = named, broken = named;
  missing.path = dir.path() / "gone.wav";
  broken.path = dir.path() / "garbage.wav";
  const Case cases[] = {
      {"missing take", [&](MixInputs& in, MixParams&) { in.takes[1] = missing; },
       "Der Take von Chris (P2) für die Zeile „Über den Wolken“ fehlt auf dem Server. Sobald er "
       "wieder da ist, den Mix erneut versuchen."},
      {"undecodable take", [&](MixInputs& in, MixParams&) { in.takes[1] = broken; },
       "Der Take von Chris (P2) für die Zeile „Über den Wolken“ ist beschädigt und lässt sich "
       "nicht abspielen."},
      {"missing instrumental",
       [&](MixInputs& in, MixParams&) { in.instrumental = dir.path() / "none.wav"; },
       kInstrumentalMissing},
      {"undecodable instrumental",
       [&](MixInputs& in, MixParams&) { in.instrumental = dir.path() / "garbage.wav"; },
       kInstrumentalUnreadable},
      {"guide with its vocal stem gone",
       [&](MixInputs& in, MixParams& p) {
         // A guide whose stem is named but missing fails, unlike a song with no stem at all, which
         // mixes without the guide.
         p.guide = true;
         in.vocals = dir.path() / "none.wav";
       },
       kGuideUnavailable},
      {"undecodable guide",
       [&](MixInputs& in, MixParams& p) {
         p.guide = true;
         in.vocals = dir.path() / "garbage.wav";
       },
       kGuideUnavailable},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh copy of the song and default params, so changes do not pile
    // up.
    MixInputs in = song;
    MixParams params;
    c.change(in, params);
    const auto out = mix_session(in, params);
    ASSERT_FALSE(out.ok()) << c.name;
    EXPECT_EQ(out.error(), c.expected) << c.name;
  }
  // The take put back: the same inputs now mix.
  MixInputs in = song;
  // With the original take back the same song mixes, so the failures came from the changed input
  // alone.
  in.takes[1] = named;
  EXPECT_TRUE(mix_session(in, MixParams{}).ok());
}

// Takes are processed side by side; the mix and the take a failure names must not depend on how
// many threads did it.
TEST(MixSession, EveryThreadCountGivesTheSameMixAndTheSameFailure) {
  TempDir dir;
  MixInputs in = small_song(dir.path(), 0.3, 0.3);
  // A reference 20 cents under what is sung: every note is corrected.
  in.reference.f0_hz.assign(8 * 100, 0.0f);
  const double sung[] = {220, 247, 262, 294};  // as small_song sings them
  for (std::size_t k = 0; k < in.takes.size(); ++k) {
    const MixTake& take = in.takes[k];
    const double f0 = sung[k];
    // Each take covers 160 frames from its start frame (its 1.6 s first note), clamped to 0..800.
    // The first take starts at −12000, frame −25, so its range becomes 0 to 134.
    for (std::int64_t h = std::max<std::int64_t>(0, take.start_sample / 480);
         h < std::min<std::int64_t>(800, take.start_sample / 480 + 160); ++h)
      in.reference.f0_hz[std::size_t(h)] = float(f0 * std::pow(2.0, -20 / 1200.0));
  }
  std::vector<char> first;
  for (const std::size_t threads : {1u, 2u, 3u}) {
    in.output_dir = dir.path() / ("out" + std::to_string(threads));
    // With pitch correction on, the WAV bytes for 2 and 3 threads must equal those of the 1-thread
    // run.
    const auto out = mix_session(in, MixParams{.pitch_correction = true, .threads = threads});
    ASSERT_TRUE(out.ok()) << out.error();
    std::ifstream file(out->wav_path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    if (first.empty()) {
      first = bytes;
    } else {
      EXPECT_TRUE(bytes == first) << threads << " threads";
    }
  }

  std::ofstream(dir.path() / "garbage.wav") << "not audio";
  // Takes 1 and 3 both break; the failure must name take 1, the earlier one, however the threads
  // finish.
  for (const std::size_t k : {1u, 3u}) {
    in.takes[k].path = dir.path() / "garbage.wav";
    in.takes[k].singer = "Sänger " + std::to_string(k);
  }
  for (const std::size_t threads : {1u, 2u, 3u}) {
    const auto out = mix_session(in, MixParams{.threads = threads});
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error(), unreadable_take_message(in.takes[1])) << threads << " threads";
  }
}

// A mono upload has no vocal stem: the guide the host asked for is left out, nothing fails.
TEST(MixSession, GuideOnASongWithoutSeparatedVoiceMixesWithoutIt) {
  TempDir dir;
  MixInputs in = small_song(dir.path(), 0.3, 0.3);
  const auto plain = mix_session(in, MixParams{});
  in.output_dir = dir.path() / "asked";
  const auto asked = mix_session(in, MixParams{.guide = true});
  ASSERT_TRUE(plain.ok()) << plain.error();
  ASSERT_TRUE(asked.ok()) << asked.error();
  // Without in.vocals the guide request changes nothing, so the two decoded mixes are equal.
  EXPECT_EQ(testing::decode(asked->wav_path), testing::decode(plain->wav_path));
}

TEST(MixSession, GuideAddsTheOriginalVoice) {
  TempDir dir;
  MixInputs in = small_song(dir.path(), 0.3, 0.3);
  in.takes.clear();  // nobody handed in: the guide is the only voice
  // The stem is a single 8 s note at 330 Hz on both channels.
  testing::write_stereo(dir.path() / "vocals.wav",
                        ChannelData(2, testing::voice_note(330, 8, 0.5)));
  in.vocals = dir.path() / "vocals.wav";
  const auto without = mix_session(in, MixParams{});
  in.output_dir = dir.path() / "with";
  const auto with = mix_session(in, MixParams{.guide = true});
  ASSERT_TRUE(without.ok() && with.ok());
  const ChannelData a = testing::decode(without->wav_path), b = testing::decode(with->wav_path);
  double diff = 0, total = 0;
  for (std::size_t i = 0; i < a[0].size(); ++i) {
    diff += (a[0][i] - b[0][i]) * (a[0][i] - b[0][i]);
    total += a[0][i] * a[0][i];
  }
  // The guide must change the left channel by more than a thousandth of the first mix's energy.
  EXPECT_GT(diff, 1e-3 * total);
}

}  // namespace
}  // namespace lyrafold::mixing
