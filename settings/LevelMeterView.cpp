#include "LevelMeterView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kFloorDb = -60.0;
// Per refresh of the page's timer (100 ms): 20 dB a second.
constexpr double kFallDb = 2.0;
constexpr int kFigureWidth = 80;
constexpr COLORREF kTrack = RGB(40, 40, 40);
constexpr COLORREF kBar = RGB(40, 180, 70);
constexpr COLORREF kNearFull = RGB(230, 180, 30);
constexpr COLORREF kFull = RGB(220, 40, 40);
constexpr double kNearFullDb = -6.0;
constexpr double kFullDb = -0.1;

double ToDb(float peak) { return peak > 0.0f ? std::max(20.0 * std::log10(static_cast<double>(peak)), kFloorDb) : kFloorDb; }

// The device context's own brush: nothing to create or delete per paint.
void Fill(HDC dc, const RECT& rect, COLORREF colour) {
    SetDCBrushColor(dc, colour);
    FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

}  // namespace

void LevelMeterView::Update(const float* peaks, ULONG count) {
    if (count == 0) {
        levels_.clear();
        return;
    }
    levels_.resize(count, kFloorDb);
    for (ULONG channel = 0; channel < count; ++channel) {
        levels_[channel] = std::max(ToDb(peaks[channel]), std::max(levels_[channel] - kFallDb, kFloorDb));
    }
}

void LevelMeterView::Paint(HDC dc, const RECT& area) const {
    Fill(dc, area, GetSysColor(COLOR_BTNFACE));
    const int rows = std::max<int>(static_cast<int>(levels_.size()), 1);
    const int rowHeight = std::max<int>((area.bottom - area.top) / rows, 1);
    const int trackRight = std::max<int>(area.right - kFigureWidth, area.left + 1);
    SetBkMode(dc, TRANSPARENT);
    const HGDIOBJ font = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    for (int row = 0; row < rows; ++row) {
        RECT track = {area.left, area.top + row * rowHeight, trackRight, area.top + (row + 1) * rowHeight - 1};
        Fill(dc, track, kTrack);
        WCHAR figure[32] = L"";
        if (row < static_cast<int>(levels_.size())) {
            const double level = levels_[row];
            RECT bar = track;
            bar.right = track.left + static_cast<LONG>((track.right - track.left) * (level - kFloorDb) / -kFloorDb);
            Fill(dc, bar, level >= kFullDb ? kFull : level >= kNearFullDb ? kNearFull : kBar);
            if (level > kFloorDb) {
                swprintf(figure, 32, L"%d: %.1f dBFS", row + 1, level);
            } else {
                swprintf(figure, 32, L"%d: silent", row + 1);
            }
        } else {
            swprintf(figure, 32, L"no signal");
        }
        RECT text = {trackRight + 4, track.top, area.right, track.bottom + 1};
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawTextW(dc, figure, -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    SelectObject(dc, font);
}
