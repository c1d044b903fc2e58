// The capture-device pin's allocator beside the platform's: every case makes the same
// calls on CLSID_MemoryAllocator and on CSampleAllocator, writes what each call
// answered into a trace, and expects the two traces to be the same.
#include "CaptureFixture.h"
#include "ComPtr.h"
#include "Event.h"
#include "MediaTypeRecord.h"
#include "ObjectCore.h"
#include "Results.h"
#include "SampleAllocator.h"
#include "Timing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// What the calls answered, one line each, so that a difference shows where it is.
class Trace {
public:
    // Writes each value in decimal and in hex, since sizes and times read best in the one and
    // result codes in the other. A line longer than the array is cut short by snprintf, not
    // written past its end.
    void Add(const char* what, LONGLONG value) {
        char line[160];
        std::snprintf(line, sizeof line, "%s = %lld (0x%llx)", what, value, static_cast<unsigned long long>(value));
        lines.emplace_back(line);
    }
    // Goes through ULONG so that the sign is not extended: E_POINTER is written as 0x80004003 and
    // not as 0xffffffff80004003.
    void Result(const char* what, HRESULT hr) { Add(what, static_cast<LONGLONG>(static_cast<ULONG>(hr))); }
    // One line for each field, so that a difference names the field it is in.
    void Properties(const char* what, const ALLOCATOR_PROPERTIES& properties) {
        const std::string name = what;
        Add((name + ".cBuffers").c_str(), properties.cBuffers);
        Add((name + ".cbBuffer").c_str(), properties.cbBuffer);
        Add((name + ".cbAlign").c_str(), properties.cbAlign);
        Add((name + ".cbPrefix").c_str(), properties.cbPrefix);
    }

    std::vector<std::string> lines;
};

// Copies what the allocator wrote into granted whether or not the call succeeded. The structure
// starts zeroed, so a refusal that writes nothing hands back zeros.
HRESULT Configure(IMemAllocator* allocator, LONG buffers, LONG size, LONG align = 1, LONG prefix = 0,
                  ALLOCATOR_PROPERTIES* granted = nullptr) {
    ALLOCATOR_PROPERTIES request = {buffers, size, align, prefix};
    ALLOCATOR_PROPERTIES actual = {};
    const HRESULT hr = allocator->SetProperties(&request, &actual);
    if (granted != nullptr) *granted = actual;
    return hr;
}

// Returns the failure of SetProperties without going on to Commit, so the one result traced by the
// cases stands for both steps.
HRESULT Start(IMemAllocator* allocator, LONG buffers, LONG size) {
    RETURN_IF_FAILED(Configure(allocator, buffers, size));
    return allocator->Commit();
}

// With flags of 0 the call waits until a sample is free. A case that already holds all its buffers
// on this same thread would wait for good, so it has to ask with AM_GBF_NOWAIT instead.
ComPtr<IMediaSample> Take(IMemAllocator* allocator, DWORD flags = 0) {
    ComPtr<IMediaSample> sample;
    EXPECT_EQ(allocator->GetBuffer(sample.put(), nullptr, nullptr, flags), S_OK);
    return sample;
}

void TraceSample(Trace& trace, IMediaSample* sample) {
    // The value -7 is a mark: if it turns up in the trace, the call left that output alone. So the
    // two allocators are also compared in which outputs they write, not just in what they answer.
    REFERENCE_TIME start = -7, end = -7;
    trace.Result("GetTime", sample->GetTime(&start, &end));
    trace.Add("start", start);
    trace.Add("end", end);
    LONGLONG mediaStart = -7, mediaEnd = -7;
    trace.Result("GetMediaTime", sample->GetMediaTime(&mediaStart, &mediaEnd));
    trace.Add("media start", mediaStart);
    trace.Add("media end", mediaEnd);
    trace.Result("IsSyncPoint", sample->IsSyncPoint());
    trace.Result("IsPreroll", sample->IsPreroll());
    trace.Result("IsDiscontinuity", sample->IsDiscontinuity());
    trace.Add("GetActualDataLength", sample->GetActualDataLength());
    AM_MEDIA_TYPE* type = nullptr;
    trace.Result("GetMediaType", sample->GetMediaType(&type));
    trace.Add("type handed out", type != nullptr);
    // Read only when a type was handed out. The line is missing from the trace otherwise, and a
    // line that one trace has and the other lacks counts as a difference too.
    if (type != nullptr) trace.Add("type's format length", type->cbFormat);
    // GetMediaType gives the caller a type of its own, which has to be freed here.
    DestroyMediaType(type);
}

