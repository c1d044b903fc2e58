/*
 * Builds media types from one seeded engine, so that a seed gives the same sequence again. Next
 * picks the header's GUIDs, has the wave fields drawn, and then picks a shape that decides how
 * much of them the format block really holds. Field values and block length are drawn apart, so a
 * block may be shorter or longer than its tag and cbSize claim.
 */
#include "RandomMediaTypes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Most types look like audio, so that most of them get past the first checks.
const WORD Tags[] = {WAVE_FORMAT_PCM, WAVE_FORMAT_PCM, WAVE_FORMAT_PCM, WAVE_FORMAT_EXTENSIBLE, WAVE_FORMAT_EXTENSIBLE,
                     WAVE_FORMAT_EXTENSIBLE, 0, WAVE_FORMAT_IEEE_FLOAT, 2, 0x55, 0xFFFF};
// A repeated entry is drawn more often: 2 channels has two chances in eleven. The tables below are
// weighted the same way.
const WORD Channels[] = {0, 1, 2, 2, 3, 6, 8, 9, 10, 255, 0xFFFF};
const DWORD Rates[] = {0, 1, 8000, 44100, 48000, 48000, 192000, 384000, 0x7FFFFFFF, 0xFFFFFFFF};
const WORD Bits[] = {0, 1, 4, 8, 12, 16, 16, 20, 24, 32, 64, 0xFFFF};

}  // namespace

std::string GuardedMediaType::Described() const {
    const AM_MEDIA_TYPE& type = *get();
    char text[320];
    int length = std::snprintf(text, sizeof text, "major %08lX, sub %08lX, format type %08lX, cbFormat %lu, pbFormat %s",
                               type.majortype.Data1, type.subtype.Data1, type.formattype.Data1, type.cbFormat,
                               type.pbFormat == nullptr ? "null" : "set");
    // The fields printed end at byte 16, the size of PCMWAVEFORMAT, so cbSize is not touched. A
    // lower limit would let the message itself read into the guard page.
    if (type.pbFormat != nullptr && type.cbFormat >= sizeof(PCMWAVEFORMAT)) {
        const auto& wave = *reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
        std::snprintf(text + length, sizeof text - length, "; tag 0x%X, %u channels, %lu Hz, %u bits, align %u",
                      wave.wFormatTag, wave.nChannels, wave.nSamplesPerSec, wave.wBitsPerSample, wave.nBlockAlign);
    }
    return text;
}

GUID RandomMediaTypes::RandomGuid() {
    GUID guid;
    auto* bytes = reinterpret_cast<BYTE*>(&guid);
    for (size_t i = 0; i < sizeof guid; ++i) bytes[i] = static_cast<BYTE>(engine_());
    return guid;
}

WAVEFORMATEXTENSIBLE RandomMediaTypes::RandomWaveFields() {
    WAVEFORMATEXTENSIBLE wave = {};
    WAVEFORMATEX& format = wave.Format;
    format.wFormatTag = OneOf(Tags);
    // One time in eight the field takes any 16-bit value instead of one from the table.
    format.nChannels = Below(8) == 0 ? static_cast<WORD>(engine_()) : OneOf(Channels);
    format.nSamplesPerSec = Below(8) == 0 ? static_cast<DWORD>(engine_()) : OneOf(Rates);
    format.wBitsPerSample = Below(8) == 0 ? static_cast<WORD>(engine_()) : OneOf(Bits);
    const bool consistent = Below(2) == 0;
    // In half of the types the derived fields agree with the others: 2 channels of 16 bits give an
    // align of 4, and at 48000 Hz 192000 bytes per second. Bits are divided first, so 12 bits
    // count as one byte. For huge rates the unsigned product below wraps.
    format.nBlockAlign = consistent ? static_cast<WORD>(format.nChannels * (format.wBitsPerSample / 8))
                                    : static_cast<WORD>(engine_());
    format.nAvgBytesPerSec = consistent ? format.nBlockAlign * format.nSamplesPerSec : static_cast<DWORD>(engine_());
    // An extensible format needs 22 extra bytes; 21 is one too few. The value is set whatever the
    // block's length turns out to be.
    const WORD sizes[] = {0, 22, 22, 21, 0xFFFF};
    format.cbSize = Below(8) == 0 ? static_cast<WORD>(engine_()) : OneOf(sizes);
    wave.Samples.wValidBitsPerSample = Below(2) == 0 ? format.wBitsPerSample : static_cast<WORD>(engine_());
    wave.dwChannelMask = Below(2) == 0 ? 0 : static_cast<DWORD>(engine_());
    wave.SubFormat = Below(4) == 0 ? RandomGuid() : KSDATAFORMAT_SUBTYPE_PCM;
    return wave;
}

