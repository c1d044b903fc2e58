#include "WavWriter.h"

#include "PcmFormat.h"
#include "ToolTestFiles.h"

#include <gtest/gtest.h>

namespace {

// The block that the capture pin offers for the format.
CMediaTypeRecord PinType(DWORD rate, WORD channels, WORD bits) {
    CMediaTypeRecord type;
    // EXPECT is used because GoogleTest's ASSERT macros return without a value and so work only in
    // void functions.
    EXPECT_EQ(BuildPcmMediaType(rate, channels, bits, &type), S_OK);
    return type;
}

// The pointer leads into the record's own block, so the record must stay alive while the pointer
// is in use.
const WAVEFORMATEX* Block(const CMediaTypeRecord& type) { return reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat); }

// Drops the count of bytes taken, so it suits tests that look only at the result code. Tests of
// partial writes call Write directly.
HRESULT WriteAll(WavWriter& writer, const std::vector<BYTE>& data) {
    DWORD written = 0;
    return writer.Write(data.data(), static_cast<DWORD>(data.size()), &written);
}

// The canonical 44-byte header of plain PCM.
LittleEndianBytes PlainHeader(DWORD rate, WORD channels, WORD bits, DWORD dataBytes, DWORD paddedBytes) {
    const WORD blockAlign = static_cast<WORD>(channels * bits / 8);
    LittleEndianBytes bytes;
    // The 36 is "WAVE" (4), the format chunk with its header (8 + 16) and the data chunk's header
    // (8). The RIFF size counts the pad byte, while the data chunk's own size further down does
    // not, hence the two parameters.
    bytes.Tag("RIFF").U32(36 + paddedBytes).Tag("WAVE");
    bytes.Tag("fmt ").U32(16).U16(WAVE_FORMAT_PCM).U16(channels).U32(rate).U32(rate * blockAlign).U16(blockAlign).U16(bits);
    bytes.Tag("data").U32(dataBytes);
    return bytes;
}

TEST(WavWriter, WritesThePlainHeaderByteForByte) {
    TempFile file;
    const CMediaTypeRecord type = PinType(48000, 2, 16);
    const std::vector<BYTE> data = {1, 2, 3, 4, 5, 6, 7, 8};
    {
        // The inner scope destroys the writer before the file is read back.
        WavWriter writer;
        ASSERT_EQ(writer.Open(file.Path(), Block(type), type.cbFormat), S_OK);
        ASSERT_EQ(WriteAll(writer, data), S_OK);
        EXPECT_EQ(writer.DataBytes(), 8u);
        ASSERT_EQ(writer.Close(), S_OK);
    }
    EXPECT_EQ(ReadFileBytes(file.Path()), PlainHeader(48000, 2, 16, 8, 8).Append(data).Bytes());
}

TEST(WavWriter, WritesTheExtensibleHeaderByteForByte) {
    TempFile file;
    const CMediaTypeRecord type = PinType(48000, 6, 16);
    ASSERT_EQ(type.cbFormat, 40u);
    const std::vector<BYTE> data(24, 0x5A);
    {
        WavWriter writer;
        ASSERT_EQ(writer.Open(file.Path(), Block(type), type.cbFormat), S_OK);
        ASSERT_EQ(WriteAll(writer, data), S_OK);
        ASSERT_EQ(writer.Close(), S_OK);
    }
    LittleEndianBytes expected;
    // "WAVE" is 4, the format chunk 8 + 40, the data header 8 and the data 24, which makes 84.
    expected.Tag("RIFF").U32(4 + 48 + 8 + 24).Tag("WAVE");
    // Six channels of 2 bytes make a 12-byte frame, and 48000 * 12 is 576000 bytes per second.
    expected.Tag("fmt ").U32(40).U16(WAVE_FORMAT_EXTENSIBLE).U16(6).U32(48000).U32(576000).U16(12).U16(16);
    // The extension is 22 bytes long: 16 valid bits, a mask with one bit for each of the six
    // channels, and the subformat.
    expected.U16(22).U16(16).U32(0x3F).PcmSubFormat();
    expected.Tag("data").U32(24).Append(data);
    EXPECT_EQ(ReadFileBytes(file.Path()), expected.Bytes());
}

