/*
 * Tests the audio decoding entry points against fixtures built at run time, either with the ffmpeg
 * and sox command-line tools inside a per-test temporary folder or as WAV files written byte by
 * byte. decode_audio_file, the 48 kHz path, is checked for channel count, length and burst
 * position across many formats, for exact sample passthrough, for the 370 s limit and for the
 * German sentence each failure gives. decode_audio_native, decode_audio_bytes,
 * media::decode_source and StreamDecoder are compared with each other and with resample_channels
 * run over a whole result, so converting while decoding must match converting afterwards. Further
 * cases cover FIFOs, truncated and damaged files, injected read errors and the peak memory used on
 * a lying header.
 */
#include "audio_codec/decode.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "../fifo_deadline.h"
#include "audio_codec/decode_source.h"
#include "audio_codec/resample.h"
#include "audio_codec/stream_decoder.h"

namespace lyrafold {
namespace {

namespace fs = std::filesystem;

// FFmpeg's warnings about the deliberately broken fixtures would only clutter the test log.
const bool ffmpeg_quiet = (silence_decoder_log(), true);

// Fixtures are made at test time with the ffmpeg and sox command-line tools.
class DecodeTest : public ::testing::Test {
 protected:
  // The folder name joins the process id and the test name, so concurrent runs of the binary and
  // different tests never share fixtures; TearDown deletes it with everything the commands made.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("decode-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path path(const std::string& name) const { return dir_ / name; }

  // Commands run from inside the fixture folder, so relative names such as burst.wav resolve
  // there, and their output is discarded; a non-zero exit status fails the test, but ASSERT_EQ
  // only returns from run itself, so the caller carries on.
  void run(const std::string& command) const {
    // The parentheses let the redirection cover a whole `&&` chain, as the multi-step cases below
    // use.
    const std::string line = "cd '" + dir_.string() + "' && (" + command + ") >/dev/null 2>&1";
    ASSERT_EQ(std::system(line.c_str()), 0) << command;
  }
  // -nostdin keeps ffmpeg from reading the terminal, and -y lets a command overwrite a file that
  // an earlier one made.
  void ffmpeg(const std::string& args) const { run("ffmpeg -nostdin -v error -y " + args); }

  // One second of stereo at 44.1 kHz: silence with a Hann-windowed 3 kHz burst at frames
  // 20000..20440, so that a leading delay shows as a shifted burst.
  void make_burst(const std::string& name) const {
    // Evaluated per sample index n: zero outside 20000..20440, inside a 3 kHz sine under a Hann
    // window that peaks at 0.5; commas are escaped as \, because lavfi uses commas as option
    // separators, and the same expression is given for both channels, joined by '|'.
    const std::string burst =
        "if(between(n\\,20000\\,20440)\\,0.5*(0.5-0.5*cos(2*PI*(n-20000)/440))*"
        "sin(2*PI*3000*(n-20000)/44100)\\,0)";
    ffmpeg("-f lavfi -i \"aevalsrc=" + burst + "|" + burst + ":s=44100:d=1\" -c:a pcm_s16le " +
           name);
  }

