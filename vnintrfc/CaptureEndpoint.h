// One opened capture stream of a system recording device, and the opener that makes
// one. The endpoint feed drives these two only, so that tests can put in an
// endpoint that misbehaves on purpose (flags, a device that goes away and comes back).
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <memory>
#include <string>

class CaptureEndpoint {
public:
    virtual ~CaptureEndpoint() = default;
    // The format of the packets, fixed while the stream is open.
    virtual const WAVEFORMATEX& Format() const = 0;
    // The most frames one packet can hold.
    virtual UINT32 BufferFrames() const = 0;
    virtual std::wstring Name() const = 0;
    // True for a loopback stream, to which the engine sends no packets while nothing
    // plays; a recording device's stream sends silence instead.
    virtual bool SendsNothingWhileQuiet() const { return false; }
    virtual HRESULT Start() = 0;
    // S_OK with a packet, AUDCLNT_S_BUFFER_EMPTY without one, a failure when the
    // device is gone. flags are the platform's AUDCLNT_BUFFERFLAGS_*; position is the
    // performance-counter time (100 ns) that the platform gives the packet's first
    // frame, 0 where it gives none.
    virtual HRESULT NextPacket(BYTE** data, UINT32* frames, DWORD* flags, UINT64* position) = 0;
    virtual HRESULT ReleasePacket(UINT32 frames) = 0;
};

class EndpointOpener {
public:
    virtual ~EndpointOpener() = default;
    // Opens the stream at the given rate, event-driven through samplesReady. Called
    // on the capture thread, again after each loss.
    virtual HRESULT Open(DWORD sampleRate, HANDLE samplesReady, std::unique_ptr<CaptureEndpoint>* out) = 0;
};