void SetProperties(IMemAllocator* allocator, Trace& trace) {
    // The requests that the platform's refuses at all are ours alone (RefusedRequest).
    const ALLOCATOR_PROPERTIES requests[] = {
        {2, 1000, 1, 0}, {2, 1000, 16, 0}, {2, 1000, 16, 10}, {3, 4000, 64, 64},
        {2, 1000, 0, 0}, {0, 1000, 1, 0},  {2, 0, 1, 0},      {1, 1, 4096, 0},
    };
    // All the requests go to one allocator that is not committed in between. Each therefore meets
    // the properties left by the one before, and the "held" lines show what was kept, also after a
    // request that was not taken.
    for (const ALLOCATOR_PROPERTIES& request : requests) {
        ALLOCATOR_PROPERTIES asked = request;
        ALLOCATOR_PROPERTIES actual = {-9, -9, -9, -9};
        // Traced first, so that a difference in the answers below can be matched to its request.
        trace.Properties("request", request);
        trace.Result("SetProperties", allocator->SetProperties(&asked, &actual));
        ALLOCATOR_PROPERTIES now = {};
        trace.Result("GetProperties", allocator->GetProperties(&now));
        trace.Properties("held", now);
    }
}

void CommitAndDecommit(IMemAllocator* allocator, Trace& trace) {
    ComPtr<IMediaSample> sample;
    // Asked without AM_GBF_NOWAIT: the answer has to come at once, as no sample could ever arrive
    // to end a wait.
    trace.Result("GetBuffer before Commit", allocator->GetBuffer(sample.put(), nullptr, nullptr, 0));
    trace.Add("no sample", !sample);
    trace.Result("Decommit before Commit", allocator->Decommit());
    trace.Result("Commit before SetProperties", allocator->Commit());
    trace.Result("Decommit", allocator->Decommit());
    trace.Result("SetProperties without buffers", Configure(allocator, 0, 480));
    trace.Result("Commit without buffers", allocator->Commit());
    trace.Result("Decommit", allocator->Decommit());
    trace.Result("SetProperties of no size", Configure(allocator, 2, 0));
    trace.Result("Commit of no size", allocator->Commit());
    ComPtr<IMediaSample> empty;
    // Whether a buffer of no size can be had is not written down itself. If one allocator gives it
    // and the other does not, the missing GetSize line sets the traces apart.
    if (SUCCEEDED(allocator->GetBuffer(empty.put(), nullptr, nullptr, AM_GBF_NOWAIT))) trace.Add("GetSize", empty->GetSize());
    // Given back before the Decommit, so that the SetProperties that follows meets no outstanding
    // buffer.
    empty.reset();
    trace.Result("Decommit", allocator->Decommit());
    trace.Result("SetProperties", Configure(allocator, 2, 480));
    trace.Result("Commit", allocator->Commit());
    trace.Result("Commit again", allocator->Commit());
    trace.Result("SetProperties while committed", Configure(allocator, 2, 960));
    trace.Result("GetBuffer", allocator->GetBuffer(sample.put(), nullptr, nullptr, 0));
    trace.Add("GetSize", sample->GetSize());
    // The sample goes back first here as well; decommitting with one still out is the subject of
    // BuffersOutstanding.
    sample.reset();
    trace.Result("Decommit", allocator->Decommit());
    trace.Result("Decommit again", allocator->Decommit());
    trace.Result("GetBuffer after Decommit", allocator->GetBuffer(sample.put(), nullptr, nullptr, 0));
    trace.Result("SetProperties after Decommit", Configure(allocator, 3, 960));
    trace.Result("Commit after Decommit", allocator->Commit());
    trace.Result("GetBuffer after Commit", allocator->GetBuffer(sample.put(), nullptr, nullptr, 0));
    // The properties changed from 480 to 960 bytes between the two commits, so this size tells
    // whether the second Commit made new buffers or went on with the old ones.
    trace.Add("GetSize", sample->GetSize());
}

void BuffersOutstanding(IMemAllocator* allocator, Trace& trace) {
    trace.Result("Start", Start(allocator, 1, 480));
    ComPtr<IMediaSample> sample = Take(allocator);
    // The one buffer is still held, so the allocator cannot be done with its memory yet. The calls
    // that follow trace what it allows in that state: new properties, the pointer, and a change of
    // the data length.
    trace.Result("Decommit with a sample out", allocator->Decommit());
    trace.Result("SetProperties with a sample out", Configure(allocator, 2, 480));
    BYTE* data = nullptr;
    trace.Result("GetPointer", sample->GetPointer(&data));
    // The buffer stays the sample's until it is back.
    std::fill(data, data + sample->GetSize(), BYTE{0x5A});
    trace.Result("SetActualDataLength", sample->SetActualDataLength(480));
    // The last sample out comes back while the allocator is decommitted. From here on the same
    // SetProperties request as above is asked again, so that the two answers can be set side by
    // side.
    sample.reset();
    trace.Result("SetProperties with every sample back", Configure(allocator, 2, 480));
    trace.Result("Commit", allocator->Commit());
    trace.Result("Decommit with a sample out", allocator->Decommit());
    sample.reset();
}

