/*
 * Runs a caller's function inside the graph's Reconfigure by wrapping it in a callback object,
 * which records whether it ran and what it returned. The two results, the change's and the
 * graph's, are then merged into one.
 */
#include "GraphLockedChange.h"

#include "ComPtr.h"

namespace {

class ChangeCallback final : public IGraphConfigCallback {
public:
    // Only a reference is kept, so the function must outlive this object.
    explicit ChangeCallback(const std::function<HRESULT()>& change) : change_(change) {}

    bool Ran() const { return ran_; }
    HRESULT Result() const { return result_; }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (iid != IID_IUnknown && iid != IID_IGraphConfigCallback) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<IGraphConfigCallback*>(this);
        return S_OK;
    }
    // Lives on the caller's stack for the one call that it is passed to.
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP Reconfigure(PVOID, DWORD) override {
        ran_ = true;
        result_ = change_();
        return result_;
    }

private:
    const std::function<HRESULT()>& change_;
    bool ran_ = false;
    HRESULT result_ = E_UNEXPECTED;
};

}  // namespace

HRESULT MakeGraphLockedChange(IFilterGraph* graph, const std::function<HRESULT()>& change) {
    ComPtr<IGraphConfig> config;
    if (FAILED(graph->QueryInterface(IID_IGraphConfig, config.put_void()))) return change();
    ChangeCallback callback(change);
    const HRESULT reconfigured = config->Reconfigure(&callback, nullptr, 0, nullptr);
    // A failed change reports its own error whatever the graph returned. A successful one counts
    // only if the graph succeeded too: S_OK from the change with E_FAIL from Reconfigure falls
    // through to E_FAIL.
    if (callback.Ran() && (FAILED(callback.Result()) || SUCCEEDED(reconfigured))) return callback.Result();
    // A graph that says it succeeded without calling back has not made the change.
    return FAILED(reconfigured) ? reconfigured : E_UNEXPECTED;
}
