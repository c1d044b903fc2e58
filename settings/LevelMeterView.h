// The page's level meter: one bar per channel over -60 to 0 dBFS, with the level in
// figures beside it. Each refresh takes the peaks since the last one; between peaks a
// bar falls back by a fixed step, so that a short peak stays visible.
#pragma once

#include <windows.h>

#include <vector>

class LevelMeterView {
public:
    // Linear peaks 0..1, one per channel; none when nothing streams.
    void Update(const float* peaks, ULONG count);
    void Paint(HDC dc, const RECT& area) const;

private:
    std::vector<double> levels_;  // dBFS
};