void CommitAgainWithASampleOut(IMemAllocator* allocator, Trace& trace) {
    trace.Result("Start", Start(allocator, 2, 480));
    // Held across the Decommit and the Commit below, to show how a sample from before counts among
    // the two buffers afterwards.
    ComPtr<IMediaSample> kept = Take(allocator);
    trace.Result("Decommit", allocator->Decommit());
    trace.Result("Commit", allocator->Commit());
    ComPtr<IMediaSample> second;
    // AM_GBF_NOWAIT makes a lack of buffers an answer in the trace. A waiting call would hang
    // here, because the samples are held by this same thread.
    trace.Result("GetBuffer", allocator->GetBuffer(second.put(), nullptr, nullptr, AM_GBF_NOWAIT));
    ComPtr<IMediaSample> third;
    trace.Result("GetBuffer with both out", allocator->GetBuffer(third.put(), nullptr, nullptr, AM_GBF_NOWAIT));
    // Frees one place, so the next request tells whether a sample handed out before the Decommit
    // goes back into use.
    kept.reset();
    trace.Result("GetBuffer with one back", allocator->GetBuffer(third.put(), nullptr, nullptr, AM_GBF_NOWAIT));
}

void NoWait(IMemAllocator* allocator, Trace& trace) {
    trace.Result("Start", Start(allocator, 2, 480));
    ComPtr<IMediaSample> first = Take(allocator, AM_GBF_NOWAIT);
    ComPtr<IMediaSample> second = Take(allocator, AM_GBF_NOWAIT);
    ComPtr<IMediaSample> third;
    trace.Result("GetBuffer with none free", allocator->GetBuffer(third.put(), nullptr, nullptr, AM_GBF_NOWAIT));
    trace.Add("no sample", !third);
    // Addresses differ from run to run and between the allocators, so the trace holds the outcome
    // of a comparison and not the pointers.
    trace.Add("two distinct samples", first.get() != second.get());
    first.reset();
    trace.Result("GetBuffer with one back", allocator->GetBuffer(third.put(), nullptr, nullptr, AM_GBF_NOWAIT));
    trace.Add("a sample", static_cast<bool>(third));
}

void AlignmentAndPrefix(IMemAllocator* allocator, Trace& trace) {
    ALLOCATOR_PROPERTIES granted = {};
    // A size of 1000 is no multiple of 64, and neither is a prefix of 24, so the granted values
    // show what each allocator makes of such a request.
    trace.Result("SetProperties", Configure(allocator, 3, 1000, 64, 24, &granted));
    trace.Properties("granted", granted);
    trace.Result("Commit", allocator->Commit());
    // All three are held at once, so that they are three different buffers and not one handed out
    // again and again.
    std::vector<ComPtr<IMediaSample>> samples;
    for (int i = 0; i < 3; ++i) samples.push_back(Take(allocator));
    for (const auto& sample : samples) {
        BYTE* data = nullptr;
        // Just the result is traced. The address itself would differ between the two allocators,
        // and the alignment of ours is checked in the Alignment cases.
        trace.Result("GetPointer", sample->GetPointer(&data));
        trace.Add("GetSize", sample->GetSize());
        // The prefix and the whole buffer are the sample's to write.
        std::fill(data - 24, data + sample->GetSize(), BYTE{0xA5});
    }
    for (const auto& sample : samples) {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        trace.Add("untouched by the others", data[-24] == 0xA5 && data[sample->GetSize() - 1] == 0xA5);
    }
}

void SampleState(IMemAllocator* allocator, Trace& trace) {
    trace.Result("Start", Start(allocator, 1, 480));
    ComPtr<IMediaSample> sample = Take(allocator);
    // The state of a sample fresh from the allocator, including the data length it starts with,
    // before any setter has run.
    TraceSample(trace, sample.get());
    REFERENCE_TIME start = 1000, end = 2000;
    // A start without an end is a state of its own, neither unset nor complete, so it is traced
    // before the end is added.
    trace.Result("SetTime start only", sample->SetTime(&start, nullptr));
    TraceSample(trace, sample.get());
    trace.Result("SetTime", sample->SetTime(&start, &end));
    LONGLONG mediaStart = 48, mediaEnd = 96;
    trace.Result("SetMediaTime", sample->SetMediaTime(&mediaStart, &mediaEnd));
    trace.Result("SetSyncPoint", sample->SetSyncPoint(TRUE));
    trace.Result("SetPreroll", sample->SetPreroll(TRUE));
    trace.Result("SetDiscontinuity", sample->SetDiscontinuity(TRUE));
    trace.Result("SetActualDataLength", sample->SetActualDataLength(100));
    // The limit is tried from both sides: 481 is one byte more than the buffer holds, 480 fills it
    // exactly. The 480 that follows also means that the length in the next state is the same
    // whatever became of the 481.
    trace.Result("SetActualDataLength beyond the size", sample->SetActualDataLength(481));
    trace.Result("SetActualDataLength the size", sample->SetActualDataLength(480));
    CMediaTypeRecord type;
    MakePcmType(&type, 48000, 2, 16);
    trace.Result("SetMediaType", sample->SetMediaType(&type));
    TraceSample(trace, sample.get());
    AM_MEDIA_TYPE* copy = nullptr;
    sample->GetMediaType(&copy);
    // The type handed out has to equal the one set but keep its format block at another address.
    // Were the block shared, destroying the copy would free memory that belongs to the record.
    trace.Add("a copy", copy != nullptr && copy->pbFormat != type.pbFormat && CMediaTypeRecord(*copy) == type);
    DestroyMediaType(copy);
    // Null pointers take the times away again, and a null type does the same for the type below.
    // The last trace shows whether the sample is back to having none of them.
    trace.Result("SetTime none", sample->SetTime(nullptr, nullptr));
    trace.Result("SetMediaTime none", sample->SetMediaTime(nullptr, nullptr));
    trace.Result("SetSyncPoint off", sample->SetSyncPoint(FALSE));
    trace.Result("SetPreroll off", sample->SetPreroll(FALSE));
    trace.Result("SetDiscontinuity off", sample->SetDiscontinuity(FALSE));
    trace.Result("SetMediaType none", sample->SetMediaType(nullptr));
    TraceSample(trace, sample.get());
}

