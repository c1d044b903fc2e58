// Recording stand-ins for the platform's filter mappers, for the paths on which the
// mapper must be missing or fail on purpose. Each call is logged as one line of text;
// a method's result can be set by its name.
#pragma once

#include "MediaGraphHost.h"

#include <map>
#include <string>
#include <vector>

// Shared part of both doubles: the log, the chosen results and the reference count. It has no
// virtual methods and adds no interface of its own.
class CMapperDouble {
public:
    std::vector<std::string> Calls;
    // Keyed by method name without arguments; a method with no entry returns S_OK.
    std::map<std::string, HRESULT> Results;
    // Starts at 1 for the test that owns the double, so a count of 1 after a call means that the
    // code under test released all it took.
    LONG References = 1;

protected:
    HRESULT Record(const std::string& method, const std::string& arguments);
};

class CRecordingFilterMapper2 : public IFilterMapper2, public CMapperDouble {
public:
    // What the last RegisterFilter call received, for the fields that the log line leaves out. Its
    // pointers are good only as long as the caller's record.
    REGFILTER2 LastFilter = {};

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++References; }
    // Deletes nothing at 0, since the tests keep the doubles on the stack.
    ULONG STDMETHODCALLTYPE Release() override { return --References; }

    // The methods that return E_NOTIMPL leave nothing in Calls, so a caller that began to use one
    // would show up by its failure.
    HRESULT STDMETHODCALLTYPE CreateCategory(REFCLSID, DWORD, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnregisterFilter(const CLSID* category, LPCOLESTR instance, REFCLSID filter) override;
    HRESULT STDMETHODCALLTYPE RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** moniker, const CLSID* category,
                                             LPCOLESTR instance, const REGFILTER2* description) override;
    HRESULT STDMETHODCALLTYPE EnumMatchingFilters(IEnumMoniker**, DWORD, BOOL, DWORD, BOOL, DWORD, const GUID*,
                                                  const REGPINMEDIUM*, const CLSID*, BOOL, BOOL, DWORD,
                                                  const GUID*, const REGPINMEDIUM*, const CLSID*) override {
        return E_NOTIMPL;
    }
};

class CRecordingFilterMapper : public IFilterMapper, public CMapperDouble {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++References; }
    ULONG STDMETHODCALLTYPE Release() override { return --References; }

    // Filter, pin and pin type come in separate calls here, where IFilterMapper2 takes them in one
    // record.
    HRESULT STDMETHODCALLTYPE RegisterFilter(CLSID filter, LPCWSTR name, DWORD merit) override;
    HRESULT STDMETHODCALLTYPE RegisterFilterInstance(CLSID, LPCWSTR, CLSID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterPin(CLSID filter, LPCWSTR name, BOOL rendered, BOOL output, BOOL zero,
                                          BOOL many, CLSID connectsToFilter, LPCWSTR connectsToPin) override;
    HRESULT STDMETHODCALLTYPE RegisterPinType(CLSID filter, LPCWSTR pin, CLSID majorType, CLSID subType) override;
    HRESULT STDMETHODCALLTYPE UnregisterFilter(CLSID filter) override;
    HRESULT STDMETHODCALLTYPE UnregisterFilterInstance(CLSID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnregisterPin(CLSID, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumMatchingFilters(IEnumRegFilters**, DWORD, BOOL, CLSID, CLSID, BOOL, BOOL,
                                                  CLSID, CLSID) override {
        return E_NOTIMPL;
    }
};
