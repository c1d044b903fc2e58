#include "ProAudioPriority.h"

#include "ModuleLookup.h"

ProAudioPriority::ProAudioPriority() : avrt_(LoadLibraryW(L"avrt.dll")) {
    if (!avrt_) return;
    using Set = HANDLE(WINAPI*)(LPCWSTR, LPDWORD);
    const auto set = ProcAddress<Set>(avrt_.get(), "AvSetMmThreadCharacteristicsW");
    DWORD taskIndex = 0;
    if (set != nullptr) task_ = set(L"Pro Audio", &taskIndex);
}

ProAudioPriority::~ProAudioPriority() {
    if (task_ == nullptr) return;
    using Revert = BOOL(WINAPI*)(HANDLE);
    const auto revert = ProcAddress<Revert>(avrt_.get(), "AvRevertMmThreadCharacteristics");
    if (revert != nullptr) revert(task_);
}