TEST(WavWriter, PadsAnOddDataChunk) {
    TempFile file;
    const CMediaTypeRecord type = PinType(8000, 1, 8);
    const std::vector<BYTE> data = {0x80, 0x90, 0xA0};
    {
        WavWriter writer;
        ASSERT_EQ(writer.Open(file.Path(), Block(type), type.cbFormat), S_OK);
        ASSERT_EQ(WriteAll(writer, data), S_OK);
        ASSERT_EQ(writer.Close(), S_OK);
    }
    // Three bytes of data are followed by one zero. The data size stays 3, but the RIFF size is 36
    // + 4 = 40.
    EXPECT_EQ(ReadFileBytes(file.Path()), PlainHeader(8000, 1, 8, 3, 4).Append(data).Append({0}).Bytes());
}

TEST(WavWriter, AnEmptyCaptureIsAValidFile) {
    TempFile file;
    const CMediaTypeRecord type = PinType(44100, 2, 16);
    {
        WavWriter writer;
        ASSERT_EQ(writer.Open(file.Path(), Block(type), type.cbFormat), S_OK);
        ASSERT_EQ(writer.Close(), S_OK);
        EXPECT_FALSE(writer.IsOpen());
        // Closing again when no file is open must succeed and leave the file as it is.
        EXPECT_EQ(writer.Close(), S_OK);
    }
    EXPECT_EQ(ReadFileBytes(file.Path()), PlainHeader(44100, 2, 16, 0, 0).Bytes());
}

TEST(WavWriter, TheDestructorFinishesAnInterruptedFile) {
    TempFile file;
    const CMediaTypeRecord type = PinType(48000, 1, 16);
    std::vector<BYTE> data;
    {
        // There is no Close in this scope: the destructor at its end has to fill in the sizes, 18
        // bytes from three writes of 6.
        WavWriter writer;
        ASSERT_EQ(writer.Open(file.Path(), Block(type), type.cbFormat), S_OK);
        for (BYTE chunk = 1; chunk <= 3; ++chunk) {
            const std::vector<BYTE> part(6, chunk);
            ASSERT_EQ(WriteAll(writer, part), S_OK);
            data.insert(data.end(), part.begin(), part.end());
        }
    }
    EXPECT_EQ(ReadFileBytes(file.Path()), PlainHeader(48000, 1, 16, 18, 18).Append(data).Bytes());
}

// A process killed at any moment leaves a file that reads as what it held at the last
// refresh; with no interval that is after every write.
TEST(WavWriter, KeepsTheHeaderTrueWhileItWrites) {
    TempFile file;
    const CMediaTypeRecord type = PinType(8000, 1, 8);
    WavWriter writer(~0ull, 0);
    ASSERT_EQ(writer.Open(file.Path(), Block(type), type.cbFormat), S_OK);
    std::vector<BYTE> data;
    for (BYTE chunk = 1; chunk <= 3; ++chunk) {
        const std::vector<BYTE> part(chunk, chunk);
        ASSERT_EQ(WriteAll(writer, part), S_OK);
        data.insert(data.end(), part.begin(), part.end());
        // An odd data chunk gets its pad byte only when the file is finished.
        const DWORD bytes = static_cast<DWORD>(data.size());
        EXPECT_EQ(ReadFileBytes(file.Path()), PlainHeader(8000, 1, 8, bytes, bytes).Append(data).Bytes()) << bytes;
    }
    ASSERT_EQ(writer.Close(), S_OK);
    EXPECT_EQ(ReadFileBytes(file.Path()), PlainHeader(8000, 1, 8, 6, 6).Append(data).Bytes());
}

