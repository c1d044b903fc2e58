/*
 * VNIntrfc: the recording device library of the Varnock Halcyra capture filter.
 *
 * VNCreateInstance creates a recording device object. Open chooses its source; from
 * then on the source captures into a bounded ring buffer, and Read takes the bytes out
 * as PCM in the format of the library's settings. Usable from C and C++; every entry
 * is STDMETHODCALLTYPE, VNCreateInstance is WINAPI and exported undecorated on 32-bit
 * and 64-bit Windows (GetProcAddress(module, VN_ENTRY_CREATE_INSTANCE)). The
 * identifiers are DEFINE_GUIDs: include <initguid.h> before this header in one source
 * file.
 *
 * Open values (the third argument of Open):
 *   VN_SOURCE_DEFAULT_DEVICE  1        the system's default recording device (shared mode)
 *   VN_SOURCE_TEST_SIGNAL     2        the built-in test signal
 *   VN_SOURCE_WAV_FILE        3        the WAV file named by the WavFile setting, replayed
 *                                      in real time as if it were being captured
 *   VN_SOURCE_DEVICE(n)       0x100+n  the n-th active recording device (n from 0) in the
 *                                      system's enumeration order, n up to 0xFF
 *   VN_SOURCE_LOOPBACK        4        what the system plays: the loopback of the default
 *                                      render (playback) device, whichever it is at Open
 *   VN_SOURCE_LOOPBACK_DEVICE(n) 0x200+n  the loopback of the n-th active render device
 *                                      in the system's enumeration order, n up to 0xFF
 * GetSourceCount and GetSourceInfo list these values with names, for a host's --list.
 *
 * IRecordingDeviceSetup, a second interface of every recording device object (reach it
 * with QueryInterface), sets an object up before it opens: the format it delivers and
 * the period it runs at, in place of the settings', and a system recording device
 * chosen by its identifier, which stays the same device while others come and go
 * (a render device's identifier chooses its loopback).
 *
 * A loopback source records the mix that a render device plays, through the audio
 * engine's loopback capture (AUDCLNT_STREAMFLAGS_LOOPBACK). While nothing plays the
 * engine sends nothing; the source then delivers silence at the stream's pace, so that
 * a recording of a quiet system has the right length and the next sound its true
 * place. Where the platform offers no loopback but lists the render device's monitor
 * as a recording device ("Monitor of <render device>", as a PulseAudio server does),
 * the source records that monitor, and IRecordingDiagnostics::GetLastFailure reports
 * VN_S_LOOPBACK_MONITOR after the Open; where it offers neither, Open fails with
 * VN_E_NO_LOOPBACK.
 *
 * VNGetProcessStatistics, the second export (also WINAPI and undecorated), gives the
 * counters of GetStatistics summed over every recording device of the calling
 * process since the library was loaded into it, released devices included. It lets
 * a host read the overruns of a device that it does not hold, such as the one that
 * the capture filter's pin opens in the host's process. VNGetProcessStatisticsEx and
 * VNGetProcessLoss add the losses of system devices to that; a device object answers
 * the same for itself through IRecordingStatistics (QueryInterface), and tells where
 * its stream stands, with the times of the newest write, through IRecordingPosition.
 *
 * A system device that goes away is reopened until it is back. The time it was lost
 * is not cut out of the stream: the library delivers it as silence of the configured
 * format, so that the stream keeps time with the clock, and counts it as a loss. A
 * reader that keeps up receives all of it, a reader that falls behind loses the oldest
 * frames as always (OverrunFrames).
 *
 * What is ready to read: the reader's first call (GetAvailable, Read or WaitForData)
 * after Open, or its first after it was away longer than the ring holds, finds no audio
 * older than one device period: the frames of the newest period of the test signal, of
 * the newest packet of a system device. The older frames are dropped and counted as
 * StaleFrames, apart from the overruns. A reader that keeps calling loses nothing to
 * this; the unpaced test signal makes its frames at each Read and has none, and the WAV
 * replay keeps every frame of its file from the start.
 *
 * IRecordingDiagnostics, a second interface of the same object (QueryInterface),
 * says why its last Open or GetFormat failed: the setting at fault with its value and
 * whether the environment or the registry gave it, or the WAV file and its format. A
 * host whose capture filter could not open its device opens an object of its own
 * with the same open value and asks it. It also says where a setting comes from.
 *
 * Settings, read at each Open (and by GetFormat while closed). An environment variable
 * of the process overrides the value of the same meaning under
 * HKEY_CURRENT_USER\Software\Varnock\VNIntrfc, which overrides the default. Numbers are
 * decimal text (REG_SZ) or REG_DWORD; words and paths are text: REG_SZ, or REG_EXPAND_SZ
 * with its variables expanded (one that names an undefined variable is malformed). An
 * empty variable, and an empty text in the registry, counts as unset. A malformed or
 * out-of-range setting, or a registry value of any other type, makes Open fail with
 * VN_E_BAD_SETTING. Their names, defaults and ranges are listed with their constants
 * (VN_ENV_*, VN_REG_*) below.
 *
 * The test signal: "sine" writes the same sine on every channel, starting at phase 0,
 * and needs a rate above twice its frequency (no other source looks at the frequency);
 * "counter" writes frame i (counted from 0 at Open) as the little-endian integer i over
 * the frame's bytes (bytes past the eighth are 0), so that any lost, repeated or
 * reordered frame shows. The WAV replay takes PCM and extensible PCM files whose rate,
 * channels and bits match the settings; at the file's end the state becomes
 * VN_STATE_ENDED. The system devices deliver in the configured format: sample type and
 * channel count are converted by the library (one channel: the mean of all; from one
 * channel: copied to all; otherwise channel by channel, extra ones silent), the rate by
 * the platform's converter; a rate it refuses makes Open fail. A period setting shorter
 * than a system device's default period asks its audio engine for the shortest shared
 * period it offers (IAudioClient3, without rate conversion); where it offers none, the
 * default period stands.
 */
