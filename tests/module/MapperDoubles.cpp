/*
 * Implements the two mapper doubles. Each recorded method turns its arguments into text and hands
 * them to Record, which logs the call and picks the result, so the tests compare whole lines and
 * the wording and order of the arguments here are part of what they expect. The helpers in between
 * write flags, numbers and pointers in a form that is the same on every run.
 */
#include "MapperDoubles.h"

#include "TestProbes.h"

#include <cstdio>

HRESULT CMapperDouble::Record(const std::string& method, const std::string& arguments) {
    // Logged before the result is looked up, so a call that is set to fail is in the log too.
    Calls.push_back(method + " " + arguments);
    // The whole name must match: a result set for RegisterPin leaves RegisterPinType at S_OK.
    const auto result = Results.find(method);
    return result == Results.end() ? S_OK : result->second;
}

namespace {

// The caller passes itself as a pointer to its interface, because the doubles have a second base
// class and the void pointer must hold the address of the interface part.
template <class Interface>
HRESULT AnswerQuery(Interface* self, REFIID ownIid, REFIID iid, void** out) {
    if (iid != IID_IUnknown && iid != ownIid) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    *out = self;
    self->AddRef();
    return S_OK;
}

// Any nonzero BOOL is written as 1.
std::string Flag(const char* name, BOOL value) { return std::string(name) + "=" + (value ? "1" : "0"); }

std::string Hex(DWORD value) {
    // Room for the longest text, 0xffffffff, which takes 10 characters and the closing zero.
    char text[16];
    std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(value));
    return text;
}

// An address differs from run to run, so the log tells only whether there was one.
std::string NullOrSet(const void* pointer) { return pointer == nullptr ? "null" : "set"; }

}  // namespace

HRESULT STDMETHODCALLTYPE CRecordingFilterMapper2::QueryInterface(REFIID iid, void** out) {
    return AnswerQuery(static_cast<IFilterMapper2*>(this), IID_IFilterMapper2, iid, out);
}

HRESULT STDMETHODCALLTYPE CRecordingFilterMapper2::UnregisterFilter(const CLSID* category, LPCOLESTR instance,
                                                                    REFCLSID filter) {
    return Record("UnregisterFilter", "category=" + NullOrSet(category) + " instance=" + NullOrSet(instance) + " " +
                                          GuidText(filter));
}

HRESULT STDMETHODCALLTYPE CRecordingFilterMapper2::RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** moniker,
                                                                  const CLSID* category, LPCOLESTR instance,
                                                                  const REGFILTER2* description) {
    // A shallow copy: rgPins still points to the caller's pins, which lets a test compare the
    // address.
    LastFilter = *description;
    return Record("RegisterFilter", GuidText(filter) + " " + NarrowText(name) + " moniker=" + NullOrSet(moniker) +
                                        " category=" + NullOrSet(category) + " instance=" + NullOrSet(instance) +
                                        " version=" + std::to_string(description->dwVersion) +
                                        " merit=" + Hex(description->dwMerit) +
                                        " pins=" + std::to_string(description->cPins));
}

HRESULT STDMETHODCALLTYPE CRecordingFilterMapper::QueryInterface(REFIID iid, void** out) {
    return AnswerQuery(static_cast<IFilterMapper*>(this), IID_IFilterMapper, iid, out);
}

HRESULT STDMETHODCALLTYPE CRecordingFilterMapper::RegisterFilter(CLSID filter, LPCWSTR name, DWORD merit) {
    return Record("RegisterFilter", GuidText(filter) + " " + NarrowText(name) + " merit=" + Hex(merit));
}

HRESULT STDMETHODCALLTYPE CRecordingFilterMapper::RegisterPin(CLSID filter, LPCWSTR name, BOOL rendered,
                                                              BOOL output, BOOL zero, BOOL many,
                                                              CLSID connectsToFilter, LPCWSTR connectsToPin) {
    return Record("RegisterPin", GuidText(filter) + " " + NarrowText(name) + " " + Flag("rendered", rendered) + " " +
                                     Flag("output", output) + " " + Flag("zero", zero) + " " + Flag("many", many) +
                                     " " + GuidText(connectsToFilter) + " " + NarrowText(connectsToPin));
}

HRESULT STDMETHODCALLTYPE CRecordingFilterMapper::RegisterPinType(CLSID filter, LPCWSTR pin, CLSID majorType,
                                                                  CLSID subType) {
    return Record("RegisterPinType",
                  GuidText(filter) + " " + NarrowText(pin) + " " + GuidText(majorType) + " " + GuidText(subType));
}

HRESULT STDMETHODCALLTYPE CRecordingFilterMapper::UnregisterFilter(CLSID filter) {
    return Record("UnregisterFilter", GuidText(filter));
}