size_t RandomMediaTypes::BlockSize(BlockShape shape, WORD tag) {
    switch (shape) {
    case BlockShape::Null:
    case BlockShape::NullWithLength:
    case BlockShape::Empty:
        return 0;
    case BlockShape::Plain:
        return Below(2) == 0 ? sizeof(WAVEFORMATEX) : sizeof(PCMWAVEFORMAT);
    case BlockShape::Extensible:
        return sizeof(WAVEFORMATEXTENSIBLE);
    case BlockShape::Short:
        return Below(sizeof(WAVEFORMATEX));
    case BlockShape::ShortExtensible:
        // For an extensible tag this gives 18 to 39 bytes: the basic header is complete, but the
        // 40 bytes of the whole structure are never reached. Other tags get 0 to 17 bytes, less
        // than the basic header.
        return tag == WAVE_FORMAT_EXTENSIBLE ? sizeof(WAVEFORMATEX) + Below(22) : Below(sizeof(WAVEFORMATEX));
    case BlockShape::Long:
        // From 41 to 640 bytes, always longer than the structure.
        return sizeof(WAVEFORMATEXTENSIBLE) + 1 + Below(600);
    }
    return 0;
}

std::unique_ptr<GuardedMediaType> RandomMediaTypes::Next() {
    auto guarded = std::make_unique<GuardedMediaType>();
    AM_MEDIA_TYPE& type = *guarded->get();
    std::memset(&type, 0, sizeof type);
    // The random GUIDs here and below are drawn on each call, chosen or not. Adding, removing or
    // moving a draw changes the types that a given seed produces.
    const GUID majors[] = {MEDIATYPE_Audio, MEDIATYPE_Audio, MEDIATYPE_Audio, MEDIATYPE_Audio,
                           MEDIATYPE_Audio, MEDIATYPE_Video, GUID_NULL,       RandomGuid()};
    const GUID subtypes[] = {MEDIASUBTYPE_PCM, MEDIASUBTYPE_PCM, MEDIASUBTYPE_PCM, MEDIASUBTYPE_IEEE_FLOAT,
                             GUID_NULL,        RandomGuid()};
    const GUID formatTypes[] = {FORMAT_WaveFormatEx, FORMAT_WaveFormatEx, FORMAT_WaveFormatEx, FORMAT_WaveFormatEx,
                                FORMAT_WaveFormatEx, GUID_NULL,           FORMAT_VideoInfo,    FORMAT_None};
    type.majortype = OneOf(majors);
    type.subtype = OneOf(subtypes);
    type.formattype = OneOf(formatTypes);
    type.bFixedSizeSamples = Below(2);
    type.bTemporalCompression = Below(2);
    type.lSampleSize = static_cast<ULONG>(engine_());

    const WAVEFORMATEXTENSIBLE wave = RandomWaveFields();
    const BlockShape shapes[] = {BlockShape::Null,       BlockShape::NullWithLength,  BlockShape::NullWithLength,
                                 BlockShape::Empty,      BlockShape::Plain,           BlockShape::Plain,
                                 BlockShape::Extensible, BlockShape::Extensible,      BlockShape::Short,
                                 BlockShape::ShortExtensible, BlockShape::ShortExtensible, BlockShape::Long};
    const BlockShape shape = OneOf(shapes);
    if (shape == BlockShape::NullWithLength) {
        // Claims 1 to 4096 bytes while pbFormat stays null from the memset.
        type.cbFormat = 1 + Below(4096);
        return guarded;
    }
    if (shape == BlockShape::Null) return guarded;
    const size_t size = BlockSize(shape, wave.Format.wFormatTag);
    guarded->format_ = std::make_unique<GuardedBytes>(size);
    BYTE* block = guarded->format_->get();
    // Random bytes first, then as much of the wave fields as fits. A block of 100 bytes keeps 60
    // random ones after the 40 of the structure; one of 10 gets only the first 10 bytes of the
    // fields.
    for (size_t i = 0; i < size; ++i) block[i] = static_cast<BYTE>(engine_());
    std::memcpy(block, &wave, std::min(size, sizeof wave));
    // The block stays owned by the guarded type, so nobody may free it through pbFormat. For the
    // empty shape the pointer is not null but points right at the guard page, with a length of 0.
    type.pbFormat = block;
    type.cbFormat = static_cast<ULONG>(size);
    return guarded;
}
