/*
 * Defines the pin description that the test tables' filter setups point to.
 */
#include "TestClasses.h"

namespace {

const REGPINTYPES kAudioOfAnySubtype = {&MEDIATYPE_Audio, &CLSID_NULL};

}  // namespace

const REGFILTERPINS TestOutputPin = {
    const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, L"Input", 1, &kAudioOfAnySubtype,
};