  fs::path dir_;
};

// Energy-weighted centre of the burst in a 48 kHz channel.
double burst_centre(const std::vector<float>& x) {
  // Sums i·x² and x² only over frames 15000..29999, which holds the expected centre near 22008, so
  // stray energy elsewhere cannot pull the result; a silent range returns -1, which then fails the
  // EXPECT_NEAR.
  double weighted = 0.0, energy = 0.0;
  for (std::size_t i = 15000; i < std::min<std::size_t>(x.size(), 30000); ++i) {
    weighted += double(i) * x[i] * x[i];
    energy += double(x[i]) * x[i];
  }
  return energy > 0 ? weighted / energy : -1.0;
}

// The window is symmetric about frame 20220 at 44.1 kHz, so at 48 kHz the centre is 20220 × 48000
// / 44100 ≈ 22008.16.
constexpr double kBurstCentre48k = (20000 + 220) * 48000.0 / 44100.0;

// Each case makes its file from burst.wav and decodes it; every channel must lie within
// [min_frames, max_frames], and in-step files must put the burst centre within 2 frames of
// kBurstCentre48k.
TEST_F(DecodeTest, EveryListedFormatDecodesToFortyEightKilohertzInStep) {
  struct Case {
    std::string file;
    std::string make;  // command run in the fixture folder; burst.wav exists
    std::size_t channels;
    std::size_t min_frames, max_frames;  // at 48 kHz
    bool in_step;                        // the burst lies where it was: no leading delay
  };
  const std::string ff = "ffmpeg -nostdin -v error -y -i burst.wav ";
  // Formats whose container states the true length come out at exactly 48 000 frames.
  const std::vector<Case> cases = {
      {"s16.wav", ff + "-c:a pcm_s16le s16.wav", 2, 48000, 48000, true},
      {"s24.wav", ff + "-c:a pcm_s24le s24.wav", 2, 48000, 48000, true},
      {"f32.wav", ff + "-c:a pcm_f32le f32.wav", 2, 48000, 48000, true},
      {"u8.wav", ff + "-c:a pcm_u8 u8.wav", 2, 48000, 48000, true},
      {"mono.wav", ff + "-ac 1 -c:a pcm_s16le mono.wav", 1, 48000, 48000, true},
      {"ima.wav", "sox burst.wav -e ima-adpcm ima.wav", 2, 48000, 48000, true},
      {"ms.wav", "sox burst.wav -e ms-adpcm ms.wav", 2, 48000, 48000, true},
      {"s.aiff", ff + "-c:a pcm_s16be s.aiff", 2, 48000, 48000, true},
      {"s.caf", ff + "-c:a pcm_s24le s.caf", 2, 48000, 48000, true},
      {"alac.caf", ff + "-c:a alac alac.caf", 2, 48000, 48000, true},
      {"aac.m4a", ff + "-c:a aac aac.m4a", 2, 48000, 48000, true},
      {"alac.m4a", ff + "-c:a alac alac.m4a", 2, 48000, 48000, true},
      {"s.flac", ff + "-c:a flac s.flac", 2, 48000, 48000, true},
      {"flac.mka", ff + "-c:a flac flac.mka", 2, 48000, 48000, true},
      {"opus.ogg", ff + "-c:a libopus opus.ogg", 2, 48000, 48000, true},
      {"opus.webm", ff + "-c:a libopus opus.webm", 2, 48000, 48000, true},
      {"lame.mp3", ff + "-c:a libmp3lame lame.mp3", 2, 48000, 48000, true},
      {"mpeg2.mp3", ff + "-ar 24000 -c:a libmp3lame mpeg2.mp3", 2, 48000, 48000, true},
      // Vorbis: FFmpeg drops the last 128 frames from Ogg; Matroska's segment duration (whole
      // milliseconds) runs a few milliseconds past the end. Neither has a leading delay.
      {"vorbis.ogg", ff + "-c:a libvorbis vorbis.ogg", 2, 47800, 48000, true},
      {"vorbis.webm", ff + "-c:a libvorbis vorbis.webm", 2, 48000, 48000 + 200, true},
      // No delay information in the stream: encoder delay and padding stay in.
      {"notag.mp3", ff + "-c:a libmp3lame -write_xing 0 notag.mp3", 2, 48000, 48000 + 2400, false},
      {"layer2.mp2", ff + "-c:a mp2 layer2.mp2", 2, 48000, 48000 + 2400, false},
      {"adts.aac", ff + "-c:a aac -f adts adts.aac", 2, 48000, 48000 + 2400, false},
  };
  // Made once before the loop, because every case's command reads burst.wav.
  make_burst("burst.wav");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    run(c.make);
    const auto decoded = decode_audio_file(path(c.file));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    ASSERT_EQ(decoded->size(), c.channels);
    for (const auto& channel : *decoded) {
      EXPECT_GE(channel.size(), c.min_frames);
      EXPECT_LE(channel.size(), c.max_frames);
    }
    // Files without delay information keep the encoder delay, which shifts the burst, so only
    // in-step cases check its position, and only on channel 0, since both channels carry the same
    // burst.
    if (c.in_step) {
      EXPECT_NEAR(burst_centre((*decoded)[0]), kBurstCentre48k, 2.0);
    }
  }
}

// Writes a 44-byte RIFF/WAVE header with format code 3 followed by the interleaved floats; the
// header fields and the samples are written in host byte order, so the file is little-endian only
// on a little-endian host.
void write_float_wav(const fs::path& p, std::uint32_t rate, std::uint16_t channels,
                     const std::vector<float>& interleaved) {
  std::ofstream out(p, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const auto data = static_cast<std::uint32_t>(interleaved.size() * 4);
  out.write("RIFF", 4);
  // RIFF size counts everything after its own 8 bytes: "WAVE" (4), the fmt chunk (8 + 16) and the
  // data chunk header (8) make 36, plus the sample bytes.
  u32(36 + data);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(3);  // IEEE float
  u16(channels);
  u32(rate);
  // Byte rate and then block align, 4 bytes per sample per channel.
  u32(rate * channels * 4);
  u16(static_cast<std::uint16_t>(channels * 4));
  u16(32);
  out.write("data", 4);
  u32(data);
  out.write(reinterpret_cast<const char*>(interleaved.data()), data);
}

// Mono 16-bit PCM of pure silence, frames × 2 data bytes, with the same host-order header layout
// as write_float_wav.
void write_pcm16_wav(const fs::path& p, std::uint32_t rate, std::size_t frames) {
  std::ofstream out(p, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const auto data = static_cast<std::uint32_t>(frames * 2);
  out.write("RIFF", 4);
  u32(36 + data);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(data);
  const std::vector<char> zeros(data, 0);
  out.write(zeros.data(), data);
}

// Twelve interleaved floats make six frames, even indexes left and odd right; NaN and ±inf come
// out as 0, while 2.0 and -1.5 pass unchanged, so nothing is clipped at this stage.
TEST_F(DecodeTest, FortyEightKilohertzIsReturnedSampleForSampleWithNonFiniteAsZero) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> samples = {0.5f, -0.25f, std::nanf(""), 1.0f,  -inf, 0.125f,
                                      inf,  2.0f,   -1.5f,         0.75f, 0.0f, -0.0f};
  write_float_wav(path("f.wav"), 48000, 2, samples);
  const auto decoded = decode_audio_file(path("f.wav"));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  ASSERT_EQ(decoded->size(), 2u);
  const std::vector<float> left = {0.5f, 0.0f, 0.0f, 0.0f, -1.5f, 0.0f};
  const std::vector<float> right = {-0.25f, 1.0f, 0.125f, 2.0f, 0.75f, -0.0f};
  EXPECT_EQ((*decoded)[0], left);
  EXPECT_EQ((*decoded)[1], right);
}

// The limit is counted in frames at the source rate: 370 × 8000 = 2 960 000 frames pass and become
// 370 × 48000 = 17 760 000, while one frame more is refused.
TEST_F(DecodeTest, LimitIsExactly370SecondsAtTheFilesOwnRate) {
  write_pcm16_wav(path("exact.wav"), 8000, 370 * 8000);
  const auto exact = decode_audio_file(path("exact.wav"));
  ASSERT_TRUE(exact.ok()) << exact.error();
  EXPECT_EQ((*exact)[0].size(), 370u * 48000u);

  write_pcm16_wav(path("over.wav"), 8000, 370 * 8000 + 1);
  const auto over = decode_audio_file(path("over.wav"));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), "Audio überschreitet sechs Minuten plus Vorlauf.");
}

