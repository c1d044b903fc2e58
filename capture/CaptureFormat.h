// The capture pin's format state and the operations that read and write it: the one
// media type the pin offers, the test and adoption of proposed types, and the
// allocator request. None takes a lock; the pin holds the filter's StateLock. The
// pin's overrides BuildMediaType, TestMediaType, SetMediaType and DecideBufferSize
// call them.
#pragma once

#include "MediaTypeRecord.h"
#include "PcmLayout.h"

struct CaptureFormat {
    WORD Channels = 2;
    WORD BitsPerSample = 16;
    DWORD SampleRate = 48000;
    DWORD ByteRate = 192000;   // divisor of the time stamps
    DWORD ChannelMask = 0;     // 0: none chosen yet
    DWORD BufferBytes = 0;     // 0 until an allocator was agreed

    // The rate, channels and sample size; the frame size and the blocks are the layout's.
    PcmLayout Layout() const { return PcmLayout{SampleRate, Channels, BitsPerSample}; }
};

// The platform's speaker table.
DWORD DefaultChannelMask(WORD channels);

// Fills the caller's record with the media type of the current format: a plain block
// up to 2 channels of 16 bits, an extensible one beyond.
HRESULT BuildCaptureMediaType(CaptureFormat& format, CMediaTypeRecord& record);
// S_OK when the pin can take the type, E_INVALIDARG when not.
HRESULT TestCaptureMediaType(const AM_MEDIA_TYPE& type);
// S_OK when the type's format is one the pin can stream: integer PCM of 1 to 8
// channels of 8, 16, 24 or 32 bits, at a rate within the device library's range;
// VFW_E_TYPE_NOT_ACCEPTED otherwise. Looks at nothing the pin recomputes.
HRESULT TestDeliverableFormat(const AM_MEDIA_TYPE& type);
HRESULT AdoptFormat(CaptureFormat& format, const AM_MEDIA_TYPE& type);
// Overwrites the request with six buffers of a twentieth of a second and agrees it
// with the allocator.
HRESULT DecideCaptureBuffers(CaptureFormat& format, IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request);

// The bytes of one buffer that DecideCaptureBuffers asks for: a twentieth of a second,
// rounded down to whole frames (0 for a frame size of 0).
DWORD TwentiethSecondBytes(const CaptureFormat& format);