// Sets everything a sample can carry, gives it back and takes one again. What is still set
// afterwards is what the allocator does not clear between two uses.
void SampleStateAfterItsReturn(IMemAllocator* allocator, Trace& trace) {
    trace.Result("Start", Start(allocator, 1, 480));
    ComPtr<IMediaSample> sample = Take(allocator);
    REFERENCE_TIME start = 1000, end = 2000;
    sample->SetTime(&start, &end);
    LONGLONG mediaStart = 48, mediaEnd = 96;
    sample->SetMediaTime(&mediaStart, &mediaEnd);
    sample->SetSyncPoint(TRUE);
    sample->SetPreroll(TRUE);
    sample->SetDiscontinuity(TRUE);
    sample->SetActualDataLength(100);
    CMediaTypeRecord type;
    MakePcmType(&type, 48000, 2, 16);
    sample->SetMediaType(&type);
    // Has to come before the next Take: there is one buffer, and Take waits without a limit. The
    // single buffer also ensures that the same one comes back.
    sample.reset();
    sample = Take(allocator);
    TraceSample(trace, sample.get());
}

void SampleProperties(IMemAllocator* allocator, Trace& trace) {
    trace.Result("Start", Start(allocator, 1, 480));
    ComPtr<IMediaSample> sample = Take(allocator);
    ComPtr<IMediaSample2> sample2;
    trace.Result("QueryInterface IMediaSample2", sample.query(IID_IMediaSample2, &sample2));
    // Nothing below can run without the interface. The trace ends early then, and SameTraces
    // reports the shorter one if the other allocator went on.
    if (!sample2) return;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    REFERENCE_TIME start = 1000, end = 2000;
    sample->SetTime(&start, &end);
    sample->SetActualDataLength(200);
    sample->SetSyncPoint(TRUE);
    AM_SAMPLE2_PROPERTIES properties;
    // Filled with a pattern so that a field the call leaves alone shows up as 0xCC bytes and
    // cannot pass for a zero that was written.
    std::memset(&properties, 0xCC, sizeof properties);
    trace.Result("GetProperties", sample2->GetProperties(sizeof properties, reinterpret_cast<BYTE*>(&properties)));
    trace.Add("cbData", properties.cbData);
    trace.Add("dwTypeSpecificFlags", properties.dwTypeSpecificFlags);
    trace.Add("dwSampleFlags", properties.dwSampleFlags);
    trace.Add("lActual", properties.lActual);
    trace.Add("tStart", properties.tStart);
    trace.Add("tStop", properties.tStop);
    trace.Add("dwStreamId", properties.dwStreamId);
    // The two pointers are traced as comparisons, because their values would differ between the
    // allocators.
    trace.Add("pMediaType null", properties.pMediaType == nullptr);
    trace.Add("pbBuffer is the pointer", properties.pbBuffer == data);
    trace.Add("cbBuffer", properties.cbBuffer);

    // Only as much as the caller gave room for is written.
    AM_SAMPLE2_PROPERTIES part;
    std::memset(&part, 0xCC, sizeof part);
    // The four fields before tStart take 4 bytes each, so the caller offers 16 bytes: cbData, both
    // sets of flags and lActual. The first byte of tStart is already out of bounds.
    const DWORD partSize = offsetof(AM_SAMPLE2_PROPERTIES, tStart);
    trace.Result("GetProperties of a part", sample2->GetProperties(partSize, reinterpret_cast<BYTE*>(&part)));
    trace.Add("cbData", part.cbData);
    trace.Add("lActual", part.lActual);
    // Still the pattern from the memset, unless the call wrote past the size it was given.
    trace.Add("the rest untouched", static_cast<ULONGLONG>(part.tStart) == 0xCCCCCCCCCCCCCCCCull);

    // Starts from what the sample reported, so that the size, the buffer pointer and the other
    // fields not changed below stay those of this sample.
    AM_SAMPLE2_PROPERTIES wanted = properties;
    // The sync point set earlier is left out on purpose of this set, so the trace shows whether
    // the flags replace the old ones or are added to them.
    wanted.dwSampleFlags = AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID | AM_SAMPLE_DATADISCONTINUITY;
    wanted.lActual = 300;
    wanted.tStart = 7000;
    wanted.tStop = 8000;
    trace.Result("SetProperties", sample2->SetProperties(sizeof wanted, reinterpret_cast<const BYTE*>(&wanted)));
    // Read back through IMediaSample, which shows whether both interfaces work on the same state.
    TraceSample(trace, sample.get());
}