TEST_F(DecodeTest, LimitCountsTheDeclaredLengthNotTheCodecPadding) {
  // AAC in MP4 decodes past the edit list's end; the padding must not push a 370 s file over.
  ffmpeg("-f lavfi -i anullsrc=r=8000:cl=mono -t 370 -c:a aac -b:a 16k long.m4a");
  // decode_audio_native keeps the file's own rate, so exactly 2 960 000 frames show that the
  // decoder padding past the declared end is dropped.
  const auto decoded = decode_audio_native(path("long.m4a"));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded->channels[0].size(), 370u * 8000u);
}

// Each file is made by its case's command or, when make is empty, by the code before the loop;
// missing.wav is never created at all.
TEST_F(DecodeTest, FailuresGiveTheirSentence) {
  struct Case {
    std::string name;
    std::string make;  // empty: the file is made by the lines below
    std::string message;
  };
  const std::vector<Case> cases = {
      {"missing.wav", "", "Audiodatei kann nicht geöffnet werden."},
      {"folder", "mkdir folder", "Audiodatei kann nicht geöffnet werden."},
      {"empty.bin", "touch empty.bin", "Audioformat nicht lesbar."},
      {"junk.bin", "head -c 5000 /dev/urandom > junk.bin", "Audioformat nicht lesbar."},
      {"video.mkv",
       "ffmpeg -nostdin -v error -f lavfi -i testsrc=size=32x32:rate=5 -t 1 -c:v mjpeg video.mkv",
       "Keine Audiospur."},
      {"rate0.caf", "", "Samplerate fehlt."},
      {"unknown.wav", "", "Audiodecoder fehlt."},
      {"nodata.wav", "sox -n -r 44100 -c 2 nodata.wav trim 0 0", "Audiodatei ist leer."},
      {"six.flac",
       "ffmpeg -nostdin -v error -f lavfi -i sine=sample_rate=44100:duration=1 -af "
       "'pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0' -c:a flac six.flac",
       "Nur Mono/Stereo mit fester Samplerate unterstützt."},
      {"ratechange.mp3",
       "ffmpeg -nostdin -v error -f lavfi -i sine=sample_rate=44100:duration=0.5 -c:a libmp3lame "
       "-write_xing 0 -id3v2_version 0 r1.mp3 && ffmpeg -nostdin -v error -f lavfi -i "
       "sine=sample_rate=48000:duration=0.5 -c:a libmp3lame -write_xing 0 -id3v2_version 0 r2.mp3 "
       "&& cat r1.mp3 r2.mp3 > ratechange.mp3",
       "Nur Mono/Stereo mit fester Samplerate unterstützt."},
      // Damage in the middle of the stream is an error, not a skipped packet.
      {"bad.flac",
       "ffmpeg -nostdin -v error -f lavfi -i sine=sample_rate=44100:duration=1 -ac 2 -c:a flac "
       "bad.flac && printf '\\377\\377\\377\\377\\377\\377\\377\\377' | dd of=bad.flac bs=1 "
       "seek=9000 conv=notrunc",
       "Audio konnte nicht dekodiert werden."},
      {"bad.mp3",
       "ffmpeg -nostdin -v error -f lavfi -i sine=sample_rate=44100:duration=3 -c:a libmp3lame "
       "bad.mp3 && head -c 400 /dev/zero | tr '\\0' '\\377' | dd of=bad.mp3 bs=1 seek=9000 "
       "conv=notrunc",
       "Audio konnte nicht dekodiert werden."},
  };
  // A CAF header whose sample rate is 0, and a WAV whose codec tag no decoder knows.
  run("ffmpeg -nostdin -v error -f lavfi -i sine=duration=0.1 -c:a pcm_s16le p.caf");
  {
    // The whole of p.caf is read into a string; nothing is written back through f.
    std::fstream f(path("p.caf"), std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const auto at = bytes.find("desc");
    ASSERT_NE(at, std::string::npos);
    // At 12 bytes past the start of the "desc" tag, after the tag and its 8-byte chunk size, lies
    // the 64-bit sample rate field, which is set to all zero bytes.
    bytes.replace(at + 12, 8, std::string(8, '\0'));
    // The changed bytes go to a new file, rate0.caf.
    std::ofstream(path("rate0.caf"), std::ios::binary) << bytes;
  }
  write_pcm16_wav(path("unknown.wav"), 8000, 200);
  {
    std::fstream f(path("unknown.wav"), std::ios::in | std::ios::out | std::ios::binary);
    // Offset 20 holds the format code written by write_pcm16_wav, after "RIFF", the size, "WAVE",
    // "fmt " and the fmt size at 4 bytes each; the two bytes replace it in little-endian order.
    f.seekp(20);
    f.write("\x34\x12", 2);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.make.empty()) run(c.make);
    const auto decoded = decode_audio_file(path(c.name));
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error(), c.message);
  }
}