#ifndef VNINTRFC_H
#define VNINTRFC_H

#include <windows.h>
#include <unknwn.h>
#include <mmreg.h>

#ifdef __cplusplus
extern "C" {
#endif

/* {179ACD6C-4F69-4FC4-99E8-513DE1FA2957} */
DEFINE_GUID(CLSID_VNRecordingDevice, 0x179acd6c, 0x4f69, 0x4fc4, 0x99, 0xe8, 0x51, 0x3d, 0xe1, 0xfa, 0x29, 0x57);
/* {E917A5A5-9C2E-48CD-9C7B-C6BCD802C6AF} */
DEFINE_GUID(IID_IRecordingDevice, 0xe917a5a5, 0x9c2e, 0x48cd, 0x9c, 0x7b, 0xc6, 0xbc, 0xd8, 0x02, 0xc6, 0xaf);
/* {94535468-95C9-4940-9A45-A17420FCC640} */
DEFINE_GUID(IID_IRecordingDiagnostics, 0x94535468, 0x95c9, 0x4940, 0x9a, 0x45, 0xa1, 0x74, 0x20, 0xfc, 0xc6, 0x40);

/* {84F519F5-08F1-4CA6-B702-954E2B533244} */
DEFINE_GUID(IID_IRecordingDeviceSetup, 0x84f519f5, 0x08f1, 0x4ca6, 0xb7, 0x02, 0x95, 0x4e, 0x2b, 0x53, 0x32, 0x44);

/* Results of VNCreateInstance. */
typedef enum tagVNINTRFCRESULT {
    VNINTRFC_OK = 0,
    VNINTRFC_E_POINTER = 1,        /* the out-pointer is null */
    VNINTRFC_E_CLASS = 2,          /* the class is not CLSID_VNRecordingDevice */
    VNINTRFC_E_NOAGGREGATION = 3,  /* an outer object was given */
    VNINTRFC_E_INTERFACE = 4,      /* the interface is neither IRecordingDevice nor IUnknown */
    VNINTRFC_E_ARGUMENT = 5,       /* the 32-bit value is not 0 */
    VNINTRFC_E_OUTOFMEMORY = 6
} VNINTRFCRESULT;

/* Open values. */
#define VN_SOURCE_DEFAULT_DEVICE 1u
#define VN_SOURCE_TEST_SIGNAL 2u
#define VN_SOURCE_WAV_FILE 3u
#define VN_SOURCE_DEVICE(n) (0x100u + (n))
#define VN_SOURCE_DEVICE_LAST 0x1FFu
#define VN_SOURCE_LOOPBACK 4u
#define VN_SOURCE_LOOPBACK_DEVICE(n) (0x200u + (n))
#define VN_SOURCE_LOOPBACK_DEVICE_LAST 0x2FFu

/* Non-zero for VN_SOURCE_DEVICE(n), n from 0 to 0xFF. */
static __inline int VNIsSystemDeviceOpenValue(UINT32 openValue) {
    return openValue >= VN_SOURCE_DEVICE(0) && openValue <= VN_SOURCE_DEVICE_LAST;
}
/* Non-zero for VN_SOURCE_LOOPBACK and VN_SOURCE_LOOPBACK_DEVICE(n), n from 0 to 0xFF. */
static __inline int VNIsLoopbackOpenValue(UINT32 openValue) {
    return openValue == VN_SOURCE_LOOPBACK ||
           (openValue >= VN_SOURCE_LOOPBACK_DEVICE(0) && openValue <= VN_SOURCE_LOOPBACK_DEVICE_LAST);
}
/* Non-zero for an open value that names a source: a built-in one, VN_SOURCE_DEVICE(n),
   or a loopback. */
static __inline int VNIsKnownOpenValue(UINT32 openValue) {
    return openValue == VN_SOURCE_DEFAULT_DEVICE || openValue == VN_SOURCE_TEST_SIGNAL ||
           openValue == VN_SOURCE_WAV_FILE || VNIsSystemDeviceOpenValue(openValue) ||
           VNIsLoopbackOpenValue(openValue);
}

/* Settings: for each, the environment variable (VN_ENV_*) and the registry value
   (VN_REG_*) under HKEY_CURRENT_USER\VN_SETTINGS_KEY, then its default and range. */
#define VN_SETTINGS_KEY L"Software\\Varnock\\VNIntrfc"
/* 48000: Hz, 1000..384000 */
#define VN_ENV_SAMPLE_RATE L"VNINTRFC_SAMPLE_RATE"
#define VN_REG_SAMPLE_RATE L"SampleRate"
/* 2: 1..8, interleaved */
#define VN_ENV_CHANNELS L"VNINTRFC_CHANNELS"
#define VN_REG_CHANNELS L"Channels"
/* 16: 8 (unsigned), 16, 24 or 32 (signed), little-endian integer PCM */
#define VN_ENV_BITS_PER_SAMPLE L"VNINTRFC_BITS_PER_SAMPLE"
#define VN_REG_BITS_PER_SAMPLE L"BitsPerSample"
/* sine: the test signal, VN_SIGNAL_SINE or VN_SIGNAL_COUNTER */
#define VN_ENV_SIGNAL L"VNINTRFC_SIGNAL"
#define VN_REG_SIGNAL L"Signal"
#define VN_SIGNAL_SINE L"sine"
#define VN_SIGNAL_COUNTER L"counter"
/* 997: sine frequency in Hz, below half the sample rate of the test signal's sine */
#define VN_ENV_SIGNAL_FREQUENCY L"VNINTRFC_SIGNAL_FREQUENCY"
#define VN_REG_SIGNAL_FREQUENCY L"SignalFrequency"
/* -6: sine peak in dBFS, -120..0 (as REG_DWORD, a signed value) */
#define VN_ENV_SIGNAL_LEVEL L"VNINTRFC_SIGNAL_LEVEL"
#define VN_REG_SIGNAL_LEVEL L"SignalLevel"
/* realtime: the test signal's pacing, VN_PACING_REALTIME (one period at a time) or
   VN_PACING_UNPACED (always ready, for benchmarks) */
#define VN_ENV_PACING L"VNINTRFC_PACING"
#define VN_REG_PACING L"Pacing"
#define VN_PACING_REALTIME L"realtime"
#define VN_PACING_UNPACED L"unpaced"
/* timer: how the paced sources wait for each period's end, VN_PACING_WAIT_TIMER (on
   the system's timer, as late as it wakes, no processor time) or VN_PACING_WAIT_PRECISE
   (the timer a learnt margin early, then a spin on the counter to the deadline) */
#define VN_ENV_PACING_WAIT L"VNINTRFC_PACING_WAIT"
#define VN_REG_PACING_WAIT L"PacingWait"
#define VN_PACING_WAIT_TIMER L"timer"
#define VN_PACING_WAIT_PRECISE L"precise"
/* 10: pacing period of the test signal and the WAV replay, 1..1000 ms; below a system
   device's default period, the device asks its engine for the shortest it offers */
#define VN_ENV_PERIOD_MS L"VNINTRFC_PERIOD_MS"
#define VN_REG_PERIOD_MS L"PeriodMs"
/* 500: the ring buffer, 20..60000 ms and at least two periods */
#define VN_ENV_BUFFER_MS L"VNINTRFC_BUFFER_MS"
#define VN_REG_BUFFER_MS L"BufferMs"
/* none: the path of the WAV file of VN_SOURCE_WAV_FILE */
#define VN_ENV_WAV_FILE L"VNINTRFC_WAV_FILE"
#define VN_REG_WAV_FILE L"WavFile"
/* The range of the SampleRate setting in Hz: the rates that a source can deliver. */
#define VN_MIN_SAMPLE_RATE 1000u
#define VN_MAX_SAMPLE_RATE 384000u
/* The range of a period, as VN_ENV_PERIOD_MS or IRecordingDeviceSetup::SetPeriod. */
#define VN_MIN_PERIOD_MS 1u
#define VN_MAX_PERIOD_MS 1000u

/* Where the value of a setting comes from (VNSETTINGREPORT). */
#define VN_ORIGIN_DEFAULT 0u      /* set nowhere: the default applies (for WavFile: none) */
#define VN_ORIGIN_ENVIRONMENT 1u  /* the process's environment variable VN_ENV_* */
#define VN_ORIGIN_REGISTRY 2u     /* the value VN_REG_* under HKEY_CURRENT_USER\VN_SETTINGS_KEY */

/* The names in VNSETTINGREPORT fit this many characters with their terminating zero. */
#define VN_MAX_SETTING_NAME 32u

/* States of GetState. */
#define VN_STATE_CLOSED 0u   /* not open */
#define VN_STATE_RUNNING 1u  /* the source is producing */
#define VN_STATE_LOST 2u     /* the system device went away; it is reopened when it returns */
#define VN_STATE_ENDED 3u    /* the WAV file was replayed to its end */

/* Read flags. */
#define VN_READ_PEEK 1u      /* copy without consuming */

/* Names handed out by GetSourceInfo and GetSourceName fit this many characters with
   their terminating zero. */
#define VN_MAX_NAME 256u

/* Results of the IRecordingDevice entries besides the platform's codes. */
#define VN_S_CANCELLED ((HRESULT)0x00040A01L)      /* WaitForData: ended by WaitForData(0, 0) */
#define VN_S_TIMEOUT ((HRESULT)0x00040A02L)        /* WaitForData: the time-out passed */
#define VN_S_ENDED ((HRESULT)0x00040A03L)          /* WaitForData: no more data will come */
#define VN_E_BAD_SETTING ((HRESULT)0x80040A01L)    /* a setting is malformed, out of range or missing */
#define VN_E_UNKNOWN_SOURCE ((HRESULT)0x80040A02L) /* the open value names no source */
#define VN_E_ALREADY_OPEN ((HRESULT)0x80040A03L)
#define VN_E_NOT_OPEN ((HRESULT)0x80040A04L)
#define VN_E_WAV_FORMAT ((HRESULT)0x80040A05L)     /* not a PCM WAV file in the configured format */
#define VN_E_RATE_UNSUPPORTED ((HRESULT)0x80040A06L) /* the device cannot deliver the configured rate */
#define VN_E_DEVICE_FORMAT ((HRESULT)0x80040A07L)  /* the device's own format cannot be converted */
#define VN_E_NOT_LOCKED ((HRESULT)0x80040A08L)     /* Unlock without a Lock of the calling thread */
#define VN_E_LOCKED ((HRESULT)0x80040A09L)         /* WaitForData while the calling thread holds Lock */
#define VN_E_NO_DEVICE ((HRESULT)0x80040A0AL)      /* no such recording device */
#define VN_E_LOSS_NOT_KEPT ((HRESULT)0x80040A0BL)  /* GetLoss: a loss older than the VN_LOSSES_KEPT newest */
#define VN_E_NO_SOUND_SYSTEM ((HRESULT)0x80040A0CL) /* no sound system answers: the platform's audio device
                                                       enumerator cannot be created (under Wine: no audio
                                                       driver reaches a sound server) */
#define VN_E_NO_LOOPBACK ((HRESULT)0x80040A0DL)    /* the platform offers no loopback of the render device
                                                      and lists no monitor of it as a recording device */
/* GetLastFailure after an Open that succeeded: the loopback source records the sound
   server's monitor of the render device, since the platform offers no loopback. */
#define VN_S_LOOPBACK_MONITOR ((HRESULT)0x00040A04L)

/* Counters since Open (for VNGetProcessStatistics, the process's sums); frames are of
   the delivered format. Buffered frames are
   FramesCaptured - FramesRead - OverrunFrames - FramesFlushed, less the StaleFrames of
   VNRECORDINGSTATISTICSEX. */
typedef struct tagVNRECORDINGSTATISTICS {
    UINT64 FramesCaptured;   /* frames that entered the buffer */
    UINT64 FramesRead;       /* frames that Read consumed */
    UINT64 OverrunFrames;    /* oldest frames dropped because the reader fell behind */
    UINT64 FramesFlushed;    /* frames dropped by Flush */
    UINT32 Overruns;         /* writes that had to drop frames */
    UINT32 Discontinuities;  /* packets the system flagged as discontinuous */
    UINT32 SilentPackets;    /* packets the system flagged as silent, delivered as zeros */
    UINT32 DeviceLosses;     /* times the system device went away or fell silent */
    UINT32 Reopens;          /* times it was opened again after a loss */
    UINT32 Reserved;         /* 0 */
} VNRECORDINGSTATISTICS;

/* The structures below begin with their size. The caller sets Size to the size of the
   structure that it knows; the library fills what it knows within that size and sets
   Size to the bytes it filled. A Size smaller than this version's: E_INVALIDARG. */

/* The counters of VNRECORDINGSTATISTICS and those added since. */
typedef struct tagVNRECORDINGSTATISTICSEX {
    UINT32 Size;
    UINT32 Reserved;                 /* 0 */
    VNRECORDINGSTATISTICS Counters;
    UINT64 LossFrames;               /* frames of silence that stood in for the time a system
                                        device was lost; they are part of FramesCaptured */
    UINT64 StaleFrames;              /* frames recorded before the reader's first read, or while it
                                        was away longer than the ring holds, that were dropped so the
                                        first frame read is at most one device period old; not part
                                        of OverrunFrames. A Size that ends before it (the record's
                                        first version) is filled without it. */
} VNRECORDINGSTATISTICSEX;

/* One loss of a system device, from its last frame before it went away to its first
   frame after it came back: Counters.DeviceLosses counts them, from index 0, and the
   VN_LOSSES_KEPT newest are kept. A device that is reopened and fails again before it
   delivers anything is still in the same loss. */
typedef struct tagVNDEVICELOSS {
    UINT32 Size;
    UINT32 Ongoing;       /* non-zero while the device is still away; 0 once it is closed */
    UINT64 FirstFrame;    /* the device's FramesCaptured when the loss began: its silence
                             starts at that frame of the device's stream */
    UINT64 Frames;        /* frames of silence that stand for it, so far */
} VNDEVICELOSS;

#define VN_LOSSES_KEPT 64u

/* What IRecordingDiagnostics reports about a setting, or about a failure. */
typedef struct tagVNSETTINGREPORT {
    HRESULT Result;                       /* the failure, S_OK for none (see the methods) */
    UINT32 Origin;                        /* VN_ORIGIN_* of Setting's value */
    WCHAR Setting[VN_MAX_SETTING_NAME];   /* the setting involved, by its variable's name (a VN_ENV_*);
                                             empty when no setting is involved */
    WCHAR Bound[VN_MAX_SETTING_NAME];     /* the setting whose value Setting's value must suit: VN_ENV_SAMPLE_RATE
                                             for the signal frequency (below half the rate) and the period (at
                                             least one frame), VN_ENV_PERIOD_MS for the buffer (two periods);
                                             empty when Setting's own range is what failed */
    UINT32 ValueChars;                    /* Setting's value: its characters with the terminating zero; 0 when
                                             no setting is involved */
    WAVEFORMATEXTENSIBLE FileFormat;      /* VN_E_WAV_FORMAT: the file's own PCM format; all zero when the
                                             file holds no PCM that the library reads */
} VNSETTINGREPORT;

#undef INTERFACE
#define INTERFACE IRecordingDevice
DECLARE_INTERFACE_(IRecordingDevice, IUnknown) {
    /* 0-2 */
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    /* 3: reads the settings and starts the source of openValue (see above). reserved1
       and reserved2 must be 0. S_OK, or a failure with nothing left running. */
    STDMETHOD(Open)(THIS_ UINT32 reserved1, UINT32 reserved2, UINT32 openValue) PURE;
    /* 4: stops the source and its threads and ends every wait; the object may be
       opened again. S_FALSE when it was not open. */
    STDMETHOD(Close)(THIS) PURE;
    /* 5: lists the sources: the three built-in open values, one per active system
       recording device, the default loopback and one loopback per active render
       device ("<render device> (loopback)"). Also refreshes the list that GetSourceInfo
       reads. */
    STDMETHOD(GetSourceCount)(THIS_ UINT32* count) PURE;
    /* 6: the open value and the name of the index-th listed source. */
    STDMETHOD(GetSourceInfo)(THIS_ UINT32 index, UINT32* openValue, LPWSTR name, UINT32 nameChars) PURE;
    /* 7: the name of the open source (for a system device its friendly name). */
    STDMETHOD(GetSourceName)(THIS_ LPWSTR name, UINT32 nameChars) PURE;
    /* 8: the PCM format that Read delivers, as an extensible block; while closed, the
       format that the current settings give, every setting checked (the test signal's
       frequency against the rate too; IRecordingDeviceSetup::GetSourceFormat answers for
       one source). */
    STDMETHOD(GetFormat)(THIS_ WAVEFORMATEXTENSIBLE* format) PURE;
    /* 9: one of VN_STATE_*. */
    STDMETHOD(GetState)(THIS_ UINT32* state) PURE;
    /* 10: the counters since Open. */
    STDMETHOD(GetStatistics)(THIS_ VNRECORDINGSTATISTICS* statistics) PURE;
    /* 11, 12: hold the buffer still between GetAvailable and Read. Recursive, per
       thread; hold it briefly, since the source cannot write meanwhile. */
    STDMETHOD(Lock)(THIS) PURE;
    STDMETHOD(Unlock)(THIS) PURE;
    /* 13: drops every buffered byte (counted in FramesFlushed, not as an overrun). */
    STDMETHOD(Flush)(THIS) PURE;
    /* 14: copies at most byteCount bytes, in whole frames, and writes the count
       copied. flags: 0 or VN_READ_PEEK. */
    STDMETHOD(Read)(THIS_ BYTE* buffer, UINT32 byteCount, UINT32 flags, UINT32* bytesRead) PURE;
    /* 15: the ring buffer's capacity and the bytes of one pacing period. */
    STDMETHOD(GetBufferSize)(THIS_ UINT32* capacityBytes, UINT32* periodBytes) PURE;
    /* 16: frames captured since Open and the time, in 100 ns units of the
       performance counter, at which the newest of them became available. */
    STDMETHOD(GetPosition)(THIS_ UINT64* framesCaptured, INT64* captureTime) PURE;
    /* 17: the bytes ready to read (always whole frames). */
    STDMETHOD(GetAvailable)(THIS_ UINT32* byteCount) PURE;
    /* 18: wait != 0: blocks without polling until bytes are ready (S_OK), the time-out
       in ms passes (VN_S_TIMEOUT; 0xFFFFFFFF waits for ever), a WaitForData(0, 0) from
       another thread cancels it (VN_S_CANCELLED), or no data can come any more
       (VN_S_ENDED; VN_E_NOT_OPEN after Close). wait == 0: ends every wait in progress;
       a cancel that finds no waiter ends the next wait instead, so that a wait which
       begins just after its cancel cannot block. timeoutMs is then ignored. */
    STDMETHOD(WaitForData)(THIS_ UINT32 wait, UINT32 timeoutMs) PURE;
};
#undef INTERFACE

/* {6BF02799-BBD2-4AD7-AABB-3D572C32FD50} */
DEFINE_GUID(IID_IRecordingStatistics, 0x6bf02799, 0xbbd2, 0x4ad7, 0xaa, 0xbb, 0x3d, 0x57, 0x2c, 0x32, 0xfd, 0x50);

/* The recording device's counters beyond GetStatistics, reached by QueryInterface
   from IRecordingDevice. Since Open, as GetStatistics. */
#define INTERFACE IRecordingStatistics
DECLARE_INTERFACE_(IRecordingStatistics, IUnknown) {
    /* 0-2 */
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    /* 3: every counter, the losses included. */
    STDMETHOD(GetStatisticsEx)(THIS_ VNRECORDINGSTATISTICSEX* statistics) PURE;
    /* 4: the index-th loss since Open: S_OK, HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS)
       from Counters.DeviceLosses on, VN_E_LOSS_NOT_KEPT for one no longer kept. */
    STDMETHOD(GetLoss)(THIS_ UINT32 index, VNDEVICELOSS* loss) PURE;
};
#undef INTERFACE

#define INTERFACE IRecordingDeviceSetup
DECLARE_INTERFACE_(IRecordingDeviceSetup, IUnknown) {
    /* 0-2 */
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    /* 3: the format that every later Open and OpenEndpoint of this object deliver, in
       place of the settings' SampleRate, Channels and BitsPerSample (GetFormat reports
       it while closed); null goes back to the settings. Plain or extensible integer
       PCM of 1..8 channels, 8, 16, 24 or 32 bits (all valid) and 1000..384000 Hz, with
       nBlockAlign and nAvgBytesPerSec that agree; otherwise E_INVALIDARG. A WAV
       replay then needs a file in this format. VN_E_ALREADY_OPEN while open. */
    STDMETHOD(SetFormat)(THIS_ const WAVEFORMATEX* format) PURE;
    /* 4: opens the active system recording device with this identifier, or the
       loopback of the active render device with it, as Open opens a source: S_OK, or a
       failure with nothing left running (VN_E_NO_DEVICE when no active device has it).
       After a loss the same device is waited for. */
    STDMETHOD(OpenEndpoint)(THIS_ LPCWSTR endpointId) PURE;
    /* 5: lists the active system recording devices; also refreshes the list that
       GetEndpointInfo reads. Without a sound system: its failure, with 0 written. */
    STDMETHOD(GetEndpointCount)(THIS_ UINT32* count) PURE;
    /* 6: the identifier (for OpenEndpoint) and the friendly name of the index-th one;
       HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS) past the end, ERROR_INSUFFICIENT_BUFFER
       when a text does not fit its buffer (both texts are then empty). */
    STDMETHOD(GetEndpointInfo)(THIS_ UINT32 index, LPWSTR endpointId, UINT32 idChars, LPWSTR name,
                               UINT32 nameChars) PURE;
    /* 7: the period, VN_MIN_PERIOD_MS..VN_MAX_PERIOD_MS, that every later Open and OpenEndpoint of this object
       use in place of the PeriodMs setting; the buffer then holds at least two periods
       whatever BufferMs says. A host that wants short buffers passes their length, so
       that a system device asks its engine for a short period. 0 goes back to the
       setting; another value out of range: E_INVALIDARG. VN_E_ALREADY_OPEN while open. */
    STDMETHOD(SetPeriod)(THIS_ UINT32 periodMs) PURE;
    /* 8: S_OK when Open(openValue), or with endpointId non-null OpenEndpoint(endpointId), of this object
       would deliver format exactly, as that source decides: the test signal's sine only at a rate above
       twice its frequency (the counter signal at any rate), the WAV replay only its file's own format,
       a system device only what its endpoint opens in the library's mode and conversion. Otherwise the
       failure that Open would give (IRecordingDiagnostics then says why). Opens nothing. */
    STDMETHOD(CheckFormat)(THIS_ UINT32 openValue, LPCWSTR endpointId, const WAVEFORMATEX* format) PURE;
    /* 9: the format that source delivers by itself: the WAV file's own, the settings' for the test
       signal, the settings' (or the set format) for a system device. */
    STDMETHOD(GetSourceFormat)(THIS_ UINT32 openValue, LPCWSTR endpointId, WAVEFORMATEXTENSIBLE* format) PURE;
    /* 10, 11: as 5 and 6 for the active render (playback) devices, whose identifiers
       OpenEndpoint takes for their loopback. */
    STDMETHOD(GetRenderEndpointCount)(THIS_ UINT32* count) PURE;
    STDMETHOD(GetRenderEndpointInfo)(THIS_ UINT32 index, LPWSTR endpointId, UINT32 idChars, LPWSTR name,
                                     UINT32 nameChars) PURE;
};
#undef INTERFACE

/* The value of a setting as the methods below hand it out: the text as read (a
   REG_DWORD in decimal, signed for the signal level; a REG_EXPAND_SZ that names an
   undefined variable as stored; a registry value of another type as empty text), or for a setting that is set nowhere its default (for WavFile an
   empty text). value receives it when valueChars is at least
   ValueChars; otherwise the report is written, value gets an empty text (when
   valueChars > 0) and the method returns HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER).
   value may be null only when valueChars is 0. */
#define INTERFACE IRecordingDiagnostics
DECLARE_INTERFACE_(IRecordingDiagnostics, IUnknown) {
    /* 0-2 */
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    /* 3: the failure of the object's last Open or GetFormat in Result (S_OK when that
       call succeeded, or before any; VN_S_LOOPBACK_MONITOR for a loopback source that
       records the sound server's monitor), the setting at fault with its origin and value,
       and for VN_E_WAV_FORMAT the file's format. A failure to open the WAV file (the
       platform's code, VN_E_WAV_FORMAT, or VN_E_BAD_SETTING for none named) names
       VN_ENV_WAV_FILE; VN_E_RATE_UNSUPPORTED names VN_ENV_SAMPLE_RATE; the failures
       of a system device that no setting causes name none. */
    STDMETHOD(GetLastFailure)(THIS_ VNSETTINGREPORT* report, LPWSTR value, UINT32 valueChars) PURE;
    /* 4: where the setting named by its variable (a VN_ENV_*) comes from now and its
       value; Result is VN_E_BAD_SETTING when that value is malformed or out of its own
       range, else S_OK. E_INVALIDARG for a name that is no setting. */
    STDMETHOD(ReadSetting)(THIS_ LPCWSTR setting, VNSETTINGREPORT* report, LPWSTR value, UINT32 valueChars) PURE;
};
#undef INTERFACE

/* {9D7050DF-6476-48FB-A920-28B26F89735F} */
DEFINE_GUID(IID_IRecordingPosition, 0x9d7050df, 0x6476, 0x48fb, 0xa9, 0x20, 0x28, 0xb2, 0x6f, 0x89, 0x73, 0x5f);

/* Where the stream stands, and when its newest frames came: a host that reads on one
   thread learns from it how old the frames it has just read are (they end at frame
   FramesTaken; when that is FramesCaptured, the newest write is the last of them).
   Times in 100 ns units of the performance counter, as GetPosition's; 0 where none.
   Since Open, as GetStatistics. */
typedef struct tagVNSTREAMPOSITION {
    UINT32 Size;
    UINT32 Reserved;         /* 0 */
    UINT64 FramesCaptured;   /* as GetPosition */
    UINT64 FramesTaken;      /* frames read, overrun, flushed or dropped as stale: where the next
                                Read begins */
    INT64 CaptureTime;       /* as GetPosition: the test signal's and the replay's deadline at
                                the end of the newest period; when a system device's newest
                                packet was taken */
    INT64 WriteTime;         /* when the newest frames were written into the buffer; 0 for
                                the unpaced test signal, whose frames Read makes */
    INT64 DeviceTime;        /* a system device's newest packet: the time that the platform
                                gives its first frame (on Windows when it was recorded); 0
                                for the other sources and for silence standing in for a
                                lost device */
} VNSTREAMPOSITION;

/* Reached by QueryInterface from IRecordingDevice. */
#define INTERFACE IRecordingPosition
DECLARE_INTERFACE_(IRecordingPosition, IUnknown) {
    /* 0-2 */
    STDMETHOD(QueryInterface)(THIS_ REFIID iid, void** out) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    /* 3: every member from one moment, taken under the buffer's lock. E_POINTER, or
       E_INVALIDARG for a Size that is too small. */
    STDMETHOD(GetStreamPosition)(THIS_ VNSTREAMPOSITION* position) PURE;
};
#undef INTERFACE

/* The library's file, and the names of its exports for GetProcAddress. */
#define VN_LIBRARY_FILE L"VNIntrfc.dll"
#define VN_ENTRY_CREATE_INSTANCE "VNCreateInstance"
#define VN_ENTRY_PROCESS_STATISTICS "VNGetProcessStatistics"
#define VN_ENTRY_PROCESS_STATISTICS_EX "VNGetProcessStatisticsEx"
#define VN_ENTRY_PROCESS_LOSS "VNGetProcessLoss"

typedef VNINTRFCRESULT(WINAPI* PFN_VNCREATEINSTANCE)(REFCLSID, IUnknown*, UINT32, REFIID, void**);

/* Creates a recording device: clsid CLSID_VNRecordingDevice, outer null, value 0,
   iid IID_IRecordingDevice or IID_IUnknown. On VNINTRFC_OK *out holds one reference;
   otherwise *out is null. */
VNINTRFCRESULT WINAPI VNCreateInstance(REFCLSID clsid, IUnknown* outer, UINT32 value, REFIID iid, void** out);

typedef HRESULT(WINAPI* PFN_VNGETPROCESSSTATISTICS)(VNRECORDINGSTATISTICS*);

/* Writes the counters of every recording device of this process, summed since the
   library was loaded into it (devices open, closed and released alike; a counter of
   32 bits wraps). The frame sums add frames of whatever format each device had.
   S_OK, or E_POINTER for a null pointer. */
HRESULT WINAPI VNGetProcessStatistics(VNRECORDINGSTATISTICS* statistics);

typedef HRESULT(WINAPI* PFN_VNGETPROCESSSTATISTICSEX)(VNRECORDINGSTATISTICSEX*);
typedef HRESULT(WINAPI* PFN_VNGETPROCESSLOSS)(UINT32, VNDEVICELOSS*);

/* As VNGetProcessStatistics, with the losses: the process's sums since the library
   was loaded. E_POINTER, or E_INVALIDARG for a Size that is too small. */
HRESULT WINAPI VNGetProcessStatisticsEx(VNRECORDINGSTATISTICSEX* statistics);
/* The index-th loss of any device of the process since the library was loaded, as
   IRecordingStatistics::GetLoss; FirstFrame counts in the stream of its own device. */
HRESULT WINAPI VNGetProcessLoss(UINT32 index, VNDEVICELOSS* loss);

#ifdef __cplusplus
}
#endif

#endif