void ReferencesAndIdentity(IMemAllocator* allocator, Trace& trace) {
    ComPtr<IUnknown> allocatorUnknown;
    trace.Result("allocator QueryInterface IUnknown", allocator->QueryInterface(IID_IUnknown, allocatorUnknown.put_void()));
    ComPtr<IMemAllocator> again;
    trace.Result("allocator QueryInterface IMemAllocator", allocatorUnknown.query(IID_IMemAllocator, &again));
    // Asking for an interface by way of IUnknown has to lead back to the very pointer the case was
    // given.
    trace.Add("the same allocator", again.get() == allocator);
    ComPtr<IMediaSample> none;
    trace.Result("allocator QueryInterface IMediaSample", allocator->QueryInterface(IID_IMediaSample, none.put_void()));
    trace.Result("Start", Start(allocator, 1, 480));
    // Raw pointers from here on, since the counts that AddRef and Release answer are part of the
    // trace and a ComPtr would make those calls unseen.
    IMediaSample* sample = nullptr;
    trace.Result("GetBuffer", allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    trace.Add("AddRef", sample->AddRef());
    trace.Add("Release", sample->Release());
    IUnknown* unknown = nullptr;
    trace.Result("sample QueryInterface IUnknown", sample->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
    IMediaSample2* sample2 = nullptr;
    trace.Result("sample QueryInterface IMediaSample2",
                 sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&sample2)));
    IUnknown* unknown2 = nullptr;
    sample2->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown2));
    // COM requires that asking one object for IUnknown gives the same pointer whichever interface
    // is asked. This is how a caller tells that two interfaces belong to one object.
    trace.Add("one identity", unknown == unknown2);
    IMemAllocator* wrong = nullptr;
    trace.Result("sample QueryInterface IMemAllocator",
                 sample->QueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&wrong)));
    // Four references are to be given back: the one from GetBuffer and the three from the
    // successful QueryInterface calls. The AddRef above was already undone by its own Release, so
    // the count runs down to the last one here.
    trace.Add("Release", unknown2->Release());
    trace.Add("Release", sample2->Release());
    trace.Add("Release", unknown->Release());
    trace.Add("last Release", sample->Release());
    ComPtr<IMediaSample> back;
    // The last Release should have put the only buffer back. With AM_GBF_NOWAIT a sample that did
    // not return gives a failure in the trace and not a hang.
    trace.Result("GetBuffer after the last Release", allocator->GetBuffer(back.put(), nullptr, nullptr, AM_GBF_NOWAIT));
}

// Run on a second thread with a hang guard: nothing here is timed, the waits only
// keep a broken allocator from hanging the program.
HRESULT WaitingGetBuffer(IMemAllocator* allocator, const std::function<void()>& wake, ComPtr<IMediaSample>* got) {
    // Tells this thread that the other one has started and is about to call GetBuffer. It cannot
    // tell that the call is already waiting, hence the short sleep below.
    UniqueHandle calling(NewEvent(EventReset::Manual));
    // Stays the answer if the call does not come back at all, so that such a run is not taken for
    // a success.
    HRESULT answered = E_UNEXPECTED;
    // The call writes into answered and got, which belong to this function and its caller. It must
    // therefore have ended before either goes out of scope, which is what the waits below are for.
    BackgroundCall call([&] {
        SetEvent(calling.get());
        answered = allocator->GetBuffer(got->put(), nullptr, nullptr, 0);
    });
    EXPECT_EQ(WaitForSingleObject(calling.get(), kHangGuardMs), WAIT_OBJECT_0);
    // Gives the call time to reach its wait; a wake before it waits answers the same.
    Sleep(50);
    // Runs on this thread, while the GetBuffer it is meant to end waits on the other.
    wake();
    if (!call.ReturnedWithin(kHangGuardMs)) {
        ADD_FAILURE() << "GetBuffer was not woken";
        // A last attempt to free the blocked thread, because a Decommit ends a wait too. The
        // failure is recorded already, so what GetBuffer answers now cannot hide it.
        allocator->Decommit();
        EXPECT_TRUE(call.ReturnedWithin(kHangGuardMs));
    }
    return answered;
}

void GetBufferWokenByDecommit(IMemAllocator* allocator, Trace& trace) {
    trace.Result("Start", Start(allocator, 1, 480));
    // Holds the one buffer, so that GetBuffer on the second thread finds none free and has to
    // wait.
    ComPtr<IMediaSample> out = Take(allocator);
    ComPtr<IMediaSample> got;
    // The platform's answers VFW_E_TIMEOUT here: only the failure is the same.
    trace.Add("waiting GetBuffer failed", FAILED(WaitingGetBuffer(allocator, [&] { allocator->Decommit(); }, &got)));
    trace.Add("no sample", !got);
    // Gives the buffer back before the allocator is committed anew. The last two steps then show
    // that a wait broken off leaves an allocator that still hands out samples.
    out.reset();
    trace.Result("Commit", allocator->Commit());
    trace.Result("GetBuffer", allocator->GetBuffer(got.put(), nullptr, nullptr, AM_GBF_NOWAIT));
}