TEST(WavWriter, RefreshesOnRequestAndWritesOnAtTheEnd) {
    TempFile file;
    const CMediaTypeRecord type = PinType(48000, 1, 16);
    WavWriter writer(~0ull, INFINITE);
    ASSERT_EQ(writer.Open(file.Path(), Block(type), type.cbFormat), S_OK);
    const std::vector<BYTE> first = {1, 2, 3, 4};
    const std::vector<BYTE> second = {5, 6};
    ASSERT_EQ(WriteAll(writer, first), S_OK);
    EXPECT_EQ(ReadFileBytes(file.Path()), PlainHeader(48000, 1, 16, 0, 0).Append(first).Bytes());
    ASSERT_EQ(writer.Refresh(), S_OK);
    EXPECT_EQ(ReadFileBytes(file.Path()), PlainHeader(48000, 1, 16, 4, 4).Append(first).Bytes());
    ASSERT_EQ(WriteAll(writer, second), S_OK);
    EXPECT_EQ(ReadFileBytes(file.Path()), PlainHeader(48000, 1, 16, 4, 4).Append(first).Append(second).Bytes());
    ASSERT_EQ(writer.Close(), S_OK);
    EXPECT_EQ(writer.Refresh(), E_UNEXPECTED);
}

// A burst that catches up on a stall is written faster than it plays: the header
// follows the audio too, not only the clock.
TEST(WavWriter, RefreshesAfterAnIntervalOfAudio) {
    TempFile file;
    const CMediaTypeRecord type = PinType(8000, 1, 8);
    WavWriter writer(~0ull, 60000);
    ASSERT_EQ(writer.Open(file.Path(), Block(type), type.cbFormat), S_OK);
    const std::vector<BYTE> almost(8000 * 60 - 1, 0x80);
    ASSERT_EQ(WriteAll(writer, almost), S_OK);
    EXPECT_EQ(ReadFileBytes(file.Path()).at(40), 0u);
    ASSERT_EQ(WriteAll(writer, {0x80}), S_OK);
    const std::vector<BYTE> bytes = ReadFileBytes(file.Path());
    EXPECT_EQ(std::vector<BYTE>(bytes.begin() + 40, bytes.begin() + 44), LittleEndianBytes().U32(480000).Bytes());
}

