#include "ManualClock.h"
#include "CaseName.h"
#include "Handles.h"
#include "Results.h"
#include "ScopedSettings.h"
#include "TestDevices.h"
#include "WavFileWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// In units of 100 ns; at 48000 Hz one period is 480 frames.
constexpr INT64 kPeriod = 100000;  // 10 ms

// Since 7 is odd, at * 7 runs through all 256 byte values before repeating, and at / 256 moves
// each further block by one: byte 0 is 0, byte 256 is 1. Lost or repeated blocks therefore show in
// a comparison.
std::vector<BYTE> Pattern(size_t bytes) {
    std::vector<BYTE> data(bytes);
    for (size_t at = 0; at < bytes; ++at) data[at] = static_cast<BYTE>(at * 7 + at / 256);
    return data;
}

class WavReplayTest : public testing::Test {
protected:
    void TearDown() override { DeleteFileW(path.c_str()); }

    HRESULT OpenWith(const WAVEFORMATEX& format, const std::vector<BYTE>& data) {
        EXPECT_TRUE(WriteWavFile(path, format, data));
        const HRESULT opened = device->Open(0, 0, VN_SOURCE_WAV_FILE);
        // The reader is there from the start, so that nothing replayed is stale.
        UINT32 available = 0;
        if (SUCCEEDED(opened)) device->GetAvailable(&available);
        return opened;
    }

    std::wstring path = TemporaryPath(L"replay.wav");
    ScopedVariable file{VN_ENV_WAV_FILE, path.c_str()};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    ComPtr<IRecordingDevice> device = NewDevice(clock);
};

// Two and a half periods of stereo 16-bit: two whole periods, then the rest and the end.
TEST_F(WavReplayTest, ReplaysThePcmDataInPeriodsAndThenEnds) {
    // 1200 frames of 4 bytes: two periods take 960 frames and 240 remain for the third.
    const std::vector<BYTE> data = Pattern(1200 * 4);
    ASSERT_EQ(OpenWith(PlainPcm(2, 48000, 16), data), S_OK);
    wchar_t name[VN_MAX_NAME];
    ASSERT_EQ(device->GetSourceName(name, VN_MAX_NAME), S_OK);
    EXPECT_EQ(std::wstring(name), L"WAV file " + path);
    ASSERT_TRUE(clock->WaitUntilIdle());
    clock->Advance(2 * kPeriod);
    ASSERT_TRUE(clock->WaitUntilIdle());
    std::vector<BYTE> replayed = ReadAvailable(device.get());
    EXPECT_EQ(replayed.size(), 960u * 4);
    EXPECT_EQ(State(device.get()), VN_STATE_RUNNING);

    clock->Advance(kPeriod);
    // Waits for data rather than for an idle clock, because after the last 240 frames nothing
    // sleeps on the clock any more.
    EXPECT_EQ(device->WaitForData(1, 30000), S_OK);
    const std::vector<BYTE> rest = ReadAvailable(device.get());
    replayed.insert(replayed.end(), rest.begin(), rest.end());
    EXPECT_EQ(replayed, data);
    // The end is reported only once the remaining data has been read, and it must come at once
    // even with an infinite timeout.
    EXPECT_EQ(device->WaitForData(1, INFINITE), VN_S_ENDED);
    EXPECT_EQ(State(device.get()), VN_STATE_ENDED);
    EXPECT_EQ(clock->Sleepers(), 0);
}

TEST_F(WavReplayTest, TakesExtensiblePcmInTheConfiguredFormat) {
    ScopedVariable channels(VN_ENV_CHANNELS, L"1");
    ScopedVariable bits(VN_ENV_BITS_PER_SAMPLE, L"24");
    const std::vector<BYTE> data = Pattern(480 * 3);
    const WAVEFORMATEXTENSIBLE format = ExtensiblePcm(1, 48000, 24);
    ASSERT_EQ(OpenWith(format.Format, data), S_OK);
    ASSERT_TRUE(clock->WaitUntilIdle());
    clock->Advance(kPeriod);
    ASSERT_TRUE(clock->WaitUntilIdle());
    EXPECT_EQ(ReadAvailable(device.get()), data);
}

// The extensible type has room for both kinds of header; cbSize decides how much of it reaches the
// file.
struct RefusedCase {
    const char* name;
    WAVEFORMATEXTENSIBLE format;
};

WAVEFORMATEXTENSIBLE Plain(WORD channels, DWORD rate, WORD bits) {
    WAVEFORMATEXTENSIBLE format{};
    format.Format = PlainPcm(channels, rate, bits);
    return format;
}

WAVEFORMATEXTENSIBLE FloatExtensible() {
    WAVEFORMATEXTENSIBLE format = ExtensiblePcm(2, 48000, 32);
    // The PCM and float subtypes differ only in Data1, which holds the plain format tag.
    format.SubFormat.Data1 = WAVE_FORMAT_IEEE_FLOAT;
    return format;
}