void GetBufferWokenByARelease(IMemAllocator* allocator, Trace& trace) {
    trace.Result("Start", Start(allocator, 1, 480));
    ComPtr<IMediaSample> out = Take(allocator);
    // Kept for the comparison at the end and not dereferenced: out gives up its reference during
    // the wake, so this pointer holds nothing.
    IMediaSample* const returned = out.get();
    ComPtr<IMediaSample> got;
    trace.Result("waiting GetBuffer", WaitingGetBuffer(allocator, [&] { out.reset(); }, &got));
    // With a single buffer, the sample that ends the wait has to be the one just released.
    trace.Add("the sample given back", got.get() == returned);
}

// The first line where the traces differ, with the lines before it.
testing::AssertionResult SameTraces(const Trace& ours, const Trace& platform) {
    const size_t common = std::min(ours.lines.size(), platform.lines.size());
    size_t first = 0;
    while (first < common && ours.lines[first] == platform.lines[first]) ++first;
    // Equal up to the shorter length is not enough: a trace that merely stops early counts as
    // different.
    if (first == common && ours.lines.size() == platform.lines.size()) return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    for (size_t i = first < 4 ? 0 : first - 4; i < first; ++i) failure << "  both:     " << ours.lines[i] << "\n";
    // The trace may have ended here while the other goes on, so the index is checked before the
    // line is read.
    failure << "  ours:     " << (first < ours.lines.size() ? ours.lines[first] : "(no more)") << "\n";
    failure << "  platform: " << (first < platform.lines.size() ? platform.lines[first] : "(no more)");
    return failure;
}

// A case is a plain function that sees nothing but an IMemAllocator, so that the same code runs
// unchanged against both allocators.
struct AllocatorCase {
    const char* name;
    void (*run)(IMemAllocator* allocator, Trace& trace);
};

class SameAsThePlatform : public testing::TestWithParam<AllocatorCase> {
protected:
    // Takes over the caller's reference and releases it at the end. The samples a case holds are
    // local to it and are back by then, unless the case has released them itself already.
    Trace Run(IMemAllocator* allocator) {
        Trace trace;
        GetParam().run(allocator, trace);
        // Several cases end with the allocator still committed, so it is decommitted before the
        // reference goes. In the others this is one more Decommit, made after the last line of the
        // trace.
        allocator->Decommit();
        allocator->Release();
        return trace;
    }
};

TEST_P(SameAsThePlatform, AnswersEveryCallAsThePlatformsAllocator) {
    // Taken before either allocator exists, so that the comparison at the end shows whether
    // anything of ours is still alive.
    const LONG objectsBefore = ActiveObjectCount;
    IMemAllocator* platform = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                               reinterpret_cast<void**>(&platform)),
              S_OK);
    // Each allocator gets its own fresh run of the case, one after the other, so neither can
    // affect the state of the other.
    const Trace expected = Run(platform);
    // The new allocator comes with one reference, which Run gives back. It must not be touched
    // after this line.
    const Trace ours = Run(new CSampleAllocator());
    EXPECT_TRUE(SameTraces(ours, expected));
    // Every sample back and the allocator's last reference gone: it is no more.
    EXPECT_EQ(ActiveObjectCount, objectsBefore);
}

INSTANTIATE_TEST_SUITE_P(Cases, SameAsThePlatform,
                         testing::Values(AllocatorCase{"SetProperties", SetProperties},
                                         AllocatorCase{"CommitAndDecommit", CommitAndDecommit},
                                         AllocatorCase{"BuffersOutstanding", BuffersOutstanding},
                                         AllocatorCase{"CommitAgainWithASampleOut", CommitAgainWithASampleOut},
                                         AllocatorCase{"NoWait", NoWait},
                                         AllocatorCase{"AlignmentAndPrefix", AlignmentAndPrefix},
                                         AllocatorCase{"SampleState", SampleState},
                                         AllocatorCase{"SampleStateAfterItsReturn", SampleStateAfterItsReturn},
                                         AllocatorCase{"SampleProperties", SampleProperties},
                                         AllocatorCase{"ReferencesAndIdentity", ReferencesAndIdentity},
                                         AllocatorCase{"GetBufferWokenByDecommit", GetBufferWokenByDecommit},
                                         AllocatorCase{"GetBufferWokenByARelease", GetBufferWokenByARelease}),
                         CaseName());

// Where the platform's allocator under this runtime does less than its contract says,
// ours keeps the contract.
class SampleAllocatorTest : public testing::Test {
protected:
    void SetUp() override {
        objectsBefore = ActiveObjectCount;
        // Attached because the new object already holds its first reference; a second one taken
        // here would keep it alive past TearDown.
        allocator.attach(new CSampleAllocator());
    }
    void TearDown() override {
        // A test may have given up the allocator itself, as
        // ASampleOutKeepsItsAllocatorAndItsBuffer does.
        if (allocator) {
            allocator->Decommit();
            allocator.reset();
        }
        // The samples a test holds in its own body are gone by now, so a higher count means that a
        // sample or the allocator was leaked.
        EXPECT_EQ(ActiveObjectCount, objectsBefore);
    }

