// Something that makes frames on request: the test signal or a WAV file.
#pragma once

#include <windows.h>

class FrameProducer {
public:
    virtual ~FrameProducer() = default;
    // Writes up to frames frames and returns how many; fewer means the end.
    virtual UINT32 Produce(BYTE* out, UINT32 frames) = 0;
};
