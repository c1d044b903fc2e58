// The settings page's dialog, laid out in dialog units and built in memory as a
// dialog template: the controls in their tab order, each reachable by the keyboard
// (WS_TABSTOP, and a mnemonic in the label before it).
#pragma once

#include <windows.h>

#include <vector>

enum SettingsControl : WORD {
    kSourceList = 1001,
    kRateEdit,
    kChannelsEdit,
    kBitsList,
    kRangesText,
    kBufferEdit,
    kBufferNote,
    kLevelEdit,
    kMuteCheck,
    kInputNote,
    kMeterView,
    kCountersText,
    kStateNote,
    kMessageText,
};

// The page's size in dialog units.
constexpr SIZE kSettingsPageUnits = {252, 214};

// A template in DWORD-aligned memory. child: a page inside a property frame
// (WS_CHILD, DS_CONTROL); otherwise a hidden pop-up, only for measuring.
class SettingsDialogTemplate {
public:
    explicit SettingsDialogTemplate(bool child);
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void AddControl(WORD classAtom, DWORD style, short x, short y, short cx, short cy, WORD id, const WCHAR* text);
    void AddText(const WCHAR* text);
    void AlignToDword();

    std::vector<WORD> words_;
    WORD count_ = 0;
};

// The page's size in pixels: its dialog units as the dialog manager maps them with
// the template's font on this system.
SIZE SettingsPagePixels();
