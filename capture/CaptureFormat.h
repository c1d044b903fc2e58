// The capture pin's format state and the operations that read and write it: the one
// media type the pin offers, the test and adoption of proposed types, and the
// allocator request. None takes a lock: the pin's overrides BuildMediaType,
// TestMediaType, SetMediaType and DecideBufferSize call them, and their callers hold
// the filter's StateLock.
#pragma once

#include "MediaTypeRecord.h"
#include "PcmLayout.h"

// The layout (rate, channels, sample size, with the frame size and the blocks that
// follow from it) and what the pin adds to it.
struct CaptureFormat : PcmLayout {
    DWORD ChannelMask = 0;   // 0: none chosen yet
    DWORD BufferBytes = 0;   // 0 until an allocator was agreed

    // The divisor of the time stamps: the bits of a second over 8, in 32 bits. It
    // equals the layout's byte rate, FrameBytes() × SampleRate, whenever a frame is whole
    // bytes; the buffer sizes count in the layout's.
    DWORD ByteRate() const { return (static_cast<DWORD>(BitsPerSample) * Channels * SampleRate) >> 3; }
};

CaptureFormat CaptureFormatOf(DWORD sampleRate, WORD channels, WORD bits, DWORD mask);

// Fills the caller's record with the media type of the current format: a plain block
// up to 2 channels of 16 bits, an extensible one beyond. Beyond 2 channels a mask not
// chosen yet is the speaker table's from then on.
HRESULT BuildCaptureMediaType(CaptureFormat& format, CMediaTypeRecord& record);
// S_OK when the pin can take the type, E_INVALIDARG when not.
HRESULT TestCaptureMediaType(const AM_MEDIA_TYPE& type);
// True for the layouts that the device library delivers: integer PCM of 1 to 8
// channels of 8, 16, 24 or 32 bits, at a rate within the library's range.
bool IsDeliverable(const PcmLayout& layout);
// S_OK when the type's format is one the pin can stream, a PCM block of a deliverable
// layout; VFW_E_TYPE_NOT_ACCEPTED otherwise. Looks at nothing the pin recomputes.
HRESULT TestDeliverableFormat(const AM_MEDIA_TYPE& type);
HRESULT AdoptFormat(CaptureFormat& format, const AM_MEDIA_TYPE& type);
// Overwrites the request with six buffers of a twentieth of a second and agrees it
// with the allocator.
HRESULT DecideCaptureBuffers(CaptureFormat& format, IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request);

// The bytes of one buffer that DecideCaptureBuffers asks for: a twentieth of the
// layout's byte rate, rounded down to whole frames (0 for a frame size of 0).
DWORD TwentiethSecondBytes(const PcmLayout& layout);