// Opening a FIFO for reading normally blocks until a writer appears; here an empty result from
// call_without_blocking is taken to mean the decode was still waiting.
TEST_F(DecodeTest, FifoIsRefusedWithoutWaitingForAWriter) {
  ASSERT_EQ(::mkfifo(path("pipe.wav").c_str(), 0600), 0);
  const auto decoded =
      call_without_blocking(path("pipe.wav"), [&] { return decode_audio_file(path("pipe.wav")); });
  ASSERT_TRUE(decoded.has_value()) << "decoding waited for a writer";
  ASSERT_FALSE(decoded->ok());
  EXPECT_EQ(decoded->error(), "Audiodatei kann nicht geöffnet werden.");
}

// Truncation is not an error: each cut file must decode, with a frame count within ±20 % of the
// cut share of 4 × 44100 = 176 400; a cut at 0.5 must give between 52 920 and 123 480 frames.
TEST_F(DecodeTest, TruncatedFilesReturnWhatWasDecoded) {
  struct Case {
    std::string codec, file;
  };
  const std::vector<Case> cases = {{"pcm_s16le", "t.wav"},
                                   {"flac", "t.flac"},
                                   {"libmp3lame", "t.mp3"},
                                   {"pcm_s16be", "t.aiff"},
                                   {"aac -f adts", "t.aac"}};
  // Cuts early, in the middle and late, each inside a packet.
  for (const auto& c : cases) {
    ffmpeg("-f lavfi -i \"sine=sample_rate=44100:duration=4\" -c:a " + c.codec + " full_" + c.file);
    const auto size = fs::file_size(path("full_" + c.file));
    for (const double share : {0.3, 0.5, 0.9}) {
      SCOPED_TRACE(c.file + " cut at " + std::to_string(share));
      // The extra 77 bytes move each cut away from round offsets, so it lands inside a packet.
      const auto cut = static_cast<std::uintmax_t>(double(size) * share) + 77;
      run("head -c " + std::to_string(cut) + " full_" + c.file + " > " + c.file);
      const auto decoded = decode_audio_native(path(c.file));
      ASSERT_TRUE(decoded.ok()) << decoded.error();
      const auto frames = double(decoded->channels[0].size());
      EXPECT_GT(frames, 4 * 44100 * (share - 0.2)) << frames;
      EXPECT_LT(frames, 4 * 44100 * (share + 0.2)) << frames;
    }
  }
}