TEST(WavWriter, DiscardRemovesTheFile) {
    TempFile file;
    const CMediaTypeRecord type = PinType(48000, 2, 16);
    WavWriter writer;
    ASSERT_EQ(writer.Open(file.Path(), Block(type), type.cbFormat), S_OK);
    ASSERT_EQ(writer.Discard(), S_OK);
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(GetFileAttributesW(file.Path().c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(writer.Discard(), S_FALSE);
}

// A capture that gets no audio loses nothing: the file that was there stays as it was.
TEST(WavWriter, KeepsAnExistingFileUntilAudioArrives) {
    TempFile file;
    const std::vector<BYTE> before = {'k', 'e', 'e', 'p'};
    const CMediaTypeRecord type = PinType(48000, 2, 16);
    for (const bool discard : {false, true}) {
        ASSERT_TRUE(WriteFileBytes(file.Path(), before));
        WavWriter writer;
        ASSERT_EQ(writer.Open(file.Path(), Block(type), type.cbFormat, WavWriter::Existing::KeepUntilData), S_OK);
        DWORD written = 1;
        EXPECT_EQ(writer.Write(nullptr, 0, &written), S_OK);
        EXPECT_EQ(writer.Refresh(), S_FALSE);
        EXPECT_EQ(discard ? writer.Discard() : writer.Close(), discard ? S_FALSE : S_OK);
        EXPECT_EQ(ReadFileBytes(file.Path()), before) << (discard ? "discarded" : "closed");
    }
    WavWriter writer;
    ASSERT_EQ(writer.Open(file.Path(), Block(type), type.cbFormat, WavWriter::Existing::KeepUntilData), S_OK);
    const std::vector<BYTE> frame = {1, 2, 3, 4};
    ASSERT_EQ(WriteAll(writer, frame), S_OK);
    ASSERT_EQ(writer.Close(), S_OK);
    EXPECT_EQ(ReadFileBytes(file.Path()), PlainHeader(48000, 2, 16, 4, 4).Append(frame).Bytes());
}

TEST(WavWriter, ANewFileThatGetsNoAudioIsRemovedAgain) {
    TempFile file;
    ASSERT_TRUE(DeleteFileW(file.Path().c_str()));
    const CMediaTypeRecord type = PinType(48000, 2, 16);
    WavWriter writer;
    ASSERT_EQ(writer.Open(file.Path(), Block(type), type.cbFormat, WavWriter::Existing::KeepUntilData), S_OK);
    EXPECT_EQ(ReadFileBytes(file.Path()), PlainHeader(48000, 2, 16, 0, 0).Bytes());
    EXPECT_EQ(writer.Discard(), S_OK);
    EXPECT_EQ(GetFileAttributesW(file.Path().c_str()), INVALID_FILE_ATTRIBUTES);
}

// NUL takes the bytes and has no header to go back to.
TEST(WavWriter, ADeviceTakesTheAudioAndClosesWithoutFailure) {
    const CMediaTypeRecord type = PinType(48000, 2, 16);
    WavWriter writer(~0ull, 0);
    ASSERT_EQ(writer.Open(L"NUL", Block(type), type.cbFormat, WavWriter::Existing::KeepUntilData), S_OK);
    ASSERT_EQ(WriteAll(writer, {1, 2, 3, 4}), S_OK);
    EXPECT_EQ(writer.Close(), S_OK);
}

TEST(WavWriter, StopsAtTheSizeLimitOnAWholeFrame) {
    TempFile file;
    const CMediaTypeRecord type = PinType(48000, 2, 16);
    // A limit of 10 is rounded down to 8, since a frame is 4 bytes and the file must not end
    // inside one.
    WavWriter writer(10);
    ASSERT_EQ(writer.Open(file.Path(), Block(type), type.cbFormat), S_OK);
    EXPECT_EQ(writer.DataLimit(), 8u);
    const std::vector<BYTE> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    DWORD written = 0;
    // Of the 12 bytes offered, 8 are taken. S_FALSE still passes SUCCEEDED, so a caller has to
    // compare with it to notice the limit.
    EXPECT_EQ(writer.Write(data.data(), 12, &written), S_FALSE);
    EXPECT_EQ(written, 8u);
    EXPECT_TRUE(writer.LimitReached());
    EXPECT_EQ(writer.Write(data.data(), 4, &written), S_FALSE);
    EXPECT_EQ(written, 0u);
    ASSERT_EQ(writer.Close(), S_OK);
    EXPECT_EQ(ReadFileBytes(file.Path()),
              PlainHeader(48000, 2, 16, 8, 8).Append(std::vector<BYTE>(data.begin(), data.begin() + 8)).Bytes());
}

TEST(WavWriter, TheRiffLimitKeepsEverySizeWithin32Bits) {
    // The 20 is "WAVE" and two chunk headers (4 + 8 + 8), the 16 is the format, and the 1 is kept
    // for a possible pad byte.
    EXPECT_EQ(WavWriter::RiffDataLimit(16), 0xFFFFFFFFull - 20 - 16 - 1);
    for (WORD channels : {1, 2, 3, 6, 8}) {
        for (WORD bits : {8, 16, 24, 32}) {
            TempFile file;
            const CMediaTypeRecord type = PinType(48000, channels, bits);
            WavWriter writer;
            ASSERT_EQ(writer.Open(file.Path(), Block(type), type.cbFormat), S_OK);
            const ULONGLONG limit = writer.DataLimit();
            const ULONG formatChunk = type.cbFormat == 40 ? 40 : 16;
            EXPECT_EQ(limit % Block(type)->nBlockAlign, 0u) << channels << "x" << bits;
            // RIFF size: "WAVE", both chunk headers, the format, the data and its pad byte.
            EXPECT_LE(4 + 8 + formatChunk + 8 + limit + (limit & 1), 0xFFFFFFFFull) << channels << "x" << bits;
            // Guards the other side: the limit may fall short of the RIFF maximum by no more than
            // one frame, so rounding does not waste room.
            EXPECT_GT(limit + Block(type)->nBlockAlign + 1, WavWriter::RiffDataLimit(formatChunk));
        }
    }
}

struct OpenFailureCase {
    const char* Label;
    std::wstring Path;
    HRESULT Expected;
};

void PrintTo(const OpenFailureCase& value, std::ostream* out) { *out << value.Label; }

class WavWriterOpenFailures : public testing::TestWithParam<OpenFailureCase> {};

TEST_P(WavWriterOpenFailures, AreReportedWithTheSystemError) {
    const CMediaTypeRecord type = PinType(48000, 2, 16);
    WavWriter writer;
    EXPECT_EQ(writer.Open(GetParam().Path, Block(type), type.cbFormat), GetParam().Expected);
    EXPECT_FALSE(writer.IsOpen());
    // Starts at 1 so that the zero expected below shows that a refused Write clears the count.
    DWORD written = 1;
    const BYTE data[4] = {};
    EXPECT_EQ(writer.Write(data, 4, &written), E_UNEXPECTED);
    EXPECT_EQ(written, 0u);
}

// GetTempPathW ends the path with a backslash, so file names can be appended directly.
std::wstring TempFolder() {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return folder;
}

INSTANTIATE_TEST_SUITE_P(
    WavWriter, WavWriterOpenFailures,
    testing::Values(OpenFailureCase{"a folder that does not exist", TempFolder() + L"no such folder\\out.wav",
                                    HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
                    OpenFailureCase{"a path that is a folder", TempFolder(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
                    OpenFailureCase{"an invalid name", TempFolder() + L"bad<name>.wav",
                                    HRESULT_FROM_WIN32(ERROR_INVALID_NAME)}));

TEST(WavWriter, RefusesFormatBlocksItCannotDescribe) {
    TempFile file;
    CMediaTypeRecord type = PinType(48000, 6, 16);
    WavWriter writer;
    // 14 bytes is less than the 16 of the plain PCM fields, and 39 is one short of the 40 that
    // this extensible format needs. The block itself is valid, so only the stated size can cause
    // the refusal.
    EXPECT_EQ(writer.Open(file.Path(), Block(type), 14), E_INVALIDARG);
    EXPECT_EQ(writer.Open(file.Path(), Block(type), 39), E_INVALIDARG);
    EXPECT_EQ(writer.Open(file.Path(), nullptr, 40), E_POINTER);
    EXPECT_FALSE(writer.IsOpen());
}

TEST(WavWriter, AFailedWriteSticksAndIsReportedByClose) {
    // The file is the writing end of a pipe whose reader goes away half way.
    const wchar_t pipeName[] = L"\\\\.\\pipe\\halcyra-wav-writer-test";
    // An inbound pipe lets its client only write. The 65536-byte input buffer lets the first small
    // write finish although nobody reads.
    const HANDLE reader = CreateNamedPipeW(pipeName, PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 0, 65536, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    const CMediaTypeRecord type = PinType(48000, 2, 16);
    const std::vector<BYTE> data = {1, 2, 3, 4};
    WavWriter writer;
    ASSERT_EQ(writer.Open(pipeName, Block(type), type.cbFormat), S_OK);
    ASSERT_EQ(WriteAll(writer, data), S_OK);
    // With the reading end closed, Windows fails further writes to the pipe with ERROR_NO_DATA.
    CloseHandle(reader);

    EXPECT_EQ(WriteAll(writer, data), HRESULT_FROM_WIN32(ERROR_NO_DATA));
    EXPECT_EQ(writer.Failure(), HRESULT_FROM_WIN32(ERROR_NO_DATA));
    // Only the first write counts; the bytes of the failed one are not added.
    EXPECT_EQ(writer.DataBytes(), 4u);
    EXPECT_EQ(WriteAll(writer, data), HRESULT_FROM_WIN32(ERROR_NO_DATA));
    // Close passes on the stored failure, so a caller that checks only Close still learns of it,
    // and the writer ends up closed all the same.
    EXPECT_EQ(writer.Close(), HRESULT_FROM_WIN32(ERROR_NO_DATA));
    EXPECT_FALSE(writer.IsOpen());
}

}  // namespace