    LONG objectsBefore = 0;
    ComPtr<IMemAllocator> allocator;
};

// A request that has to be refused, with the code that says why.
struct RefusedCase {
    const char* name;
    ALLOCATOR_PROPERTIES request;
    HRESULT refusal;
};

class RefusedRequest : public SampleAllocatorTest, public testing::WithParamInterface<RefusedCase> {};

// The platform's under this runtime takes all of these, to fail or write out of bounds
// later.
TEST_P(RefusedRequest, IsRefusedAndChangesNothing) {
    ALLOCATOR_PROPERTIES granted = {};
    // Valid properties come first, so that there is something a refused request could spoil.
    ASSERT_EQ(Configure(allocator.get(), 2, 480, 4, 8, &granted), S_OK);
    ALLOCATOR_PROPERTIES request = GetParam().request;
    ALLOCATOR_PROPERTIES actual = {};
    EXPECT_EQ(allocator->SetProperties(&request, &actual), GetParam().refusal);
    ALLOCATOR_PROPERTIES held = {};
    ASSERT_EQ(allocator->GetProperties(&held), S_OK);
    // The structure is four LONGs without padding, so comparing the bytes compares exactly the
    // fields.
    EXPECT_EQ(std::memcmp(&held, &granted, sizeof held), 0);
    ASSERT_EQ(allocator->Commit(), S_OK);
    // A size of 480 shows that the buffers are made from the properties held before, not from the
    // refused request.
    EXPECT_EQ(Take(allocator.get())->GetSize(), 480);
}

// In the last case each number fits a LONG by itself: MAXLONG / 32 is 67108863. Times 64 buffers
// that makes 4294967232 bytes, about twice what a LONG holds, so the product has to be checked
// before it is used to allocate.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedRequest,
                         testing::Values(RefusedCase{"AlignmentNotAPowerOfTwo", {2, 1000, 3, 0}, VFW_E_BADALIGN},
                                         RefusedCase{"NegativeAlignment", {2, 1000, -4, 0}, VFW_E_BADALIGN},
                                         RefusedCase{"NegativeCount", {-1, 1000, 1, 0}, E_INVALIDARG},
                                         RefusedCase{"NegativeSize", {2, -5, 1, 0}, E_INVALIDARG},
                                         RefusedCase{"NegativePrefix", {2, 1000, 1, -1}, E_INVALIDARG},
                                         RefusedCase{"MoreThanALongHolds", {64, MAXLONG / 32, 1, 0}, E_INVALIDARG}),
                         CaseName());

struct AlignmentCase {
    const char* name;
    LONG buffers, size, align, prefix;
};

class Alignment : public SampleAllocatorTest, public testing::WithParamInterface<AlignmentCase> {};

// The platform's ignores the alignment; a peer that asks for one gets it here.
TEST_P(Alignment, EveryPointerIsAlignedWithItsPrefixBeforeIt) {
    const AlignmentCase& test = GetParam();
    ALLOCATOR_PROPERTIES granted = {};
    ASSERT_EQ(Configure(allocator.get(), test.buffers, test.size, test.align, test.prefix, &granted), S_OK);
    // The size comes back as asked, not rounded up to the alignment: 1001 stays 1001.
    EXPECT_EQ(granted.cbBuffer, test.size);
    ASSERT_EQ(allocator->Commit(), S_OK);
    std::vector<ComPtr<IMediaSample>> samples;
    for (LONG i = 0; i < test.buffers; ++i) samples.push_back(Take(allocator.get()));
    for (LONG i = 0; i < test.buffers; ++i) {
        BYTE* data = nullptr;
        ASSERT_EQ(samples[i]->GetPointer(&data), S_OK);
        // It is the pointer handed to the caller that has to be aligned, not the start of the
        // prefix before it.
        EXPECT_EQ(reinterpret_cast<UINT_PTR>(data) % test.align, 0u);
        EXPECT_EQ(samples[i]->GetSize(), test.size);
        std::fill(data - test.prefix, data + test.size, static_cast<BYTE>(i));
    }
    // A second pass, after all the buffers were written. Each is filled with its own index, so
    // where two overlap the later one has left its number in the earlier, and the check of the
    // whole range from the prefix on finds it.
    for (LONG i = 0; i < test.buffers; ++i) {
        BYTE* data = nullptr;
        samples[i]->GetPointer(&data);
        EXPECT_TRUE(std::all_of(data - test.prefix, data + test.size, [&](BYTE b) { return b == i; }));
    }
}

// A prefix of 24 with an alignment of 64 needs 64 bytes ahead of the data, counted from an aligned
// start. In the last case the prefix is larger than the alignment: 5000 does not fit into one step
// of 4096, so the data starts two steps in, at 8192.
INSTANTIATE_TEST_SUITE_P(Cases, Alignment,
                         testing::Values(AlignmentCase{"None", 3, 1001, 1, 0}, AlignmentCase{"Sixteen", 4, 1000, 16, 0},
                                         AlignmentCase{"WithAPrefix", 3, 1000, 64, 24},
                                         AlignmentCase{"PageWithALargePrefix", 2, 100, 4096, 5000}),
                         CaseName());