// The last packet of a complete file runs to the end of the file like a cut-off one, but nothing
// is missing after it: damage there is an error, not an early end.
TEST_F(DecodeTest, DamageInTheLastPacketOfACompleteFileIsAnError) {
  ffmpeg("-f lavfi -i \"sine=sample_rate=44100:duration=4\" -c:a flac last.flac");
  const auto size = fs::file_size(path("last.flac"));
  // Eight zero bytes overwrite data 60 bytes before the end, inside the final FLAC frame; the file
  // length is unchanged, so this cannot pass for a cut-off file.
  run("head -c 8 /dev/zero | dd of=last.flac bs=1 seek=" + std::to_string(size - 60) +
      " conv=notrunc");
  const auto decoded = decode_audio_native(path("last.flac"));
  ASSERT_FALSE(decoded.ok());
  EXPECT_EQ(decoded.error(), "Audio konnte nicht dekodiert werden.");
}

// decode_audio_file converts to 48 kHz while decoding; its result must equal decoding at the
// native rate and then resampling the whole result.
TEST_F(DecodeTest, ConvertingWhileDecodingEqualsConvertingTheWholeResult) {
  // Long enough for the staging buffer to be compacted several times; odd lengths end mid-chunk.
  const std::vector<std::string> files = {
      "-f lavfi -i anoisesrc=sample_rate=44100:duration=7.3 -ac 2 -c:a flac a.flac",
      "-f lavfi -i sine=sample_rate=22050:duration=3.01 -c:a pcm_s16le b.wav",
      "-f lavfi -i anoisesrc=sample_rate=44100:duration=2.5 -ac 2 -c:a aac c.m4a",
      "-f lavfi -i anoisesrc=sample_rate=48000:duration=1.7 -c:a pcm_f32le d.wav",
  };
  for (const auto& args : files) {
    SCOPED_TRACE(args);
    ffmpeg(args);
    // The output name is the last space-separated word of the ffmpeg arguments.
    const std::string name = args.substr(args.rfind(' ') + 1);
    const auto native = decode_audio_native(path(name));
    ASSERT_TRUE(native.ok()) << native.error();
    const auto whole = resample_channels(native->channels, native->rate, 48000);
    ASSERT_TRUE(whole.ok()) << whole.error();
    const auto streamed = decode_audio_file(path(name));
    ASSERT_TRUE(streamed.ok()) << streamed.error();
    EXPECT_EQ(*streamed, *whole);

    // Step by step, as playback reads it while the rest is decoded: what a step calls final
    // never changes afterwards.
    auto stepped = StreamDecoder::open(path(name), 48000);
    ASSERT_TRUE(stepped.ok()) << stepped.error();
    StreamDecoder& decoder = **stepped;
    // Each step asks for 3001 more frames, an odd count that does not line up with decode chunks;
    // the loop ends once the decoder reports ended.
    for (std::uint64_t want = 0; !decoder.ended(); want += 3001) {
      ASSERT_TRUE(decoder.decode_until(want).ok());
      const std::uint64_t final_frames = decoder.final_frames();
      // Unless decoding has ended, at least the requested number of frames must be final after
      // decode_until.
      ASSERT_TRUE(decoder.ended() || final_frames >= want);
      for (std::size_t c = 0; c < decoder.samples().size(); ++c) {
        ASSERT_LE(final_frames, (*whole)[c].size());
        // Only the final prefix of each channel is compared; samples after final_frames may still
        // change.
        ASSERT_TRUE(std::equal(decoder.samples()[c].begin(),
                               decoder.samples()[c].begin() + static_cast<long>(final_frames),
                               (*whole)[c].begin()))
            << "channel " << c << " up to frame " << final_frames;
      }
    }
    // finish is called on an rvalue, so the decoder is consumed, and its channels must equal the
    // whole resampled result.
    auto finished = std::move(decoder).finish();
    ASSERT_TRUE(finished.ok()) << finished.error();
    EXPECT_EQ(finished->channels, *whole);
  }
}

