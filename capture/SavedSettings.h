// IPersistStream of the capture-device filter: the source, the format, the buffer
// suggestion, the input level and the mute, saved with a host's project as one
// little-endian record:
//
//   offset  size  field
//   0       4     tag "HCDS"
//   4       2     version, 1
//   6       2     the record's size in bytes, this header included
//   8       4     open value (0 when an endpoint identifier follows)
//   12      4     sample rate
//   16      2     channels
//   18      2     bits per sample
//   20      4     channel mask
//   24      4     flags: 1 a buffer suggestion follows, 2 muted, 4 a plain block, 8 an extensible one
//   28      16    the suggestion: buffers, size, alignment, prefix (-1 the pin's own)
//   44      8     level, an IEEE double from 0 to 1
//   52      2     characters of the endpoint identifier, then those UTF-16 characters
//
// Load takes a record only while the filter is stopped and its pin unconnected
// (VFW_E_NOT_STOPPED, VFW_E_ALREADY_CONNECTED), and only whole: a stream that ends
// inside it fails with STG_E_READFAULT; a record of another tag, version or size, or
// one whose source, format, suggestion or level the device refuses, with E_INVALIDARG.
// Nothing changes on failure. GetSizeMax gives the size of the record Save would write;
// IsDirty says whether that record differs from the one last saved or loaded.
#pragma once

#include <objidl.h>

#include <vector>

class CCaptureDeviceStream;

class SavedSettings : public IPersistStream {
public:
    HRESULT STDMETHODCALLTYPE IsDirty() override;
    HRESULT STDMETHODCALLTYPE Load(IStream* stream) override;
    HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL clearDirty) override;
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override;

protected:
    // The filter's pin, there whenever the filter is handed out.
    virtual CCaptureDeviceStream* CapturePin() = 0;

private:
    // The record of the pin's settings now.
    HRESULT Record(std::vector<BYTE>* record);

    // Under the filter's StateLock.
    std::vector<BYTE> lastRecord_;
};
