#include "SettingsDialogLayout.h"

namespace {

constexpr WORD kButton = 0x0080;
constexpr WORD kEdit = 0x0081;
constexpr WORD kStatic = 0x0082;
constexpr WORD kComboBox = 0x0085;

constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE | SS_LEFT;
constexpr DWORD kGroup = WS_CHILD | WS_VISIBLE | BS_GROUPBOX;
constexpr DWORD kNumber = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_NUMBER;
constexpr DWORD kDropList = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST;

constexpr WORD kPointSize = 8;
constexpr WCHAR kFontName[] = L"MS Shell Dlg";

INT_PTR CALLBACK MeasureProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

}  // namespace

SettingsDialogTemplate::SettingsDialogTemplate(bool child) {
    const DWORD style = DS_SETFONT | (child ? WS_CHILD | DS_CONTROL | WS_CLIPCHILDREN : WS_POPUP);
    words_ = {LOWORD(style), HIWORD(style), 0, 0, 0, 0, 0, static_cast<WORD>(kSettingsPageUnits.cx),
              static_cast<WORD>(kSettingsPageUnits.cy)};
    words_.push_back(0);  // no menu
    words_.push_back(0);  // the dialog class
    words_.push_back(0);  // no title
    words_.push_back(kPointSize);
    AddText(kFontName);

    AddControl(kButton, kGroup, 7, 4, 238, 32, 0xFFFF, L"Source");
    AddControl(kStatic, kLabel, 14, 18, 42, 8, 0xFFFF, L"&Source:");
    AddControl(kComboBox, kDropList | WS_GROUP, 56, 16, 182, 120, kSourceList, nullptr);

    AddControl(kButton, kGroup, 7, 40, 238, 64, 0xFFFF, L"Format and buffer");
    AddControl(kStatic, kLabel, 14, 54, 42, 8, 0xFFFF, L"&Rate (Hz):");
    AddControl(kEdit, kNumber | WS_GROUP, 56, 52, 36, 12, kRateEdit, nullptr);
    AddControl(kStatic, kLabel, 98, 54, 36, 8, 0xFFFF, L"C&hannels:");
    AddControl(kEdit, kNumber | WS_GROUP, 136, 52, 20, 12, kChannelsEdit, nullptr);
    AddControl(kStatic, kLabel, 162, 54, 18, 8, 0xFFFF, L"&Bits:");
    AddControl(kComboBox, kDropList | WS_GROUP, 182, 52, 56, 80, kBitsList, nullptr);
    AddControl(kStatic, kLabel, 14, 70, 224, 8, kRangesText, nullptr);
    AddControl(kStatic, kLabel, 14, 86, 42, 8, 0xFFFF, L"B&uffer (ms):");
    AddControl(kEdit, kNumber | WS_GROUP, 56, 84, 36, 12, kBufferEdit, nullptr);
    AddControl(kStatic, kLabel, 98, 86, 140, 8, kBufferNote, nullptr);

    AddControl(kButton, kGroup, 7, 108, 238, 30, 0xFFFF, L"Input");
    AddControl(kStatic, kLabel, 14, 121, 42, 8, 0xFFFF, L"&Level (%):");
    AddControl(kEdit, kNumber | WS_GROUP, 56, 119, 24, 12, kLevelEdit, nullptr);
    AddControl(kButton, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 88, 120, 40, 10, kMuteCheck,
               L"&Mute");
    AddControl(kStatic, kLabel, 132, 121, 106, 8, kInputNote, nullptr);

    AddControl(kButton, kGroup, 7, 142, 238, 46, 0xFFFF, L"Level meter");
    AddControl(kStatic, WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, 14, 153, 224, 20, kMeterView, nullptr);
    AddControl(kStatic, kLabel, 14, 176, 224, 8, kCountersText, nullptr);

    AddControl(kStatic, kLabel, 7, 192, 238, 8, kStateNote, nullptr);
    AddControl(kStatic, kLabel, 7, 203, 238, 8, kMessageText, nullptr);
    words_[4] = count_;
}

void SettingsDialogTemplate::AddText(const WCHAR* text) {
    for (const WCHAR* c = text; c != nullptr && *c != L'\0'; ++c) words_.push_back(static_cast<WORD>(*c));
    words_.push_back(0);
}

void SettingsDialogTemplate::AlignToDword() {
    if (words_.size() % 2 != 0) words_.push_back(0);
}

void SettingsDialogTemplate::AddControl(WORD classAtom, DWORD style, short x, short y, short cx, short cy, WORD id,
                                        const WCHAR* text) {
    AlignToDword();
    words_.insert(words_.end(), {LOWORD(style), HIWORD(style), 0, 0, static_cast<WORD>(x), static_cast<WORD>(y),
                                 static_cast<WORD>(cx), static_cast<WORD>(cy), id, 0xFFFF, classAtom});
    AddText(text);
    words_.push_back(0);  // no creation data
    ++count_;
}

SIZE SettingsPagePixels() {
    const SettingsDialogTemplate measuring(false);
    RECT units = {0, 0, kSettingsPageUnits.cx, kSettingsPageUnits.cy};
    HWND dialog = CreateDialogIndirectParamW(nullptr, measuring.get(), nullptr, MeasureProc, 0);
    if (dialog == nullptr || !MapDialogRect(dialog, &units)) {
        // Without a window the system's base units stand in for the font's.
        const LONG base = GetDialogBaseUnits();
        units.right = MulDiv(kSettingsPageUnits.cx, LOWORD(base), 4);
        units.bottom = MulDiv(kSettingsPageUnits.cy, HIWORD(base), 8);
    }
    if (dialog != nullptr) DestroyWindow(dialog);
    return {units.right - units.left, units.bottom - units.top};
}