// Only the default track's data may come back: 44100 Hz, one channel and exactly 44100 frames,
// with nothing from the 2 s stereo track at 22050 Hz.
TEST_F(DecodeTest, OnlyTheDefaultTrackIsDecoded) {
  // Track 1: mono sine (default); track 2: stereo noise at another rate.
  ffmpeg(
      "-f lavfi -i sine=sample_rate=44100:duration=1 -f lavfi -i "
      "anoisesrc=sample_rate=22050:duration=2 -map 0 -map 1 -ac:1 2 -c:a flac two.mka");
  const auto decoded = decode_audio_native(path("two.mka"));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded->rate, 44100u);
  ASSERT_EQ(decoded->channels.size(), 1u);
  EXPECT_EQ(decoded->channels[0].size(), 44100u);
}

// Serves bytes from memory and fails with an I/O error once the reader passes `fail_at`.
class FailingSource final : public media::ByteSource {
 public:
  // inner_ is built from bytes_, which works only because bytes_ is declared first and so is
  // initialised first; swapping the two fields would hand inner_ a vector not yet constructed.
  FailingSource(std::vector<std::uint8_t> bytes, std::int64_t fail_at)
      : bytes_(std::move(bytes)), inner_(bytes_), fail_at_(fail_at) {}
  int read(std::uint8_t* buffer, int size) override {
    // Reads fail only while the position is at or past fail_at_; a seek back below it makes reads
    // succeed again.
    if (position_ >= fail_at_) return AVERROR(EIO);
    const int n = inner_.read(buffer, size);
    if (n > 0) position_ += n;
    return n;
  }
  std::int64_t seek(std::int64_t offset, int whence) override {
    const auto r = inner_.seek(offset, whence);
    // A seek with AVSEEK_SIZE only asks for the size and does not move, so the position is left
    // alone then.
    if (r >= 0 && !(whence & AVSEEK_SIZE)) position_ = r;
    return r;
  }
  std::int64_t size() const override { return inner_.size(); }

