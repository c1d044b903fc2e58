#include "LossLog.h"

#include "Results.h"

void LossLog::Reset() {
    SectionLock hold(section_);
    count_ = 0;
    silenceFrames_ = 0;
}

VNDEVICELOSS* LossLog::KeptLocked(UINT32 index) {
    if (index >= count_ || count_ - index > VN_LOSSES_KEPT) return nullptr;
    return &kept_[index % VN_LOSSES_KEPT];
}

UINT32 LossLog::Begin(UINT64 firstFrame) {
    SectionLock hold(section_);
    const UINT32 index = count_++;
    VNDEVICELOSS& loss = *KeptLocked(index);
    loss = VNDEVICELOSS{};
    loss.Size = sizeof loss;
    loss.Ongoing = 1;
    loss.FirstFrame = firstFrame;
    return index;
}

void LossLog::AddSilence(UINT32 index, UINT64 frames) {
    SectionLock hold(section_);
    silenceFrames_ += frames;
    if (VNDEVICELOSS* loss = KeptLocked(index)) loss->Frames += frames;
}

void LossLog::End(UINT32 index) {
    SectionLock hold(section_);
    if (VNDEVICELOSS* loss = KeptLocked(index)) loss->Ongoing = 0;
}

UINT32 LossLog::Count() {
    SectionLock hold(section_);
    return count_;
}

UINT64 LossLog::SilenceFrames() {
    SectionLock hold(section_);
    return silenceFrames_;
}

HRESULT LossLog::Get(UINT32 index, VNDEVICELOSS* loss) {
    RETURN_HR_IF_NULL(E_POINTER, loss);
    RETURN_HR_IF(E_INVALIDARG, loss->Size < sizeof(VNDEVICELOSS));
    SectionLock hold(section_);
    RETURN_HR_IF(HResultFromWin32(ERROR_NO_MORE_ITEMS), index >= count_);
    const VNDEVICELOSS* kept = KeptLocked(index);
    RETURN_HR_IF_NULL(VN_E_LOSS_NOT_KEPT, kept);
    *loss = *kept;
    return S_OK;
}