// Everything except the tag matches the format that the replay test accepts, so the tag alone must
// cause the refusal.
WAVEFORMATEXTENSIBLE Tagged(WORD tag) {
    WAVEFORMATEXTENSIBLE format = Plain(2, 48000, 16);
    format.Format.wFormatTag = tag;
    return format;
}

class WavReplayRefused : public WavReplayTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(WavReplayRefused, FailsToOpenWithNothingRunning) {
    EXPECT_EQ(OpenWith(GetParam().format.Format, Pattern(4800)), VN_E_WAV_FORMAT);
    EXPECT_EQ(State(device.get()), VN_STATE_CLOSED);
    EXPECT_EQ(clock->Sleepers(), 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, WavReplayRefused,
                         testing::Values(RefusedCase{"OtherRate", Plain(2, 44100, 16)},
                                         RefusedCase{"OtherChannels", Plain(1, 48000, 16)},
                                         RefusedCase{"OtherBits", Plain(2, 48000, 24)},
                                         RefusedCase{"Float", FloatExtensible()},
                                         RefusedCase{"IeeeFloatTag", Tagged(WAVE_FORMAT_IEEE_FLOAT)}),
                         CaseName());

// Files whose chunk sizes lie, and what a replay makes of each: refused, or the frames
// that the file and its RIFF size bound. Stereo 16-bit: 4 bytes a frame.
struct ParsedFile {
    std::vector<BYTE> File;
    HRESULT Opened;
    std::vector<BYTE> Replayed;
};

struct ParserCase {
    const char* name;
    ParsedFile (*make)();
};

constexpr UINT32 kOpenSize = 0xFFFFFFFF;

std::vector<BYTE> Fmt() { return FormatChunk(PlainPcm(2, 48000, 16)); }

std::vector<BYTE> Chunk(const char* id, UINT32 declaredSize, const std::vector<BYTE>& body) {
    std::vector<BYTE> chunk;
    AppendChunk(chunk, id, declaredSize, body);
    return chunk;
}

std::vector<BYTE> Joined(std::initializer_list<std::vector<BYTE>> parts) {
    std::vector<BYTE> joined;
    for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

std::vector<BYTE> Filled(size_t bytes, BYTE value) { return std::vector<BYTE>(bytes, value); }

// An unknown chunk whose own bytes would pass for a data chunk if its size wrapped.
ParsedFile UnknownChunkOfTheLargestSize() {
    const std::vector<BYTE> inner = Chunk("data", 16, Filled(16, 0xEE));
    return {RiffWave(Joined({Fmt(), Chunk("junk", kOpenSize, inner), Chunk("data", 400, Pattern(400))})),
            VN_E_WAV_FORMAT, {}};
}

ParsedFile UnknownChunkPastTheEndOfTheFile() {
    return {RiffWave(Joined({Fmt(), Chunk("junk", 1000, Filled(100, 0xEE))})), VN_E_WAV_FORMAT, {}};
}

// The RIFF size ends inside the unknown chunk; the data chunk lies outside it.
ParsedFile UnknownChunkPastTheRiffSize() {
    const std::vector<BYTE> chunks =
        Joined({Fmt(), Chunk("junk", 20, Filled(20, 0xEE)), Chunk("data", 400, Pattern(400))});
    return {RiffWave(chunks, static_cast<UINT32>(4 + Fmt().size() + 8 + 10)), VN_E_WAV_FORMAT, {}};
}

ParsedFile FormatChunkOfTheLargestSize() {
    const std::vector<BYTE> fmt = Fmt();
    std::vector<BYTE> body(fmt.begin() + 8, fmt.end());
    return {RiffWave(Joined({Chunk("fmt ", kOpenSize, body), Chunk("data", 400, Pattern(400))})), VN_E_WAV_FORMAT, {}};
}

ParsedFile OddUnknownChunkIsSkippedWithItsPad() {
    return {RiffWave(Joined({Fmt(), Chunk("note", 3, Filled(3, 0xEE)), Chunk("data", 400, Pattern(400))})), S_OK,
            Pattern(400)};
}

// A recorder that never finalised its header: both sizes open, a torn last frame.
ParsedFile OpenSizesReplayToTheEndOfTheFileInWholeFrames() {
    std::vector<BYTE> file = RiffWave(Fmt(), kOpenSize);
    AppendChunk(file, "data", kOpenSize, Pattern(1003));
    file.pop_back();  // no pad byte: the file simply stops
    return {file, S_OK, Pattern(1000)};
}

// The RIFF size is true; what follows it in the file is not part of the WAV file.
ParsedFile OpenDataSizeStopsAtTheEndOfTheRiffSize() {
    const std::vector<BYTE> chunks = Joined({Fmt(), Chunk("data", kOpenSize, Pattern(802))});
    std::vector<BYTE> file = RiffWave(chunks, static_cast<UINT32>(4 + Fmt().size() + 8 + 802));
    const std::vector<BYTE> trailer = Filled(400, 0xEE);
    file.insert(file.end(), trailer.begin(), trailer.end());
    return {file, S_OK, Pattern(800)};
}

ParsedFile DataSizePastTheRiffSizeStopsThereToo() {
    const std::vector<BYTE> chunks = Joined({Fmt(), Chunk("data", 1200, Pattern(1200))});
    return {RiffWave(chunks, static_cast<UINT32>(4 + Fmt().size() + 8 + 400)), S_OK, Pattern(400)};
}

// A RIFF size that ends before the data chunk's bytes says nothing about them.
ParsedFile RiffSizeThatEndsBeforeTheDataIsNoBound() {
    const std::vector<BYTE> chunks = Joined({Fmt(), Chunk("data", kOpenSize, Pattern(800))});
    return {RiffWave(chunks, static_cast<UINT32>(4 + Fmt().size())), S_OK, Pattern(800)};
}

ParsedFile ChunksAfterTheDataAreNotReplayed() {
    return {RiffWave(Joined({Fmt(), Chunk("data", 400, Pattern(400)), Chunk("LIST", 40, Filled(40, 0xEE))})), S_OK,
            Pattern(400)};
}

ParsedFile TornChunkHeader() {
    std::vector<BYTE> file = RiffWave(Joined({Fmt(), Chunk("data", 400, Pattern(400))}));
    file.resize(12 + Fmt().size() + 5);
    return {file, VN_E_WAV_FORMAT, {}};
}

class WavParser : public WavReplayTest, public testing::WithParamInterface<ParserCase> {
protected:
    // Everything the replay delivers until it ends.
    std::vector<BYTE> Replay() {
        std::vector<BYTE> replayed;
        EXPECT_TRUE(clock->WaitUntilIdle());
        for (int period = 0; period < 100; ++period) {
            clock->Advance(kPeriod);
            const HRESULT waited = device->WaitForData(1, 30000);
            const std::vector<BYTE> read = ReadAvailable(device.get());
            replayed.insert(replayed.end(), read.begin(), read.end());
            if (waited == VN_S_ENDED) break;
        }
        return replayed;
    }
};

TEST_P(WavParser, OpensAndReplaysWhatTheSizesBound) {
    const ParsedFile expected = GetParam().make();
    ASSERT_TRUE(WriteFileBytes(path, expected.File));
    ASSERT_EQ(device->Open(0, 0, VN_SOURCE_WAV_FILE), expected.Opened);
    if (FAILED(expected.Opened)) {
        EXPECT_EQ(State(device.get()), VN_STATE_CLOSED);
        return;
    }
    EXPECT_EQ(Replay(), expected.Replayed);
    EXPECT_EQ(State(device.get()), VN_STATE_ENDED);
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, WavParser,
    testing::Values(ParserCase{"UnknownChunkOfTheLargestSize", UnknownChunkOfTheLargestSize},
                    ParserCase{"UnknownChunkPastTheEndOfTheFile", UnknownChunkPastTheEndOfTheFile},
                    ParserCase{"UnknownChunkPastTheRiffSize", UnknownChunkPastTheRiffSize},
                    ParserCase{"FormatChunkOfTheLargestSize", FormatChunkOfTheLargestSize},
                    ParserCase{"OddUnknownChunkIsSkippedWithItsPad", OddUnknownChunkIsSkippedWithItsPad},
                    ParserCase{"OpenSizesReplayToTheEndOfTheFileInWholeFrames",
                               OpenSizesReplayToTheEndOfTheFileInWholeFrames},
                    ParserCase{"OpenDataSizeStopsAtTheEndOfTheRiffSize", OpenDataSizeStopsAtTheEndOfTheRiffSize},
                    ParserCase{"DataSizePastTheRiffSizeStopsThereToo", DataSizePastTheRiffSizeStopsThereToo},
                    ParserCase{"RiffSizeThatEndsBeforeTheDataIsNoBound", RiffSizeThatEndsBeforeTheDataIsNoBound},
                    ParserCase{"ChunksAfterTheDataAreNotReplayed", ChunksAfterTheDataAreNotReplayed},
                    ParserCase{"TornChunkHeader", TornChunkHeader}),
    CaseName());

TEST_F(WavReplayTest, AFileThatIsNoWavFileIsRefused) {
    UniqueHandle handle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    const char avi[] = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '};
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(handle.get(), avi, sizeof avi, &written, nullptr));
    // The file was opened without sharing, so it must be closed before the device can read it.
    handle.reset();
    EXPECT_EQ(device->Open(0, 0, VN_SOURCE_WAV_FILE), VN_E_WAV_FORMAT);
}

TEST_F(WavReplayTest, AMissingFileGivesTheSystemsReason) {
    // No test step has written the file, so the system's own error must come through instead of
    // VN_E_WAV_FORMAT.
    EXPECT_EQ(device->Open(0, 0, VN_SOURCE_WAV_FILE), HResultFromWin32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(State(device.get()), VN_STATE_CLOSED);
}

}  // namespace