 private:
  std::vector<std::uint8_t> bytes_;
  media::MemorySource inner_;
  std::int64_t fail_at_;
  std::int64_t position_ = 0;
};

// A file and its bytes in memory must decode alike; then a read error halfway through the data is
// reported as damage, unlike the truncated files above, which return what was decoded.
TEST_F(DecodeTest, ReadErrorAfterTheHeaderIsDamageAndMemoryMatchesFile) {
  ffmpeg("-f lavfi -i sine=sample_rate=44100:duration=3 -c:a pcm_s16le big.wav");
  std::ifstream in(path("big.wav"), std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());

  const auto from_file = decode_audio_native(path("big.wav"));
  const auto from_memory = decode_audio_bytes(bytes);
  ASSERT_TRUE(from_file.ok() && from_memory.ok());
  EXPECT_EQ(from_file->channels, from_memory->channels);

  FailingSource failing(bytes, static_cast<std::int64_t>(bytes.size() / 2));
  const auto damaged = media::decode_source(failing, std::nullopt);
  ASSERT_FALSE(damaged.ok());
  EXPECT_EQ(damaged.error(), "Audiodatei ist beschädigt.");
}

// ru_maxrss is the process's peak resident size, in kilobytes on Linux; being a peak it never
// falls, so the difference shows how far the call raised it.
long peak_resident_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Writes little-endian whatever the host, unlike the write_*_wav helpers.
void put_le32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void put_text(std::vector<std::uint8_t>& bytes, std::string_view text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
}

// A header that declares a gigantic chunk must not make the decoder allocate it: a 60-byte WAV
// whose INFO tag claims 1.6 GB.
TEST_F(DecodeTest, AHugeDeclaredChunkIsRefusedWithoutAllocatingIt) {
  std::vector<std::uint8_t> body;
  put_text(body, "WAVEfmt ");
  put_le32(body, 16);
  // A 16-byte fmt chunk, given as four 32-bit words.
  for (const std::uint32_t field : {0x00010001u, 8000u, 16000u, 0x00100002u}) put_le32(body, field);
  put_text(body, "LIST");
  // The LIST chunk and the ISFT entry inside it both declare sizes far larger than the three bytes
  // that actually follow.
  put_le32(body, 0x7fff0000);
  put_text(body, "INFOISFT");
  put_le32(body, 0x60000000);
  put_text(body, "abc");
  std::vector<std::uint8_t> file;
  put_text(file, "RIFF");
  // The RIFF size is the true body length, so only the inner chunks lie.
  put_le32(file, static_cast<std::uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());

  const long before = peak_resident_kb();
  const auto decoded = decode_audio_bytes(file);
  ASSERT_FALSE(decoded.ok());
  EXPECT_EQ(decoded.error(), "Audioformat nicht lesbar.");
  // The peak may rise by less than 256 × 1024 kB; allocating the declared chunk would go far
  // beyond that.
  EXPECT_LT(peak_resident_kb() - before, 256 * 1024) << "kB more at the peak";
}

}  // namespace
}  // namespace lyrafold