TEST_F(SampleAllocatorTest, GetBufferSetsTheTimesItIsGiven) {
    ASSERT_EQ(Start(allocator.get(), 1, 480), S_OK);
    ComPtr<IMediaSample> sample;
    REFERENCE_TIME start = 5000, end = 6000;
    ASSERT_EQ(allocator->GetBuffer(sample.put(), &start, &end, 0), S_OK);
    REFERENCE_TIME gotStart = 0, gotEnd = 0;
    EXPECT_EQ(sample->GetTime(&gotStart, &gotEnd), S_OK);
    EXPECT_EQ(gotStart, 5000);
    EXPECT_EQ(gotEnd, 6000);
    // There is one buffer and the call may wait, so put() has to let go of the sample held before
    // it can be handed out again. The missing end is reported by a success code of its own, with
    // the start still valid.
    ASSERT_EQ(allocator->GetBuffer(sample.put(), &start, nullptr, 0), S_OK);
    EXPECT_EQ(sample->GetTime(&gotStart, &gotEnd), VFW_S_NO_STOP_TIME);
    EXPECT_EQ(gotStart, 5000);
    // No times are given now, and those of the previous use must not show through on the same
    // sample.
    ASSERT_EQ(allocator->GetBuffer(sample.put(), nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(sample->GetTime(&gotStart, &gotEnd), VFW_E_SAMPLE_TIME_NOT_SET);
}

// The platform's takes any length through IMediaSample2, and a peer would then read
// past the buffer.
TEST_F(SampleAllocatorTest, NoLengthBeyondTheBufferIsTakenThroughTheProperties) {
    ASSERT_EQ(Start(allocator.get(), 1, 480), S_OK);
    ComPtr<IMediaSample> sample = Take(allocator.get());
    ComPtr<IMediaSample2> sample2;
    ASSERT_EQ(sample.query(IID_IMediaSample2, &sample2), S_OK);
    AM_SAMPLE2_PROPERTIES properties = {};
    // The properties are read from the sample first, so that the length is the one thing wrong
    // with what is set below.
    ASSERT_EQ(sample2->GetProperties(sizeof properties, reinterpret_cast<BYTE*>(&properties)), S_OK);
    // One byte more than the buffer holds, and a negative length, which a check of the upper limit
    // alone would let through.
    for (LONG length : {481L, -1L}) {
        properties.lActual = length;
        EXPECT_EQ(sample2->SetProperties(sizeof properties, reinterpret_cast<const BYTE*>(&properties)),
                  VFW_E_BUFFER_OVERFLOW);
        // Still the length a fresh sample starts with, which is the whole buffer, so the refused
        // call changed nothing.
        EXPECT_EQ(sample->GetActualDataLength(), 480);
    }
    // The length is still -1 from the loop, yet the answer is E_INVALIDARG and not the overflow:
    // the size of the structure is judged before its fields.
    EXPECT_EQ(sample2->SetProperties(sizeof properties + 1, reinterpret_cast<const BYTE*>(&properties)), E_INVALIDARG);
}

// The platform's answers VFW_E_TIMEOUT, which a caller takes for a wait of its own
// asking.
TEST_F(SampleAllocatorTest, AGetBufferWokenByDecommitAnswersNotCommitted) {
    ASSERT_EQ(Start(allocator.get(), 1, 480), S_OK);
    // The only buffer is held throughout, so nothing but the Decommit can end the wait.
    ComPtr<IMediaSample> out = Take(allocator.get());
    ComPtr<IMediaSample> got;
    EXPECT_EQ(WaitingGetBuffer(allocator.get(), [&] { allocator->Decommit(); }, &got), VFW_E_NOT_COMMITTED);
    EXPECT_FALSE(got);
}

// The platform's frees the buffers when its last reference goes, under the samples
// still out.
TEST_F(SampleAllocatorTest, ASampleOutKeepsItsAllocatorAndItsBuffer) {
    ASSERT_EQ(Start(allocator.get(), 2, 480), S_OK);
    ComPtr<IMediaSample> sample = Take(allocator.get());
    ASSERT_EQ(allocator->Decommit(), S_OK);
    // Gives up the one reference the test has. From here the sample alone has to keep the
    // allocator alive, and the count above the starting value shows that it does.
    allocator.reset();
    EXPECT_GT(ActiveObjectCount, objectsBefore);
    BYTE* data = nullptr;
    ASSERT_EQ(sample->GetPointer(&data), S_OK);
    // Writes the whole buffer, to show that its memory outlives both the Decommit and the test's
    // own reference.
    std::fill(data, data + sample->GetSize(), BYTE{1});
    EXPECT_EQ(sample->GetSize(), 480);
    // The return of the last sample has to destroy the allocator as well. TearDown finds the
    // pointer empty and has nothing left to decommit.
    sample.reset();
    EXPECT_EQ(ActiveObjectCount, objectsBefore);
}

}  // namespace
